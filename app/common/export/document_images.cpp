/*
 * Loads the images a document names and hands them out as decoded pictures or as data URIs for
 * HTML. ReadBytes gets the raw bytes from a data URI, the web or a file, and LoadBytes caches
 * them; Picture decodes those bytes, and MakeDataUri tests and encodes them. An image that fails
 * does not stop the output: the reason joins the warnings and an empty result is cached, so that
 * further uses of the source do not try it again. The caches are keyed by the source as the
 * document writes it.
 */
#include "app/common/export/document_images.h"

#include "app/common/export/image_fetch.h"
#include "app/common/export/service_texts.h"
#include "lumora/core/base/format.h"
#include "lumora/core/base/paths.h"
#include "lumora/graphics/images/image_decoder.h"
#include "lumora/viewer/images/viewer_image_loading.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <QXmlStreamReader>
#include <stdexcept>

namespace Vesk {

namespace {

const QString MessagesSection = QStringLiteral("Messages");

// A failure of one image source; the text becomes the warning after the source.
class EImageFailure : public std::runtime_error {
public:
    // The base class gets the text as UTF-8, so a handler that knows only std::exception can still
    // show it through what().
    explicit EImageFailure(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

[[noreturn]] void Fail(const QString& key, const QString& defaultText) {
    throw EImageFailure(ServiceText(MessagesSection, key, defaultText));
}

QString MessageText(const QString& key, const QString& defaultText) {
    return ServiceText(MessagesSection, key, defaultText);
}

// Why a web picture could not be fetched, in the user's language.
QString FetchFailureText(const TVeskFetchResult& fetched, const TVeskFetchLimits& limits) {
    switch (fetched.Failure) {
    case TVeskFetchFailure::HttpStatus:
        return Lumora::FormatText(MessageText(QStringLiteral("HttpStatus"), QStringLiteral("HTTP %0:d")),
                                  {static_cast<int64_t>(fetched.Status)});
    case TVeskFetchFailure::HostNotFound:
        return MessageText(QStringLiteral("ImageHost"), QStringLiteral("Der Server wurde nicht gefunden."));
    case TVeskFetchFailure::ConnectFailed:
        return MessageText(QStringLiteral("ImageConnect"), QStringLiteral("Keine Verbindung zum Server."));
    case TVeskFetchFailure::TimedOut:
        return MessageText(QStringLiteral("ImageTimeout"),
                           QStringLiteral("Der Server hat nicht rechtzeitig geantwortet."));
    case TVeskFetchFailure::SecureChannel:
        return MessageText(QStringLiteral("ImageSecure"),
                           QStringLiteral("Keine sichere Verbindung zum Server möglich."));
    case TVeskFetchFailure::TooLarge:
        // The limits have to be those the fetch ran with, since the message names their MaxBytes.
        return Lumora::FormatText(
            MessageText(QStringLiteral("ImageDownloadSize"), QStringLiteral("Das Bild ist größer als %0:d Bytes.")),
            {static_cast<int64_t>(limits.MaxBytes)});
    case TVeskFetchFailure::TooManyRedirects:
        return MessageText(QStringLiteral("ImageRedirects"), QStringLiteral("Zu viele Weiterleitungen."));
    case TVeskFetchFailure::RedirectRefused:
        return MessageText(QStringLiteral("ImageRedirectRefused"),
                           QStringLiteral("Weiterleitung an eine nicht erlaubte Adresse."));
    case TVeskFetchFailure::EmptyAnswer:
        return MessageText(QStringLiteral("ImageEmpty"), QStringLiteral("Leere Bilddatei."));
    // These two have no wording of their own and share the general text after the switch. There is
    // no default label, so a compiler can warn when a new failure is not handled here.
    case TVeskFetchFailure::None:
    case TVeskFetchFailure::Network:
        break;
    }
    return MessageText(QStringLiteral("ImageNetwork"),
                       QStringLiteral("Das Bild konnte nicht aus dem Netz geladen werden."));
}

// A picture refused for its size before or after decoding.
[[noreturn]] void FailTooLarge(int64_t width, int64_t height) {
    throw EImageFailure(Lumora::FormatText(
        MessageText(QStringLiteral("ImageTooLarge"), QStringLiteral("Das Bild ist zu groß (%0:d × %1:d Pixel).")),
        {width, height}));
}

bool IsDataImage(const QString& source) {
    return source.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive);
}

// Through the SVG hook, which the process set-up fills with the library's own renderer, as the viewer draws
// SVG.
bool NativeSvgPicture(const QByteArray& bytes, int maxWidth, int maxHeight, QImage& picture) {
    Lumora::TMarkdownSvgRaster raster;
    return Lumora::TryRasterizeSvg(bytes, float(maxWidth), float(maxHeight), raster) &&
           Lumora::TryRasterToImage(raster, picture);
}

TVeskSvgRasterizer& SvgRasterizer() {
    // Made on first use and shared by every TVeskImages in the process, so SetSvgRasterizer also
    // affects stores that already exist.
    static TVeskSvgRasterizer rasterizer = NativeSvgPicture;
    return rasterizer;
}

QString FolderOf(const QString& documentFile) {
    if (documentFile.isEmpty())
        return {};
    // A document without a file has no folder and gives an empty string above.
    return Lumora::WithTrailingSlash(QFileInfo(documentFile).absolutePath());
}

} // namespace

TVeskImages::TVeskImages(const QString& documentFile, bool allowRemote)
    : FFolder(FolderOf(documentFile)), FAllowRemote(allowRemote) {}

TVeskImages::~TVeskImages() = default;

void TVeskImages::SetSvgRasterizer(TVeskSvgRasterizer rasterizer) {
    // An empty function brings the native renderer back, so the shared rasterizer is not left
    // empty.
    SvgRasterizer() = rasterizer ? std::move(rasterizer) : TVeskSvgRasterizer(NativeSvgPicture);
}

// A quick guess from the first 1024 bytes, in either letter case. Latin-1 maps each byte to one
// character, so binary data cannot fail to convert. A web page with a drawing near its start
// matches too, which is why embedding also asks IsSvgDocument.
bool TVeskImages::LooksLikeSvg(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return false;
    return QString::fromLatin1(bytes.left(1024)).toLower().contains(QLatin1String("<svg"));
}

// Reads to the end even after the root was found, because only then does an error further down
// show: a file cut off in the middle has the right root and still fails. The root's name is
// compared with its case, so SVG in capitals passes LooksLikeSvg but not this test.
bool TVeskImages::IsSvgDocument(const QByteArray& bytes) {
    QXmlStreamReader reader(bytes);
    bool rootSeen = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && !rootSeen) {
            if (reader.name() != QLatin1String("svg"))
                return false;
            rootSeen = true;
        }
    }
    return rootSeen && !reader.hasError();
}

