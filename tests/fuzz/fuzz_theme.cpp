// Theme files: a bad one is rejected with an error and leaves the theme as it was.
// fuzz-links: lumora_layout
// fuzz-max-len: 16384
#include "lumora/core/base/defines.h"
#include "lumora/layout/theme/theme.h"

#include <cstdint>
#include <cstdlib>

using namespace Lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString json = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TMarkdownTheme theme = TMarkdownTheme::CreateDark();
    const QString before = theme.SaveToJson();
    try {
        theme.LoadFromJson(json);
    } catch (const EMarkdownError&) {
        if (theme.SaveToJson() != before)
            abort();
        return 0;
    }
    // An accepted theme saves to a form that loads back to itself.
    const QString saved = theme.SaveToJson();
    TMarkdownTheme reloaded;
    reloaded.LoadFromJson(saved);
    if (reloaded.SaveToJson() != saved)
        abort();
    reloaded.Scaled(2.5f);
    return 0;
}
