#include "services/process/link_preview_service.h"

#include "platform/net/bounded_http_get.h"

#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("LinkPreview");
const QString kSite = QStringLiteral("https://skerrow.app");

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

LinkPreviewService::LinkPreviewService(NetClient* client, Limits limits) : client_(client), limits_(limits) {}
LinkPreviewService::LinkPreviewService(NetClient* client) : LinkPreviewService(client, Limits{}) {}

QString LinkPreviewService::pageUserAgent() {
    return QStringLiteral("Mozilla/5.0 (compatible; SkerrowNotes/1.0; +") + kSite + QStringLiteral(")");
}

bool LinkPreviewService::isFetchable(const QUrl& url) { return isFetchableUrl(url); }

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
    BoundedGet get;
    get.url = request.url;
    get.headers = {{QByteArrayLiteral("User-Agent"), request.userAgent}};
    get.connectMs = request.connectMs;
    get.responseMs = request.responseMs;
    get.cap = request.cap;
    get.keepCutBody = request.keepCutBody;
    get.maxRedirects = request.maxRedirects;
    BoundedGetResult result = co_await boundedGet(client_, std::move(get));
    switch (result.failure) {
    case BoundedGetFailure::none: lastFailure_ = Failure::none; break;
    case BoundedGetFailure::refusedScheme: lastFailure_ = Failure::refusedScheme; break;
    case BoundedGetFailure::tooManyRedirects: lastFailure_ = Failure::tooManyRedirects; break;
    case BoundedGetFailure::badStatus: lastFailure_ = Failure::badStatus; break;
    case BoundedGetFailure::timedOut: lastFailure_ = Failure::timedOut; break;
    case BoundedGetFailure::tooLarge: lastFailure_ = Failure::tooLarge; break;
    case BoundedGetFailure::refusedAddress:  // no address policy is given here
    case BoundedGetFailure::network:
    case BoundedGetFailure::cancelled: lastFailure_ = Failure::network; break;
    }
    co_return std::move(result.body);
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
            // A new file of this user's only: a name that can be guessed in the shared folder
            // could be planted first (a link to another file, written through).
            QTemporaryFile file(QDir::temp().filePath(QStringLiteral("skerrow_og_XXXXXX") + extFromUrl(*meta->imageUrl)));
            if (file.open() && file.write(*bytes) == bytes->size() && file.flush()) {
                const QString path = file.fileName();
                file.close();
                thumbnail = co_await attachFile(path);
            } else {
                log::info(kTag, QStringLiteral("could not write the preview image to the temporary folder"));
            }
            file.remove();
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
