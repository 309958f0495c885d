// Two invariants on arbitrary Markdown: written back as Markdown, a parsed tree reads back as the same tree,
// renders the same HTML and writes the same text again, but for the trees listed in
// tests/core/data/roundtrip_exceptions.txt (the check of tests/core/roundtrip_check.h); and streamed through the
// incremental parser, the text gives the HTML of the whole text after its last append and after one other.
// fuzz-links: lumora_core
// fuzz-max-len: 2048
#include "lumora/core/facade/markdown.h"
#include "tests/core/roundtrip_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Lumora;

namespace {

void Check(bool holds, const char* what, TMarkdownDialect dialect) {
    if (holds)
        return;
    std::fprintf(stderr, "%s fails (dialect %d)\n", what, static_cast<int>(dialect));
    std::abort();
}

// The one append the stream compares after besides its last: comparing costs a whole parse of the text so far,
// so each input compares after one of its own choice, and other inputs reach the others.
qsizetype ComparedAppend(const uint8_t* data, size_t size, qsizetype appends) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return static_cast<qsizetype>(hash % static_cast<uint32_t>(std::max<qsizetype>(appends, 1)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the chunk size and the dialect of the stream.
    const int chunk = 1 + data[0] % 32;
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const TMarkdownDialect streamed = (data[0] & 0x20) != 0 ? TMarkdownDialect::Gfm : TMarkdownDialect::CommonMark;
    QString html;
    for (const auto dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
        const IMarkdownDocumentPtr document = TMarkdown::Parse(source, dialect);
        const QString fault = Testing::RoundTripFault(document, dialect);
        if (!fault.isEmpty() && !Testing::ListedException(document)) {
            std::fprintf(stderr, "%s\n", fault.toUtf8().constData());
            Check(false, "round trip", dialect);
        }
        if (dialect == streamed)
            html = TMarkdown::ToHtml(document, dialect, {});
    }
    const IMarkdownIncrementalParserPtr parser = TMarkdown::CreateIncrementalParser(streamed);
    const qsizetype appends = (source.size() + chunk - 1) / chunk;
    const qsizetype compared = ComparedAppend(data, size, appends);
    for (qsizetype i = 0; i < appends; ++i) {
        parser->Append(source.mid(i * chunk, chunk));
        if (i + 1 == appends)
            Check(parser->ToHtml() == html, "incremental HTML", streamed);
        else if (i == compared)
            Check(parser->ToHtml() == TMarkdown::ToHtml(source.left((i + 1) * chunk), streamed), "incremental HTML",
                  streamed);
    }
    return 0;
}