QString TVeskImages::MediaTypeOf(const QByteArray& bytes) {
    // Where char is signed, the byte 0x89 reads as -119 and would never equal 0x89, which is 137;
    // hence the cast.
    const auto at = [&bytes](qsizetype index) { return static_cast<unsigned char>(bytes[index]); };
    const qsizetype size = bytes.size();
    if (LooksLikeSvg(bytes))
        return QStringLiteral("image/svg+xml");
    // Each size test also keeps the indexes after it in range, so short input falls through to the
    // empty answer instead of being read past its end.
    if (size > 7 && at(0) == 0x89 && at(1) == 'P')
        return QStringLiteral("image/png");
    if (size > 2 && at(0) == 0xFF && at(1) == 0xD8)
        return QStringLiteral("image/jpeg");
    if (size > 5 && at(0) == 'G' && at(1) == 'I')
        return QStringLiteral("image/gif");
    if (size > 1 && at(0) == 'B' && at(1) == 'M')
        return QStringLiteral("image/bmp");
    if (size > 11 && at(0) == 'R' && at(8) == 'W' && at(9) == 'E' && at(10) == 'B')
        return QStringLiteral("image/webp");
    return {};
}

void TVeskImages::AddWarning(const QString& source, const QString& message) {
    FWarnings.append(source + QStringLiteral(": ") + message);
}

