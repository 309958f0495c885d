// Developer driver over the editor's text logic:
//   tokens FILE         the colouring tokens of each line ("line:start:length:kind", 1-based UTF-16 start)
//                       and the line's end state ("line:end:state:length")
//   resave FILE         loads FILE as the editor does and saves it back through the editor document
//   recovery-dump FILE  what a recovery file holds
#include "app/editor/commands/edit_buffer.h"
#include "app/editor/document/editor_document.h"
#include "app/editor/source/markdown_source_colouring.h"
#include "lumora/core/base/defines.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

using namespace Vesk;

namespace {

// The tool's output and error streams.
QTextStream out(stdout);
QTextStream err(stderr);

// Flushes err itself, since main returns this value directly and so bypasses its own flushes. The
// result 2 marks wrong usage, while 1 marks a command that failed.
int Usage() {
    err << "usage: veskedit-tool COMMAND FILE\n"
           "  tokens FILE         colouring tokens and end state of each line\n"
           "  resave FILE         load and save back unchanged through the editor document\n"
           "  recovery-dump FILE  the contents of a recovery file\n";
    err.flush();
    return 2;
}

// The enum's numeric value is the index, so the names must stay in the enumerators' order, and a
// new enumerator needs a name here or the read runs past the array.
QString EncodingName(Lumora::TMarkdownTextEncoding encoding) {
    static const char* const names[] = {"Utf8", "Utf8Bom", "Utf16Le", "Utf16Be", "Ansi"};
    return QString::fromLatin1(names[int(encoding)]);
}

// Indexed by enum value under the same rule as EncodingName.
QString LineEndingName(Lumora::TMarkdownLineEnding lineEnding) {
    static const char* const names[] = {"Lf", "CrLf", "Cr"};
    return QString::fromLatin1(names[int(lineEnding)]);
}

int Tokens(const QString& fileName) {
    TVeskEditDocument document;
    const QStringList lines = SplitBufferLines(document.Load(fileName));
    TSynMarkdownSyn syntax;
    // One state value is handed to the tokenizer for line after line, so the lines must be taken
    // in order from the first.
    uint32_t range = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The text's final line break ends the last line; it opens no line of its own.
        if (i + 1 == lines.size() && lines[i].isEmpty() && i > 0)
            break;
        for (const TMarkdownSourceToken& token : TokenizeMarkdownLine(syntax, lines[i], range))
            out << (i + 1) << ':' << (token.Start + 1) << ':' << token.Length << ':' << TokenKindName(token.Kind)
                << '\n';
        // Read after the token loop, so that it describes the state at the end of this line.
        const TRangeInfo end = TRangeInfo::FromValue(range);
        out << (i + 1) << ":end:" << end.State << ':' << end.Length << '\n';
    }
    return 0;
}

int Resave(const QString& fileName) {
    QFile file(fileName);
    // The old bytes must be taken before Save, which writes to the document's file and would leave
    // nothing to compare with.
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // A QFile that is still open refuses a second open, and the comparison below reuses this
    // object.
    file.close();
    TVeskEditDocument document;
    const QString text = document.Load(fileName);
    document.Save(document.FileName(), text, false);
    // A difference is only a warning: the format line is still printed and the result stays 0.
    if (file.open(QIODevice::ReadOnly) && file.readAll() != before)
        err << "veskedit-tool: the saved bytes differ from the old ones (mixed line endings or undecodable bytes)\n";
    out << EncodingName(document.TextFormat().Encoding) << ' ' << LineEndingName(document.TextFormat().LineEnding)
        << '\n';
    return 0;
}

int RecoveryDump(const QString& fileName) {
    TVeskEditDocument document;
    QString text;
    int line = 1, column = 1;
    if (!document.LoadRecovery(fileName, text, line, column)) {
        err << "veskedit-tool: not a recovery file: " << fileName << '\n';
        return 1;
    }
    // The header lines come from the document's state after LoadRecovery. The text goes last
    // because it may span many lines and has no end mark.
    out << "file: " << document.FileName() << '\n'
        << "encoding: " << EncodingName(document.TextFormat().Encoding) << '\n'
        << "lineEnding: " << LineEndingName(document.TextFormat().LineEnding) << '\n'
        << "caret: " << line << ':' << column << '\n'
        << "diskChanged: " << (document.DiskChanged() ? "yes" : "no") << '\n'
        << "text:\n"
        << text << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Drops the program name, so exactly a command and a file must remain.
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2)
        return Usage();
    int result = 2;
    try {
        if (args[0] == QLatin1String("tokens"))
            result = Tokens(args[1]);
        else if (args[0] == QLatin1String("resave"))
            result = Resave(args[1]);
        else if (args[0] == QLatin1String("recovery-dump"))
            result = RecoveryDump(args[1]);
        else
            return Usage();
    } catch (const EVeskError& error) {
        // The handlers are tried in order, so the specific types must stay above std::exception,
        // which would catch them first if they derive from it.
        err << "veskedit-tool: " << error.Message() << '\n';
        result = 1;
    } catch (const Lumora::EMarkdownError& error) {
        err << "veskedit-tool: " << error.Message() << '\n';
        result = 1;
    } catch (const std::exception& error) {
        err << "veskedit-tool: " << error.what() << '\n';
        result = 1;
    }
    // Also reached after a caught exception, so token lines written before a failure still come
    // out, ahead of the error message.
    out.flush();
    err.flush();
    return result;
}
