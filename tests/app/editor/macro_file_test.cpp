/*
 * Checks the binary macro file format from both sides: the writer's bytes against a file assembled
 * by hand, the reader against that same file, and the two against each other. A file is a 32-bit
 * event count followed by the events, whose fields after the 16-bit command depend on the kind.
 * TBytes builds well-formed and malformed input without going through the writer, so a mistake
 * shared by writer and reader still shows. Malformed input has to end in an EVeskError with one
 * fixed message.
 */
#include "app/common/files/errors.h"
#include "app/editor/commands/macro_file.h"
#include "tests/app/editor/macro_test_events.h"
#include "tests/support/error_message.h"
#include "tests/support/qt_printers.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace Vesk;
using Lumora::Testing::ErrorMessageOf;
using namespace Vesk::Testing;

namespace {

// These numbers go into the file as they are, in 16 bits, so changing one changes the bytes the
// tests expect.
constexpr uint16_t CharLeft = 2304, DeleteBack = 2326, GotoPos = 2025, GotoLine = 2024, SelectionMode = 2422;
constexpr uint16_t AddText = 2001, AppendText = 2282, SearchNext = 2367;

const QString InvalidMessage = QStringLiteral("Die Datei ist keine gültige Makrodatei.");

// Little-endian fields, as the file has them.
struct TBytes {
    QByteArray Data;
    // The type of the argument alone decides how many bytes are appended, which is why the
    // wrappers below fix the width. U16(2304), for example, appends 00 09.
    template <class T> TBytes& Put(T value) {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        Data.append(bytes, sizeof(T));
        return *this;
    }
    TBytes& U8(uint8_t v) { return Put(v); }
    TBytes& U16(uint16_t v) { return Put(v); }
    TBytes& U32(uint32_t v) { return Put(v); }
    TBytes& I32(int32_t v) { return Put(v); }
    // Writes neither a length nor a terminating zero. The caller puts both, so a case can make
    // them disagree with the text.
    TBytes& Units(std::initializer_list<uint16_t> units) {
        for (const uint16_t unit : units)
            U16(unit);
        return *this;
    }
};

// One event of each kind, field by field.
QByteArray OneOfEachKind() {
    // clang-format off
    return TBytes().U32(4)
        .U16(MacroTypedCharCommand).U16(u'a').U8(2)
        .U16(GotoPos).U8(1).I32(5).I32(-1)
        .U16(MacroReplaceSelCommand).U32(3).Units({0x00E9, u'x', 0})
        .U16(CharLeft).U8(3)
        .Data;
    // clang-format on
}

TEST(MacroFileTest, WritesEachKindInItsLayout) {
    const std::vector<TVeskMacroEvent> events = {CharEvent(u'a', 2), CaretEvent(GotoPos, 5, -1),
                                                 TextEvent(MacroReplaceSelCommand, QStringLiteral("éx")),
                                                 PlainEvent(CharLeft, 3)};
    // A round trip alone would pass if both sides had the same wrong layout; the fixed bytes rule
    // that out. The text "éx" is stored with length 3, because the terminating zero is counted,
    // and has no repeat field.
    EXPECT_EQ(WriteMacroFile(events), OneOfEachKind());
    EXPECT_EQ(ReadMacroFile(OneOfEachKind()), events);
}

TEST(MacroFileTest, WrittenEventsReadBackTheSame) {
    // Covers the edges of the fields: no events at all, repeat 255 as the largest an 8-bit field
    // holds, and both int32_t limits. Lengths count UTF-16 units, so the emoji takes two, and an
    // AddText may contain NULs, even as its last character.
    const std::vector<std::vector<TVeskMacroEvent>> cases = {
        {},
        {CharEvent(u'a', 3), CharEvent(u'\n'), CharEvent(0x00E4), CharEvent(0xFFFD, 255)},
        {PlainEvent(CharLeft, 255), PlainEvent(DeleteBack), PlainEvent(CharLeft)},
        {CaretEvent(GotoPos, 12345),
         CaretEvent(GotoLine, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()),
         CaretEvent(SelectionMode, 1, 0, 7)},
        {TextEvent(MacroReplaceSelCommand, QStringLiteral("ab\U0001F600c")),
         TextEvent(MacroReplaceSelCommand, QString()),
         TextEvent(AddText, QStringLiteral("a") + QChar(0) + QStringLiteral("\U0001F600") + QChar(0)),
         TextEvent(AppendText, QString(QChar(0))), TextEvent(MacroInsertTextCommand, QStringLiteral("ü\r\n"))},
    };
    for (const std::vector<TVeskMacroEvent>& events : cases) {
        SCOPED_TRACE(events.size());
        EXPECT_EQ(ReadMacroFile(WriteMacroFile(events)), events);
    }
}

TEST(MacroFileTest, WriterRepeatsTextsAndLeavesOutWhatNoFileHolds) {
    TVeskMacroEvent twice = TextEvent(AddText, QStringLiteral("ab"));
    twice.Repeat = 2;
    TVeskMacroEvent wrongKind = PlainEvent(GotoPos);
    // Only the second event can be stored. The others have repeat 0, a command that is not
    // recordable, a caret command without its position, half a surrogate pair, a NUL character,
    // and a NUL inside a replacement.
    const std::vector<TVeskMacroEvent> written = {PlainEvent(CharLeft, 0),
                                                  twice,
                                                  PlainEvent(SearchNext),
                                                  wrongKind,
                                                  CharEvent(0xD800),
                                                  CharEvent(0),
                                                  TextEvent(MacroReplaceSelCommand, QStringLiteral("a") + QChar(0))};
    // Text records have no repeat field, so a repeat of 2 becomes two records. The count in the
    // file must then be 2, not the 7 events passed in, or the reader would refuse it.
    EXPECT_EQ(ReadMacroFile(WriteMacroFile(written)),
              (std::vector<TVeskMacroEvent>{TextEvent(AddText, QStringLiteral("ab")),
                                            TextEvent(AddText, QStringLiteral("ab"))}));
    // Compares addresses, so the loop must go by reference; a copy would never equal the second
    // element.
    for (const TVeskMacroEvent& event : written)
        EXPECT_EQ(IsStorableMacroEvent(event), &event == &written[1]) << event.Command;
}

TEST(MacroFileTest, EveryShorterPrefixIsRefused) {
    const QByteArray file = OneOfEachKind();
    // The sample is 35 bytes long, so sizes 0 to 34 are tried. Some cuts fall between events: 9
    // bytes hold the count and one whole event, and are refused because the count promises four.
    for (qsizetype size = 0; size < file.size(); ++size)
        EXPECT_EQ(ErrorMessageOf<EVeskError>([&] { ReadMacroFile(file.left(size)); }), InvalidMessage) << size;
}

TEST(MacroFileTest, RefusesWhatIsNoMacro) {
    // Most cases are a single event with one thing wrong, so a failure points at one check. The
    // huge lengths also catch 32-bit arithmetic: 0x80000000 units of two bytes wrap to 0 bytes and
    // would seem to fit.
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"count larger than the file", TBytes().U32(0xFFFFFFFF).U16(CharLeft).U8(1).Data},
        {"count one too large", TBytes().U32(2).U16(CharLeft).U8(1).U16(CharLeft).Data},
        {"length larger than the file", TBytes().U32(1).U16(AddText).U32(0x80000000).Units({u'a', 0}).Data},
        {"length of the largest count", TBytes().U32(1).U16(AddText).U32(0xFFFFFFFF).Units({0}).Data},
        {"length without the terminating zero", TBytes().U32(1).U16(AddText).U32(0).Data},
        {"missing terminating zero", TBytes().U32(1).U16(AddText).U32(2).Units({u'a', u'b'}).Data},
        {"trailing bytes", TBytes().U32(1).U16(CharLeft).U8(1).U8(0).Data},
        {"unknown command", TBytes().U32(1).U16(2999).U8(1).Data},
        {"command 0", TBytes().U32(1).U16(0).U8(1).Data},
        {"search, not recordable as an event", TBytes().U32(1).U16(SearchNext).U8(1).Data},
        {"repeat 0 of a command", TBytes().U32(1).U16(CharLeft).U8(0).Data},
        {"repeat 0 of a character", TBytes().U32(1).U16(MacroTypedCharCommand).U16(u'a').U8(0).Data},
        {"repeat 0 of a caret move", TBytes().U32(1).U16(GotoPos).U8(0).I32(1).I32(0).Data},
        {"character NUL", TBytes().U32(1).U16(MacroTypedCharCommand).U16(0).U8(1).Data},
        {"half a surrogate pair", TBytes().U32(1).U16(MacroTypedCharCommand).U16(0xDC00).U8(1).Data},
        {"NUL in a replacement", TBytes().U32(1).U16(MacroReplaceSelCommand).U32(3).Units({u'a', 0, 0}).Data},
    };
    // The message is the same for all cases, so the name is what tells which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorMessageOf<EVeskError>([&] { ReadMacroFile(c.Bytes); }), InvalidMessage) << c.Name;
}

} // namespace
