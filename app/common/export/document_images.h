#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Vesk {

// Turns SVG bytes into a premultiplied picture that fits maxWidth x maxHeight; false when it cannot.
using TVeskSvgRasterizer = std::function<bool(const QByteArray& bytes, int maxWidth, int maxHeight, QImage& picture)>;

// The images of one document for one export, print or copy: bytes, decoded pictures and data addresses
// per image source, each failure recorded once as a warning line. Sources are looked up by their exact
// text as written in the Markdown.
class TVeskImages {
public:
    static constexpr int MaxSvgPictureSize = 2400;

    // documentFile is the Markdown file whose folder relative sources start from; empty for none.
    TVeskImages(const QString& documentFile, bool allowRemote);
    virtual ~TVeskImages();
    TVeskImages(const TVeskImages&) = delete;
    TVeskImages& operator=(const TVeskImages&) = delete;

    // The decoded picture, owned by this object; null when the bytes are missing or cannot be decoded.
    const QImage* Picture(const QString& source);
    // The picture as a value; a null image when there is none.
    QImage Graphic(const QString& source);
    // A base-64 data address of bytes that really decode as an image, or an empty string.
    QString DataUri(const QString& source);
    const QStringList& Warnings() const { return FWarnings; }

    const QString& Folder() const { return FFolder; }
    bool AllowRemote() const { return FAllowRemote; }

    // The process-wide SVG rasterizer for pictures: the library's own renderer unless replaced; an empty
    // function restores it.
    static void SetSvgRasterizer(TVeskSvgRasterizer rasterizer);

    // Whether the first 1024 bytes, taken one byte per character, contain "<svg" in any case.
    static bool LooksLikeSvg(const QByteArray& bytes);
    // Whether the bytes parse as a well-formed XML document whose root element is "svg".
    static bool IsSvgDocument(const QByteArray& bytes);
    // The media type of image bytes by their signature; empty when none fits.
    static QString MediaTypeOf(const QByteArray& bytes);

private:
    QByteArray LoadBytes(const QString& source);
    QString MakeDataUri(const QString& source);
    QByteArray ReadBytes(const QString& source);
    void AddWarning(const QString& source, const QString& message);

    QString FFolder;
    bool FAllowRemote;
    QHash<QString, std::shared_ptr<QImage>> FPictures;
    QHash<QString, QByteArray> FData;
    // Data addresses per source, so that a source that cannot be embedded is warned about once.
    QHash<QString, QString> FDataUris;
    QStringList FWarnings;
};

} // namespace Vesk
