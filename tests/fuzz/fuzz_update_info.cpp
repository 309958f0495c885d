// The update information reader: anything is read without harm; an accepted document belongs to the
// expected program, has a build above 0 and trimmed fields, and a refused one leaves no field behind.
// fuzz-links: vesk_common
// fuzz-max-len: 4096
#include "app/common/update/update.h"

#include <cstdint>
#include <cstdlib>

using namespace Quorvel;

namespace {

bool Trimmed(const QString& text) {
    return text == text.trimmed();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TUpdateConfig config;
    config.AppId = QStringLiteral("Quorvel.Vesk");
    // Every second input is read without a product name of the program's own, so that Name is read too.
    if (size % 2 == 0)
        config.ProductName = QStringLiteral("Quorvel.Vesk");
    TUpdateInfo info;
    QString error;
    if (!TQuorvelUpdater::ParseUpdateInfo(bytes, config, info, error)) {
        if (error.isEmpty() || !info.NewsUrl.isEmpty() || !info.DownloadUrl.isEmpty() || info.Build != 0)
            abort();
        return 0;
    }
    if (info.Build <= 0 || !error.isEmpty())
        abort();
    if (!info.AppId.isEmpty() && info.AppId.compare(config.AppId, Qt::CaseInsensitive) != 0)
        abort();
    for (const QString* field :
         {&info.AppId, &info.ProductName, &info.Version, &info.FileName, &info.DownloadUrl, &info.NewsUrl,
          &info.ReleaseDate, &info.ReleaseUtc, &info.SHA256, &info.SetupParameters})
        if (!Trimmed(*field))
            abort();
    if (!config.ProductName.isEmpty() && info.ProductName != config.ProductName)
        abort();
    // The comparison never throws and is antisymmetric.
    const int forward = CompareVersions(info.Version, QStringLiteral("2.3.0.0"));
    const int backward = CompareVersions(QStringLiteral("2.3.0.0"), info.Version);
    if ((forward > 0) != (backward < 0))
        abort();
    TQuorvelUpdater::IsNewer(info, config);
    return 0;
}
