/*
 * Turns exceptions into text to show, choosing by dynamic type before falling back to what(), and
 * turns an errno into a thrown EOSError whose message is context plus strerror's text.
 */
#include "app/common/files/errors.h"

#include "lumora/core/base/defines.h"

#include <cstring>

namespace Vesk {

QString ExceptionMessage(const std::exception& error) {
    if (const auto* vesk = dynamic_cast<const EVeskError*>(&error))
        return vesk->Message();
    if (const auto* markdown = dynamic_cast<const Lumora::EMarkdownError*>(&error))
        return markdown->Message();
    return QString::fromUtf8(error.what());
}

void RaiseLastOSError(int errorCode, const QString& context) {
    throw EOSError(context + QString::fromLocal8Bit(std::strerror(errorCode)), errorCode);
}

} // namespace Vesk
