#pragma once

#include <QString>

namespace Lumora {

// How the viewer control finds and fetches document images.
class TMarkdownViewerImageSettings {
public:
    static constexpr int DefaultMaxBytes = 8388608;

    // Base for relative sources: a web address prefix or a local folder.
    const QString& BaseUrl() const { return FBaseUrl; }
    void SetBaseUrl(const QString& value) { FBaseUrl = value; }
    // Whether http and https images may be downloaded.
    bool AllowRemote() const { return FAllowRemote; }
    void SetAllowRemote(bool value) { FAllowRemote = value; }
    // Largest download accepted; 0 or less means no limit.
    int MaxBytes() const { return FMaxBytes; }
    void SetMaxBytes(int value) { FMaxBytes = value; }
    // Local images must lie inside the document folder (or the local base folder when there is none).
    bool RestrictToDocumentFolder() const { return FRestrictToDocumentFolder; }
    void SetRestrictToDocumentFolder(bool value) { FRestrictToDocumentFolder = value; }

    void Assign(const TMarkdownViewerImageSettings& source) { *this = source; }
    bool operator==(const TMarkdownViewerImageSettings&) const = default;

private:
    QString FBaseUrl;
    bool FAllowRemote = true;
    int FMaxBytes = DefaultMaxBytes;
    bool FRestrictToDocumentFolder = false;
};

} // namespace Lumora
