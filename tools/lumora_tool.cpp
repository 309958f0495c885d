// Developer driver over the library, for scripted checks and benchmarks.
#include "lumora/core/markdown.h"
#include "lumora/core/text/text_file_format.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

using namespace Lumora;

namespace {

QTextStream& Out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& Err() {
    static QTextStream stream(stderr);
    return stream;
}

int Usage() {
    Err() << "usage: lumora-tool <command> [arguments]\n"
             "  version          print the library version\n"
             "  encoding FILE    print the detected text format as <Encoding> <LineEnding>\n";
    Err().flush();
    return 2;
}

QString EncodingName(TMarkdownTextEncoding encoding) {
    switch (encoding) {
    case TMarkdownTextEncoding::Utf8:
        return QStringLiteral("Utf8");
    case TMarkdownTextEncoding::Utf8Bom:
        return QStringLiteral("Utf8Bom");
    case TMarkdownTextEncoding::Utf16Le:
        return QStringLiteral("Utf16Le");
    case TMarkdownTextEncoding::Utf16Be:
        return QStringLiteral("Utf16Be");
    case TMarkdownTextEncoding::Ansi:
        return QStringLiteral("Ansi");
    }
    return QStringLiteral("?");
}

QString LineEndingName(TMarkdownLineEnding lineEnding) {
    switch (lineEnding) {
    case TMarkdownLineEnding::Lf:
        return QStringLiteral("Lf");
    case TMarkdownLineEnding::CrLf:
        return QStringLiteral("CrLf");
    case TMarkdownLineEnding::Cr:
        return QStringLiteral("Cr");
    }
    return QStringLiteral("?");
}

int Encoding(const QStringList& args) {
    if (args.size() != 1)
        return Usage();
    TMarkdownTextFormat format = TMarkdownTextFormat::Default();
    bool lossy = false;
    LoadTextFile(args[0], format, &lossy);
    Out() << EncodingName(format.Encoding) << ' ' << LineEndingName(format.LineEnding) << '\n';
    if (lossy)
        Err() << "warning: some bytes could not be decoded and were replaced\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString command = args.takeFirst();
    try {
        int result = 2;
        if (command == QLatin1String("version")) {
            Out() << TMarkdown::Version() << '\n';
            result = 0;
        } else if (command == QLatin1String("encoding")) {
            result = Encoding(args);
        } else {
            result = Usage();
        }
        Out().flush();
        Err().flush();
        return result;
    } catch (const EMarkdownError& error) {
        Err() << "lumora-tool: " << error.Message() << '\n';
    } catch (const std::exception& error) {
        Err() << "lumora-tool: " << error.what() << '\n';
    }
    Err().flush();
    return 1;
}
