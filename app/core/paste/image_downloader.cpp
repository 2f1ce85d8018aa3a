#include "core/paste/image_downloader.h"

#include "core/secure_temp_manager.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace skerrow::paste {

namespace {

const QString kTag = QStringLiteral("HtmlPasteHandler");

QString imageExtension(const QByteArray& b) {
    auto starts = [&b](std::initializer_list<unsigned char> sig) {
        if (b.size() < qsizetype(sig.size())) return false;
        qsizetype i = 0;
        for (unsigned char c : sig)
            if (static_cast<unsigned char>(b[i++]) != c) return false;
        return true;
    };
    if (b.size() < 4) return {};
    if (starts({0x89, 0x50, 0x4E, 0x47})) return QStringLiteral(".png");
    if (starts({0xFF, 0xD8, 0xFF})) return QStringLiteral(".jpg");
    if (starts({0x47, 0x49, 0x46, 0x38})) return QStringLiteral(".gif");
    if (starts({0x52, 0x49, 0x46, 0x46}) && b.size() >= 12 && b.mid(8, 4) == "WEBP") return QStringLiteral(".webp");
    if (starts({0x42, 0x4D})) return QStringLiteral(".bmp");
    if (starts({0x49, 0x49, 0x2A, 0x00}) || starts({0x4D, 0x4D, 0x00, 0x2A})) return QStringLiteral(".tiff");
    return {};
}

bool hasImageExtension(const QString& name) {
    const QString lower = name.toLower();
    for (const char* ext : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".tif", ".tiff"})
        if (lower.endsWith(QLatin1String(ext))) return true;
    return false;
}

}  // namespace

bool looksLikeImageBytes(const QByteArray& bytes) { return !imageExtension(bytes).isEmpty(); }

