/*
 * Presents the source editor to assistive technology as editable text of several lines. Qt's
 * offsets count UTF-16 characters from the start of the text, the control's positions count UTF-8
 * bytes, and the edit's PositionOfOffset and OffsetOfPosition convert between them. The calls for
 * text at, before and after an offset rest on Piece, which finds the line and lets PieceIn divide
 * only that line. Inserting and deleting are both done by replaceText. Install has to run before
 * Qt first asks for the editor's interface, as Qt keeps the one it was given.
 */
#include "app/editor/window/source_accessible.h"

#include "app/editor/window/source_edit.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace Vesk {

namespace {

// Qt asks with each class name up the object's inheritance, so the editor is recognised at its
// QScintilla base and the cast tells it from other such controls. A null result lets Qt ask the
// next factory.
QAccessibleInterface* SourceAccessibleFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QsciScintilla"))
        return nullptr;
    auto* edit = dynamic_cast<TVeskSourceEdit*>(object);
    return edit ? new TVeskSourceAccessible(edit) : nullptr;
}

// QTextBoundaryFinder's step over the pieces of a text, as QTextCursor moves by them: the piece of text
// around index.
void PieceIn(const QString& text, QTextBoundaryFinder::BoundaryType type, int index, int& start, int& end) {
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(index);
    constexpr auto ends = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    // Goes back to the nearest start or end of an item, then on to the next one. For words in "ab
    // cd", index 4 gives 3 to 5, and index 2 gives 2 to 3: the space between two words is a piece
    // of its own.
    while (!(finder.boundaryReasons() & ends) && finder.toPreviousBoundary() > 0) {
    }
    start = int(std::max<qsizetype>(finder.position(), 0));
    while (finder.toNextBoundary() >= 0 && finder.position() < text.size() && !(finder.boundaryReasons() & ends)) {
    }
    end = finder.position() < 0 ? int(text.size()) : int(finder.position());
}

} // namespace

TVeskSourceAccessible::TVeskSourceAccessible(TVeskSourceEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

// May be called repeatedly: the static's initialiser runs once, so the factory is installed once.
void TVeskSourceAccessible::Install() {
    // Factories installed later are asked first: this one comes before QScintilla's own.
    static const bool installed = [] {
        QAccessible::installFactory(SourceAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

TVeskSourceEdit* TVeskSourceAccessible::Edit() const {
    // The cast holds because the constructor accepts nothing but a TVeskSourceEdit.
    return static_cast<TVeskSourceEdit*>(widget());
}

// The base class does not offer the text interfaces itself. Each pointer must be cast to the very
// interface asked for before it becomes a void pointer, as the bases lie at different addresses in
// the object.
void* TVeskSourceAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TVeskSourceAccessible::state() const {
    QAccessible::State result = QAccessibleWidget::state();
    result.multiLine = true;
    result.selectableText = true;
    // Asked anew each time, so that switching the editor to read-only shows at once.
    result.editable = !Edit()->isReadOnly();
    result.readOnly = Edit()->isReadOnly();
    return result;
}

QString TVeskSourceAccessible::text(QAccessible::Text type) const {
    return type == QAccessible::Value ? Edit()->text() : QAccessibleWidget::text(type);
}

void TVeskSourceAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // There is one selection at most, with index 0; for another index, or with nothing selected,
    // both offsets stay 0.
    if (selectionIndex != 0 || !Edit()->hasSelectedText())
        return;
    *startOffset = Edit()->OffsetOfPosition(Edit()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    *endOffset = Edit()->OffsetOfPosition(Edit()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
}

int TVeskSourceAccessible::selectionCount() const {
    return Edit()->hasSelectedText() ? 1 : 0;
}

// Replaces the present selection instead of adding a second one, in keeping with selectionCount.
void TVeskSourceAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void TVeskSourceAccessible::removeSelection(int selectionIndex) {
    // Drops the selection where the caret is, without scrolling.
    if (selectionIndex == 0)
        Edit()->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION,
                              Edit()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
}

void TVeskSourceAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    // The start becomes the anchor and the end the caret.
    if (selectionIndex == 0)
        Edit()->SendScintilla(QsciScintillaBase::SCI_SETSEL, Edit()->PositionOfOffset(startOffset),
                              Edit()->PositionOfOffset(endOffset));
}

int TVeskSourceAccessible::cursorPosition() const {
    return Edit()->OffsetOfPosition(Edit()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
}

void TVeskSourceAccessible::setCursorPosition(int position) {
    Edit()->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, Edit()->PositionOfOffset(position));
}

QString TVeskSourceAccessible::text(int startOffset, int endOffset) const {
    const long start = Edit()->PositionOfOffset(startOffset);
    const long end = Edit()->PositionOfOffset(endOffset);
    // An empty or reversed range gives an empty text.
    return end > start ? QString::fromUtf8(Edit()->Bytes(start, end)) : QString();
}

// Finds the piece of the given kind around offset, as offsets in the whole text with end
// exclusive. When it returns false, start and end are not to be used.
bool TVeskSourceAccessible::Piece(int offset, QAccessible::TextBoundaryType boundaryType, int& start, int& end) const {
    const int count = characterCount();
    // Two special offsets: -2 stands for the caret and -1 for the end of the text. Other negative
    // offsets, and those past the end, are refused below.
    if (offset == -2)
        offset = cursorPosition();
    else if (offset == -1)
        offset = count;
    if (offset < 0 || offset > count)
        return false;
    if (boundaryType == QAccessible::NoBoundary) {
        start = 0;
        end = count;
        return true;
    }
    TVeskSourceEdit* edit = Edit();
    // The line comes from the control's own count of UTF-16 characters per line, so the text above
    // need not be read. The control must be keeping that index.
    const long line = edit->SendScintilla(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, offset,
                                          long(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16));
    const int lineStart = int(edit->SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, line,
                                                  long(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16)));
    // A line reaches to the start of the next one and so includes its line break; the last line
    // ends with the text.
    const int lineEnd = line + 1 < edit->lines()
                            ? int(edit->SendScintilla(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, line + 1,
                                                      long(QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16)))
                            : count;
    // Sentences and paragraphs are answered as whole lines.
    if (boundaryType == QAccessible::LineBoundary || boundaryType == QAccessible::ParagraphBoundary ||
        boundaryType == QAccessible::SentenceBoundary) {
        start = lineStart;
        end = lineEnd;
        // An empty piece is right only at the very end: in "ab\n", offset 3 lies on the empty last
        // line, with start and end both 3.
        return start < end || offset == count;
    }
    // Only this line is decoded, which keeps the cost apart from the size of the text; a word or
    // character therefore never reaches over a line's end.
    const QString lineText = text(lineStart, lineEnd);
    PieceIn(lineText,
            boundaryType == QAccessible::CharBoundary ? QTextBoundaryFinder::Grapheme : QTextBoundaryFinder::Word,
            offset - lineStart, start, end);
    // PieceIn counts from the line's start; this turns its result back into offsets of the whole
    // text.
    start += lineStart;
    end += lineStart;
    return true;
}

QString TVeskSourceAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                            int* endOffset) const {
    int start = -1, end = -1;
    const bool found = Piece(offset, boundaryType, start, end);
    *startOffset = found ? start : -1;
    *endOffset = found ? end : -1;
    return found ? text(start, end) : QString();
}

QString TVeskSourceAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                int* startOffset, int* endOffset) const {
    int start = -1, end = -1;
    // Finds the piece around offset, then the one holding the character just before it. For words
    // in "ab cd", offset 4 lies in 3 to 5, so the answer is the space from 2 to 3. A piece
    // starting at 0 has none before it.
    if (Piece(offset, boundaryType, start, end) && start > 0 && Piece(start - 1, boundaryType, start, end))
        return textAtOffset(start, boundaryType, startOffset, endOffset);
    *startOffset = *endOffset = -1;
    return QString();
}

QString TVeskSourceAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                               int* endOffset) const {
    int start = -1, end = -1;
    // The end is exclusive and so is the first offset of the next piece: for words in "ab cd",
    // offset 1 lies in 0 to 2 and the answer is the space at 2. A piece that ends with the text
    // has none after it.
    if (Piece(offset, boundaryType, start, end) && end < characterCount())
        return textAtOffset(end, boundaryType, startOffset, endOffset);
    *startOffset = *endOffset = -1;
    return QString();
}

