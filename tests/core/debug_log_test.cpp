/*
 * Checks how a debug log line is worded and how it leaves the program. DebugLogLine builds the
 * text, and DebugLog sends that text through Qt's message handler as a warning.
 */
#include "tests/support/qt_printers.h"

#include "lumora/core/base/debug_log.h"

#include <QtGlobal>
#include <gtest/gtest.h>

using namespace Lumora;

namespace {

TEST(DebugLogTest, LinesStartWithTheProductAndTheService) {
    const struct {
        const char* Service;
        const char* Message;
        const char* Line;
    } cases[] = {
        {"", "Einstellungen konnten nicht gespeichert werden.",
         "Quorvel.Vesk: Einstellungen konnten nicht gespeichert werden."},
        {"language folder", "cannot create \"x\"", "Quorvel.Vesk language folder: cannot create \"x\""},
        {"Theme", "", "Quorvel.Vesk Theme: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DebugLogLine(QString::fromUtf8(c.Service), QString::fromUtf8(c.Message)), QString::fromUtf8(c.Line));
}

// The handler given to Qt is a plain function pointer, so its lambda can't capture anything; it
// leaves what it received in these two globals.
QtMsgType LoggedType = QtDebugMsg;
QString LoggedText;

TEST(DebugLogTest, WritesOneWarningWithoutQuotes) {
    LoggedText.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            LoggedType = type;
            LoggedText = text;
        });
    DebugLog(QStringLiteral("FormStore"), QStringLiteral("a \"quoted\" word"));
    // Put the earlier handler back before checking, so later tests in this process log as usual.
    qInstallMessageHandler(previous);
    EXPECT_EQ(LoggedType, QtWarningMsg);
    EXPECT_EQ(LoggedText, "Quorvel.Vesk FormStore: a \"quoted\" word");
}

} // namespace
