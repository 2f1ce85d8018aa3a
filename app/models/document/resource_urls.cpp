#include "models/document/resource_urls.h"

#include "platform/platform_utils.h"

#include <QStringDecoder>
#include <QUrl>

namespace skerrow::doc {

namespace {

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

QString encodeUriComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

std::optional<QString> decodeUriComponent(const QString& text) {
    if (!text.contains(QLatin1Char('%'))) return text;
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '%') {
            bytes += c;
            continue;
        }
        if (i + 2 >= utf8.size()) return std::nullopt;
        const int hi = hexValue(QChar(utf8[i + 1]));
        const int lo = hexValue(QChar(utf8[i + 2]));
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return decoded;
}

QString attachmentUrl(const QString& resourceId) { return QStringLiteral("att://") + encodeUriComponent(resourceId); }

std::optional<QString> resourceIdFromAttachmentUrl(const QString& url) {
    QString rest;
    if (url.startsWith(QLatin1String("att://")))
        rest = url.mid(6);
    else if (url.startsWith(QLatin1String("attachment://")))
        rest = url.mid(13);
    else
        return std::nullopt;
    return decodeUriComponent(rest).value_or(rest);
}

std::optional<QString> resourceIdFromResourceUrl(const QString& url) {
    if (!url.startsWith(QLatin1String("att://"))) return std::nullopt;
    QString rest = url.mid(6);
    if (const qsizetype at = rest.indexOf(QLatin1String("@@")); at > 0) rest = rest.left(at);
    return decodeUriComponent(rest).value_or(rest);
}

QString imageExtFromBytes(const QByteArray& b) {
    if (b.size() < 4) return QStringLiteral(".png");
    if (b.startsWith("\x89PNG")) return QStringLiteral(".png");
    if (b.startsWith("\xFF\xD8\xFF")) return QStringLiteral(".jpg");
    if (b.startsWith("GIF8")) return QStringLiteral(".gif");
    if (b.startsWith("BM")) return QStringLiteral(".bmp");
    if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return QStringLiteral(".webp");
    if (b.startsWith(QByteArray("II\x2A\x00", 4)) || b.startsWith(QByteArray("MM\x00\x2A", 4))) return QStringLiteral(".tiff");
    return QStringLiteral(".png");
}

QString attachmentLinkFor(const QString& idOrLink) {
    if (auto link = attachmentLinkOf(idOrLink)) return *link;
    return attachmentUrl(idOrLink.trimmed());
}

std::optional<QString> coerceToAttachmentUrl(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (t.startsWith(QLatin1String("att://")) || t.startsWith(QLatin1String("attachment://"))) return t;
    qsizetype at = t.indexOf(QLatin1String("att://"));
    if (at < 0) at = t.indexOf(QLatin1String("attachment://"));
    if (at < 0) return std::nullopt;
    QString rest = t.mid(at);
    if (const qsizetype paren = rest.indexOf(QLatin1Char(')')); paren > 0) rest = rest.left(paren);
    for (qsizetype i = 1; i < rest.size(); ++i) {
        if (rest[i].isSpace()) {
            rest = rest.left(i);
            break;
        }
    }
    rest = rest.trimmed();
    if (rest.isEmpty()) return std::nullopt;
    return rest;
}

std::optional<QString> localFilePathFromImageUrl(const QString& url) {
    const QString t = url.trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (const char* prefix : {"att://", "attachment://", "http://", "https://", "data:"})
        if (t.startsWith(QLatin1String(prefix))) return std::nullopt;
    if (t.startsWith(QLatin1String("file://"))) {
        const QUrl u(t);
        if (!u.isValid() || !u.isLocalFile()) return std::nullopt;
        const QString path = u.toLocalFile();
        if (path.isEmpty()) return std::nullopt;
        return path;
    }
    if (t.contains(QLatin1String("://"))) return std::nullopt;
    return decodeUriComponent(t).value_or(t);
}

namespace {

std::optional<QString> lookUpNewUrl(const QHash<QString, QString>& newUrls, const QString& id) {
    if (auto it = newUrls.find(attachmentUrl(id)); it != newUrls.end()) return *it;
    if (auto it = newUrls.find(id); it != newUrls.end()) return *it;
    return std::nullopt;
}

}  // namespace

void rewriteResourceUrlsInDraftDoc(json::Object& doc, const QHash<QString, QString>& newUrls) {
    const auto blocksIt = doc.find("blocks");
    if (blocksIt == doc.end() || !blocksIt->value().is_object()) return;
    for (auto& member : blocksIt->value().get_object()) {
        if (!member.value().is_object()) continue;
        json::Object& b = member.value().get_object();
        const auto type = b.find("type");
        if (type == b.end() || !type->value().is_string()) continue;
        const auto typeName = type->value().get_string();
        if (typeName == "image") {
            const auto content = b.find("content");
            if (content == b.end() || !content->value().is_object()) continue;
            json::Object& c = content->value().get_object();
            const auto rid = c.find("resource_id");
            if (rid != c.end() && rid->value().is_string() && !rid->value().get_string().empty()) {
                const QString id = json::toQString(rid->value().get_string());
                if (auto url = lookUpNewUrl(newUrls, id)) {
                    c["url"] = json::str(*url);
                    if (url->startsWith(QLatin1String("att://")))
                        c["resource_id"] = json::str(resourceIdFromAttachmentUrl(*url).value_or(QString()));
                    continue;
                }
            }
            const auto url = c.find("url");
            if (url != c.end() && url->value().is_string()) {
                const QString old = json::toQString(url->value().get_string());
                if (auto it = newUrls.find(old); it != newUrls.end()) c["url"] = json::str(*it);
            }
        } else if (typeName == "asset") {
            const auto attrs = b.find("attrs");
            if (attrs == b.end() || !attrs->value().is_object()) continue;
            json::Object& a = attrs->value().get_object();
            const auto rid = a.find("resource_id");
            if (rid == a.end() || !rid->value().is_string() || rid->value().get_string().empty()) continue;
            const QString id = json::toQString(rid->value().get_string());
            if (auto url = lookUpNewUrl(newUrls, id); url && url->startsWith(QLatin1String("att://")))
                a["resource_id"] = json::str(resourceIdFromAttachmentUrl(*url).value_or(QString()));
        }
    }
}

QString guessMimeFromName(const QString& name) {
    static const QHash<QString, QString> byExtension = {
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("heif"), QStringLiteral("image/heic")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("md"), QStringLiteral("text/markdown")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral("application/octet-stream");
    return byExtension.value(name.mid(dot + 1).toLower(), QStringLiteral("application/octet-stream"));
}

}  // namespace skerrow::doc
