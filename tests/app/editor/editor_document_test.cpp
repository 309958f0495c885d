#include "app/editor/document/editor_document.h"
#include "app/editor/document/recovery_file.h"
#include "lumora/core/base/defines.h"
#include "tests/support/other_users.h"
#include "tests/support/peak_growth.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Vesk;
using namespace Lumora;
using Lumora::Testing::ReadFile;
using Lumora::Testing::WriteFile;

namespace {

class EditorDocumentTest : public testing::Test {
protected:
    QString Path(const QString& name) const { return FFolder.filePath(name); }
    // The names of the temporary files an atomic write may have left in the folder.
    QStringList TemporaryFiles(const QString& folder = QString()) const {
        return QDir(folder.isEmpty() ? FFolder.path() : folder)
            .entryList({QStringLiteral(".quorvel-*")}, QDir::Files | QDir::Hidden);
    }
    static int Mode(const QString& fileName) {
        struct stat status;
        return ::stat(QFile::encodeName(fileName).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
    }

    QTemporaryDir FFolder;
};

const QString Umlauts = QStringLiteral("Größe ä € 😀\nZweite Zeile\n\nEnde");
const QString AnsiText = QStringLiteral("Größe ä €\nZweite Zeile\n\nEnde");

// Every encoding with every line ending loads with its format and saves back byte for byte.
TEST_F(EditorDocumentTest, EveryEncodingAndLineEndingRoundTrips) {
    for (const TMarkdownTextEncoding encoding :
         {TMarkdownTextEncoding::Utf8, TMarkdownTextEncoding::Utf8Bom, TMarkdownTextEncoding::Utf16Le,
          TMarkdownTextEncoding::Utf16Be, TMarkdownTextEncoding::Ansi}) {
        for (const TMarkdownLineEnding lineEnding :
             {TMarkdownLineEnding::Lf, TMarkdownLineEnding::CrLf, TMarkdownLineEnding::Cr}) {
            const QString text = encoding == TMarkdownTextEncoding::Ansi ? AnsiText : Umlauts;
            const QByteArray bytes = EncodeMarkdownText(ApplyLineEnding(text, lineEnding), encoding);
            const QString file = Path(QStringLiteral("round.md"));
            ASSERT_TRUE(WriteFile(file, bytes));
            TVeskEditDocument document;
            EXPECT_EQ(document.Load(file), text);
            EXPECT_EQ(document.TextFormat(), TMarkdownTextFormat::Create(encoding, lineEnding));
            EXPECT_EQ(document.FileName(), QFileInfo(file).absoluteFilePath());
            // The editor may hand the text back with CR LF breaks; the file's own style is written.
            QString edited = text;
            document.Save(file, edited.replace(u'\n', QLatin1String("\r\n")), false);
            EXPECT_EQ(ReadFile(file), bytes) << int(encoding) << ' ' << int(lineEnding);
            EXPECT_FALSE(document.DiskChanged());
        }
    }
    EXPECT_TRUE(TemporaryFiles().isEmpty());
}

TEST_F(EditorDocumentTest, NewDocumentSavesAsUtf8WithCrLf) {
    TVeskEditDocument document;
    EXPECT_EQ(document.TextFormat(), TMarkdownTextFormat::Default());
    EXPECT_FALSE(document.DiskChanged());
    document.Save(Path(QStringLiteral("neu.md")), QStringLiteral("ä\nb"), false);
    EXPECT_EQ(ReadFile(Path(QStringLiteral("neu.md"))), QByteArray("\xC3\xA4\r\nb"));
    EXPECT_EQ(
        Mode(Path(QStringLiteral("neu.md"))), 0666 & ~[] {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return int(mask);
        }());
    document.Reset();
    EXPECT_TRUE(document.FileName().isEmpty());
}

TEST_F(EditorDocumentTest, AnsiLossRaisesAndLeavesTheFileThenUtf8IsForced) {
    const QString file = Path(QStringLiteral("ansi.md"));
    const QByteArray ansi("Gr\xF6\xDF"
                          "e \x80\r\nx",
                          10);
    ASSERT_TRUE(WriteFile(file, ansi));
    TVeskEditDocument document;
    const QString text = document.Load(file);
    ASSERT_EQ(document.TextFormat().Encoding, TMarkdownTextEncoding::Ansi);
    // Characters of the code page save without a question.
    document.Save(file, text + QStringLiteral(" ü"), false);
    EXPECT_EQ(ReadFile(file), ansi + QByteArray(" \xFC"));
    try {
        document.Save(file, text + QStringLiteral(" Ω"), false);
        FAIL() << "no EVeskEncodingLoss";
    } catch (const EVeskEncodingLoss& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Der Text enthält Zeichen, die in der bisherigen ANSI-Kodierung "
                                                  "nicht gespeichert werden können. Als UTF-8 speichern?"));
    }
    EXPECT_EQ(ReadFile(file), ansi + QByteArray(" \xFC"));
    EXPECT_EQ(document.TextFormat().Encoding, TMarkdownTextEncoding::Ansi);
    EXPECT_TRUE(TemporaryFiles().isEmpty());