int TVeskSourceAccessible::characterCount() const {
    // The length in bytes is the position of the text's end, whose offset is the number of
    // characters.
    return Edit()->OffsetOfPosition(Edit()->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
}

QRect TVeskSourceAccessible::characterRect(int offset) const {
    TVeskSourceEdit* edit = Edit();
    const long position = edit->PositionOfOffset(offset);
    const long next = edit->SendScintilla(QsciScintillaBase::SCI_POSITIONAFTER, position);
    // These two messages take the position as their second argument; the first is unused.
    const int x = int(edit->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, position));
    const int y = int(edit->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, position));
    const int nextX = int(edit->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, next));
    const int height = int(edit->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT,
                                               edit->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, position)));
    // The width is the way to the next character. At the end of the text there is none, and where
    // the next one is on a new line its x may be smaller, so the width is at least 1.
    const QRect rect(x, y, std::max(nextX - x, 1), height);
    return QRect(edit->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TVeskSourceAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = Edit()->viewport()->mapFromGlobal(point);
    const long position =
        Edit()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, local.x(), long(local.y()));
    // The control answers -1 when no character is close to the point, which is passed on as no
    // offset.
    return position < 0 ? -1 : Edit()->OffsetOfPosition(position);
}

void TVeskSourceAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // The second position has priority: when the range does not fit on screen, its start is what
    // stays in view.
    Edit()->SendScintilla(QsciScintillaBase::SCI_SCROLLRANGE, Edit()->PositionOfOffset(endIndex),
                          Edit()->PositionOfOffset(startIndex));
}

QString TVeskSourceAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void TVeskSourceAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void TVeskSourceAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

// Equal offsets make it a pure insertion, and an empty text a pure deletion. On a read-only editor
// nothing happens.
void TVeskSourceAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    TVeskSourceEdit* edit = Edit();
    if (edit->isReadOnly())
        return;
    const QByteArray bytes = text.toUtf8();
    // Works through the target and not the selection, so the range need not be selected first. The
    // length is passed along, so a NUL in the text does not cut it short.
    edit->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, edit->PositionOfOffset(startOffset),
                        edit->PositionOfOffset(endOffset));
    edit->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(bytes.size()), bytes.constData());
    edit->FlushTextChange();
}

} // namespace Vesk
