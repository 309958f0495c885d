// Two invariants on arbitrary Markdown: written back as Markdown, a parsed tree reads back as the same tree,
// renders the same HTML and writes the same text again; and streamed through the incremental parser, the text
// gives the HTML of the whole text after every append.
// fuzz-links: lumora_core
// fuzz-max-len: 2048
#include "lumora/core/ast/node_names.h"
#include "lumora/core/facade/markdown.h"
#include "tests/core/tree_signature.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Lumora;

namespace {

void Check(bool holds, const char* what, TMarkdownDialect dialect) {
    if (holds)
        return;
    std::fprintf(stderr, "%s fails (dialect %d)\n", what, static_cast<int>(dialect));
    std::abort();
}

// The one tree the writer cannot spell: a paragraph (or a heading, which may be written in the setext form) that
// starts with strikethrough inside strikethrough. The
// parser reads it from one "~~" shared by both, which the writer's "~~" per delimiter cannot give, and "~~~~"
// at the start of a line opens a fence.
bool StartsWithNestedStrikethrough(const IMarkdownNodePtr& root) {
    std::vector<IMarkdownNodePtr> stack{root};
    while (!stack.empty()) {
        const IMarkdownNodePtr node = stack.back();
        stack.pop_back();
        if (node->GetKind() == TMarkdownNodeKind::Paragraph || node->GetKind() == TMarkdownNodeKind::Heading) {
            const IMarkdownNodePtr first = node->GetChildCount() > 0 ? node->GetChild(0) : nullptr;
            if (first && IsStrikethroughNode(first) && first->GetChildCount() > 0 &&
                IsStrikethroughNode(first->GetChild(0)))
                return true;
            continue;
        }
        for (int i = 0; i < node->GetChildCount(); ++i)
            stack.push_back(node->GetChild(i));
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the chunk size of the stream (and its dialect, below).
    const int chunk = 1 + data[0] % 32;
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    for (const auto dialect : {TMarkdownDialect::CommonMark, TMarkdownDialect::Gfm}) {
        const QString html = TMarkdown::ToHtml(source, dialect);
        const IMarkdownDocumentPtr document = TMarkdown::Parse(source, dialect);
        if (StartsWithNestedStrikethrough(document))
            continue;
        const QString markdown = TMarkdown::ToMarkdown(document);
        const IMarkdownDocumentPtr reparsed = TMarkdown::Parse(markdown, dialect);
        Check(Testing::TreeSignature(reparsed) == Testing::TreeSignature(document), "round trip tree", dialect);
        Check(TMarkdown::ToHtml(markdown, dialect) == html, "round trip HTML", dialect);
        Check(TMarkdown::ToMarkdown(reparsed) == markdown, "writing again", dialect);
    }
    // Compared after every append, or after every step-th one and the last where there are many; the
    // dialect comes from the first byte too.
    const TMarkdownDialect dialect = (data[0] & 0x20) != 0 ? TMarkdownDialect::Gfm : TMarkdownDialect::CommonMark;
    const IMarkdownIncrementalParserPtr parser = TMarkdown::CreateIncrementalParser(dialect);
    const qsizetype appends = (source.size() + chunk - 1) / chunk;
    const qsizetype step = 1 + appends / 32;
    for (qsizetype i = 0; i < appends; ++i) {
        parser->Append(source.mid(i * chunk, chunk));
        if (i % step == 0 || i + 1 == appends)
            Check(parser->ToHtml() == TMarkdown::ToHtml(source.left((i + 1) * chunk), dialect), "incremental HTML",
                  dialect);
    }
    return 0;
}
