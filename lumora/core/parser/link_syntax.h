#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

#include <vector>

namespace Lumora {

// The two forms of an autolink between angle brackets: the length from the "<" at text[at] to its ">" of a
// scheme and text without spaces, controls or angle brackets, or of an e-mail address; 0 where there is none.
qsizetype MatchUriAutolink(QStringView text, qsizetype at);
qsizetype MatchEmailAutolink(QStringView text, qsizetype at);
// Whether text put between angle brackets reads back as an autolink of either form.
bool IsAngleAutolinkText(const QString& text);

// A cursor over a content string that reads the pieces of link syntax shared by link reference definitions
// and inline links: a label, a destination and a title. Positions are 1-based; Size() + 1 is the end.
//
// Every TryParse... that fails leaves the position where it was and clears its out parameters, so a caller
// can try one form after another from the same place.
//
// The scanner remembers the extent of its destination and title scans for the current content. A caller
// that tries many links in one text (an inline parser after every "](") therefore does linear work in total
// as long as it moves forward, even when a scan would otherwise run to the end of the text each time. The
// memory survives MoveTo and a Reset with the same string (or a copy sharing its data); it is dropped for
// any other string. The scanner shares the caller's string, so a caller that writes to its copy (or calls
// non-const operator[]) detaches it: Reset once per text and move with MoveTo. Do not hand in a
// QString::fromRawData string whose buffer changes behind the scanner.
class TLinkSyntaxScanner {
public:
    // Positions are clamped to 1 .. size + 1.
    void Reset(const QString& content, int startPosition);
    void Advance(int count);
    void MoveTo(int position);
    int Position() const { return FPosition; }
    // The character at the position, QChar(0) at the end.
    QChar PeekChar() const;

    // At "[": reads to the next "]" and gives the raw text between the brackets (escapes kept, line breaks
    // allowed); consumedLength counts both brackets and the position moves past "]". Fails on an unescaped
    // "[", at the end of the content, or when more than 1000 units (a character, or a backslash with the
    // character after it) precede the "]".
    bool TryParseLabel(QString& labelContent, int& consumedLength);
    // Whether the text between a label's brackets is short enough for a label, counted as TryParseLabel
    // counts it: the one length limit of every reference form.
    static bool FitsLabelLength(QStringView label);

    // Skips spaces and tabs, and at most one LF with the spaces and tabs after it.
    void SkipSpacesWithOneNewline();

    // "<...>" (no LF, no unescaped "<"; may be empty) gives the text between the angle brackets. Otherwise
    // the raw form: everything up to whitespace or a ")" that closes no "(", with backslash-escaped
    // punctuation skipped; it fails when parentheses stay open, or when it is empty and not followed by ")".
    // The result is raw text (escapes and entities unresolved); the position moves past it.
    bool TryParseDestination(QString& destination);

    // '"..."', "'...'" or "(...)" (an unescaped "(" inside fails), possibly over several lines. The result is
    // the raw text between the delimiters; the position moves past the closer.
    bool TryParseTitle(QString& title);

    // Skips spaces and tabs; true at the end of the content or at an LF (the position then moves past it).
    // False leaves the position unchanged.
    bool ConsumeSpacesToLineEnd();

    // Characters looked at by the label, destination and title scans since the last ResetWork, for tests
    // that check that repeated attempts stay linear.
    int64_t CharactersScanned() const { return FCharactersScanned; }
    void ResetWork() { FCharactersScanned = 0; }

private:
    // A delimited scan in 0-based indices: it started at Start and stopped at Stop (the closer, the character
    // that made it fail, or the end of the content).
    struct TSpanScan {
        qsizetype Start = -1;
        qsizetype Stop = -1;
        bool Ok = false;
        bool Covers(qsizetype index) const { return Start >= 0 && Start <= index && index <= Stop; }
    };

    // The raw-destination scan of every start in [Start, End], End being the first whitespace after Start
    // (or the end). Built when a raw destination is asked for again inside a region already scanned.
    struct TRawDestinationIndex {
        qsizetype Start = -1;
        qsizetype End = -1;
        // Per index from Start to End: the parenthesis depth before it counted from Start; the first ")"
        // at or after it that is met at that same depth (End if none); the first non-backslash at or after it.
        std::vector<int> Depth;
        std::vector<int> NextClose;
        std::vector<int> RunEnd;
    };

    qsizetype Index() const { return FPosition - 1; }
    void ForgetScans();
    TSpanScan ScanDelimited(qsizetype start, int kind) const;
    TSpanScan ScanRawDestination(qsizetype start) const;
    void BuildRawIndex(qsizetype start);
    bool QueryRawIndex(qsizetype start, qsizetype& stop) const;

    QString FContent;
    mutable int64_t FCharactersScanned = 0;
    int FPosition = 1;
    // Delimited scans by kind: angle destination, double-quoted, single-quoted and parenthesised title.
    TSpanScan FDelimitedScans[4];
    TSpanScan FRawScan;
    TRawDestinationIndex FRawIndex;
};

} // namespace Lumora
