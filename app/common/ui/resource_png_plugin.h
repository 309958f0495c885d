#pragma once

#include <QImageIOPlugin>

namespace Vesk {

// Reads the PNG pictures of Qt's resources (the style's standard glyphs, the tool bar's extension arrow) with
// Qt's own PNG reader, chosen straight away. Asked for such a picture by its file name, QImageReader would
// first offer the ".png" to every image-format plug-in and so load each with its libraries (TIFF, WebP, MNG,
// JPEG and theirs): about 7 ms of every start-up whose first window only shows PNG glyphs. Other pictures
// take Qt's usual way; so does a resource whose bytes are no PNG. A program registers it with
// Q_IMPORT_PLUGIN(TResourcePngPlugin).
class TResourcePngPlugin final : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "resource_png_plugin.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};

} // namespace Vesk
