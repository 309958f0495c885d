/*
 * Runs the built viewer as a separate process on a virtual X display and closes it through its
 * context menu with simulated keys. The test prepares a Markdown file in a temporary settings
 * area, passes both paths to a shell script as environment variables, and reads the script's
 * output. Once the program has ended, it checks the settings files left behind.
 */
#include "app/common/settings/ini_file.h"
#include "vesk_test_support.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace Vesk::Testing {
namespace {

// Starts vesk on a fixture, waits for its window, closes it from its context menu (the menu key, then the
// last item, "Beenden") and reports the program's exit code.
const char* const SmokeScript = R"(
"$VESK" "$FIXTURE" &
pid=$!
wid=$(timeout 30 xdotool search --sync --name 'smoke-fixture.md' | head -1)
if [ -z "$wid" ]; then kill $pid; echo "no window"; exit 3; fi
echo "window $wid"
xdotool windowfocus --sync "$wid"
sleep 0.5
xdotool mousemove --window "$wid" 300 300
# A slow start may miss a key; each round closes any open menu first.
for round in 1 2 3 4 5; do
    xdotool key Escape
    xdotool key --clearmodifiers Menu
    sleep 0.7
    xdotool key Up
    sleep 0.3
    xdotool key Return
    timeout 4 sh -c "while kill -0 $pid 2>/dev/null; do sleep 0.1; done" && break
done
kill -0 $pid 2>/dev/null && { kill $pid; echo "still running"; exit 4; }
wait $pid
echo "exit $?"
)";

TEST(VeskProgram, StartsOnAFileShowsItsWindowAndClosesCleanly) {
    EnsureApplication();
    const QString vesk = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vesk");
    // The script needs both tools, so a machine without either skips the test instead of failing
    // it.
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    if (!QFileInfo(vesk).isExecutable())
        GTEST_SKIP() << "the vesk executable is not built: " << vesk.toStdString();

    const TAppDataScope appData;
    // The script finds the window by this file name in its title, so the two must stay the same.
    const QString fixture = appData.FilePath(QStringLiteral("smoke-fixture.md"));
    WriteFile(fixture, "# Smoke\n\nThe viewer shows this file.\n");

    QString output;
    // The script ends with 3 when no window appears and 4 when the program will not close.
    // Otherwise its last command is an echo, which gives 0 whatever the viewer returned; the
    // viewer's own code is therefore checked in the output below.
    EXPECT_EQ(RunUnderXvfb(
                  SmokeScript, appData.Path(),
                  {{QStringLiteral("VESK"), QFileInfo(vesk).canonicalFilePath()}, {QStringLiteral("FIXTURE"), fixture}},
                  output),
              0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("window "))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("exit 0"))) << output.toStdString();

    TIniFile ini(appData.SettingsFolder() + QStringLiteral("/Quorvel.Vesk.ini"));
    // The fallback of 0 differs from the expected 100, so a missing file or key fails here.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Viewer"), QStringLiteral("Zoom"), 0), 100);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("Window.Viewer")));
    EXPECT_TRUE(QFileInfo::exists(appData.SettingsFolder() + QStringLiteral("/Theme.json")));
}

} // namespace
} // namespace Vesk::Testing
