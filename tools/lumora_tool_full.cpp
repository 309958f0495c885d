// The whole developer tool: every command, the GUI libraries included. `lumora-tool` runs the core commands
// itself and hands every other one to this program beside it.
#include "tools/core/tool_support.h"

#include "app/common/export/pdf_export.h"
#include "app/common/files/errors.h"
#include "lumora/viewer/control/process_setup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>

using namespace Lumora;
using namespace LumoraTool;

int main(int argc, char** argv) {
    const TToolCommand* command = argc > 1 ? FindToolCommand(argv[1]) : nullptr;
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
    try {
        return FinishToolCommand(command->Run(app->arguments().mid(2)));
    } catch (const EMarkdownError& error) {
        return ReportToolError(error.Message());
    } catch (const Vesk::EVeskPdfError& error) {
        return ReportToolError(error.Message());
    } catch (const Vesk::EVeskError& error) {
        return ReportToolError(error.Message());
    } catch (const std::exception& error) {
        return ReportToolError(error.what());
    }
}