    document.Save(file, text + QStringLiteral(" Ω"), true);
    EXPECT_EQ(ReadFile(file), QStringLiteral("Größe €\r\nx Ω").toUtf8());
    EXPECT_EQ(document.TextFormat(),
              TMarkdownTextFormat::Create(TMarkdownTextEncoding::Utf8, TMarkdownLineEnding::CrLf));
    document.Save(file, QStringLiteral("Ω"), false);
    EXPECT_EQ(ReadFile(file), QStringLiteral("Ω").toUtf8());
}

TEST_F(EditorDocumentTest, Utf16BeWithLfIgnoresTheEditorsLineBreaks) {
    const QString file = Path(QStringLiteral("be.md"));
    ASSERT_TRUE(WriteFile(file, EncodeMarkdownText(QStringLiteral("a\nb"), TMarkdownTextEncoding::Utf16Be)));
    TVeskEditDocument document;
    document.Load(file);
    document.Save(file, QStringLiteral("a\r\nb\rc"), false);
    EXPECT_EQ(ReadFile(file), QByteArray("\xFE\xFF\0a\0\n\0b\0\n\0c", 12));
}

TEST_F(EditorDocumentTest, DiskChangedSeesOtherWriters) {
    const QString file = Path(QStringLiteral("d.md"));
    ASSERT_TRUE(WriteFile(file, "abc"));
    TVeskEditDocument document;
    document.Load(file);
    EXPECT_FALSE(document.DiskChanged());
    ASSERT_TRUE(WriteFile(file, "abcd"));
    EXPECT_TRUE(document.DiskChanged());
    document.Save(file, QStringLiteral("xyz"), false);
    EXPECT_FALSE(document.DiskChanged());
    ASSERT_TRUE(WriteFile(file, "xYz"));
    EXPECT_TRUE(document.DiskChanged());
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(document.DiskChanged());
    // An empty file read and still empty is unchanged.
    ASSERT_TRUE(WriteFile(file, ""));
    document.Load(file);
    EXPECT_FALSE(document.DiskChanged());
}

TEST_F(EditorDocumentTest, FailedLoadsAndSavesLeaveTheDocument) {
    const QString file = Path(QStringLiteral("a.md"));
    ASSERT_TRUE(WriteFile(file, "a\nb"));
    TVeskEditDocument document;
    document.Load(file);
    // The reasons are the interface's own words, not the system's English ones.
    const auto loadMessage = [&](const QString& fileName) {
        try {
            document.Load(fileName);
        } catch (const EInOutError& error) {
            return error.Message();
        }
        return QString();
    };
    EXPECT_EQ(loadMessage(Path(QStringLiteral("fehlt.md"))),
              QStringLiteral("Die Datei %1 kann nicht gelesen werden: Die Datei gibt es nicht.")
                  .arg(Path(QStringLiteral("fehlt.md"))));
    EXPECT_EQ(loadMessage(FFolder.path()),
              QStringLiteral("Die Datei %1 kann nicht gelesen werden: Das ist ein Ordner.").arg(FFolder.path()));
    // A FIFO is never opened: opening one waits for a writer that may never come. Loaded in a child, which a
    // hang cannot take the test down with.
    const QString fifo = Path(QStringLiteral("fifo.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Lumora::Testing::TChildRun fifoRun = Lumora::Testing::RunInChild(
        [&](QString& message) {
            message = loadMessage(fifo);
            return 0;
        },
        20);
    EXPECT_EQ(fifoRun.ExitCode, 0) << "the load of a FIFO returns";
    EXPECT_EQ(fifoRun.Message, QStringLiteral("%1 ist keine Datei.").arg(fifo));
    ASSERT_TRUE(QFile::remove(fifo));
    // The target is a folder that holds a file: the rename cannot replace it.
    ASSERT_TRUE(QDir(FFolder.path()).mkpath(QStringLiteral("ordner/x")));
    try {
        document.Save(Path(QStringLiteral("ordner")), QStringLiteral("neu"), false);
        ADD_FAILURE() << "saved over a folder";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("\"%1\": Das ist ein Ordner.").arg(Path(QStringLiteral("ordner"))));
    }
    EXPECT_EQ(document.FileName(), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(document.TextFormat().LineEnding, TMarkdownLineEnding::Lf);
    EXPECT_FALSE(document.DiskChanged());
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("ordner/x"))).isDir());
    EXPECT_TRUE(TemporaryFiles().isEmpty());
}

