#include "app/editor/window/scintilla_edit_buffer.h"
#include "app/editor/window/source_edit.h"
#include "tests/support/test_application.h"

#include <gtest/gtest.h>

namespace Vesk {
namespace {

// The control counts UTF-8 bytes; the buffer UTF-16 characters from 1. A line with a two-byte and a
// four-byte character (two UTF-16 units) tells the two apart.
TEST(QsciEditBufferTest, CoordinatesCountUtf16CharactersAndLineBreaksFollowTheControl) {
    Lumora::Testing::EnsureApplication();
    TVeskSourceEdit edit;
    edit.setUtf8(true);
    edit.setEolMode(QsciScintilla::EolUnix);
    TQsciEditBuffer buffer(edit);
    EXPECT_EQ(buffer.LineCount(), 1);
    EXPECT_EQ(buffer.Line(1), QString());

    edit.setText(QStringLiteral("ä\U0001F600b\r\nzweite"));
    EXPECT_EQ(buffer.LineCount(), 2);
    EXPECT_EQ(buffer.Text(), QStringLiteral("ä\U0001F600b\nzweite"));
    buffer.SetCaretXY({4, 1});
    EXPECT_EQ(edit.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 6) << "after ä (2 bytes) and the emoji (4)";
    EXPECT_EQ(buffer.CaretXY(), (TBufferCoord{4, 1}));
    // Past the end of a line: its end.
    buffer.SetCaretXY({40, 1});
    EXPECT_EQ(buffer.CaretXY(), (TBufferCoord{5, 1}));

    buffer.SetSelection({2, 1}, {3, 2});
    EXPECT_EQ(buffer.BlockBegin(), (TBufferCoord{2, 1}));
    EXPECT_EQ(buffer.BlockEnd(), (TBufferCoord{3, 2}));
    EXPECT_EQ(buffer.SelText(), QStringLiteral("\U0001F600b\r\nzw"));

    buffer.BeginUndoBlock();
    buffer.SetSelText(QStringLiteral("1\r\n2\r3\n"));
    buffer.SetSelText(QStringLiteral("\u00DF"));
    buffer.EndUndoBlock();
    EXPECT_EQ(edit.text(), QStringLiteral("ä1\n2\n3\n\u00DFeite")) << "the control keeps its own line breaks";
    EXPECT_EQ(buffer.CaretXY(), (TBufferCoord{2, 4}));
    edit.undo();
    EXPECT_EQ(buffer.Text(), QStringLiteral("ä\U0001F600b\nzweite")) << "one undo step";
}

} // namespace
} // namespace Vesk
