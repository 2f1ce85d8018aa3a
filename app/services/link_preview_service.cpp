#include "services/link_preview_service.h"

#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("LinkPreview");
const QString kSite = QStringLiteral("https://skerrow.app");

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The captured value of the first matching meta tag named name.
std::optional<QString> metaContent(const QString& html, const QString& name) {
    const QString q = QStringLiteral("[\"']");
    const QString value = QStringLiteral("([^\"']+)");
    const QRegularExpression nameFirst(QStringLiteral("<meta[^>]+(?:property|name)=") + q + name + q +
                                           QStringLiteral("[^>]+content=") + q + value + q,
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression contentFirst(QStringLiteral("<meta[^>]+content=") + q + value + q +
                                              QStringLiteral("[^>]+(?:property|name)=") + q + name + q,
                                          QRegularExpression::CaseInsensitiveOption);
    for (const auto* re : {&nameFirst, &contentFirst}) {
        const QRegularExpressionMatch m = re->match(html);
        if (m.hasMatch()) return LinkPreviewService::decodeHtmlEntities(m.captured(1));
    }
    return std::nullopt;
}

std::optional<QString> firstMeta(const QString& html, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (auto v = metaContent(html, QString::fromLatin1(n))) return v;
    return std::nullopt;
}

}  // namespace

LinkPreviewService::LinkPreviewService(QNetworkAccessManager* nam, Limits limits) : nam_(nam), limits_(limits) {}
LinkPreviewService::LinkPreviewService(QNetworkAccessManager* nam) : LinkPreviewService(nam, Limits{}) {}

QString LinkPreviewService::pageUserAgent() {
    return QStringLiteral("Mozilla/5.0 (compatible; SkerrowNotes/1.0; +") + kSite + QStringLiteral(")");
}

bool LinkPreviewService::isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QString LinkPreviewService::decodeHtmlEntities(const QString& text) {
    static const std::pair<QLatin1String, QChar> refs[] = {
        {QLatin1String("&amp;"), QLatin1Char('&')},  {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&gt;"), QLatin1Char('>')},   {QLatin1String("&quot;"), QLatin1Char('"')},
        {QLatin1String("&#39;"), QLatin1Char('\'')}, {QLatin1String("&apos;"), QLatin1Char('\'')},
        {QLatin1String("&nbsp;"), QLatin1Char(' ')},
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == QLatin1Char('&'))
            for (const auto& [ref, ch] : refs)
                if (QStringView(text).mid(i).startsWith(ref)) {
                    out.append(ch);
                    i += ref.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out.append(text[i++]);
    }
    return out;
}

QString LinkPreviewService::absolutize(const QString& reference, const QUrl& page) {
    if (reference.startsWith(QLatin1String("http://")) || reference.startsWith(QLatin1String("https://"))) return reference;
    if (!page.isValid() || page.scheme().isEmpty()) return reference;
    return page.resolved(QUrl(reference)).toString();
}

QString LinkPreviewService::extFromUrl(const QString& address) {
    const QString a = address.toLower();
    if (a.contains(QLatin1String(".png"))) return QStringLiteral(".png");
    if (a.contains(QLatin1String(".jpg"))) return QStringLiteral(".jpg");
    if (a.contains(QLatin1String(".jpeg"))) return QStringLiteral(".jpg");
    if (a.contains(QLatin1String(".gif"))) return QStringLiteral(".gif");
    if (a.contains(QLatin1String(".webp"))) return QStringLiteral(".webp");
    return QStringLiteral(".png");
}

OgMetadata LinkPreviewService::parseHead(const QString& html, const QUrl& page) {
    OgMetadata m;
    m.title = firstMeta(html, {"og:title", "twitter:title"});
    if (!m.title) {
        static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = title.match(html);
        if (match.hasMatch()) m.title = decodeHtmlEntities(match.captured(1).trimmed());
    }
    m.description = firstMeta(html, {"og:description", "twitter:description", "description"});
    if (auto image = firstMeta(html, {"og:image", "twitter:image"})) m.imageUrl = absolutize(*image, page);
    m.siteName = firstMeta(html, {"og:site_name"});
    if (!m.siteName && page.isValid() && !page.host().isEmpty()) m.siteName = page.host();
    return m;
}

QCoro::Task<std::optional<QByteArray>> LinkPreviewService::get(Request request) {
    lastFailure_ = Failure::none;
    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        if (!isFetchable(url)) {
            lastFailure_ = Failure::refusedScheme;
            co_return std::nullopt;
        }
        if (!nam_) {
            lastFailure_ = Failure::network;
            co_return std::nullopt;
        }
        QNetworkRequest req(url);
        // Redirects are followed here, so that every hop is checked.
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        req.setRawHeader("User-Agent", request.userAgent);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(nam_->get(req), [](QNetworkReply* r) {
            r->disconnect();
            if (!r->isFinished()) r->abort();
            r->deleteLater();
        });
        reply->setReadBufferSize(64 * 1024);
        QByteArray body;
        bool timedOut = false, tooLarge = false, rejected = false;
        int status = 0;
        QNetworkReply* r = reply.get();
        Timer connectTimer, responseTimer;
        auto expire = [&timedOut, r] {
            timedOut = true;
            r->abort();
        };
        connectTimer.start(request.connectMs, expire);
        QObject::connect(r, &QNetworkReply::requestSent, r, [&] {
            connectTimer.stop();
            responseTimer.start(request.responseMs, expire);
        });
        QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
            // Headers mean the request went out even when no sent signal came.
            if (connectTimer.isActive()) {
                connectTimer.stop();
                responseTimer.start(request.responseMs, expire);
            }
            status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != 200 && !isRedirect(status)) {
                rejected = true;
                r->abort();
            }
        });
        QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
            if (tooLarge) return;
            body.append(r->read(request.cap + 1 - body.size()));
            if (body.size() > request.cap) {
                tooLarge = true;
                r->abort();
            }
        });
        if (!r->isFinished()) co_await qCoro(r, &QNetworkReply::finished);
        connectTimer.stop();
        responseTimer.stop();
        if (!tooLarge && !timedOut && !rejected && r->bytesAvailable() > 0) {
            body.append(r->read(request.cap + 1 - body.size()));
            tooLarge = body.size() > request.cap;
        }
        if (status == 0) status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (timedOut) {
            lastFailure_ = Failure::timedOut;
            co_return std::nullopt;
        }
        if (isRedirect(status)) {
            if (redirects >= request.maxRedirects) {
                lastFailure_ = Failure::tooManyRedirects;
                co_return std::nullopt;
            }
            // Relative locations are allowed (RFC 7231); Qt's parsed header drops them.
            const QUrl location = QUrl::fromEncoded(r->rawHeader("Location").trimmed());
            if (location.isEmpty()) {
                lastFailure_ = Failure::badStatus;
                co_return std::nullopt;
            }
            url = url.resolved(location);
            continue;
        }
        if (status != 200) {
            lastFailure_ = Failure::badStatus;
            co_return std::nullopt;
        }
        if (tooLarge) {
            if (!request.keepCutBody) {
                lastFailure_ = Failure::tooLarge;
                co_return std::nullopt;
            }
            body.truncate(request.cap + 1);
            co_return body;
        }
        if (r->error() != QNetworkReply::NoError) {
            lastFailure_ = Failure::network;
            co_return std::nullopt;
        }
        co_return body;
    }
}