// A file past the bound is refused before it is read, with its size, and leaves the document as it was; the
// own file grown past the bound since is changed, not an error that would stop a save from asking.
TEST_F(EditorDocumentTest, AFilePastTheBoundIsRefusedUnreadAndCountsAsChanged) {
    const QString file = Path(QStringLiteral("a.md"));
    ASSERT_TRUE(WriteFile(file, "a\nb"));
    TVeskEditDocument document;
    document.Load(file);
    const QString large = Path(QStringLiteral("large.md"));
    ASSERT_TRUE(WriteFile(large, "# Large\n"));
    ASSERT_TRUE(QFile::resize(large, MaxDocumentBytes + 1)); // sparse: takes no room on the disk
    try {
        document.Load(large);
        ADD_FAILURE() << "loaded a file past the bound";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Die Datei %1 ist zu groß (257 MB); geöffnet werden Dateien bis 256 MB.").arg(large));
    }
    EXPECT_EQ(document.FileName(), QFileInfo(file).absoluteFilePath());
    EXPECT_FALSE(document.DiskChanged());
    ASSERT_TRUE(QFile::resize(file, MaxDocumentBytes + 1));
    EXPECT_TRUE(document.DiskChanged());
}

TEST_F(EditorDocumentTest, WriteAtomicKeepsModeAndLinks) {
    const QString file = Path(QStringLiteral("t.md"));
    WriteFileAtomically(file, QByteArray());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(ReadFile(file), QByteArray());
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    WriteFileAtomically(file, "neu");
    EXPECT_EQ(ReadFile(file), QByteArray("neu"));
    EXPECT_EQ(Mode(file), 0640);

    // A link to a file in another folder: the file there is replaced, the link stays.
    ASSERT_TRUE(QDir(FFolder.path()).mkdir(QStringLiteral("ziel")));
    const QString real = Path(QStringLiteral("ziel/echt.md"));
    ASSERT_TRUE(WriteFile(real, "alt"));
    const QString link = Path(QStringLiteral("link.md"));
    ASSERT_TRUE(QFile::link(QStringLiteral("ziel/echt.md"), link));
    WriteFileAtomically(link, "durch den Link");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(real), QByteArray("durch den Link"));
    // A link to a file that does not exist yet creates that file.
    const QString dangling = Path(QStringLiteral("neu-link.md"));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("ziel/spaeter.md")), dangling));
    WriteFileAtomically(dangling, "x");
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(ReadFile(Path(QStringLiteral("ziel/spaeter.md"))), QByteArray("x"));
    EXPECT_TRUE(TemporaryFiles().isEmpty());
    EXPECT_TRUE(TemporaryFiles(Path(QStringLiteral("ziel"))).isEmpty());
}

