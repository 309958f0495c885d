/*
 * Answers the control's requests for styles with per-line colours and end states. styleText cuts
 * the kept states back to the first line asked for; of a long range it then has AddLineStates find
 * the states of the upper lines and StyleLines colour only the last ones, noting the upper lines
 * in FDeferred. Deferred lines get their colours from the viewport's paint event when they come on
 * screen, or from a zero-interval timer in short steps. States are appended strictly in line
 * order, as a line can only be coloured from the state of the line above it.
 */
#include "app/editor/window/markdown_lexer.h"

#include "app/editor/commands/utf8_positions.h"
#include "app/editor/window/scintilla_edit_buffer.h"

#include <QElapsedTimer>
#include <QEvent>
#include <Qsci/qsciscintilla.h>
#include <algorithm>

namespace Vesk {

namespace {

// The last attribute is the plain text one; it takes style 0, and the attributes before it move up
// by one.
constexpr int TextAttribute = TSynMarkdownSyn::AttributeCount - 1;
// A range to style that reaches further above the lines on screen than this has the colours of its lines
// above deferred.
constexpr int DeferredLinesAtLeast = 2000;
// While idle, deferred lines are styled this many at a time, for about this long before the window goes on.
constexpr int IdleLines = 500;
// The time is looked at only between batches, so a step may run over by one batch of IdleLines.
constexpr qint64 IdleStepMs = 8;

} // namespace

TVeskMarkdownLexer::TVeskMarkdownLexer(QObject* parent) : QsciLexerCustom(parent) {
    // Single-shot with no interval: it fires once the event loop gets round to it, and each step
    // starts it again only while lines are left.
    FIdleTimer.setSingleShot(true);
    FIdleTimer.setInterval(0);
    connect(&FIdleTimer, &QTimer::timeout, this, [this] { StyleDeferredWhileIdle(); });
    for (int i = 0; i < TSynMarkdownSyn::AttributeCount; ++i) {
        const uint32_t argb = TSynMarkdownSyn::Attribute(i).DefaultForeground;
        // The top byte is the alpha value. An attribute whose alpha is 0 has no colour of its own
        // and keeps the lexer's default.
        if (argb >> 24)
            setColor(QColor::fromRgba(argb), StyleOfAttribute(i));
    }
}

// Attribute 0 becomes style 1, attribute 1 style 2, and the last attribute style 0. description()
// undoes this mapping, so the two must change together.
int TVeskMarkdownLexer::StyleOfAttribute(int attributeIndex) {
    return attributeIndex == TextAttribute ? 0 : attributeIndex + 1;
}

QString TVeskMarkdownLexer::description(int style) const {
    // QScintilla takes an empty description as a style that does not exist, so each style in use
    // needs a name here.
    if (style < 0 || style >= TSynMarkdownSyn::AttributeCount)
        return QString();
    return QString::fromLatin1(TSynMarkdownSyn::Attribute(style == 0 ? TextAttribute : style - 1).DisplayName);
}

void TVeskMarkdownLexer::SetAttributeColor(int attributeIndex, const QColor& color) {
    setColor(color, StyleOfAttribute(attributeIndex));
}

void TVeskMarkdownLexer::SetBackground(const QColor& color) {
    // The default paper serves what has no style of its own; style -1 then stands for all of the
    // lexer's styles.
    setDefaultPaper(color);
    setPaper(color, -1);
}

void TVeskMarkdownLexer::SetSourceFont(const QFont& font) {
    setDefaultFont(font);
    setFont(font, -1);
}

void TVeskMarkdownLexer::setEditor(QsciScintilla* control) {
    // Before the base class call, since editor() names the new control afterwards and the old
    // viewport would keep the filter.
    if (editor())
        editor()->viewport()->removeEventFilter(this);
    QsciLexerCustom::setEditor(control);
    // States and deferred ranges hold line numbers of the previous control's text and mean nothing
    // in another one.
    FAfter.clear();
    FDeferred.clear();
    if (control)
        control->viewport()->installEventFilter(this);
}

bool TVeskMarkdownLexer::eventFilter(QObject* watched, QEvent* event) {
    // Before the control paints, so that no line shows without its colours.
    if (event->type() == QEvent::Paint && editor() && watched == editor()->viewport())
        StyleDeferredOnScreen();
    // The event is only observed: the control still gets it and paints with the styles just set.
    return QsciLexerCustom::eventFilter(watched, event);
}

int TVeskMarkdownLexer::DeferredLineCount() const {
    int count = 0;
    // The end is exclusive: the range (10, 25) counts 15 lines.
    for (const auto& [first, end] : FDeferred)
        count += end - first;
    return count;
}

// Start and end are byte positions, end exclusive. On return FAfter holds one state for each line
// up to the last one asked for, and the lines not coloured yet are in FDeferred.
void TVeskMarkdownLexer::styleText(int start, int end) {
    QsciScintilla* control = editor();
    if (!control || end <= start)
        return;
    const auto send = [control](unsigned int message, unsigned long wParam = 0, long lParam = 0) {
        return control->SendScintilla(message, wParam, lParam);
    };
    const int firstLine = int(send(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
    // The end may be the first byte of the next line; the byte before it still belongs to the last
    // line wanted.
    const int lastLine = int(send(QsciScintillaBase::SCI_LINEFROMPOSITION, end - 1));
    KeepDeferredAbove(firstLine);
    // Lines are styled from the first changed one on, so the states above it still hold.
    if (int(FAfter.size()) > firstLine)
        FAfter.resize(size_t(firstLine));
    // The lines that can be on screen when the range ends there, and some lines more.
    const int shown = int(send(QsciScintillaBase::SCI_LINESONSCREEN)) + 2;
    const int styledFrom = lastLine - firstLine > shown + DeferredLinesAtLeast ? lastLine - shown : firstLine;
    // Starts where the states end, not at firstLine, so that a gap is filled too. Afterwards
    // FAfter has exactly styledFrom entries, which StyleLines needs to append its own at the right
    // index.
    AddLineStates(int(FAfter.size()), styledFrom);
    if (styledFrom > firstLine) {
        // A range that ends where this one begins is extended, which keeps FDeferred sorted and
        // free of neighbours that could be one.
        if (!FDeferred.empty() && FDeferred.back().second == firstLine)
            FDeferred.back().second = styledFrom;
        else
            FDeferred.emplace_back(firstLine, styledFrom);
        FIdleTimer.start();
    }
    StyleLines(styledFrom, lastLine, false);
}

void TVeskMarkdownLexer::AddLineStates(int firstLine, int endLine) {
    if (endLine <= firstLine)
        return;
    QsciScintilla* control = editor();
    const auto send = [control](unsigned int message, unsigned long wParam = 0, long lParam = 0) {
        return control->SendScintilla(message, wParam, lParam);
    };
    // Both positions are line starts, so the bytes between them hold whole lines with their line
    // breaks.
    const long first = send(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine);
    const long stop = send(QsciScintillaBase::SCI_POSITIONFROMLINE, endLine);
    // The control's own bytes, read in place: nothing here changes the text.
    const char* text = reinterpret_cast<const char*>(send(QsciScintillaBase::SCI_GETRANGEPOINTER, first, stop - first));
    const QByteArrayView bytes(text, stop - first);
    // Without a CR, each LF ends a line; else the control says where its lines end.
    const bool lfOnly = !bytes.contains('\r');
    TLineEnd after = EndOfLineAbove(firstLine);
    qsizetype lineStart = 0;
    for (int line = firstLine; line < endLine; ++line) {
        qsizetype lineEnd = 0, nextStart = 0;
        if (lfOnly) {
            const qsizetype lf = bytes.indexOf('\n', lineStart);
            lineEnd = lf < 0 ? bytes.size() : lf;
            nextStart = lineEnd + 1;
        } else {
            // The control's positions count from the start of the text; less first they are
            // indexes into bytes.
            lineEnd = send(QsciScintillaBase::SCI_GETLINEENDPOSITION, line) - first;
            nextStart = send(QsciScintillaBase::SCI_POSITIONFROMLINE, line + 1) - first;
        }
        const QByteArrayView lineBytes = bytes.sliced(lineStart, lineEnd - lineStart);
        // Only a line led by a backtick or a tilde is decoded to UTF-16 and run through the fence
        // state; other lines are spared that cost and leave the state as it is.
        const char lead = FenceLeadOf(lineBytes);
        if (lead == '`' || lead == '~')
            after.Fence = after.Fence.After(QString::fromUtf8(lineBytes));
        // Has to arrive at the same state as TokenizeMarkdownLine would for this line, because
        // StyleLines goes on from it.
        after.Range = RangeAfterLine(FSyntax, lineBytes, after.Range);
        FAfter.push_back(after);
        lineStart = nextStart;
    }
}

// The lines are styled into one array and set in one call: each call makes the control mark every line
// layout it keeps as stale, and with word wrap it keeps many.
void TVeskMarkdownLexer::StyleLines(int firstLine, int lastLine, bool deferred) {
    QsciScintilla* control = editor();
    const auto send = [control](unsigned int message, unsigned long wParam = 0, long lParam = 0) {
        return control->SendScintilla(message, wParam, lParam);
    };
    const long first = send(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine);
    // The last line has no next line whose start could end it, so the text's length does.
    const long stop = lastLine + 1 < send(QsciScintillaBase::SCI_GETLINECOUNT)
                          ? send(QsciScintillaBase::SCI_POSITIONFROMLINE, lastLine + 1)
                          : send(QsciScintillaBase::SCI_GETLENGTH);
    // One byte more than the text, for the NUL that SCI_GETTEXTRANGE writes behind it; chopped off
    // again below.
    QByteArray bytes(stop - first + 1, '\0');
    control->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, first, stop, bytes.data());
    bytes.chop(1);
    // Style 0 for plain text and line breaks.
    QByteArray styles(bytes.size(), '\0');
    TLineEnd after = EndOfLineAbove(firstLine);
    for (int line = firstLine; line <= lastLine; ++line) {
        const long lineStart = send(QsciScintillaBase::SCI_POSITIONFROMLINE, line) - first;
        const long lineEnd = send(QsciScintillaBase::SCI_GETLINEENDPOSITION, line) - first;
        // Refers to bytes without copying, so bytes must stay alive and unchanged throughout the
        // loop.
        const QByteArray lineBytes = QByteArray::fromRawData(bytes.constData() + lineStart, lineEnd - lineStart);
        TUtf8IndexWalker walker(lineBytes);
        char* lineStyles = styles.data() + lineStart;
        int styled = 0;
        const QString lineText = QString::fromUtf8(lineBytes);
        for (const TMarkdownSourceToken& token : TokenizeMarkdownLine(FSyntax, lineText, after.Range)) {
            // Tokens count UTF-16 characters, styles count bytes: in "é**b**" a token starting at
            // index 1 starts at byte 2. Each token is cut to begin no earlier than the previous
            // one ended and to stay within the line, so that it cannot colour the line break.
            const int from = std::max(walker.Utf8IndexOf(token.Start), styled);
            const int to = std::min(walker.Utf8IndexOf(token.Start + token.Length), int(lineBytes.size()));
            if (to > from)
                std::fill(lineStyles + from, lineStyles + to, char(StyleOfTokenKind(token.Kind)));
            styled = std::max(styled, to);
        }
        // Deferred lines have their entries in FAfter already; appending again would give later
        // lines the wrong state.
        if (!deferred) {
            after.Fence = after.Fence.After(lineText);
            FAfter.push_back(after);
        }
    }
    FColouredLines += lastLine - firstLine + 1;
    // Read before startStyling, which moves this mark.
    const long styledEnd = send(QsciScintillaBase::SCI_GETENDSTYLED);
    // Styling ends behind lastLine, so the control counts deferred lines above as styled too and
    // will not ask for them again; only FDeferred remembers them.
    startStyling(int(first));
    ++FStylingCalls;
    control->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, styles.size(), styles.constData());
    // Puts the mark back; left behind the deferred lines, it would make the control ask for all
    // the text below them once more.
    if (deferred)
        startStyling(int(styledEnd));
}

void TVeskMarkdownLexer::KeepDeferredAbove(int line) {
    while (!FDeferred.empty() && FDeferred.back().first >= line)
        FDeferred.pop_back();
    if (!FDeferred.empty())
        FDeferred.back().second = std::min(FDeferred.back().second, line);
}

void TVeskMarkdownLexer::StyleDeferred(int firstLine, int lastLine) {
    QsciScintilla* control = editor();
    if (!control)
        FDeferred.clear();
    if (FDeferred.empty())
        return;
    // An edit makes the control style anew from its line, and the deferred lines from there on have moved.
    KeepDeferredAbove(int(control->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                 control->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED))));
    std::vector<std::pair<int, int>> left;
    for (const auto& [first, end] : FDeferred) {
        const int from = std::max(first, firstLine);
        const int to = std::min(end - 1, lastLine);
        if (from > to) {
            left.emplace_back(first, end);
            continue;
        }
        StyleLines(from, to, true);
        if (first < from)
            left.emplace_back(first, from);
        if (to + 1 < end)
            left.emplace_back(to + 1, end);
    }
    FDeferred = std::move(left);
}

