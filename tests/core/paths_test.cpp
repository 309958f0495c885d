/*
 * Checks how folder paths get their closing slash and that the program's folder is the same before
 * and after the Qt application object exists.
 */
#include "tests/support/qt_printers.h"

#include "lumora/core/base/paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace Lumora;

namespace {

TEST(PathsTest, TrailingSlashIsAddedOnce) {
    // Only a missing slash is added: an empty path becomes "/", and "/a//" keeps both of its
    // slashes.
    const std::pair<const char*, const char*> cases[] = {
        {"", "/"}, {"/", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}, {"a b", "a b/"}, {"/a//", "/a//"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(WithTrailingSlash(QString::fromUtf8(path)), QString::fromUtf8(expected)) << path;
}

TEST(PathsTest, ProgramFolderWithAndWithoutTheApplicationObject) {
    const QString expected = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path() + u'/';
    // Qt allows one application object at a time, so an existing one is used as it is.
    if (QCoreApplication::instance()) {
        EXPECT_EQ(ProgramFolder(), expected);
        return;
    }
    // Before the application object exists, as when the language service is made during start-up.
    EXPECT_EQ(ProgramFolder(), expected);
    // Qt keeps referring to these, so they must outlive the application object.
    int argc = 1;
    char name[] = "paths_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    EXPECT_EQ(ProgramFolder(), expected);
}

} // namespace
