/*
 * Holds the command table and the input and output helpers that the tool's commands share.
 * Registration objects in the commands files fill the table during static initialisation; a driver
 * then looks a command up by name, runs it and passes its result through FinishToolCommand.
 * Commands parse their arguments, read their source as one string and print through the buffered
 * streams or through WriteOut, which flushes Out() first so that the two keep their order. Bad
 * arguments end in Usage, which a driver can redirect with a handler.
 */
#include "tools/core/tool_support.h"

#include "lumora/core/text/text_file_format.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace Lumora;

namespace LumoraTool {

QTextStream& Out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& Err() {
    static QTextStream stream(stderr);
    return stream;
}

void WriteOut(QStringView text) {
    constexpr qsizetype PieceUnits = 32 * 1024;
    static QByteArray buffer;
    Out().flush();
    while (!text.isEmpty()) {
        // 70000 units go out as pieces of 32768, 32768 and 4464.
        qsizetype count = std::min(text.size(), PieceUnits);
        // A surrogate pair stays in one piece so that it encodes as one character.
        if (count < text.size() && text[count - 1].isHighSurrogate())
            --count;
        buffer.resize(0);
        AppendUtf8(buffer, text.left(count));
        std::fwrite(buffer.constData(), 1, size_t(buffer.size()), stdout);
        text = text.mid(count);
    }
    std::fflush(stdout);
}

namespace {

// A local static exists from its first use, so registration objects in other files can add to it
// in whatever order they are constructed.
std::vector<TToolCommand>& Registry() {
    static std::vector<TToolCommand> commands;
    return commands;
}

int (*UsageHandler)() = nullptr;

} // namespace

// The structure is copied but its strings are not, so they must live as long as the table, as
// literals do.
TToolCommandRegistration::TToolCommandRegistration(const TToolCommand& command) {
    Registry().push_back(command);
}

int SourceLineOf(const QString& source, int offset) {
    return static_cast<int>(QStringView(source).left(std::max(offset - 1, 0)).count(u'\n')) + 1;
}

std::vector<TToolCommand> ToolCommands() {
    std::vector<TToolCommand> commands = Registry();
    std::sort(commands.begin(), commands.end(),
              [](const TToolCommand& a, const TToolCommand& b) { return std::strcmp(a.Name, b.Name) < 0; });
    return commands;
}

// The result points into the table, so a later registration may invalidate it.
const TToolCommand* FindToolCommand(const char* name) {
    for (const TToolCommand& command : Registry())
        if (std::strcmp(command.Name, name) == 0)
            return &command;
    return nullptr;
}

void SetUsageHandler(int (*handler)()) {
    UsageHandler = handler;
}

int FinishToolCommand(int result) {
    Out().flush();
    Err().flush();
    return result;
}

int Usage() {
    if (UsageHandler)
        return UsageHandler();
    Err() << "usage: lumora-tool <command> [arguments]\n";
    for (const TToolCommand& command : ToolCommands())
        Err() << command.Usage;
    Err().flush();
    return 2;
}

// Parses "[--commonmark] [--unsafe] [FILE|-]"; --unsafe only where allowUnsafe. False on a bad argument.
bool ParseSourceOptions(const QStringList& args, bool allowUnsafe, TSourceOptions& options) {
    bool haveFile = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--commonmark")) {
            options.Dialect = TMarkdownDialect::CommonMark;
        } else if (allowUnsafe && arg == QLatin1String("--unsafe")) {
            // Where --unsafe is not allowed, it falls to the next branch and is refused like any
            // unknown option.
            options.Unsafe = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return false;
        } else if (haveFile) {
            return false;
        } else {
            options.FileName = arg;
            haveFile = true;
        }
    }
    return true;
}

QString ReadSource(const TSourceOptions& options) {
    if (!options.FileName.isEmpty() && options.FileName != QLatin1String("-")) {
        TMarkdownTextFormat format = TMarkdownTextFormat::Default();
        return LoadTextFile(options.FileName, format);
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        throw EMarkdownError(QStringLiteral("cannot read standard input"));
    TMarkdownTextFormat format = TMarkdownTextFormat::Default();
    return DecodeTextFileBytes(input.readAll(), format);
}

QString LoadMarkdownFile(const QString& fileName) {
    TMarkdownTextFormat format = TMarkdownTextFormat::Default();
    return LoadTextFile(fileName, format);
}

} // namespace LumoraTool
