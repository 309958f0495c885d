// Colours and addresses written in documents and settings: colour names, URL safety, URI normalization and
// image sources resolved against a document folder.
// fuzz-links: lumora_viewer
#include "lumora/core/base/defines.h"
#include "lumora/core/text/text_unescape.h"
#include "lumora/core/text/url_safety.h"
#include "lumora/layout/theme/color_names.h"
#include "lumora/viewer/shared/viewer_functions.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>
#include <utility>

using namespace Lumora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    uint32_t color = 1;
    if (!TMarkdownColorNames::TryParse(value, color) && color != 0)
        abort();

    const bool dangerous = TMarkdownUrlSafety::IsDangerous(value);
    const QString sanitized = TMarkdownUrlSafety::Sanitized(value);
    if (dangerous ? !sanitized.isEmpty() : sanitized != value)
        abort();
    TMarkdownUrlSafety::IsAllowed(value, {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")});
    try {
        TMarkdownUrlSafety::NormalizedScheme(value);
    } catch (const EMarkdownError&) {
    }

    const QString normalized = TMarkdownUnescape::NormalizeUri(value);
    // Normalizing twice changes nothing: percent-escapes are kept, not escaped again.
    if (TMarkdownUnescape::NormalizeUri(normalized) != normalized)
        abort();
    TMarkdownUnescape::Unescape(value);

    // A document kept to its folder never reaches a local file outside it, whatever its image source says;
    // without a document folder a local base folder keeps it.
    const QString folder = QStringLiteral("/fuzz/documents");
    for (const auto& [base, document] : {std::pair{QString(), folder}, std::pair{folder, QString()}}) {
        QString url;
        if (TMarkdownViewerShared::TryResolveImageUrl(value, base, document, true, url) &&
            !url.contains(QLatin1String("://")) && !TMarkdownViewerShared::IsInsideFolder(url, folder))
            abort();
    }
    return 0;
}
