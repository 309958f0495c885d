#pragma once

// What the commands of the developer tool share: output streams, the command table and the reading of a
// Markdown source.
#include "lumora/core/facade/markdown.h"

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <vector>

namespace LumoraTool {

QTextStream& Out();
QTextStream& Err();
// Writes text to standard output as UTF-8 a piece at a time through one reused buffer, after what Out()
// holds: for output too large to copy whole.
void WriteOut(QStringView text);

// One command of the tool. Each commands file registers its own with a static TToolCommandRegistration, so
// that adding a command touches no other file.
struct TToolCommand {
    const char* Name;
    const char* Usage; // its lines of the usage text, each starting with two blanks and ending in a newline
    // True when the command measures or draws with real fonts and so needs a GUI application; null: never.
    bool (*NeedsGui)(const QStringList& args);
    int (*Run)(const QStringList& args);
};

struct TToolCommandRegistration {
    explicit TToolCommandRegistration(const TToolCommand& command);
};

// The registered commands in name order.
std::vector<TToolCommand> ToolCommands();
// The registered command of that name, or null.
const TToolCommand* FindToolCommand(const char* name);

// Prints the usage text to standard error and answers 2.
int Usage();
// The core executable registers only the core commands and gets the usage text of the whole tool from this
// handler instead; null: the registered commands' usage.
void SetUsageHandler(int (*handler)());

// Flushes both streams and answers the command's result.
int FinishToolCommand(int result);
// Prints "lumora-tool: <message>" to standard error, flushes both streams and answers 1.
template <class Message> int ReportToolError(const Message& message) {
    Err() << "lumora-tool: " << message << '\n';
    return FinishToolCommand(1);
}

// The options shared by the commands that read one Markdown text.
struct TSourceOptions {
    Lumora::TMarkdownDialect Dialect = Lumora::TMarkdownDialect::Gfm;
    bool Unsafe = false;
    QString FileName; // empty or "-" for standard input
};

// Parses "[--commonmark] [--unsafe] [FILE|-]"; --unsafe only where allowUnsafe. False on a bad argument.
bool ParseSourceOptions(const QStringList& args, bool allowUnsafe, TSourceOptions& options);
// The text of the options' file, or of standard input, with LF line endings.
QString ReadSource(const TSourceOptions& options);
// The 1-based line of a 1-based character offset of source.
int SourceLineOf(const QString& source, int offset);
// The text of a Markdown file as the programs load it.
QString LoadMarkdownFile(const QString& fileName);

} // namespace LumoraTool