void TVeskMarkdownLexer::StyleDeferredOnScreen() {
    if (FDeferred.empty())
        return;
    QsciScintilla* control = editor();
    const long top = control->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    // One line more than fit, for a line cut off at the bottom edge.
    const long shown = control->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN) + 1;
    // Wrapped lines make screen lines and document lines differ, hence the conversion of both
    // ends.
    StyleDeferred(int(control->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, top)),
                  int(control->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE, top + shown)));
}

void TVeskMarkdownLexer::StyleDeferredWhileIdle() {
    // A few milliseconds at a time, so that the window keeps answering.
    QElapsedTimer timer;
    timer.start();
    while (!FDeferred.empty() && timer.elapsed() < IdleStepMs) {
        const int first = FDeferred.front().first;
        // Takes the first lines of the first range, so each round shortens FDeferred and the loop
        // comes to an end.
        StyleDeferred(first, first + IdleLines - 1);
    }
    if (!FDeferred.empty())
        FIdleTimer.start();
}

bool TVeskMarkdownLexer::InCodeFence(int line) {
    QsciScintilla* control = editor();
    if (!control || line <= 0)
        return false;
    const long start = control->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long styled = control->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    if (styled < start)
        control->SendScintilla(QsciScintillaBase::SCI_COLOURISE, styled, start);
    // Without a state for the line above, the answer is no open fence.
    return line <= int(FAfter.size()) && FAfter[size_t(line - 1)].Fence.Open();
}

} // namespace Vesk