// Runs job in a child process and answers its exit code (-1 when it did not exit normally).
int InChild(const std::function<int()>& job) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(job());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(EditorDocumentTest, WriteAtomicFailuresLeaveTheOldFileAndNoTemporaryFile) {
    const QString file = Path(QStringLiteral("alt.md"));
    ASSERT_TRUE(WriteFile(file, "alter Inhalt"));
    // A write that runs into the file-size limit.
    const int written = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteFileAtomically(file, QByteArray(64, 'x'));
        } catch (const EOSError& error) {
            if (error.ErrorCode() != EFBIG)
                return 2;
            return error.Message().endsWith(QStringLiteral(": Schreibfehler (ist der Datenträger voll?).")) ? 0 : 4;
        }
        return 1;
    });
    EXPECT_EQ(written, 0);
    // A folder the writer may not write to: as root, the child gives up root first.
    const QString folder = Path(QStringLiteral("nur-lesen"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString locked = folder + QStringLiteral("/a.md");
    ASSERT_TRUE(WriteFile(locked, "alt"));
    // The file itself may be written by anyone: only its folder refuses the new file beside it.
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(FFolder.path()).constData(), 0755), 0);
    const int denied = InChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 3;
        try {
            WriteFileAtomically(locked, "neu");
        } catch (const EOSError& error) {
            if (error.ErrorCode() != EACCES)
                return 2;
            // The folder is what stops the save, not the file.
            return error.Message().endsWith(
                       QStringLiteral("In den Ordner %1 kann nicht geschrieben werden.").arg(folder))
                       ? 0
                       : 4;
        }
        return 1;
    });
    EXPECT_EQ(denied, 0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(ReadFile(file), QByteArray("alter Inhalt"));
    EXPECT_EQ(ReadFile(locked), QByteArray("alt"));
    EXPECT_TRUE(TemporaryFiles().isEmpty());
    EXPECT_TRUE(TemporaryFiles(folder).isEmpty());
}

// A save killed between writing the new file and renaming it leaves the old file whole.
TEST_F(EditorDocumentTest, KilledSaveLeavesTheOldFileWhole) {
    const QString file = Path(QStringLiteral("k.md"));
    const QByteArray old(100000, 'a');
    ASSERT_TRUE(WriteFile(file, old));
    const pid_t child = ::fork();
    if (child == 0) {
        WriteAtomicBeforeRenameHook = [] { ::raise(SIGSTOP); };
        WriteFileAtomically(file, QByteArray(200000, 'b'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    // The new content is written whole beside the target, which still holds the old.
    const QStringList temporary = TemporaryFiles();
    ASSERT_EQ(temporary.size(), 1);
    EXPECT_EQ(ReadFile(Path(temporary[0])).size(), 200000);
    EXPECT_EQ(Mode(Path(temporary[0])), Mode(file));
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(file), old);
    // The name: ".quorvel-", a GUID in braces with upper-case digits, ".tmp".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\.quorvel-\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}\\.tmp$"))
                    .match(temporary[0])
                    .hasMatch())
        << temporary[0].toStdString();
}

TEST_F(EditorDocumentTest, RecoveryFileRoundTripsInPlainAscii) {
    const QString file = Path(QStringLiteral("text.md"));
    ASSERT_TRUE(WriteFile(file, EncodeMarkdownText(QStringLiteral("ä\r\n"), TMarkdownTextEncoding::Utf16Le)));
    TVeskEditDocument document;
    document.Load(file);
    const QString recovery = Path(QStringLiteral("Editor-1.json"));
    const QString text = QStringLiteral("Größe \"ä\"\r\n\t\\ 😀 \x7F\x01\nEnde");
    document.SaveRecovery(recovery, text, 3, 7);
    const QByteArray bytes = ReadFile(recovery);
    for (const char c : bytes)
        ASSERT_TRUE(c >= 32 && c <= 127) << bytes.toStdString();
    EXPECT_EQ(Mode(recovery), 0600);

    TVeskEditDocument restored;
    QString restoredText;
    int line = 0, column = 0;
    ASSERT_TRUE(restored.LoadRecovery(recovery, restoredText, line, column));
    EXPECT_EQ(restoredText, text);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 7);
    EXPECT_EQ(restored.FileName(), document.FileName());
    EXPECT_EQ(restored.TextFormat(), document.TextFormat());
    EXPECT_FALSE(restored.DiskChanged());
    ASSERT_TRUE(WriteFile(file, "anders"));
    EXPECT_TRUE(restored.DiskChanged());
}

TEST(RecoveryJsonTest, WritesKeysInOrderWithAsciiEscapes) {
    TVeskRecoveryData data;
    data.FileName = QStringLiteral("/tmp/ä.md");
    data.Text = QStringLiteral("a\"\\\b\f\n\r\t\x1F~\x7F€");
    data.Format = TMarkdownTextFormat::Create(TMarkdownTextEncoding::Utf16Be, TMarkdownLineEnding::Cr);
    data.DiskBytes = QByteArray(100, 'x');
    data.Line = 2;
    data.Column = 5;
    const QByteArray disk = QByteArray(100, 'x').toBase64();
    EXPECT_EQ(
        WriteRecoveryJson(data),
        QByteArray(
            "{\"version\":1,\"file\":\"/tmp/\\u00E4.md\",\"text\":\"a\\\"\\\\\\b\\f\\n\\r\\t\\u001F~\x7F\\u20AC\","
            "\"encoding\":3,\"lineEnding\":2,\"disk\":\"") +
            disk.left(76) + "\\r\\n" + disk.mid(76) + "\",\"line\":2,\"column\":5}");
    data.DiskBytes.clear();
    EXPECT_TRUE(WriteRecoveryJson(data).contains("\"disk\":\"\","));
}

