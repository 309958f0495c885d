// The round trip through the Markdown writer as its tests and the round-trip fuzz target check it: a parsed tree
// written as Markdown and read back as a file is read parses to the same tree, renders the same HTML and is
// written the same way again; the trees listed in tests/core/data/roundtrip_exceptions.txt are left out.
#pragma once

#include "lumora/core/facade/markdown.h"
#include "lumora/core/text/text_file_format.h"
#include "tree_signature.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace Lumora::Testing {

// Written text as a program reads it back from a file: a byte order mark at its start is taken for the file's.
inline QString ReadBackAsFile(const QString& markdown) {
    TMarkdownTextEncoding encoding = TMarkdownTextEncoding::Utf8;
    return DecodeMarkdownText(EncodeMarkdownText(markdown, TMarkdownTextEncoding::Utf8), encoding);
}

// Why the written text of a parsed tree fails the round trip, with the text; empty where it passes.
inline QString RoundTripFault(const IMarkdownDocumentPtr& document, TMarkdownDialect dialect) {
    const QString markdown = TMarkdown::ToMarkdown(document);
    const IMarkdownDocumentPtr reparsed = TMarkdown::Parse(ReadBackAsFile(markdown), dialect);
    if (TreeSignature(reparsed) != TreeSignature(document))
        return QStringLiteral("tree differs; written:\n") + markdown;
    if (TMarkdown::ToHtml(reparsed, dialect, {}) != TMarkdown::ToHtml(document, dialect, {}))
        return QStringLiteral("HTML differs; written:\n") + markdown;
    if (TMarkdown::ToMarkdown(reparsed) != markdown)
        return QStringLiteral("writing again differs; written:\n") + markdown;
    return {};
}

inline QString RoundTripFault(const QString& source, TMarkdownDialect dialect) {
    return RoundTripFault(TMarkdown::Parse(source, dialect), dialect);
}

// A kind of tree the writer cannot spell: a pattern over its signature, why, and inputs that give such trees.
struct TRoundTripException {
    QRegularExpression Tree;
    QString Reason;
    std::vector<std::pair<TMarkdownDialect, QString>> Examples;
};

// "\n", "\t" and "\\" in an example stand for a line break, a tab and a backslash.
inline QString UnescapedExample(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\\' || i + 1 == text.size()) {
            out += text.at(i);
            continue;
        }
        const QChar next = text.at(++i);
        out += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
    }
    return out;
}

// Reads the list of exceptions (its format is told at its top). A line it cannot read ends the program: a list
// read wrongly would let trees through unchecked.
inline std::vector<TRoundTripException> ReadRoundTripExceptions(const QString& text) {
    std::vector<TRoundTripException> exceptions;
    const auto fail = [](const QString& line) {
        std::fprintf(stderr, "roundtrip_exceptions.txt: cannot read \"%s\"\n", line.toUtf8().constData());
        std::abort();
    };
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(u'#') || line.trimmed().isEmpty())
            continue;
        const qsizetype blank = line.indexOf(u' ');
        const QString key = line.left(blank);
        const QString value = blank < 0 ? QString() : line.mid(blank + 1);
        if (key == QLatin1String("tree")) {
            exceptions.push_back({QRegularExpression(value), {}, {}});
            if (!exceptions.back().Tree.isValid())
                fail(line);
        } else if (key == QLatin1String("reason") && !exceptions.empty()) {
            exceptions.back().Reason += (exceptions.back().Reason.isEmpty() ? QString() : QStringLiteral(" ")) + value;
        } else if (key == QLatin1String("example") && !exceptions.empty()) {
            const qsizetype split = value.indexOf(u' ');
            const QString dialect = value.left(split);
            if (split < 0 || (dialect != QLatin1String("commonmark") && dialect != QLatin1String("gfm")))
                fail(line);
            exceptions.back().Examples.emplace_back(dialect == QLatin1String("gfm") ? TMarkdownDialect::Gfm
                                                                                    : TMarkdownDialect::CommonMark,
                                                    UnescapedExample(value.mid(split + 1)));
        } else {
            fail(line);
        }
    }
    return exceptions;
}

inline const std::vector<TRoundTripException>& RoundTripExceptions() {
    static const std::vector<TRoundTripException> exceptions = [] {
        QFile file(QStringLiteral(LUMORA_SOURCE_DIR "/tests/core/data/roundtrip_exceptions.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "roundtrip_exceptions.txt: cannot open %s\n", file.fileName().toUtf8().constData());
            std::abort();
        }
        return ReadRoundTripExceptions(QString::fromUtf8(file.readAll()));
    }();
    return exceptions;
}

// The listed exception a tree is, or null.
inline const TRoundTripException* ListedException(const IMarkdownNodePtr& document) {
    const QString signature = TreeSignature(document);
    for (const TRoundTripException& exception : RoundTripExceptions()) {
        if (exception.Tree.match(signature).hasMatch())
            return &exception;
    }
    return nullptr;
}

} // namespace Lumora::Testing
