/*
 * Drives the built editor as a separate process on a virtual X display and checks what it leaves
 * behind. The script starts the program, waits for its window, sends Ctrl+W until the process is
 * gone and prints the title and the exit code; the test then looks at those printed lines and at
 * the settings written to its own data folder. The settings can only be judged once the process
 * has ended, so the script runs first.
 */
#include "app/common/settings/ini_file.h"
#include "editor_window_test_support.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace Vesk::Testing {
namespace {

// Starts veskedit on a fixture, waits for its window titled with the file name, closes it with Ctrl+W
// and reports the program's exit code.
const char* const SmokeScript = R"sh(
"$VESKEDIT" "$FIXTURE" &
pid=$!
wid=$(timeout 30 xdotool search --sync --name 'smoke-fixture.md' | head -1)
if [ -z "$wid" ]; then kill $pid; echo "no window"; exit 3; fi
echo "window $wid"
echo "title $(xdotool getwindowname "$wid")"
xdotool windowfocus --sync "$wid"
sleep 0.5
# A slow start may miss a key.
for round in 1 2 3 4 5; do
    xdotool key --clearmodifiers ctrl+w
    timeout 4 sh -c "while kill -0 $pid 2>/dev/null; do sleep 0.1; done" && break
done
kill -0 $pid 2>/dev/null && { kill $pid; echo "still running"; exit 4; }
wait $pid
echo "exit $?"
)sh";

TEST(VeskEditProgram, StartsOnAFileShowsItsWindowAndClosesCleanly) {
    EnsureApplication();
    const QString veskedit = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/veskedit");
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    if (!QFileInfo(veskedit).isExecutable())
        GTEST_SKIP() << "the veskedit executable is not built: " << veskedit.toStdString();

    const TAppDataScope appData;
    const QString fixture = appData.FilePath(QStringLiteral("smoke-fixture.md"));
    ASSERT_TRUE(WriteFile(fixture, "# Smoke\n\nThe editor opens this file.\n"));

    QString output;
    EXPECT_EQ(RunUnderXvfb(SmokeScript, appData.Path(),
                           {{QStringLiteral("VESKEDIT"), QFileInfo(veskedit).canonicalFilePath()},
                            {QStringLiteral("FIXTURE"), fixture}},
                           output),
              0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("title smoke-fixture.md – Quorvel.Vesk Editor")))
        << output.toStdString();
    // The script ends with an echo, so the status 0 checked above only says that it got that far;
    // 3 means no window and 4 a program that would not close. The program's own code is in this
    // line: one returning 1 prints "exit 1".
    EXPECT_TRUE(output.contains(QStringLiteral("exit 0"))) << output.toStdString();

    const TIniFile ini(appData.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Window.Editor")));
    // The fallback 0 differs from the expected 10, so a key that was never written fails here.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Editor"), QStringLiteral("FontSize"), 0), 10);
    EXPECT_TRUE(QDir(appData.SettingsFolder() + QStringLiteral("/Recovery")).isEmpty());
}

} // namespace
} // namespace Vesk::Testing