TEST(RecoveryJsonTest, RejectsMalformedFilesAndDefaultsTheCaret) {
    const auto read = [](const char* json, TVeskRecoveryData& data) {
        return ReadRecoveryJson(QByteArray(json), data);
    };
    const char* const malformed[] = {
        "{\"file\":\"\",\"text\":\"\",\"encoding\":5,\"lineEnding\":0,\"disk\":\"\"}",
        "{\"file\":\"\",\"text\":\"\",\"encoding\":0,\"lineEnding\":3,\"disk\":\"\"}",
        "{\"file\":\"\",\"text\":\"\",\"encoding\":0,\"lineEnding\":0}",
        "{\"file\":\"\",\"text\":1,\"encoding\":0,\"lineEnding\":0,\"disk\":\"\"}",
        "{\"file\":null,\"text\":\"\",\"encoding\":0,\"lineEnding\":0,\"disk\":\"\"}",
        "{\"file\":\"\",\"text\":\"\",\"encoding\":1.5,\"lineEnding\":0,\"disk\":\"\"}",
        "{\"file\":\"\",\"text\":\"\",\"encoding\":\"1\",\"lineEnding\":0,\"disk\":\"\"}",
        "{\"file\":\"\",\"text\":\"\",\"encoding\":-1,\"lineEnding\":0,\"disk\":\"\"}",
        "[1]",
        "no JSON",
        "",
    };
    for (const char* json : malformed) {
        TVeskRecoveryData data;
        data.Text = QStringLiteral("unverändert");
        EXPECT_FALSE(read(json, data)) << json;
        EXPECT_EQ(data.Text, QStringLiteral("unverändert"));
    }
    TVeskRecoveryData data;
    ASSERT_TRUE(read("{\"file\":\"f\",\"text\":\"t\",\"encoding\":4,\"lineEnding\":1,\"disk\":\"YWJj\\r\\nZGVm\","
                     "\"line\":\"3\",\"version\":9}",
                     data));
    EXPECT_EQ(data.DiskBytes, QByteArray("abcdef"));
    EXPECT_EQ(data.Format, TMarkdownTextFormat::Create(TMarkdownTextEncoding::Ansi, TMarkdownLineEnding::CrLf));
    EXPECT_EQ(data.Line, 1);
    EXPECT_EQ(data.Column, 1);
}

// The reading of the form the editor writes, done without a JSON tree, reads each file as any JSON reader
// would; what is not that form goes to the JSON reader.
TEST(RecoveryJsonTest, ReadsEveryFormAsJson) {
    const QByteArray tail = ",\"encoding\":0,\"lineEnding\":1,\"disk\":\"YWJj\\r\\nZGVm\",\"line\":";
    // The form the editor writes, with the given text (as JSON) and what follows "line".
    const auto written = [&tail](const char* text, const char* fromLine) {
        return QByteArray("{\"version\":1,\"file\":\"f\",\"text\":\"") + text + '"' + tail + fromLine;
    };
    const struct {
        const char* Name;
        QByteArray Json;
        bool Read;
        QString Text;
        int Line;
    } cases[] = {
        {"escapes", written("a\\u00e4\\/\\uD800\\u0000\\\"", "-0,\"column\":7}"), true,
         QStringLiteral("a\u00E4/") + QChar(0xD800) + QChar(0) + u'"', 0},
        {"a line past int", written("t", "2147483648,\"column\":7}"), true, QStringLiteral("t"), 1},
        {"a fraction", written("t", "2.0,\"column\":7}"), true, QStringLiteral("t"), 2},
        {"a leading zero", written("t", "02,\"column\":7}"), false, {}, 0},
        {"space after the object", written("t", "3,\"column\":7} \n"), true, QStringLiteral("t"), 3},
        {"text after the object", written("t", "3,\"column\":7}x"), false, {}, 0},
        {"UTF-8 in the text", written("\xC3\xA4", "3,\"column\":7}"), true, QStringLiteral("\u00E4"), 3},
        {"a raw tab", written("\t", "3,\"column\":7}"), true, QStringLiteral("\t"), 3},
        {"an unknown escape", written("\\x", "3,\"column\":7}"), true, QStringLiteral("x"), 3},
        {"a cut escape", written("\\u00", "3,\"column\":7}"), false, {}, 0},
        {"another order", QByteArray("{\"text\":\"t\",\"version\":\"eins\",\"file\":\"f\"") + tail + "4,\"column\":7}",
         true, QStringLiteral("t"), 4},
        {"white space", QByteArray("{ \"version\": 1, \"file\": \"f\", \"text\": \"t\"") + tail + "5, \"column\": 7 }",
         true, QStringLiteral("t"), 5},
    };
    for (const auto& c : cases) {
        TVeskRecoveryData data;
        ASSERT_EQ(ReadRecoveryJson(c.Json, data), c.Read) << c.Name;
        if (!c.Read)
            continue;
        EXPECT_EQ(data.Text, c.Text) << c.Name;
        EXPECT_EQ(data.Line, c.Line) << c.Name;
        EXPECT_EQ(data.Column, 7) << c.Name;
        EXPECT_EQ(data.FileName, QStringLiteral("f")) << c.Name;
        EXPECT_EQ(data.DiskBytes, QByteArray("abcdef")) << c.Name;
    }
}

