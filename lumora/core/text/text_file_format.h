#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace Lumora {

class TArrivingText;

// How the bytes of a Markdown file are encoded. Ansi is Windows-1252 without a mark.
enum class TMarkdownTextEncoding : uint8_t { Utf8, Utf8Bom, Utf16Le, Utf16Be, Ansi };

enum class TMarkdownLineEnding : uint8_t { Lf, CrLf, Cr };

// The encoding and line-ending style of a loaded file, kept so that it can be saved the same way.
struct TMarkdownTextFormat {
    TMarkdownTextEncoding Encoding = TMarkdownTextEncoding::Utf8;
    TMarkdownLineEnding LineEnding = TMarkdownLineEnding::CrLf;

    static TMarkdownTextFormat Create(TMarkdownTextEncoding encoding, TMarkdownLineEnding lineEnding) {
        return TMarkdownTextFormat{encoding, lineEnding};
    }
    // UTF-8 without a mark, CR LF line breaks.
    static TMarkdownTextFormat Default() { return Create(TMarkdownTextEncoding::Utf8, TMarkdownLineEnding::CrLf); }

    // The line break of the format: "\r\n", "\r" or "\n".
    QString NewLine() const;

    friend bool operator==(const TMarkdownTextFormat&, const TMarkdownTextFormat&) = default;
};

// The largest Markdown file the programs and the tools open, refused unread when larger: seven times the
// largest documents they are measured on (35 MB), while the text and its laid-out tree (some fifteen bytes
// for each byte of the file) still fit in a desktop's memory.
inline constexpr int64_t MaxDocumentBytes = 256 * 1024 * 1024;

// Detects the encoding (byte order mark, then valid UTF-8, then ANSI) and decodes the bytes. Decoding
// never fails: what cannot be decoded becomes U+FFFD. When lossy is given it is set to whether any
// replacement was needed, so that a caller can warn before the file is saved over.
QString DecodeMarkdownText(const QByteArray& bytes, TMarkdownTextEncoding& encoding, bool* lossy = nullptr);

// The structural UTF-8 check used for detection: lead bytes and trail bytes only. Overlong three- and
// four-byte forms, encoded surrogates and F4 sequences above U+10FFFF pass. No bytes count as valid.
bool IsValidUtf8(const QByteArray& bytes);

// The number of trail bytes a UTF-8 lead byte announces: 0 (00-7F), 1 (C2-DF), 2 (E0-EF), 3 (F0-F4),
// or -1 for a byte that cannot start a sequence.
int Utf8TrailByteCount(uint8_t lead);

// The first line break decides; a text without a break gives the default (CrLf).
TMarkdownLineEnding DetectLineEnding(const QString& text);

// CR LF and lone CR become LF.
QString NormalizeLineEndings(const QString& text);
// The same in place for the units [from, to) of a text that arrives a run at a time: the run only shrinks,
// and its new end is returned. afterCr says whether the unit before from was a CR, so that an LF at from
// goes with it, and is left saying so of the run's last unit.
qsizetype NormalizeLineEndingsInPlace(char16_t* text, qsizetype from, qsizetype to, bool& afterCr);
// U+0000, the parsers' "no character", becomes U+FFFD in the units [from, to) of a text, as CommonMark has it.
void ReplaceNulsInPlace(char16_t* text, qsizetype from, qsizetype to);

// Replaces every LF by the line ending's break; Lf returns the text unchanged.
QString ApplyLineEnding(const QString& text, TMarkdownLineEnding lineEnding);

// The bytes of the text, with the encoding's byte order mark. Characters Windows-1252 lacks become '?'
// in Ansi; unpaired surrogates become U+FFFD in UTF-8.
QByteArray EncodeMarkdownText(const QString& text, TMarkdownTextEncoding encoding);

// Appends the UTF-8 bytes of the text; unpaired surrogates become U+FFFD. A surrogate pair split between two
// calls is two replacements, so a caller encoding in pieces keeps pairs whole.
void AppendUtf8(QByteArray& out, QStringView text);

// True when every UTF-16 unit of the text has a byte in Windows-1252, so that saving as Ansi loses nothing.
bool CanEncodeAnsiLosslessly(const QString& text);

// All bytes of a file. Throws EMarkdownError when the file cannot be read, is no regular file or has more
// than MaxDocumentBytes.
QByteArray ReadTextFileBytes(const QString& fileName);

// Decodes the bytes of a file and returns its text with LF line breaks; format receives the detected
// encoding and line ending.
QString DecodeTextFileBytes(const QByteArray& bytes, TMarkdownTextFormat& format, bool* lossy = nullptr);

// Reads and decodes a file as DecodeTextFileBytes does. Throws EMarkdownError as ReadTextFileBytes does.
// holdsNul receives whether the text holds a U+0000, learnt as the file is read.
QString LoadTextFile(const QString& fileName, TMarkdownTextFormat& format, bool* lossy = nullptr,
                     bool* holdsNul = nullptr);

// Decodes a UTF-8 file without a mark into text, publishing each run as it is decoded, with its breaks as LF
// and U+0000 as U+FFFD, for a parser that reads it meanwhile; text's capacity is the file's size in bytes.
// False, with text neither finished nor abandoned, when the file is of another kind, changed size or could
// not be read: the caller then loads it as LoadTextFile does. Throws EMarkdownError as ReadTextFileBytes does.
bool TryLoadUtf8Arriving(const QString& fileName, TArrivingText& text);

} // namespace Lumora
