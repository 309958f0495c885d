/*
 * Throws EOSError with the code and its strerror text, appended to context without a separator.
 */
#include "app/common/settings/errors.h"

#include <cstring>

namespace Vesk {

void RaiseLastOSError(int errorCode, const QString& context) {
    throw EOSError(context + QString::fromLocal8Bit(std::strerror(errorCode)), errorCode);
}

} // namespace Vesk
