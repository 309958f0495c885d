#include "app/editor/window/markdown_lexer.h"

#include "app/editor/commands/utf8_positions.h"

#include <Qsci/qsciscintilla.h>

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

void TVeskMarkdownLexer::styleText(int start, int end) {
    QsciScintilla* control = editor();
    if (!control || end <= start)
        return;
    const auto send = [control](unsigned int message, unsigned long wParam = 0, long lParam = 0) {
        return control->SendScintilla(message, wParam, lParam);
    };
    const int firstLine = int(send(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
    const int lastLine = int(send(QsciScintillaBase::SCI_LINEFROMPOSITION, end - 1));
    const long length = send(QsciScintillaBase::SCI_GETLENGTH);
    uint32_t range = firstLine > 0 ? uint32_t(send(QsciScintillaBase::SCI_GETLINESTATE, firstLine - 1)) : 0;
    long position = send(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine);
    startStyling(int(position));
    for (int line = firstLine; line <= lastLine; ++line) {
        const long lineEnd = send(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
        const long next = line + 1 < send(QsciScintillaBase::SCI_GETLINECOUNT)
                              ? send(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1)
                              : length;
        QByteArray bytes(lineEnd - position + 1, '\0');
        control->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, position, lineEnd, bytes.data());
        bytes.chop(1);
        int styled = 0;
        for (const TMarkdownSourceToken& token : TokenizeMarkdownLine(FSyntax, QString::fromUtf8(bytes), range)) {
            const int from = Utf8IndexOfUtf16Index(bytes, token.Start);
            const int to = std::min(Utf8IndexOfUtf16Index(bytes, token.Start + token.Length), int(bytes.size()));
            if (from > styled)
                setStyling(from - styled, 0);
            if (to > std::max(from, styled))
                setStyling(to - std::max(from, styled), StyleOfTokenKind(token.Kind));
            styled = std::max(styled, to);
        }
        // The rest of the line and its line break as plain text.
        if (next - position > styled)
            setStyling(int(next - position - styled), 0);
        send(QsciScintillaBase::SCI_SETLINESTATE, line, long(range));
        position = next;
    }
}

} // namespace Vesk