std::optional<QUrl> rewriteUnsupportedFormatUrl(const QUrl& url) {
    const QString before = url.toString(QUrl::FullyEncoded);
    QString text = before;
    for (const char* f : {"/f_avif", "/f_heif", "/f_heic"}) text.replace(QLatin1String(f), QLatin1String("/f_jpg"));
    // Over one address, never over pasted HTML.
    static const QRegularExpression query(QStringLiteral(R"(([?&](?:format|output|fm|f)=)(?:avif|heif|heic)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    text.replace(query, QStringLiteral("\\1jpg"));
    if (text == before) return std::nullopt;
    return QUrl::fromEncoded(text.toUtf8());
}

QString stagedImageName(const QUrl& source, const QByteArray& bytes, qint64 nowMs) {
    const QString segment = source.path().section(QLatin1Char('/'), -1);
    QString name;
    for (QChar c : segment) {
        if (name.size() >= 80) break;
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' ||
            c == u'_')
            name += c;
    }
    while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
    const QString ext = imageExtension(bytes);
    if (name.isEmpty() || !name.contains(QLatin1Char('.'))) {
        if (name.isEmpty()) name = QStringLiteral("image_") + QString::number(nowMs);
        name += ext.isEmpty() ? QStringLiteral(".png") : ext;
    } else if (!hasImageExtension(name) && !ext.isEmpty()) {
        name += ext;
    }
    return name;
}

PasteImageDownloader::PasteImageDownloader(NetClient* client, Limits limits) : client_(client), limits_(limits) {}
PasteImageDownloader::PasteImageDownloader(NetClient* client) : PasteImageDownloader(client, Limits{}) {}

void PasteImageDownloader::beginPaste() {
    cancel();
    cancel_ = std::make_shared<BoundedGetCancel>();
    deadlineMs_ = Clock::current().nowMs() + limits_.pasteDeadlineMs;
    started_ = 0;
}

void PasteImageDownloader::cancel() {
    if (cancel_) cancel_->cancel();
}

QCoro::Task<std::optional<QByteArray>> PasteImageDownloader::downloadImage(QUrl url) {
    notImage_ = false;
    if (!cancel_) beginPaste();
    const std::shared_ptr<BoundedGetCancel> cancel = cancel_;
    const qint64 left = deadlineMs_ - Clock::current().nowMs();
    if (cancel->isCancelled()) {
        lastFailure_ = BoundedGetFailure::cancelled;
        co_return std::nullopt;
    }
    if (left <= 0 || started_ >= limits_.maxImages) {
        lastFailure_ = BoundedGetFailure::timedOut;
        co_return std::nullopt;
    }
    ++started_;
    BoundedGet get;
    get.url = url;
    get.headers = {{QByteArrayLiteral("User-Agent"), QByteArrayLiteral("skerrownotes")},
                   {QByteArrayLiteral("Accept"), QByteArrayLiteral("image/*, */*")}};
    get.connectMs = std::min(limits_.connectMs, left);
    get.responseMs = std::min(limits_.responseMs, left);
    get.responseCoversBody = false;
    get.totalMs = left;
    get.cap = limits_.maxBytes;
    get.anySuccess = true;
    get.maxRedirects = limits_.maxRedirects;
    get.allowAddress = limits_.allowAddress ? limits_.allowAddress : AddressPolicy(&isPublicAddress);
    BoundedGetResult result = co_await boundedGet(client_, std::move(get), cancel);
    lastFailure_ = result.failure;
    if (!result.body) {
        if (result.failure == BoundedGetFailure::refusedAddress)
            log::info(kTag,
                      QStringLiteral("Refused an image at %1: it or a redirect leads to a local or private address")
                          .arg(url.host()));
        if (result.failure == BoundedGetFailure::badStatus)
            log::info(kTag, QStringLiteral("HTTP %1 for %2").arg(result.status).arg(url.toDisplayString()));
        co_return std::nullopt;
    }
    if (!looksLikeImageBytes(*result.body)) {
        notImage_ = true;
        log::info(kTag, QStringLiteral("Downloaded data is not a valid image (%1 bytes)").arg(result.body->size()));
        co_return std::nullopt;
    }
    co_return std::move(result.body);
}

QCoro::Task<std::optional<QString>> PasteImageDownloader::storeImage(QByteArray bytes, QUrl source, ImportFile import) {
    if (!import) co_return std::nullopt;  // nowhere to stage or keep the bytes
    QString path;
    std::optional<QString> address;
    try {
        path = import.staging->createTrackedFile(stagedImageName(source, bytes, Clock::current().nowMs()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            throw IoError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        file.close();
        std::optional<QString> imported = co_await import.store(path);
        if (imported && !imported->trimmed().isEmpty()) address = imported->trimmed();
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("Error saving image: %1").arg(QString::fromUtf8(e.what())));
    }
    // The staged copy and its private folder go whatever happened.
    if (!path.isEmpty()) {
        QFile::remove(path);
        QDir().rmdir(QFileInfo(path).absolutePath());
    }
    co_return address;
}

QCoro::Task<std::vector<ImageOutcome>> PasteImageDownloader::settleImages(std::vector<PastedImage> images, ImportFile import) {
    std::vector<ImageOutcome> outcomes(images.size());
    int web = 0, stored = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const PastedImage& image = images[i];
        if (!isWebImageSource(image.source)) {
            log::info(kTag, QStringLiteral("Skipping non-network image"));
            outcomes[i].keep = true;
            continue;
        }
        ++web;
        const QUrl url(image.source);
        if (!url.isValid()) continue;
        std::optional<QByteArray> bytes = co_await downloadImage(url);
        if (!bytes && lastFailure_ == BoundedGetFailure::none && notImage_) {
            if (const std::optional<QUrl> retry = rewriteUnsupportedFormatUrl(url)) {
                log::info(kTag, QStringLiteral("Retrying with rewritten URL"));
                bytes = co_await downloadImage(*retry);
            }
        }
        if (!bytes) {
            log::info(kTag, QStringLiteral("Failed to download image — converting to link"));
            continue;
        }
        const std::optional<QString> address = co_await storeImage(std::move(*bytes), url, import);
        if (address) {
            outcomes[i].resourceAddress = *address;
            ++stored;
        }
    }
    log::info(kTag, QStringLiteral("Downloaded %1/%2 images").arg(stored).arg(web));
    co_return outcomes;
}

}  // namespace skerrow::paste
