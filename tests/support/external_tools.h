#pragma once

// Command-line tools a test checks its output with (pdfinfo, qpdf, a shell), skipped where they are missing.
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace Lumora::Testing {

// Runs a command-line tool and gives its standard output; exitCode is -1 when it could not run.
inline QByteArray RunTool(const QString& program, const QStringList& arguments, int& exitCode) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        exitCode = -1;
        return {};
    }
    exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

inline bool HasTool(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace Lumora::Testing