QByteArray TVeskImages::ReadBytes(const QString& source) {
    if (IsDataImage(source)) {
        // Everything before the first comma is the header, and it has to end in ;base64. Data
        // written in another way, such as percent encoding, is refused, as is a source without a
        // comma.
        const qsizetype comma = source.indexOf(QLatin1Char(','));
        const QString header = comma < 0 ? source : source.left(comma);
        if (comma < 0 || !header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
            Fail(QStringLiteral("ImageDataFormat"), QStringLiteral("Unbekanntes Bild-Datenformat."));
        return QByteArray::fromBase64(source.mid(comma + 1).toLatin1());
    }
    QString url;
    if (!Lumora::TMarkdownViewerShared::TryResolveImageUrl(source, QString(), FFolder, false, url))
        Fail(QStringLiteral("ImagePath"), QStringLiteral("Ungültiger Bildpfad."));
    // The switch for web images is tested before FetchUrl, so with it off nothing is fetched and
    // the image ends as a warning.
    if (Lumora::TMarkdownViewerShared::IsHttpUrl(url)) {
        if (!FAllowRemote)
            Fail(QStringLiteral("RemoteDisabled"), QStringLiteral("Laden von Internetbildern ist ausgeschaltet."));
        const TVeskFetchLimits limits;
        const TVeskFetchResult fetched = FetchUrl(url, limits);
        if (!fetched.Ok)
            throw EImageFailure(FetchFailureText(fetched, limits));
        return fetched.Body;
    }
    // With web addresses handled above, whatever still holds a scheme is refused here instead of
    // being opened as a file path.
    if (url.contains(QLatin1String("://")))
        Fail(QStringLiteral("ImageAddress"), QStringLiteral("Nicht unterstützte Bildadresse."));
    // A plus sign in a file name is literal, while "%20" stands for a space.
    QString path = url;
    // For example a%20+b.png becomes a%20%2Bb.png, which decodes to "a +b.png". The replacement
    // has to come before the decoding.
    path.replace(QLatin1Char('+'), QLatin1String("%2B"));
    path = QUrl::fromPercentEncoding(path.toUtf8());
    // Folders, devices and pipes are never images, and reading /dev/zero or a pipe would not end.
    const QFileInfo info(path);
    // A missing file passes this test on purpose of the condition, and open() below then supplies
    // the error text.
    if (info.exists() && !info.isFile())
        throw EImageFailure(QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EImageFailure(file.errorString());
    return file.readAll();
}

QByteArray TVeskImages::LoadBytes(const QString& source) {
    const auto cached = FData.constFind(source);
    if (cached != FData.constEnd())
        return cached.value();
    QByteArray bytes;
    try {
        bytes = ReadBytes(source);
        // An empty image counts as a failure, so empty bytes from LoadBytes always come with a
        // warning and callers need not add one.
        if (bytes.isEmpty())
            Fail(QStringLiteral("ImageEmpty"), QStringLiteral("Leere Bilddatei."));
    } catch (const EImageFailure& failure) {
        AddWarning(source, failure.Message());
        bytes.clear();
    } catch (const std::exception& error) {
        AddWarning(source, QString::fromUtf8(error.what()));
        bytes.clear();
    }
    // Failures are stored as well; without that, each further use would read or fetch the source
    // again and repeat the warning.
    FData.insert(source, bytes);
    return bytes;
}

// The pointer belongs to the cache and is valid as long as this object lives; callers must not
// delete it. Null means the image failed. Such a failure is remembered either here as a null
// picture or, when there were no bytes, by LoadBytes.
const QImage* TVeskImages::Picture(const QString& source) {
    const auto cached = FPictures.constFind(source);
    if (cached != FPictures.constEnd())
        return cached.value().get();
    const QByteArray bytes = LoadBytes(source);
    if (bytes.isEmpty())
        return nullptr;
    auto picture = std::make_shared<QImage>();
    try {
        if (LooksLikeSvg(bytes)) {
            const TVeskSvgRasterizer& rasterizer = SvgRasterizer();
            bool ok = false;
            try {
                // An exception of the rasterizer is treated like a false answer, so both end in
                // the same SVG warning.
                ok = rasterizer && rasterizer(bytes, MaxSvgPictureSize, MaxSvgPictureSize, *picture);
            } catch (const std::exception&) {
                ok = false;
            }
            if (!ok || picture->isNull())
                Fail(QStringLiteral("SvgFailed"), QStringLiteral("SVG konnte nicht dargestellt werden."));
            *picture = picture->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            // The limit set below is in mebibytes at four bytes a pixel. The division drops the
            // fraction, which the added one makes up for: a bound of 100 million pixels would give
            // 381 + 1 = 382. It also keeps the limit above 0, which Qt takes as no limit.
            QImageReader reader(&buffer);
            // The viewer's own decoding bound: refused by the declared size before anything is allocated.
            reader.setAllocationLimit(static_cast<int>(Lumora::MaxDecodedImagePixels * 4 / (1024 * 1024)) + 1);
            // The size comes from the image's header where the format gives it. An invalid size is
            // let through here and judged after decoding.
            const QSize size = reader.size();
            if (size.isValid() && !Lumora::IsDecodableImageSize(size.width(), size.height()))
                FailTooLarge(size.width(), size.height());
            *picture = reader.read();
        }
        if (picture->isNull())
            Fail(QStringLiteral("ImageDecode"), QStringLiteral("Bildformat konnte nicht gelesen werden."));
        // Repeated on the finished picture for what the first test could not see: SVG drawings and
        // formats that declare no size.
        if (!Lumora::IsDecodableImageSize(picture->width(), picture->height()))
            FailTooLarge(picture->width(), picture->height());
    } catch (const EImageFailure& failure) {
        AddWarning(source, failure.Message());
        picture.reset();
    }
    // After a failure the pointer is null by now, and it is stored like a picture so that the
    // decoding is not repeated.
    FPictures.insert(source, picture);
    return picture.get();
}

QImage TVeskImages::Graphic(const QString& source) {
    const QImage* picture = Picture(source);
    // The copy shares its pixels with the cached picture until one of them is changed, and it
    // stays usable after this object is gone.
    return picture != nullptr ? *picture : QImage();
}

QString TVeskImages::DataUri(const QString& source) {
    const auto cached = FDataUris.constFind(source);
    if (cached != FDataUris.constEnd())
        return cached.value();
    // MakeDataUri adds its warnings each time it runs, so it is called through this cache; an
    // empty answer is cached too.
    const QString uri = MakeDataUri(source);
    FDataUris.insert(source, uri);
    return uri;
}

QString TVeskImages::MakeDataUri(const QString& source) {
    const QByteArray bytes = LoadBytes(source);
    // LoadBytes has already recorded why there are no bytes.
    if (bytes.isEmpty())
        return {};
    const QString mediaType = MediaTypeOf(bytes);
    if (IsDataImage(source)) {
        // Kept as written, but only when it holds a real image.
        const bool decodes = LooksLikeSvg(bytes) ? IsSvgDocument(bytes) : Picture(source) != nullptr;
        // Only the SVG case warns here, since Picture has recorded its own warning for any other
        // format.
        if (!decodes && LooksLikeSvg(bytes))
            AddWarning(source, ServiceText(MessagesSection, QStringLiteral("ImageDecode"),
                                           QStringLiteral("Bildformat konnte nicht gelesen werden.")));
        return decodes ? source : QString();
    }
    // Refused for HTML even if Qt could decode it, because a data URI needs a media type; Picture
    // may still deliver the same image.
    if (mediaType.isEmpty()) {
        AddWarning(source, ServiceText(MessagesSection, QStringLiteral("ImageHtml"),
                                       QStringLiteral("Bildformat kann nicht in HTML eingebettet werden.")));
        return {};
    }
    // A signature alone proves nothing: only bytes that decode are embedded.
    if (mediaType == QLatin1String("image/svg+xml")) {
        if (!IsSvgDocument(bytes)) {
            AddWarning(source, ServiceText(MessagesSection, QStringLiteral("ImageDecode"),
                                           QStringLiteral("Bildformat konnte nicht gelesen werden.")));
            return {};
        }
    } else if (Picture(source) == nullptr) {
        // Picture has already put the reason into the warnings.
        return {};
    }
    // The bytes are embedded as read, not encoded anew, under the type found in their content and
    // not in the file name. Base64 makes four characters of three bytes, so 3000 bytes become 4000
    // characters.
    return QStringLiteral("data:") + mediaType + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace Vesk
