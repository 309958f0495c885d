#include "app/common/export/html_clipboard.h"

#include "lumora/core/base/format.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>

namespace Vesk {

const QString HtmlClipboardMimeType = QStringLiteral("application/x-qt-windows-mime;value=\"HTML Format\"");

namespace {

const QString HeaderTemplate =
    QStringLiteral("Version:0.9\r\nStartHTML:%.10d\r\nEndHTML:%.10d\r\nStartFragment:%.10d\r\nEndFragment:%.10d\r\n");

QByteArray Header(int64_t startHtml, int64_t endHtml, int64_t startFragment, int64_t endFragment) {
    return Lumora::FormatText(HeaderTemplate, {startHtml, endHtml, startFragment, endFragment}).toLatin1();
}

} // namespace

QByteArray HtmlClipboardData(const QString& htmlDocument) {
    static const QByteArray startMarker("<!--StartFragment-->");
    static const QByteArray endMarker("<!--EndFragment-->");
    const QByteArray html = htmlDocument.toUtf8();
    const int64_t headerLength = Header(0, 0, 0, 0).size();
    const int64_t startHtml = headerLength;
    const int64_t endHtml = headerLength + html.size();
    // The styled document puts the start marker before and the end marker after all content, so the first
    // start and the last end are ours even when the content quotes a marker. Without them the whole
    // document is the fragment.
    const qsizetype start = html.indexOf(startMarker);
    qsizetype end = html.lastIndexOf(endMarker);
    if (start < 0 || end < start + startMarker.size())
        end = -1;
    const int64_t startFragment = start < 0 ? startHtml : headerLength + start + startMarker.size();
    const int64_t endFragment = end < 0 ? endHtml : headerLength + end;
    QByteArray data = Header(startHtml, endHtml, startFragment, endFragment);
    data += html;
    data += '\0';
    return data;
}

QMimeData* CreateHtmlMimeData(const QString& plainText, const QString& htmlDocument) {
    auto data = std::make_unique<QMimeData>();
    data->setText(plainText);
    data->setHtml(htmlDocument);
    data->setData(HtmlClipboardMimeType, HtmlClipboardData(htmlDocument));
    return data.release();
}

void CopyHtmlToClipboard(const QString& plainText, const QString& htmlDocument, QWidget* owner) {
    (void)owner; // the clipboard of a Qt application is not tied to one window
    QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                                ? QGuiApplication::clipboard()
                                : nullptr;
    if (clipboard == nullptr)
        throw EVeskClipboardError(QStringLiteral("The clipboard is not available."));
    clipboard->setMimeData(CreateHtmlMimeData(plainText, htmlDocument), QClipboard::Clipboard);
}

} // namespace Vesk
