// Developer driver over the library, for scripted checks and benchmarks. The commands live in the
// *_commands.cpp files beside this one, each registering itself.
#include "tools/tool_support.h"

#include "app/common/export/pdf_export.h"
#include "lumora/viewer/control/process_setup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>

using namespace Lumora;
using namespace LumoraTool;

int main(int argc, char** argv) {
    const std::vector<TToolCommand> commands = ToolCommands();
    const TToolCommand* command = nullptr;
    if (argc > 1)
        for (const TToolCommand& candidate : commands)
            if (std::strcmp(candidate.Name, argv[1]) == 0)
                command = &candidate;
    QStringList rawArgs;
    for (int i = 2; i < argc; ++i)
        rawArgs << QString::fromLocal8Bit(argv[i]);
    // Only commands that measure or draw with real fonts need a GUI application; they run without a display
    // unless told otherwise.
    std::unique_ptr<QCoreApplication> app;
    if (command && command->NeedsGui && command->NeedsGui(rawArgs)) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    SetUpProcess();
    if (!command)
        return Usage();
    const QStringList args = app->arguments().mid(2);
    try {
        const int result = command->Run(args);
        Out().flush();
        Err().flush();
        return result;
    } catch (const EMarkdownError& error) {
        Err() << "lumora-tool: " << error.Message() << '\n';
    } catch (const Vesk::EVeskPdfError& error) {
        Err() << "lumora-tool: " << error.Message() << '\n';
    } catch (const std::exception& error) {
        Err() << "lumora-tool: " << error.what() << '\n';
    }
    Out().flush();
    Err().flush();
    return 1;
}
