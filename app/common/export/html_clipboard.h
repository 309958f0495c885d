#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

class QMimeData;
class QWidget;

namespace Vesk {

// The name under which the HTML clipboard format is offered beside text/html and text/plain.
extern const QString HtmlClipboardMimeType;

// Raised when the clipboard cannot take the data.
class EVeskClipboardError : public std::runtime_error {
public:
    explicit EVeskClipboardError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const noexcept { return FMessage; }

private:
    QString FMessage;
};

// The bytes of the HTML clipboard format for an HTML document: a 105-byte header with the byte offsets of
// the document and of the fragment between "<!--StartFragment-->" and "<!--EndFragment-->", the document
// as UTF-8 and a terminating zero byte. Offsets count UTF-8 bytes from the start of the header.
QByteArray HtmlClipboardData(const QString& htmlDocument);

// The clipboard contents of a formatted copy: plain text, the HTML document and its clipboard format.
// The caller owns the result.
QMimeData* CreateHtmlMimeData(const QString& plainText, const QString& htmlDocument);

// Replaces the clipboard's contents with the plain text and the HTML document. owner is the window the
// copy is made for; it may be null.
void CopyHtmlToClipboard(const QString& plainText, const QString& htmlDocument, QWidget* owner);

} // namespace Vesk
