#include "app/editor/window/markdown_lexer.h"

#include "app/editor/commands/utf8_positions.h"
#include "app/editor/window/scintilla_edit_buffer.h"

#include <Qsci/qsciscintilla.h>
#include <algorithm>

namespace Vesk {

namespace {

constexpr int TextAttribute = TSynMarkdownSyn::AttributeCount - 1;

} // namespace

TVeskMarkdownLexer::TVeskMarkdownLexer(QObject* parent) : QsciLexerCustom(parent) {
    for (int i = 0; i < TSynMarkdownSyn::AttributeCount; ++i) {
        const uint32_t argb = TSynMarkdownSyn::Attribute(i).DefaultForeground;
        if (argb >> 24)
            setColor(QColor::fromRgba(argb), StyleOfAttribute(i));
    }
}

int TVeskMarkdownLexer::StyleOfAttribute(int attributeIndex) {
    return attributeIndex == TextAttribute ? 0 : attributeIndex + 1;
}

QString TVeskMarkdownLexer::description(int style) const {
    if (style < 0 || style >= TSynMarkdownSyn::AttributeCount)
        return QString();
    return QString::fromLatin1(TSynMarkdownSyn::Attribute(style == 0 ? TextAttribute : style - 1).DisplayName);
}

void TVeskMarkdownLexer::SetAttributeColor(int attributeIndex, const QColor& color) {
    setColor(color, StyleOfAttribute(attributeIndex));
}

void TVeskMarkdownLexer::SetBackground(const QColor& color) {
    setDefaultPaper(color);
    setPaper(color, -1);
}

void TVeskMarkdownLexer::SetSourceFont(const QFont& font) {
    setDefaultFont(font);
    setFont(font, -1);
}

// The lines of the range are styled into one array and set in one call: each call makes the control mark
// every line layout it keeps as stale, and with word wrap it keeps many.
void TVeskMarkdownLexer::styleText(int start, int end) {
    QsciScintilla* control = editor();
    if (!control || end <= start)
        return;
    const auto send = [control](unsigned int message, unsigned long wParam = 0, long lParam = 0) {
        return control->SendScintilla(message, wParam, lParam);
    };
    const int firstLine = int(send(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
    const int lastLine = int(send(QsciScintillaBase::SCI_LINEFROMPOSITION, end - 1));
    const long first = send(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine);
    const long stop = lastLine + 1 < send(QsciScintillaBase::SCI_GETLINECOUNT)
                          ? send(QsciScintillaBase::SCI_POSITIONFROMLINE, lastLine + 1)
                          : send(QsciScintillaBase::SCI_GETLENGTH);
    QByteArray bytes(stop - first + 1, '\0');
    control->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, first, stop, bytes.data());
    bytes.chop(1);
    // Style 0 for plain text and line breaks.
    QByteArray styles(bytes.size(), '\0');
    uint32_t range = firstLine > 0 ? uint32_t(send(QsciScintillaBase::SCI_GETLINESTATE, firstLine - 1)) : 0;
    // Lines are coloured from the first changed one on, so the states above it still hold.
    if (int(FFenceAfter.size()) > firstLine)
        FFenceAfter.resize(firstLine);
    for (int line = int(FFenceAfter.size()); line < firstLine; ++line)
        FFenceAfter.push_back(
            (line > 0 ? FFenceAfter.back() : TCodeFenceState{})
                .After(QString::fromUtf8(ControlBytes(*control, send(QsciScintillaBase::SCI_POSITIONFROMLINE, line),
                                                      send(QsciScintillaBase::SCI_GETLINEENDPOSITION, line)))));
    for (int line = firstLine; line <= lastLine; ++line) {
        const long lineStart = send(QsciScintillaBase::SCI_POSITIONFROMLINE, line) - first;
        const long lineEnd = send(QsciScintillaBase::SCI_GETLINEENDPOSITION, line) - first;
        const QByteArray lineBytes = QByteArray::fromRawData(bytes.constData() + lineStart, lineEnd - lineStart);
        TUtf8IndexWalker walker(lineBytes);
        char* lineStyles = styles.data() + lineStart;
        int styled = 0;
        const QString lineText = QString::fromUtf8(lineBytes);
        FFenceAfter.push_back((line > 0 ? FFenceAfter.back() : TCodeFenceState{}).After(lineText));
        for (const TMarkdownSourceToken& token : TokenizeMarkdownLine(FSyntax, lineText, range)) {
            const int from = std::max(walker.Utf8IndexOf(token.Start), styled);
            const int to = std::min(walker.Utf8IndexOf(token.Start + token.Length), int(lineBytes.size()));
            if (to > from)
                std::fill(lineStyles + from, lineStyles + to, char(StyleOfTokenKind(token.Kind)));
            styled = std::max(styled, to);
        }
        send(QsciScintillaBase::SCI_SETLINESTATE, line, long(range));
    }
    startStyling(int(first));
    ++FStylingCalls;
    control->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, styles.size(), styles.constData());
}

bool TVeskMarkdownLexer::InCodeFence(int line) {
    QsciScintilla* control = editor();
    if (!control || line <= 0)
        return false;
    const long start = control->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long styled = control->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    if (styled < start)
        control->SendScintilla(QsciScintillaBase::SCI_COLOURISE, styled, start);
    return line <= int(FFenceAfter.size()) && FFenceAfter[line - 1].Open();
}

} // namespace Vesk
