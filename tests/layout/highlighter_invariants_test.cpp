// The built-in highlighters on files nobody wrote for them: whatever the input, the tokens tile each line,
// plain text never touches plain text, and only the states the highlighter names are handed on.
#include "lumora/core/text/text_file_format.h"

#include "highlighter_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace Lumora;
using namespace Lumora::Testing;

namespace {

// Files of a folder in name order until about budget bytes have been taken (at least one file).
QStringList FilesOf(const QString& folder, const QStringList& patterns, qint64 budget) {
    QStringList files;
    qint64 taken = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(patterns, QDir::Files, QDir::Name)) {
        if (taken > 0 && taken + info.size() > budget)
            continue;
        files << info.filePath();
        taken += info.size();
    }
    return files;
}

// Folders below /usr/share whose names match a wildcard, e.g. the versioned data folder of CMake.
QStringList SharedFolders(const QString& pattern, const QString& below) {
    QStringList folders;
    for (const QString& name : QDir(QStringLiteral("/usr/share")).entryList({pattern}, QDir::Dirs, QDir::Name))
        folders << QStringLiteral("/usr/share/%1/%2").arg(name, below);
    return folders;
}

QByteArray ReadFile(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString Decoded(const QByteArray& bytes) {
    TMarkdownTextEncoding encoding = TMarkdownTextEncoding::Utf8;
    return NormalizeLineEndings(DecodeMarkdownText(bytes, encoding));
}

// Tokenizes the text line by line as a code block does; counts the lines and every state reached.
void ExpectInvariants(const QString& language, const QString& text, const QString& origin, int& lineCount,
                      std::set<int32_t>& states) {
    IMarkdownSyntaxHighlighterPtr highlighter;
    ASSERT_TRUE(THighlighterRegistry::TryGet(language, highlighter));
    int32_t state = highlighter->InitialState();
    int number = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        ++number;
        const TSyntaxLine tokens = highlighter->TokenizeLine(line, state);
        const QString fault = TokenFault(language, line, state, tokens);
        ASSERT_TRUE(fault.isEmpty()) << origin.toStdString() << ":" << number << ": " << fault.toStdString() << "\n  "
                                     << line.toString().toStdString() << "\n  "
                                     << DescribeTokens(line, tokens).toStdString();
        state = tokens.NextState;
        states.insert(state);
    }
    lineCount += number;
}

void ExpectInvariantsOnFiles(const QString& language, const QStringList& files, int& lineCount,
                             std::set<int32_t>& states) {
    for (const QString& file : files)
        ExpectInvariants(language, Decoded(ReadFile(file)), file, lineCount, states);
}

class HighlighterInvariants : public ::testing::Test {
protected:
    THighlighterRegistryScope FScope{true};
};

TEST_F(HighlighterInvariants, JsonFilesOfTheSystem) {
    QStringList files;
    for (const QString& folder :
         SharedFolders(QStringLiteral("cmake-*"), QStringLiteral("Templates/MSBuild/FlagTables")))
        files << FilesOf(folder, {QStringLiteral("*.json")}, 400 * 1024);
    files << FilesOf(QStringLiteral("/usr/share/iso-codes/json"), {QStringLiteral("*.json")}, 1024 * 1024);
    if (files.isEmpty())
        GTEST_SKIP() << "no JSON files under /usr/share";
    int lines = 0;
    std::set<int32_t> states;
    ExpectInvariantsOnFiles(QStringLiteral("json"), files, lines, states);
    EXPECT_EQ(states, std::set<int32_t>{0});
    EXPECT_GT(lines, 1000);
}

TEST_F(HighlighterInvariants, XmlFilesOfTheSystem) {
    QStringList files;
    for (const QString& folder :
         {QStringLiteral("/usr/share/xml/iso-codes"), QStringLiteral("/usr/share/mime/packages"),
          QStringLiteral("/usr/share/dbus-1/interfaces"), QStringLiteral("/usr/share/X11/xkb/rules")})
        files << FilesOf(folder, {QStringLiteral("*.xml")}, 700 * 1024);
    if (files.isEmpty())
        GTEST_SKIP() << "no XML files under /usr/share";
    int lines = 0;
    std::set<int32_t> states;
    ExpectInvariantsOnFiles(QStringLiteral("xml"), files, lines, states);
    EXPECT_GT(lines, 1000);
    // Comments over several lines occur in these files.
    EXPECT_TRUE(states.contains(1));
}

// Output of git itself: between two licence texts of the system, and the repository's own recent history.
TEST_F(HighlighterInvariants, GitDiffOutput) {
    QStringList outputs;
    const auto run = [&outputs](const QStringList& arguments) {
        QProcess git;
        git.start(QStringLiteral("git"), arguments);
        if (git.waitForFinished(60000) && git.exitStatus() == QProcess::NormalExit)
            outputs << Decoded(git.readAllStandardOutput());
    };
    if (QFileInfo::exists(QStringLiteral("/usr/share/common-licenses/GPL-2")))
        run({QStringLiteral("diff"), QStringLiteral("--no-index"), QStringLiteral("--no-color"),
             QStringLiteral("/usr/share/common-licenses/GPL-2"), QStringLiteral("/usr/share/common-licenses/GPL-3")});
    run({QStringLiteral("-C"), QStringLiteral(LUMORA_SOURCE_DIR), QStringLiteral("log"), QStringLiteral("-p"),
         QStringLiteral("-n"), QStringLiteral("20"), QStringLiteral("--no-color"), QStringLiteral("--format=")});
    outputs.removeAll(QString());
    if (outputs.isEmpty())
        GTEST_SKIP() << "git is not available";
    int lines = 0;
    std::set<int32_t> states;
    for (const QString& output : outputs)
        ExpectInvariants(QStringLiteral("diff"), output, QStringLiteral("git output"), lines, states);
    EXPECT_EQ(states, (std::set<int32_t>{0, 1}));
}

TEST_F(HighlighterInvariants, SqlAndPascalSamples) {
    const QString folder = QStringLiteral(LUMORA_SOURCE_DIR "/tests/layout/data/highlight/");
    for (const auto& [language, file] : {std::pair{QStringLiteral("sql"), QStringLiteral("orders.sql")},
                                         std::pair{QStringLiteral("pascal"), QStringLiteral("inventory.pas")}}) {
        const QString text = Decoded(ReadFile(folder + file));
        ASSERT_FALSE(text.isEmpty()) << file.toStdString();
        int lines = 0;
        std::set<int32_t> states;
        ExpectInvariants(language, text, file, lines, states);
        // Every sample opens a comment that ends on a later line.
        EXPECT_TRUE(states.contains(1)) << file.toStdString();
    }
}

} // namespace
