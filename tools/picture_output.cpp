/*
 * Encodes a drawn picture as PNG in memory and leaves the file itself to the shared output
 * routine, which gets the drawing and encoding as one callback.
 */
#include "tools/picture_output.h"

#include "app/common/document/document_output.h"
#include "lumora/core/base/defines.h"
#include "lumora/core/base/format.h"

#include <QBuffer>

namespace LumoraTool {

void WritePictureOutput(const QString& sourceFileName, const QString& targetFileName,
                        const std::function<QImage()>& draw) {
    Vesk::WriteOutputFile(sourceFileName, targetFileName, Vesk::SourceOverwriteMessage(), [&] {
        const QImage picture = draw();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // QImage::save also returns false for a null image, so an empty picture ends in this
        // error.
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
            throw Lumora::EMarkdownError(Lumora::FormatText(QStringLiteral("cannot write %s"), {targetFileName}));
        return bytes;
    });
}

} // namespace LumoraTool
