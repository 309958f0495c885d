#include "app/common/ui/font_configuration.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace Vesk {

TFontConfigurationReader::TFontConfigurationReader() {
    try {
        FThread = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the font database reads the configuration itself.
    }
}

TFontConfigurationReader::~TFontConfigurationReader() {
    Wait();
}

void TFontConfigurationReader::Wait() {
    if (FThread.joinable())
        FThread.join();
}

} // namespace Vesk
