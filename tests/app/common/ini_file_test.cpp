/*
 * Checks TIniFile by putting text in through SetText or a file path, changing it with the write
 * and delete calls, and reading it back through typed getters that take a default. Most of it
 * happens in memory; the tests that touch the disk work below a temporary folder, and changes
 * reach a file through UpdateFile. Defaults mostly differ from the stored values, so a real read
 * can be told from a fallback.
 */
#include "app/common/files/errors.h"
#include "app/common/settings/ini_file.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Vesk;
using Lumora::Testing::ReadFile;
using Lumora::Testing::WriteFile;

namespace {

TEST(IniFileTest, NamesCompareWithoutCaseAndTheFirstDuplicateWins) {
    TIniFile ini;
    // A byte order mark, CRLF and LF line ends, spaces around a key and a second spelling of the
    // first section all meet here. [GENERAL] continues [General], so Dark and Quoted are listed
    // after Zoom and only two sections exist.
    ini.SetText(QByteArray("\xEF\xBB\xBF[General]\r\n"
                           "  Language = en-GB  \r\n"
                           "language=fr\r\n"
                           "; a comment\r\n"
                           "Zoom=0x7F\r\n"
                           "[Window.Viewer]\n"
                           "Left=-20\n"
                           "[GENERAL]\n"
                           "Dark=1\n"
                           "Quoted=\"  spaced  \"\n"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"General", "Window.Viewer"}));
    EXPECT_TRUE(ini.SectionExists("general"));
    EXPECT_EQ(ini.ReadString("GENERAL", "LANGUAGE", "x"), "en-GB");
    EXPECT_EQ(ini.ReadSection("General"), QStringList({"Language", "Zoom", "Dark", "Quoted"}));
    // 0x7F is read as hexadecimal: 7 * 16 + 15 = 127.
    EXPECT_EQ(ini.ReadInteger("general", "zoom", 0), 127);
    EXPECT_TRUE(ini.ReadBool("General", "Dark", false));
    // One enclosing pair of quotes is removed and the spaces inside stay, whereas the unquoted
    // en-GB above lost its outer spaces.
    EXPECT_EQ(ini.ReadString("General", "Quoted", ""), "  spaced  ");
    EXPECT_EQ(ini.ReadInteger("window.viewer", "left", 0), -20);

    ini.WriteString("general", "LANGUAGE", "de");
    EXPECT_EQ(ini.ReadString("General", "Language", ""), "de");
    EXPECT_EQ(ini.ReadSection("General").filter("language", Qt::CaseInsensitive).size(), 1);
}

TEST(IniFileTest, NumbersFallBackToTheDefaultWhenTheyDoNotParse) {
    TIniFile ini;
    ini.SetText(QString("[N]\nA=12abc\nB=\nC=99999999999\nD=$10\nE=-7\nF=yes\nG=TRUE\nH=1.5\n"));
    struct Case {
        const char* Key;
        int Expected;
    };
    // Text that is only partly a number counts as none, so 12abc gives 5 and not 12. 99999999999
    // does not fit a 32-bit int, and $10 is hexadecimal for 16.
    for (const Case& c : {Case{"A", 5}, Case{"B", 5}, Case{"C", 5}, Case{"D", 16}, Case{"E", -7}, Case{"Missing", 5}})
        EXPECT_EQ(ini.ReadInteger("N", c.Key, 5), c.Expected) << c.Key;
    // Asking with both defaults shows that "yes" is not understood as a boolean: each call returns
    // what it was given.
    EXPECT_TRUE(ini.ReadBool("N", "F", true));
    EXPECT_FALSE(ini.ReadBool("N", "F", false));
    EXPECT_TRUE(ini.ReadBool("N", "G", false));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "H", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "A", 2.0), 2.0);
}

TEST(IniFileTest, WrittenFileReadsBackTheSameValuesAndKeepsComments) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("Quorvel.Vesk.ini");
    WriteFile(path, "; kept\n[General]\n# also kept\nLanguage=de\n");
    {
        TIniFile ini(path);
        ini.WriteString("General", "Name", "  Grüße \"quoted\"  ");
        // Reading strips one pair of quotes, so a value that has its own needs another pair in the
        // file, or it would come back as a bare x.
        ini.WriteString("General", "Both", "\"x\"");
        ini.WriteString("General", "Empty", "");
        ini.WriteInteger("Window.Viewer", "Left", -1200);
        ini.WriteBool("Viewer", "Dark", true);
        ini.WriteFloat("Viewer", "Zoom", 1.25);
        ini.UpdateFile();
    }
    const QByteArray bytes = ReadFile(path);
    EXPECT_TRUE(bytes.startsWith("; kept\n[General]\n# also kept\nLanguage=de\n")) << bytes.constData();
    TIniFile back(path);
    EXPECT_EQ(back.ReadString("General", "Name", ""), "  Grüße \"quoted\"  ");
    EXPECT_EQ(back.ReadString("General", "Both", ""), "\"x\"");
    // ValueExists tells an empty value from a missing one; the stored empty text also wins over
    // the default.
    EXPECT_TRUE(back.ValueExists("General", "Empty"));
    EXPECT_EQ(back.ReadString("General", "Empty", "default"), "");
    EXPECT_EQ(back.ReadInteger("Window.Viewer", "Left", 0), -1200);
    EXPECT_TRUE(back.ReadBool("Viewer", "Dark", false));
    EXPECT_DOUBLE_EQ(back.ReadFloat("Viewer", "Zoom", 0), 1.25);
    EXPECT_EQ(back.Text(), TIniFile(path).Text());
}

TEST(IniFileTest, EraseAndDeleteRemoveEveryDuplicate) {
    TIniFile ini;
    ini.SetText(QString("[A]\nK=1\nk=2\nOther=3\n[B]\nX=1\n"));
    // If only K=1 were removed, k=2 would take its place and the key would still exist.
    ini.DeleteKey("a", "K");
    EXPECT_FALSE(ini.ValueExists("A", "k"));
    EXPECT_EQ(ini.ReadString("A", "Other", ""), "3");
    ini.EraseSection("a");
    EXPECT_EQ(ini.ReadSections(), QStringList({"B"}));
    EXPECT_EQ(ini.ReadString("b", "x", ""), "1");
}

TEST(IniFileTest, FailuresRaiseAndLeaveFilesAlone) {
    QTemporaryDir dir;
    EXPECT_TRUE(TIniFile(QDir(dir.path()).filePath("missing.ini")).ReadSections().isEmpty());
    EXPECT_THROW(TIniFile{dir.path()}, EInOutError); // a folder is not readable as a file

    // A path in a missing folder is accepted and written to in memory; only UpdateFile fails, and
    // it creates no folders.
    TIniFile orphan(QDir(dir.path()).filePath("no/such/folder/x.ini"));
    orphan.WriteString("S", "K", "V");
    EXPECT_THROW(orphan.UpdateFile(), EOSError);
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("no")));

    TIniFile ini;
    // Written out, such keys would read back as something else: a=b splits at the equals sign, [x]
    // looks like a section, ;x and #x like comments, and a line break makes two lines.
    for (const char* key : {"a=b", "", "[x]", ";x", "#x", "a\nb"})
        EXPECT_THROW(ini.WriteString("S", key, "V"), EInOutError) << key;
    EXPECT_THROW(ini.WriteString("S]x", "K", "V"), EInOutError);
    // A refused key must not leave its section S behind.
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_THROW(ini.UpdateFile(), EInOutError);
}

} // namespace
