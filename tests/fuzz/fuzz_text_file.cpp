// Decoding of file bytes, line-ending detection and the conversions a save makes.
// fuzz-links: lumora_core
// fuzz-max-len: 16384
#include "lumora/core/text/text_file_format.h"

#include <cstdint>
#include <cstdlib>

using namespace Lumora;

// The input is decoded once; the text then has to survive a change of line endings, and after that
// a trip through each target encoding. A broken rule ends in abort(), so the fuzzer keeps the
// input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TMarkdownTextEncoding encoding = TMarkdownTextEncoding::Utf8;
    bool lossy = false;
    const QString text = DecodeMarkdownText(bytes, encoding, &lossy);
    IsValidUtf8(bytes);
    // At most 16 bytes are tried, fewer when the input is shorter; the cast keeps bytes from 0x80
    // up from turning negative.
    for (const char byte : bytes.left(16))
        Utf8TrailByteCount(static_cast<uint8_t>(byte));

    // Detection has to come before normalizing, which leaves no carriage return to detect.
    const TMarkdownLineEnding lineEnding = DetectLineEnding(text);
    const QString normalized = NormalizeLineEndings(text);
    if (normalized.contains(QLatin1Char('\r')))
        abort();
    // What a save writes must load back as the same text.
    const QString saved = ApplyLineEnding(normalized, lineEnding);
    if (NormalizeLineEndings(saved) != normalized)
        abort();
    for (const auto target :
         {TMarkdownTextEncoding::Utf8Bom, TMarkdownTextEncoding::Utf16Le, TMarkdownTextEncoding::Utf16Be,
          TMarkdownTextEncoding::Utf8, TMarkdownTextEncoding::Ansi}) {
        // The text encoded here has its line endings applied, so the comparisons below cover them
        // too.
        const QByteArray encoded = EncodeMarkdownText(saved, target);
        TMarkdownTextEncoding reloaded = TMarkdownTextEncoding::Utf8;
        bool reloadLossy = false;
        const QString back = DecodeMarkdownText(encoded, reloaded, &reloadLossy);
        const bool marked = target == TMarkdownTextEncoding::Utf8Bom || target == TMarkdownTextEncoding::Utf16Le ||
                            target == TMarkdownTextEncoding::Utf16Be;
        if (marked && (reloaded != target || back != saved))
            abort();
        // Unmarked bytes can be ambiguous: C3 A9 is two characters in Windows-1252 but one in
        // UTF-8. A difference therefore counts only when the decoder chose Ansi again.
        if (target == TMarkdownTextEncoding::Ansi && CanEncodeAnsiLosslessly(saved) && back != saved &&
            reloaded == TMarkdownTextEncoding::Ansi)
            abort();
    }
    return 0;
}
