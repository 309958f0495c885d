// The viewer control's image loading: resolution, the application's events, local files and downloads.
#include "lumora/viewer/control/markdown_viewer.h"
#include "lumora/viewer/images/viewer_image_downloader.h"
#include "lumora/viewer/images/viewer_image_loading.h"
#include "lumora/viewer/shared/viewer_functions.h"

namespace Lumora {

// Answers from a cache that holds only for one pair of settings and document folder: when either
// differs from what the cache was filled with, all keys go, since the same relative source could
// then resolve to another address.
QString TMarkdownViewer::ImageKey(const QString& source) {
    if (!(FImageKeySettings == FImages) || FImageKeyFolder != FDocumentFolder) {
        FImageKeys.clear();
        FImageKeySettings = FImages;
        FImageKeyFolder = FDocumentFolder;
    }
    auto it = FImageKeys.constFind(source);
    if (it == FImageKeys.constEnd())
        it = FImageKeys.insert(
            source, ImageKeyOf(source, FImages.BaseUrl(), FDocumentFolder, FImages.RestrictToDocumentFolder()));
    return *it;
}

void TMarkdownViewer::RequestPendingImages() {
    // Only the images of the text on show: slots left Requested by an earlier text are not fetched for it.
    for (const QString& key : FModel->PendingImageSources())
        if (FModel->IsImageShown(key))
            ResolveImageSource(key);
}

void TMarkdownViewer::RequestRemoteRefusedImagesAgain() {
    if (!FImages.AllowRemote())
        return;
    for (const QString& key : std::as_const(FRemoteRefusedImageSources))
        FModel->RequestImageAgain(key);
    // Emptied after the loop; a source that is refused once more enters the set again in
    // ResolveImageSource.
    FRemoteRefusedImageSources.clear();
}

void TMarkdownViewer::ResolveImageSource(const QString& key) {
    // A key is in this set from just before its download starts until a download callback takes it
    // out, so asking again meanwhile starts no second transfer.
    if (FRequestedImageSources.contains(key))
        return;
    if (IsUnresolvedImageKey(key)) {
        ImageFailed(key);
        return;
    }
    const QString& url = key;
    // The application comes first, before local files and before the remote permission, so a
    // picture it supplies needs neither. Setting handled with a null picture counts as a failed
    // image, through ImageArrived.
    if (OnResolveImage) {
        QImage picture;
        bool handled = false;
        OnResolveImage(this, url, picture, handled);
        if (handled) {
            ImageArrived(key, picture);
            return;
        }
    }
    if (!TMarkdownViewerShared::IsHttpUrl(url)) {
        // Any other address ("file://", "ftp://") is not a path: read as one relative to the working folder
        // it would slip past the document-folder restriction.
        QImage picture;
        if (!url.contains(QLatin1String("://")) && TryLoadPictureFile(url, picture))
            ImageArrived(key, picture);
        else
            ImageFailed(key);
        return;
    }
    // A refused key is remembered apart from ordinary failures and does not enter
    // FRequestedImageSources, so it can be resolved again later.
    if (!IsRemoteImageAllowed(url)) {
        FRemoteRefusedImageSources.insert(key);
        ImageFailed(key);
        return;
    }
    FRequestedImageSources.insert(key);
    FImageDownloader->Download(key, url, FImages.MaxBytes());
}

// The setting is only the starting value: the handler can allow one address while remote images
// are off, or refse one while they are on.
bool TMarkdownViewer::IsRemoteImageAllowed(const QString& url) {
    bool allow = FImages.AllowRemote();
    if (OnRemoteImageRequest)
        OnRemoteImageRequest(this, url, allow);
    return allow;
}

void TMarkdownViewer::ImageArrived(const QString& key, const QImage& picture) {
    if (picture.isNull()) {
        ImageFailed(key);
        return;
    }
    // Stored before the model hears of it. The model gets the picture's pixel size, 640 x 480 as
    // 640.0 by 480.0, which can change the document's height, hence the scroll bar and layout
    // calls that follow.
    FLoadedImages.insert(key, picture);
    FModel->NotifyImageArrived(key, TLayoutSizeF{float(picture.width()), float(picture.height())});
    UpdateScrollBar();
    ScheduleLayout();
    Repaint();
}

void TMarkdownViewer::ImageFailed(const QString& key) {
    FModel->NotifyImageFailed(key);
    Repaint();
}

void TMarkdownViewer::ImageDownloadCompleted(const QString& key, const QByteArray& bytes) {
    // Taken out before decoding, so the key can be requested again whether or not the bytes turn
    // out to be a picture.
    FRequestedImageSources.remove(key);
    QImage picture;
    if (TryDecodePicture(bytes, picture))
        ImageArrived(key, picture);
    else
        ImageFailed(key);
}

void TMarkdownViewer::ImageDownloadFailed(const QString& key) {
    FRequestedImageSources.remove(key);
    ImageFailed(key);
}

} // namespace Lumora
