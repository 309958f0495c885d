// Commands over the programs' shared export services: styled-html, plaintext, pdf.
#include "tools/core/tool_support.h"

#include "app/common/document/document_output.h"
#include "app/common/export/document_images.h"
#include "app/common/export/document_text.h"
#include "app/common/export/styled_html.h"

using namespace Lumora;
using namespace LumoraTool;

namespace {

// The images that could not be taken over, one a line.
void PrintImageWarnings(const QString& lines) {
    // An empty list prints nothing, so a clean run leaves no blank line on standard error.
    if (!lines.isEmpty())
        Err() << lines << '\n';
}

// Formulas are drawn as pictures, so the styled HTML needs fonts.
int StyledHtml(const QStringList& args) {
    bool remote = false;
    QStringList files;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--remote"))
            remote = true;
        else if (arg.startsWith(QLatin1Char('-')))
            return Usage();
        else
            files << arg;
    }
    // Checked after the loop, so --remote may stand before or after the name; no name and two
    // names both end in the usage text.
    if (files.size() != 1)
        return Usage();
    // The same object goes through the writer and is asked for its warnings afterwards, so it must
    // outlive the call and be read only then.
    Vesk::TVeskImages images(files[0], remote);
    // Written as it is made: neither the whole tree nor the whole document is ever held.
    Vesk::WriteStyledHtml(LoadMarkdownFile(files[0]), files[0], TMarkdownTheme::CreateLight(), images, WriteOut);
    Out() << '\n';
    PrintImageWarnings(images.Warnings().join(QLatin1Char('\n')));
    return 0;
}

// The count is tested first, so args[0] is never touched on an empty list. A lone "-" is refused
// too: this command takes a named file, not standard input.
int PlainText(const QStringList& args) {
    if (args.size() != 1 || args[0].startsWith(QLatin1Char('-')))
        return Usage();
    Out() << Vesk::MarkdownPlainText(LoadMarkdownFile(args[0]), TMarkdownTheme::CreateLight()) << '\n';
    return 0;
}

int Pdf(const QStringList& args) {
    Vesk::TVeskPageSettings settings = Vesk::DefaultPageSettings();
    bool remote = false;
    QStringList files;
    // Counted by index because --margin also consumes the argument after it.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        bool ok = true;
        if (arg == QLatin1String("--landscape")) {
            settings.Landscape = true;
        } else if (arg == QLatin1String("--remote")) {
            remote = true;
        } else if (arg == QLatin1String("--margin") && i + 1 < args.size()) {
            settings.MarginMM = args[++i].toDouble(&ok);
            ok = ok && settings.MarginMM >= 0 && settings.MarginMM <= 1000;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            // A --margin at the very end, with no value after it, also lands here.
            ok = false;
        } else {
            files << arg;
        }
        if (!ok)
            return Usage();
    }
    // Order matters: the first name is read, the second is written.
    if (files.size() != 2)
        return Usage();
    // The job keeps a pointer to this theme, so it has to live until OutputDocument returns.
    const TMarkdownTheme theme = TMarkdownTheme::CreateLight();
    // The windows' export: it refuses to write over the file it reads.
    const Vesk::TVeskDocumentJob job{LoadMarkdownFile(files[0]), QString(), files[0], &theme, settings, remote};
    QString warnings;
    Vesk::OutputDocument(job, Vesk::TVeskOutputKind::Pdf, files[1], warnings);
    PrintImageWarnings(warnings);
    return 0;
}

// Asked by main before the application object exists; true makes it create a QGuiApplication,
// which fonts need.
bool Always(const QStringList&) {
    return true;
}

const TToolCommandRegistration StyledHtmlCommand{
    {"styled-html",
     "  styled-html [--remote] FILE\n"
     "                   print the stand-alone styled HTML the programs export, images embedded\n"
     "                   (remote ones only with --remote); image warnings go to standard error\n",
     Always, StyledHtml}};
const TToolCommandRegistration PlainTextCommand{
    {"plaintext", "  plaintext FILE   print the plain text the programs copy for a whole document\n", Always,
     PlainText}};
const TToolCommandRegistration PdfCommand{
    {"pdf",
     "  pdf [--landscape] [--margin MM] [--remote] FILE OUT.pdf\n"
     "                   export FILE as an A4 PDF (margins MM millimetres, default 20)\n",
     Always, Pdf}};

} // namespace
