#pragma once

#include <QAccessibleWidget>

namespace Vesk {

class TVeskSourceEdit;

// What assistive technology sees of the source control: its text with offsets in UTF-16 units, found
// through the control's index of line starts in those units, so that no question costs time in the length
// of the text before the caret (the control's own accessibility counts the characters from the start of
// the text on every change and caret move).
class TVeskSourceAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit TVeskSourceAccessible(TVeskSourceEdit* edit);

    // Makes the source controls answer with this class; once per process.
    static void Install();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    // Lines stand for paragraphs and sentences; word and character steps are found within the line.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    TVeskSourceEdit* Edit() const;
    // The piece of the boundary type around offset: [start, end).
    bool Piece(int offset, QAccessible::TextBoundaryType boundaryType, int& start, int& end) const;
};

} // namespace Vesk
