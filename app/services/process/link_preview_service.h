#pragma once

// Link previews of web cards: the page's title, description, site name and
// preview image, read from its head. Only http and https are fetched, on the
// first request, on every redirect (at most five) and for the preview image;
// bodies are capped and every request has its time limits.

#include "models/canvas_data.h"
#include "platform/net/net_client.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct OgMetadata {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> imageUrl;
    std::optional<QString> siteName;

    friend bool operator==(const OgMetadata&, const OgMetadata&) = default;
};

class LinkPreviewService {
public:
    struct Limits {
        qint64 pageCap = 262'144;     // only the head matters
        qint64 imageCap = 5'242'880;  // a larger image is dropped, never stored cut off
        qint64 pageConnectMs = 6'000;
        qint64 pageResponseMs = 8'000;
        qint64 imageConnectMs = 8'000;
        qint64 imageResponseMs = 10'000;
        int maxRedirects = 5;
    };

    // Why a fetch gave nothing (tests and logs).
    enum class Failure { none, refusedScheme, tooManyRedirects, badStatus, timedOut, tooLarge, network };

    // Requests go through client (not owned), e.g. the application's shared one.
    explicit LinkPreviewService(NetClient* client, Limits limits);
    explicit LinkPreviewService(NetClient* client);

    // The page's metadata; nothing on any failure.
    QCoro::Task<std::optional<OgMetadata>> fetch(QUrl page);
    // The preview image's bytes; nothing on any failure or above the image cap.
    QCoro::Task<std::optional<QByteArray>> downloadImage(QUrl image);
    Failure lastFailure() const { return lastFailure_; }

    // Callback that stores a downloaded file as an attachment: local path -> resource id.
    using AttachFile = std::function<QCoro::Task<std::optional<QString>>(QString path)>;
    // Fills the web card nodeId of board from its page; the board may change or
    // go away meanwhile, the card is found again by id after every wait. True
    // when the card was updated.
    QCoro::Task<bool> fillWebCard(std::weak_ptr<CanvasData> board, QString nodeId, QUrl page, AttachFile attachFile);

    static OgMetadata parseHead(const QString& text, const QUrl& page);
    static QString absolutize(const QString& reference, const QUrl& page);
    static QString decodeHtmlEntities(const QString& text);
    // ".png", ".jpg", ".gif" or ".webp" by the first known extension in the address; ".png" otherwise.
    static QString extFromUrl(const QString& address);
    static bool isFetchable(const QUrl& url);  // http or https with a host
    // "Mozilla/5.0 (compatible; SkerrowNotes/1.0; +<site>)".
    static QString pageUserAgent();

private:
    struct Request {
        QUrl url;
        QByteArray userAgent;
        qint64 connectMs;
        qint64 responseMs;
        qint64 cap;
        bool keepCutBody;  // a page keeps what it read up to the cap; an image is dropped
        int maxRedirects;
    };
    QCoro::Task<std::optional<QByteArray>> get(Request request);

    QPointer<NetClient> client_;
    Limits limits_;
    Failure lastFailure_ = Failure::none;
};

}  // namespace skerrow
