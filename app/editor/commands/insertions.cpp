/*
 * Turns the user's answers and file names into Markdown for links, images and tables and puts it
 * over the selection with InsertSnippet. The string is built completely first, so a blank link
 * answer, reported by an empty string, or a wrong table size, reported by an exception, leaves the
 * buffer untouched. The "$CURSOR$" that TableMarkdown writes is what InsertSnippet turns into the
 * caret position.
 */
#include "app/editor/commands/insertions.h"

#include "app/common/files/errors.h"
#include "app/common/settings/language.h"
#include "app/editor/commands/editor_commands.h"
#include "lumora/core/base/format.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace Vesk {

namespace {

const QString LineBreak = QStringLiteral("\r\n");

// "%" is not in the set, so a path that already holds "%20" gets its percent sign encoded and
// still names the same file. Bytes of non-ASCII characters match no range, whether char is signed
// or not.
bool StaysUnencoded(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!$'()*-.@_/:").contains(c);
}

int TableDimension(const QString& part, int maximum) {
    bool ok = false;
    // Text and numbers past the int range both fail here and raise; a number that merely lies
    // outside the limits is clamped, so 0 counts as 1.
    const int value = part.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(LanguageFormat(QStringLiteral("Editor.Messages"), QStringLiteral("NotAnInteger"),
                                           QStringLiteral("„%s“ ist keine ganze Zahl."), {part.trimmed()}));
    return std::clamp(value, 1, maximum);
}

} // namespace

QString UrlEncodePath(const QString& path) {
    const bool absolute = path.startsWith(u'/');
    const QByteArray bytes = path.toUtf8();
    QString out;
    out.reserve(bytes.size());
    // An absolute path starts with "/", so its colons need no encoding. In the relative "a:b/c:d"
    // only the first colon is encoded.
    bool firstSegment = !absolute;
    for (const char c : bytes) {
        if (c == '/')
            firstSegment = false;
        if (StaysUnencoded(c) && !(c == ':' && firstSegment))
            out += QLatin1Char(c);
        else
            out += Lumora::FormatText(QStringLiteral("%%%.2x"), {int64_t(uint8_t(c))});
    }
    return absolute ? QStringLiteral("file://") + out : out;
}

QString LinkMarkdown(const QString& selectedText, const QString& answer) {
    if (answer.trimmed().isEmpty())
        return QString();
    QString text = selectedText.isEmpty()
                       ? LanguageText(QStringLiteral("Editor.UI"), QStringLiteral("LinkText"), QStringLiteral("Text"))
                       : selectedText;
    // The backslash goes first; later it would double the ones added before the brackets. "a[b"
    // becomes "a\[b".
    text.replace(u'\\', QLatin1String("\\\\")).replace(u'[', QLatin1String("\\[")).replace(u']', QLatin1String("\\]"));
    QString target = answer;
    // A space or an unbalanced parenthesis could end the target early. "%" is left alone, so an
    // address already encoded is not encoded twice.
    target.replace(u' ', QLatin1String("%20")).replace(u')', QLatin1String("%29")).replace(u'(', QLatin1String("%28"));
    return u'[' + text + QLatin1String("](") + target + u')';
}

bool InsertLink(IEditBuffer& buffer, const QString& answer) {
    const QString link = LinkMarkdown(buffer.SelText(), answer);
    if (link.isEmpty())
        return false;
    InsertSnippet(buffer, link);
    return true;
}

QString ImageLinkTarget(const QString& fileName, const QString& documentFileName) {
    QString path = QFileInfo(fileName).absoluteFilePath();
    if (!documentFileName.isEmpty())
        path = QFileInfo(documentFileName).absoluteDir().relativeFilePath(path);
    return UrlEncodePath(path);
}

void InsertImageFile(IEditBuffer& buffer, const QString& fileName, const QString& documentFileName) {
    InsertSnippet(buffer, QLatin1String("![](") + ImageLinkTarget(fileName, documentFileName) + u')');
}

QString TableMarkdown(const QString& answer) {
    // Lowering the case lets "3X2" pass too. "3" and "3x2x1" give one and three parts and are
    // refused.
    const QStringList parts = answer.toLower().split(u'x');
    if (parts.size() != 2)
        throw EConvertError(LanguageText(QStringLiteral("Editor.Messages"), QStringLiteral("TableSize"),
                                         QStringLiteral("Bitte Spalten x Zeilen angeben.")));
    const int columns = TableDimension(parts[0], 20);
    const int rows = TableDimension(parts[1], 100);
    const QString column =
        LanguageText(QStringLiteral("Editor.UI"), QStringLiteral("Column"), QStringLiteral("Spalte"));
    QString table = QStringLiteral("|");
    for (int i = 1; i <= columns; ++i)
        table += u' ' + column + u' ' + QString::number(i) + QLatin1String(" |");
    table += LineBreak + u'|';
    for (int i = 0; i < columns; ++i)
        table += QLatin1String(" --- |");
    // At least one row and one column exist after clamping, so the caret marker is always written,
    // once.
    for (int row = 0; row < rows; ++row) {
        table += LineBreak + u'|';
        for (int i = 0; i < columns; ++i)
            table += row == 0 && i == 0 ? QStringLiteral(" $CURSOR$ |") : QStringLiteral("  |");
    }
    return table;
}

void InsertTable(IEditBuffer& buffer, const QString& answer) {
    // The break at the end moves text behind the selection off the last table row.
    QString table = TableMarkdown(answer) + LineBreak;
    if (buffer.BlockBegin().Char > 1)
        table.prepend(LineBreak + LineBreak);
    InsertSnippet(buffer, table);
}

} // namespace Vesk
