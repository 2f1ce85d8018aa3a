#pragma once

// The one downloader of a paste: image addresses pasted alone and the web images of pasted
// HTML. http and https only, from public addresses only (every hop's host looked up and
// checked, the request sent to the checked address); per image a time limit to connect, one to
// the response and a cap on the body; one deadline and an image budget for the whole paste,
// images beyond them left as links; cancellable when another paste starts or the editor goes.
// Bytes reach the vault only through a private staging file in the vault session's own folder
// (handed in with the import door, never looked up) whose name is made from the address, never a
// path from it, and which is deleted on every path.

#include "core/paste/html_to_markdown.h"
#include "platform/net/bounded_http_get.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {
class SecureTempManager;
}

namespace skerrow::paste {

// Whether the bytes begin like a PNG, JPEG, GIF, WebP, BMP or TIFF image (AVIF and HEIC are not
// shown, so they do not count).
bool looksLikeImageBytes(const QByteArray& bytes);

// An address asking a server for AVIF or HEIF/HEIC ("/f_avif", "?format=heic", ...) asking for
// JPEG instead; nothing when it asks for neither.
std::optional<QUrl> rewriteUnsupportedFormatUrl(const QUrl& url);

// A file name for staged bytes: the last segment of the address reduced to letters, digits,
// ".", "-" and "_" (at most 80), with an extension from the bytes when it has no image one;
// "image_<ms>.<ext>" when nothing is left.
QString stagedImageName(const QUrl& source, const QByteArray& bytes, qint64 nowMs);

class PasteImageDownloader {
public:
    struct Limits {
        qint64 connectMs = 10'000;
        qint64 responseMs = 30'000;
        qint64 maxBytes = 50LL * 1024 * 1024;
        qint64 pasteDeadlineMs = 60'000;  // all images of one paste together
        int maxImages = 50;                // per paste; later ones are left as links
        int maxRedirects = 5;
        // Which addresses images may come from; empty is the strict public-only rule. A pasted
        // page must not make the program call the machine's or the local network's services.
        AddressPolicy allowAddress;
    };

    // The editor's import-file door: staging is the vault session's private folder the bytes are
    // written to first; store turns that local file into a vault resource address, or nothing.
    // Without either, nothing is staged or kept.
    struct ImportFile {
        std::shared_ptr<SecureTempManager> staging;
        std::function<QCoro::Task<std::optional<QString>>(QString path)> store;
        explicit operator bool() const { return staging && store; }
    };

    PasteImageDownloader(NetClient* client, Limits limits);
    explicit PasteImageDownloader(NetClient* client);

    // Starts a paste: its deadline and image budget begin now; a running one is cancelled.
    void beginPaste();
    // Cancels the running paste: its current download ends at once, later ones are refused.
    void cancel();

    // The bytes of one image address, or nothing: refused scheme or address, status outside 2xx, too slow,
    // too large, not an image, the paste's deadline or image budget spent, or cancelled.
    QCoro::Task<std::optional<QByteArray>> downloadImage(QUrl url);
    BoundedGetFailure lastFailure() const { return lastFailure_; }
    bool lastWasNotImage() const { return notImage_; }

    // Stages the bytes and hands them to import; the staged file is gone when this returns.
    QCoro::Task<std::optional<QString>> storeImage(QByteArray bytes, QUrl source, ImportFile import);

    // The outcome of each image of an HTML conversion: web images downloaded and stored (a
    // second try asks for JPEG where AVIF or HEIC came), others kept as written, failures left
    // for links.
    QCoro::Task<std::vector<ImageOutcome>> settleImages(std::vector<PastedImage> images, ImportFile import);

private:
    QPointer<NetClient> client_;
    Limits limits_;
    std::shared_ptr<BoundedGetCancel> cancel_;
    qint64 deadlineMs_ = 0;  // Clock time at which the paste's downloads stop
    int started_ = 0;
    BoundedGetFailure lastFailure_ = BoundedGetFailure::none;
    bool notImage_ = false;
};

}  // namespace skerrow::paste
