// Developer driver over the library, for scripted checks and benchmarks. The commands over the Markdown core
// live beside this file and run here, linked against the core library and QtCore alone, so that they start
// without loading the GUI libraries; every other command, and the usage text of all, comes from
// lumora-tool-full in the same folder, which this process becomes.
#include "tools/core/tool_support.h"

#include <QStringList>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

using namespace Lumora;
using namespace LumoraTool;

namespace {

char** Arguments = nullptr;

// Replaces this process by the full tool with the same arguments and standard streams; answers only when
// that fails.
int HandOnToFullTool() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::string full = (self.parent_path() / "lumora-tool-full").string();
    Out().flush();
    Err().flush();
    if (!error)
        execv(full.c_str(), Arguments);
    Err() << "lumora-tool: cannot run " << QString::fromStdString(full) << ": "
          << QString::fromLocal8Bit(std::strerror(error ? error.value() : errno)) << '\n';
    return FinishToolCommand(127);
}

} // namespace

int main(int argc, char** argv) {
    Arguments = argv;
    SetUsageHandler(HandOnToFullTool);
    const TToolCommand* command = argc > 1 ? FindToolCommand(argv[1]) : nullptr;
    if (!command)
        return HandOnToFullTool();
    // The core commands need no application object, whose set-up (the locale's among it) costs more than a
    // small file's HTML; the arguments are decoded as it would decode them.
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    try {
        return FinishToolCommand(command->Run(arguments));
    } catch (const EMarkdownError& error) {
        return ReportToolError(error.Message());
    } catch (const std::exception& error) {
        return ReportToolError(error.what());
    }
}