QCoro::Task<std::optional<OgMetadata>> LinkPreviewService::fetch(QUrl page) {
    Request request{page, pageUserAgent().toUtf8(), limits_.pageConnectMs, limits_.pageResponseMs, limits_.pageCap, true,
                    limits_.maxRedirects};
    const std::optional<QByteArray> body = co_await get(request);
    if (!body) co_return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);  // malformed sequences become replacement characters
    const QString text = utf8(*body);
    co_return parseHead(text, page);
}

QCoro::Task<std::optional<QByteArray>> LinkPreviewService::downloadImage(QUrl image) {
    Request request{image, QByteArrayLiteral("SkerrowNotes/1.0"), limits_.imageConnectMs, limits_.imageResponseMs,
                    limits_.imageCap, false, limits_.maxRedirects};
    std::optional<QByteArray> body = co_await get(request);
    co_return body;
}

QCoro::Task<bool> LinkPreviewService::fillWebCard(std::weak_ptr<CanvasData> board, QString nodeId, QUrl page,
                                                  AttachFile attachFile) {
    const std::optional<OgMetadata> meta = co_await fetch(page);
    if (!meta) co_return false;
    {
        auto live = board.lock();
        if (!live || !live->nodeById(nodeId)) co_return false;
    }
    std::optional<QString> thumbnail;
    if (meta->imageUrl && attachFile) {
        const QUrl imageUrl(*meta->imageUrl);
        const std::optional<QByteArray> bytes = co_await downloadImage(imageUrl);
        if (bytes && !bytes->isEmpty()) {
            const QString path = QDir::temp().filePath(QStringLiteral("skerrow_og_") + QString::number(currentMicros()) +
                                                       extFromUrl(*meta->imageUrl));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.flush()) {
                file.close();
                thumbnail = co_await attachFile(path);
            } else {
                log::info(kTag, QStringLiteral("could not write the preview image to the temporary folder"));
            }
            if (QFile::exists(path) && !QFile::remove(path))
                log::info(kTag, QStringLiteral("could not remove a temporary preview image"));
        }
    }
    auto live = board.lock();
    if (!live) co_return false;
    CanvasNode* node = live->nodeById(nodeId);
    if (!node) co_return false;
    CanvasNode::Changes changes;
    changes.embedTitle = meta->title ? meta->title : node->embedTitle;
    changes.embedDescription = meta->description ? meta->description : node->embedDescription;
    changes.embedSiteName = meta->siteName ? meta->siteName : node->embedSiteName;
    changes.embedThumbnailResourceId = thumbnail ? thumbnail : node->embedThumbnailResourceId;
    *node = node->copyWith(changes);
    co_return true;
}

}  // namespace skerrow
