#pragma once

// What must hold for any Markdown input, checked by the Markdown fuzz target (which aborts on a problem) and
// by the regression test of kept inputs. Header only and free of the test framework, so that the fuzz
// build, which builds no tests, can use it with the core library alone.
#include "lumora/core/ast/ast.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace Lumora::Testing {

// Segment problems of a parsed tree, one line each; empty when there are none. The document covers the
// whole source; every other segment is either absent (StartOffset 0) or a range of the source inside the
// nearest enclosing segment; table rows, table cells and everything inside them have none.
inline QStringList SegmentProblems(const IMarkdownNodePtr& document, const QString& source) {
    QStringList problems;
    if (!document)
        return {QStringLiteral("no document")};
    const int end = int(source.size()) + 1;
    auto text = [](const TMarkdownSegment& segment) {
        return QStringLiteral("[%1,%2)").arg(segment.StartOffset).arg(segment.EndOffset);
    };
    if (document->GetSegment() != TMarkdownSegment::Create(1, end))
        problems
            << QStringLiteral("the document's segment %1 is not [1,%2)").arg(text(document->GetSegment())).arg(end);
    struct TFrame {
        IMarkdownNodePtr Node;
        TMarkdownSegment Enclosing; // the nearest ancestor's segment that is present
        bool InTableRow;
    };
    std::vector<TFrame> stack;
    for (int i = document->GetChildCount() - 1; i >= 0; --i)
        stack.push_back({document->GetChild(i), document->GetSegment(), false});
    while (!stack.empty() && problems.size() < 20) {
        const TFrame frame = stack.back();
        stack.pop_back();
        const TMarkdownSegment segment = frame.Node->GetSegment();
        const TMarkdownNodeKind kind = frame.Node->GetKind();
        const bool inTableRow = frame.InTableRow || kind == TMarkdownNodeKind::TableRow;
        const QString name = MarkdownNodeKindName(kind);
        if (segment.StartOffset != 0) {
            if (inTableRow)
                problems << name + QStringLiteral(" has the segment ") + text(segment) +
                                QStringLiteral(", but table rows and what they hold have none");
            else if (segment.StartOffset < 1 || segment.EndOffset < segment.StartOffset || segment.EndOffset > end)
                problems << name + QStringLiteral(" has the segment ") + text(segment) +
                                QStringLiteral(", not a range of a source of %1 characters").arg(source.size());
            else if (segment.StartOffset < frame.Enclosing.StartOffset || segment.EndOffset > frame.Enclosing.EndOffset)
                problems << name + QStringLiteral(" has the segment ") + text(segment) +
                                QStringLiteral(" outside the enclosing ") + text(frame.Enclosing);
        }
        const TMarkdownSegment enclosing = segment.StartOffset > 0 ? segment : frame.Enclosing;
        for (int i = frame.Node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back({frame.Node->GetChild(i), enclosing, inTableRow});
    }
    return problems;
}

// The value of an HTML attribute as a browser reads it: the character references the writer makes decoded.
inline QString DecodedAttribute(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'&') {
            out += value[i];
            continue;
        }
        const qsizetype semicolon = value.indexOf(u';', i);
        const QString name = semicolon < 0 ? QString() : value.mid(i + 1, semicolon - i - 1);
        QString decoded;
        if (name == u"amp")
            decoded = QStringLiteral("&");
        else if (name == u"lt")
            decoded = QStringLiteral("<");
        else if (name == u"gt")
            decoded = QStringLiteral(">");
        else if (name == u"quot")
            decoded = QStringLiteral("\"");
        else if (name == u"apos")
            decoded = QStringLiteral("'");
        else if (name.startsWith(u'#') && name.size() > 1) {
            bool ok = false;
            const char32_t code =
                name[1] == u'x' || name[1] == u'X' ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
            if (ok && code > 0 && code <= 0x10FFFF)
                decoded = QString::fromUcs4(&code, 1);
        }
        if (decoded.isNull()) {
            out += value[i];
            continue;
        }
        out += decoded;
        i = semicolon;
    }
    return out;
}

// The href and src values of safe HTML that a browser would run as script: "javascript:" in any letter
// case once every blank (U+0020 and below) is dropped, as the URL-safety rules read an address.
inline QStringList ScriptAddresses(const QString& html) {
    QStringList found;
    for (const QLatin1String attribute : {QLatin1String(" href=\""), QLatin1String(" src=\"")}) {
        for (qsizetype at = html.indexOf(attribute); at >= 0; at = html.indexOf(attribute, at + 1)) {
            const qsizetype start = at + attribute.size();
            const qsizetype close = html.indexOf(u'"', start);
            const QString value = html.mid(start, close < 0 ? -1 : close - start);
            QString compact;
            for (const QChar c : DecodedAttribute(value))
                if (c.unicode() > 0x20)
                    compact += c;
            if (compact.toLower().startsWith(QLatin1String("javascript:")))
                found << value;
        }
    }
    return found;
}

} // namespace Lumora::Testing
