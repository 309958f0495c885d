#include "editor_window_test_support.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

namespace Vesk::Testing {
namespace {

const QString ChildTest = QStringLiteral("RecoveryChild.DISABLED_TypesAndWaitsToBeKilled");

// Run only as the other editor of the test below, in a process of its own: types two lines, reports its
// recovery file once written, and runs until it is killed.
TEST(RecoveryChild, DISABLED_TypesAndWaitsToBeKilled) {
    EnsureApplication();
    const std::unique_ptr<TVeskEditMain> form = StartEditor();
    QTest::keyClicks(form->SourceEdit(), QStringLiteral("first line"));
    QTest::keyClick(form->SourceEdit(), Qt::Key_Return);
    QTest::keyClicks(form->SourceEdit(), QStringLiteral("second"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo::exists(form->RecoveryFile()); }, 5000));
    std::printf("RECOVERY %s\n", qPrintable(form->RecoveryFile()));
    std::fflush(stdout);
    ProcessEventsUntil([] { return false; }, 120000);
}

TEST(RecoveryAcrossProcesses, AKilledEditorsTextIsOfferedOnceAndNeverWhileItRuns) {
    EnsureApplication();
    const TAppDataScope appData;
    QProcess editorA;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), appData.Path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Not this test's shard: split the same way, the child's one test would fall in another shard and the
    // child would run nothing.
    for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QString::fromLatin1(sharding));
    editorA.setProcessEnvironment(environment);
    editorA.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + ChildTest});
    ASSERT_TRUE(editorA.waitForStarted());
    QString recoveryA;
    QByteArray output;
    while (recoveryA.isEmpty() && editorA.waitForReadyRead(30000)) {
        output += editorA.readAllStandardOutput();
        const qsizetype at = output.indexOf("RECOVERY ");
        if (at >= 0 && output.indexOf('\n', at) > at)
            recoveryA = QString::fromLocal8Bit(output.mid(at + 9, output.indexOf('\n', at) - at - 9));
    }
    ASSERT_FALSE(recoveryA.isEmpty()) << output.toStdString() << editorA.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(recoveryA));

    {
        // Editor B, started while A runs, offers nothing.
        const std::unique_ptr<TVeskEditMain> editorB = StartEditor();
        EXPECT_TRUE(PromptsOf(*editorB).Messages.empty());
        EXPECT_TRUE(QFileInfo::exists(recoveryA));
    }

    editorA.kill();
    ASSERT_TRUE(editorA.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(recoveryA));

    auto prompts = std::make_unique<TScriptedPrompts>();
    prompts->Answers.push_back(mrYes);
    const std::unique_ptr<TVeskEditMain> editorC = StartEditor({}, std::move(prompts));
    TScriptedPrompts& asked = PromptsOf(*editorC);
    ASSERT_EQ(asked.MessageTexts(),
              QStringList{QStringLiteral("Ungespeicherte Arbeit wurde gefunden. Wiederherstellen?")});
    EXPECT_EQ(editorC->Buffer().Text(), QStringLiteral("first line\nsecond"));
    EXPECT_EQ(editorC->Buffer().CaretXY().Line, 2);
    EXPECT_EQ(editorC->Buffer().CaretXY().Char, 7);
    EXPECT_TRUE(editorC->windowTitle().startsWith(QStringLiteral("Unbenannt *")));
    EXPECT_EQ(RecoveryFiles(appData), QStringList{QFileInfo(editorC->RecoveryFile()).fileName()});
    EXPECT_EQ(LockFiles(appData).size(), 1) << "the killed editor's lock file is gone";

    {
        // Offered once: an editor started now finds only C's file, which C still holds.
        const std::unique_ptr<TVeskEditMain> editorD = StartEditor();
        EXPECT_TRUE(PromptsOf(*editorD).Messages.empty());
    }

    asked.Answers.push_back(mrCancel);
    EXPECT_FALSE(editorC->close());
    EXPECT_TRUE(QFileInfo::exists(editorC->RecoveryFile()));
    asked.Answers.push_back(mrNo);
    EXPECT_TRUE(editorC->close());
    EXPECT_TRUE(RecoveryFiles(appData).isEmpty());
}

TEST(RecoveryLockTest, OnlyAnEndedHoldersLockCanBeTaken) {
    const TAppDataScope appData;
    const QString file = appData.FilePath(QStringLiteral("Editor-x.json.lock"));
    {
        const std::unique_ptr<TVeskRecoveryLock> own = TVeskRecoveryLock::Create(file);
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(TVeskRecoveryLock::TryTake(file), nullptr);
        EXPECT_THROW(TVeskRecoveryLock::Create(file), std::exception) << "a running editor's lock file exists";
    }
    EXPECT_FALSE(QFileInfo::exists(file)) << "the holder deletes its lock file as it ends";

    // A file left by a killed holder: taken, and deleted as the taker lets go.
    ASSERT_TRUE(WriteFile(file, ""));
    EXPECT_NE(TVeskRecoveryLock::TryTake(file), nullptr);
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
} // namespace Vesk::Testing
