#include "app/common/ui/resource_png_plugin.h"

#include <QFile>
#include <QImageReader>
#include <QVariant>
#include <optional>

namespace Vesk {

namespace {

const QByteArray PngSignature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

bool StartsAsPng(QIODevice* device) {
    return device && device->peek(PngSignature.size()) == PngSignature;
}

// Set on a thread while Qt chooses the reader for a picture this plug-in took, so that Qt passes over the
// plug-in and takes its own PNG reader.
thread_local bool ChoosingQtReader = false;

class TChoosingQtReader {
public:
    TChoosingQtReader() : FOuter(ChoosingQtReader) { ChoosingQtReader = true; }
    ~TChoosingQtReader() { ChoosingQtReader = FOuter; }
    TChoosingQtReader(const TChoosingQtReader&) = delete;
    TChoosingQtReader& operator=(const TChoosingQtReader&) = delete;

private:
    bool FOuter;
};

// Hands everything to a QImageReader told the format and not to guess, whose handler is then Qt's own PNG
// reader. That reader is made at the first call after the choice: QImageReader holds a lock while it chooses
// this handler, which choosing another inside would wait for.
class TResourcePngHandler final : public QImageIOHandler {
public:
    bool canRead() const override {
        // Once reading has begun the device has moved on: Qt's reader answers.
        if (FReader) {
            const TChoosingQtReader choosing;
            return FReader->canRead();
        }
        if (!StartsAsPng(device()))
            return false;
        setFormat(QByteArrayLiteral("png"));
        return true;
    }

    bool read(QImage* image) override {
        const TChoosingQtReader choosing;
        return Reader().read(image);
    }

    bool supportsOption(ImageOption option) const override {
        switch (option) {
        case Size:
        case ImageFormat:
        case ScaledSize:
        case ClipRect:
        case ScaledClipRect:
        case ImageTransformation: {
            const TChoosingQtReader choosing;
            return Reader().supportsOption(option);
        }
        default:
            return false;
        }
    }

    QVariant option(ImageOption option) const override {
        const TChoosingQtReader choosing;
        const QImageReader& reader = Reader();
        switch (option) {
        case Size:
            return reader.size();
        case ImageFormat:
            return reader.imageFormat();
        case ScaledSize:
            return reader.scaledSize();
        case ClipRect:
            return reader.clipRect();
        case ScaledClipRect:
            return reader.scaledClipRect();
        case ImageTransformation:
            return int(reader.transformation());
        default:
            return {};
        }
    }

    void setOption(ImageOption option, const QVariant& value) override {
        QImageReader& reader = Reader();
        switch (option) {
        case ScaledSize:
            reader.setScaledSize(value.toSize());
            break;
        case ClipRect:
            reader.setClipRect(value.toRect());
            break;
        case ScaledClipRect:
            reader.setScaledClipRect(value.toRect());
            break;
        default:
            break;
        }
    }

private:
    QImageReader& Reader() const {
        if (!FReader) {
            FReader.emplace(device(), QByteArrayLiteral("png"));
            FReader->setAutoDetectImageFormat(false);
        }
        return *FReader;
    }

    mutable std::optional<QImageReader> FReader;
};

} // namespace

QImageIOPlugin::Capabilities TResourcePngPlugin::capabilities(QIODevice* device, const QByteArray& format) const {
    if (ChoosingQtReader || format != "png")
        return {};
    const auto* file = qobject_cast<const QFile*>(device);
    if (!file || !file->fileName().startsWith(QLatin1String(":/")) || !StartsAsPng(device))
        return {};
    return CanRead;
}

QImageIOHandler* TResourcePngPlugin::create(QIODevice* device, const QByteArray& format) const {
    auto* handler = new TResourcePngHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}

} // namespace Vesk