// A snapshot of the control's text is written straight from its bytes, piece by piece, to the file that
// its text gives: also where a piece would cut a UTF-8 sequence, a CR LF pair, an invalid sequence or a byte
// order mark.
TEST(RecoveryJsonTest, ASnapshotOfTheControlsBytesIsTheFileOfItsText) {
    std::mt19937 random(48);
    // ASCII first: a piece of ASCII only is escaped straight from its bytes.
    const QByteArray parts[] = {"a",
                                "\r",
                                "\n",
                                "\r\n",
                                "\"",
                                "\\",
                                "\x01",
                                "\x7F",
                                QByteArray(1, '\0'),
                                "\xC3\xA4",
                                "\xE2\x82\xAC",
                                "\xF0\x9F\x98\x80",
                                "\xEF\xBB\xBF",
                                "\xC3",
                                "\x80",
                                "\xF0\x9F",
                                "\xFF"};
    constexpr size_t AsciiParts = 9;
    const auto expectSameFile = [](const QByteArray& bytes, int round) {
        QString text = QString::fromUtf8(bytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        ASSERT_EQ(BufferTextOfControlBytes(bytes), text) << round;
        TVeskRecoveryData data;
        data.FileName = QStringLiteral("/tmp/ä.md");
        data.DiskBytes = bytes.left(1000);
        data.Line = round;
        data.Text = text;
        ASSERT_EQ(WriteRecoveryJsonOfControlBytes(data, bytes), WriteRecoveryJson(data)) << round;
    };
    // Dense: wherever a piece may end, a CR LF pair, a sequence or a byte order mark is near.
    const QByteArray dense = "ab\r\n\xC3\xA4x\ry\xEF\xBB\xBFz\"\\\x01q";
    for (int shift = 0; shift < dense.size(); ++shift) {
        QByteArray bytes(shift, 'x');
        while (bytes.size() < 70000)
            bytes += dense;
        expectSameFile(bytes, -shift);
    }
    for (int round = 0; round < 30; ++round) {
        // Every third round ASCII only, the others with other characters now and then.
        const size_t choices = round % 3 == 0 ? AsciiParts : std::size(parts);
        const unsigned plainRuns = round % 3 == 1 ? 400 : 3;
        QByteArray bytes;
        while (bytes.size() < 100000)
            bytes += random() % plainRuns ? QByteArray(int(random() % 40), 'x') : parts[random() % choices];
        if (round % 2)
            bytes.prepend(round % 3 == 0 ? "\r" : "\xEF\xBB\xBF");
        if (round % 5 == 0)
            bytes.append('\r');
        expectSameFile(bytes, round);
    }
}

// Writing a snapshot takes about the memory of the file it writes, and reading it about that of the text and
// the bytes it gives: a large text is neither copied again nor taken apart into a JSON tree.
TEST(RecoveryJsonTest, SnapshotsAreWrittenAndReadInAboutTheirOwnMemory) {
    if (const char* reason = Lumora::Testing::PeakGrowthUnmeasurableReason())
        GTEST_SKIP() << reason;
    TVeskRecoveryData data;
    QByteArray control;
    while (control.size() < 8 * 1024 * 1024)
        control += "Größe \"ä\"\r\n\t\\ 😀 und etwas mehr Text, der ganz gewöhnlich ist.\n";
    data.Text = BufferTextOfControlBytes(control);
    data.DiskBytes = QByteArray(4 * 1024 * 1024, 'd');
    const QByteArray file = WriteRecoveryJson(data);
    const auto measure = [](const std::function<void()>& job) {
        int64_t growth = 0;
        std::string error;
        EXPECT_TRUE(Lumora::Testing::TryMeasurePeakGrowth(job, growth, error)) << error;
        return growth;
    };
    const int64_t slack = 2 * 1024 * 1024;
    EXPECT_LE(measure([&] { WriteRecoveryJson(data); }), file.size() + file.size() / 10 + slack);
    EXPECT_LE(measure([&] { WriteRecoveryJsonOfControlBytes(data, control); }), file.size() + file.size() / 10 + slack);
    TVeskRecoveryData read;
    const int64_t given = data.Text.size() * 2 + data.DiskBytes.size() * 4 / 3 + data.DiskBytes.size();
    EXPECT_LE(measure([&] { ReadRecoveryJson(file, read); }), given + given / 5 + slack);
}

TEST_F(EditorDocumentTest, LoadRecoveryOfAMissingOrBrokenFileLeavesTheDocument) {
    const QString file = Path(QStringLiteral("x.md"));
    ASSERT_TRUE(WriteFile(file, "x"));
    TVeskEditDocument document;
    document.Load(file);
    QString text = QStringLiteral("bleibt");
    int line = 9, column = 9;
    EXPECT_FALSE(document.LoadRecovery(Path(QStringLiteral("fehlt.json")), text, line, column));
    ASSERT_TRUE(WriteFile(Path(QStringLiteral("kaputt.json")), "{\"file\":"));
    EXPECT_FALSE(document.LoadRecovery(Path(QStringLiteral("kaputt.json")), text, line, column));
    EXPECT_EQ(document.FileName(), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(text, QStringLiteral("bleibt"));
}

// A recovery file is read only when it is a regular file in the folder itself: a FIFO would block the
// editor, a device or a link to /dev/zero would be read until memory runs out, and a link may lead out of
// the folder. Each is read in a child process that a hang or a crash cannot take the test down with.
TEST_F(EditorDocumentTest, OnlyARegularRecoveryFileOfItsFolderIsRead) {
    const QString outside = Path(QStringLiteral("Editor-aussen.json"));
    TVeskEditDocument writer;
    writer.SaveRecovery(outside, QStringLiteral("fremder Text"), 1, 1);
    const QString folder = Path(QStringLiteral("Recovery"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const auto inFolder = [&](const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
    ASSERT_EQ(::mkfifo(QFile::encodeName(inFolder("Editor-fifo.json")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), inFolder("Editor-zero.json")));
    ASSERT_TRUE(QFile::link(outside, inFolder("Editor-link.json")));
    QStringList names = {QStringLiteral("Editor-fifo.json"), QStringLiteral("Editor-zero.json"),
                         QStringLiteral("Editor-link.json")};
    // The superuser can make a device node itself: /dev/zero's.
    if (::mknod(QFile::encodeName(inFolder("Editor-device.json")).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0)
        names << QStringLiteral("Editor-device.json");
    for (const QString& name : names) {
        const Lumora::Testing::TChildRun run = Lumora::Testing::RunInChild(
            [&](QString&) {
                TVeskEditDocument document;
                QString text;
                int line = 0, column = 0;
                return document.LoadRecovery(QDir(folder).filePath(name), text, line, column) ? 1 : 0;
            },
            20);
        EXPECT_EQ(run.ExitCode, 0) << name.toStdString() << ": refused at once (" << run.Message.toStdString() << ")";
    }
    TVeskEditDocument document;
    QString text;
    int line = 0, column = 0;
    ASSERT_TRUE(document.LoadRecovery(outside, text, line, column)) << "the file itself is a good one";
    EXPECT_EQ(text, QStringLiteral("fremder Text"));
    EXPECT_FALSE(document.LoadRecovery(FFolder.path(), text, line, column)) << "a folder is none";
}

} // namespace
