#pragma once

// One bounded HTTP GET: http and https only, checked again on every redirect (followed here,
// at most maxRedirects), a time limit to connect, one to the response and one for the whole
// request, and a cap on the body. Shared by every feature that fetches from the web.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct BoundedGet {
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;  // "User-Agent" among them
    qint64 connectMs = 10'000;
    qint64 responseMs = 30'000;
    bool responseCoversBody = true;  // the response limit runs to the body's end, or to the headers
    qint64 totalMs = 0;  // the whole request, body included; 0 for no limit
    qint64 cap = 0;      // body bytes
    bool keepCutBody = false;  // a body beyond the cap is cut (true) or refused (false)
    bool anySuccess = false;   // any 2xx status answers (true) or only 200 (false)
    int maxRedirects = 5;
};

enum class BoundedGetFailure { none, refusedScheme, tooManyRedirects, badStatus, timedOut, tooLarge, network, cancelled };

struct BoundedGetResult {
    std::optional<QByteArray> body;  // nothing on any failure
    BoundedGetFailure failure = BoundedGetFailure::none;
    int status = 0;
};

// Cancels a running request from outside (a new paste, an editor that goes away).
class BoundedGetCancel {
public:
    void cancel() {
        cancelled_ = true;
        if (abort_) abort_();
    }
    bool isCancelled() const { return cancelled_; }

private:
    friend QCoro::Task<BoundedGetResult> boundedGet(QPointer<QNetworkAccessManager>, BoundedGet,
                                                    std::shared_ptr<BoundedGetCancel>);
    bool cancelled_ = false;
    std::function<void()> abort_;
};

// http or https with a host.
bool isFetchableUrl(const QUrl& url);

QCoro::Task<BoundedGetResult> boundedGet(QPointer<QNetworkAccessManager> nam, BoundedGet request,
                                         std::shared_ptr<BoundedGetCancel> cancel = {});

}  // namespace skerrow
