// Developer driver over the library, for scripted checks and benchmarks. The commands over the Markdown core
// live beside this file and run here, linked against the core library and QtCore alone, so that they start
// without loading the GUI libraries; every other command, and the usage text of all, comes from
// lumora-tool-full in the same folder, which this process becomes.
#include "tools/core/tool_support.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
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

// From this much input on, the process runs with the allocator on huge pages.
constexpr int64_t HugePageInputBytes = int64_t(1) << 20;

// The bytes of the regular files that the arguments name and of standard input when it is one.
int64_t InputBytes(int argc, char** argv) {
    int64_t total = 0;
    struct stat info {};
    for (int i = 2; i < argc; ++i)
        if (stat(argv[i], &info) == 0 && S_ISREG(info.st_mode))
            total += info.st_size;
    if (fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode))
        total += info.st_size;
    return total;
}

// A large document's staging blocks and nodes are hundreds of megabytes of small allocations, made and freed
// as the tree is built; on huge pages they cost a fraction of the page faults and address translations,
// which halves the time of html on large files for a few percent more peak memory. The allocator
// reads the setting only at start-up, so the process starts itself once more with it; a caller's own
// GLIBC_TUNABLES is left as it is. When the restart fails, the command runs as it is.
void RestartOnHugePagesForLargeInput(int argc, char** argv) {
    if (std::getenv("GLIBC_TUNABLES") || InputBytes(argc, argv) < HugePageInputBytes)
        return;
    setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
    execv("/proc/self/exe", argv);
    unsetenv("GLIBC_TUNABLES");
}

} // namespace

int main(int argc, char** argv) {
    Arguments = argv;
    SetUsageHandler(HandOnToFullTool);
    const TToolCommand* command = argc > 1 ? FindToolCommand(argv[1]) : nullptr;
    if (!command)
        return HandOnToFullTool();
    RestartOnHugePagesForLargeInput(argc, argv);
    QCoreApplication app(argc, argv);
    try {
        return FinishToolCommand(command->Run(app.arguments().mid(2)));
    } catch (const EMarkdownError& error) {
        return ReportToolError(error.Message());
    } catch (const std::exception& error) {
        return ReportToolError(error.what());
    }
}
