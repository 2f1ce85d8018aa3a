#include "core/sync/webdav_client.h"

#include "core/sync/http_exchange.h"
#include "platform/net/net_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <filesystem>

namespace skerrow {

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

const QByteArray kPropfindName =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:propfind xmlns:d=\"DAV:\">\n  "
    "<d:prop><d:displayname/></d:prop>\n</d:propfind>\n";
const QByteArray kPropfindEtag =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:propfind xmlns:d=\"DAV:\">\n  "
    "<d:prop><d:getetag/></d:prop>\n</d:propfind>\n";

const QByteArray kPropfindTags =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:propfind xmlns:d=\"DAV:\">\n  "
    "<d:prop><d:getetag/><d:getcontentlength/><d:resourcetype/></d:prop>\n</d:propfind>\n";

QString digestHex(const QByteArray& digest) { return QString::fromLatin1(digest.toHex(':').toUpper()); }

[[noreturn]] void throwStatus(const QString& what, const QString& path, int status, const char* reason = nullptr) {
    QString message = QStringLiteral("%1 %2 => %3").arg(what, path).arg(status);
    if (reason) message += QStringLiteral(" (%1)").arg(QLatin1String(reason));
    throw HttpError(status, message);
}

Headers propfindHeaders(const char* depth) {
    return {{"Depth", depth}, {"Content-Type", "application/xml; charset=\"utf-8\""}};
}

QString withSlash(QString path) {
    if (!path.endsWith(u'/')) path += u'/';
    return path;
}

// The decoded segments of an encoded URL path ("/dav/a%20b/" gives "", "dav", "a b", "").
QStringList decodedSegments(const QString& encodedPath) {
    QStringList out;
    for (const QString& seg : encodedPath.split(u'/')) out << QUrl::fromPercentEncoding(seg.toLatin1());
    return out;
}

QStringList withoutTrailingEmpty(QStringList segments) {
    while (segments.size() > 1 && segments.last().isEmpty()) segments.removeLast();
    return segments;
}

// One href of a listing turned into a name, or none when it is the collection itself or a name
// that could leave the folder.
std::optional<QString> nameOfHref(QString href, const QStringList& ownSegments, bool markDirs) {
    href = href.trimmed();
    if (href.isEmpty()) return std::nullopt;
    const QUrl url(href);
    if (!url.isValid()) return std::nullopt;
    const QString encoded = url.path(QUrl::FullyEncoded);
    const QStringList segments = decodedSegments(encoded);
    if (withoutTrailingEmpty(segments) == ownSegments) return std::nullopt;
    const bool isDir = encoded.endsWith(u'/');
    QString name = segments.last();
    if (name.isEmpty() && segments.size() >= 2) name = segments[segments.size() - 2];
    if (name.isEmpty() || name == u'.' || name == QLatin1String("..") || name.contains(u'/') ||
        name.contains(QChar(u'\0')))
        return std::nullopt;
    if (isDir && markDirs) name += u'/';
    return name;
}

QStringList parseListing(const QByteArray& body, const QString& ownEncodedPath, bool markDirs) {
    const QStringList own = withoutTrailingEmpty(decodedSegments(ownEncodedPath));
    QStringList names;
    auto take = [&](const QString& href) {
        if (auto name = nameOfHref(href, own, markDirs); name && !names.contains(*name)) names << *name;
    };
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.namespaceUri() == QLatin1String("DAV:") && xml.name() == QLatin1String("href"))
            take(xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    if (xml.hasError()) {
        // Not well-formed: the hrefs by pattern; names already taken stay.
        static const QRegularExpression hrefRe(QStringLiteral("<\\w*:?href[^>]*>([^<]+)</\\w*:?href>"),
                                               QRegularExpression::CaseInsensitiveOption);
        auto it = hrefRe.globalMatch(QString::fromUtf8(body));
        while (it.hasNext()) take(it.next().captured(1).replace(QLatin1String("&amp;"), QLatin1String("&")));
    }
    return names;
}

std::optional<QString> parseGetEtag(const QByteArray& body) {
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.namespaceUri() == QLatin1String("DAV:") &&
            xml.name() == QLatin1String("getetag")) {
            const QString tag = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            if (!tag.isEmpty()) return tag;
        }
    }
    return std::nullopt;
}

// Each response of a multistatus answer: its href's name, getetag and getcontentlength.
QHash<QString, FileTag> parseFileTags(const QByteArray& body, const QString& ownEncodedPath) {
    const QStringList own = withoutTrailingEmpty(decodedSegments(ownEncodedPath));
    QHash<QString, FileTag> out;
    QXmlStreamReader xml(body);
    QString href;
    FileTag tag;
    bool collection = false;
    const auto dav = [&xml](const char* name) {
        return xml.namespaceUri() == QLatin1String("DAV:") && xml.name() == QLatin1String(name);
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (dav("response")) {
                href.clear();
                tag = {};
                collection = false;
            } else if (dav("href")) {
                href = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (dav("getetag")) {
                const QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                if (!t.isEmpty()) tag.etag = t;
            } else if (dav("getcontentlength")) {
                bool ok = false;
                const qint64 n = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed().toLongLong(&ok);
                if (ok && n >= 0) tag.length = n;
            } else if (dav("collection")) {
                collection = true;
            }
        } else if (xml.isEndElement() && dav("response") && !collection) {
            if (auto name = nameOfHref(href, own, false)) out.insert(*name, tag);
        }
    }
    return out;
}

}  // namespace

UntrustedCertificate::UntrustedCertificate(QString sha256Hex)
    : IoError(QStringLiteral("The server's certificate is not trusted (SHA-256 %1)").arg(sha256Hex)),
      sha256Hex_(std::move(sha256Hex)) {}

struct WebDavClient::Response {
    int status = 0;
    QByteArray body;
    std::optional<QString> etag;
    QByteArray contentType;
};

WebDavClient::WebDavClient(QString url, QString user, QString password, bool skipCertVerification,
                           QString pinnedSha256Hex)
    : skipCert_(skipCertVerification),
      pinned_(QByteArray::fromHex(pinnedSha256Hex.remove(QLatin1Char(':')).trimmed().toLatin1())),
      network_(std::make_unique<NetClient>()) {
    baseText_ = url.trimmed();
    if (baseText_.endsWith(u'/')) baseText_.chop(1);
    base_ = QUrl(baseText_);
    auth_ = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    network_->setRedirectPolicy(NetRedirects::manual);
}

WebDavClient::~WebDavClient() { close(); }

void WebDavClient::close() {
    if (shared_->closed) return;
    // Each waiting request resumes and fails; their replies live until then.
    if (shared_->close())
        network_.release()->deleteLater();
    else
        network_.reset();
}

QUrl WebDavClient::join(const QString& path) const {
    QString rest = path;
    if (rest.startsWith(u'/')) rest.remove(0, 1);
    if (rest.isEmpty()) return QUrl(baseText_ + u'/');
    QStringList encoded;
    for (const QString& seg : rest.split(u'/')) {
        if (seg == u'.' || seg == QLatin1String(".."))
            throw ArgumentError(QStringLiteral("A WebDAV path may not hold \".\" or \"..\": %1").arg(path));
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(seg, "-_.!~*'()"));
    }
    return QUrl(baseText_ + u'/' + encoded.join(u'/'));
}

QCoro::Task<WebDavClient::Response> WebDavClient::send(QByteArray verb, QString path, QUrl url, Headers headers,
                                                       QByteArray body, QIODevice* upload, QIODevice* sink,
                                                       qint64 maxSinkBytes) {
    if (shared_->closed) throw StateError(QStringLiteral("WebDavClient is closed"));
    const std::shared_ptr<HttpConnection> shared = shared_;
    const QString scheme = base_.scheme().toLower();
    if (!base_.isValid() || base_.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ArgumentError(QStringLiteral("Invalid WebDAV address"));
    NetRequest request(url);
    request.setRawHeader("Authorization", auth_);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    request.setRedirectPolicy(NetRedirects::manual);
    if (upload) request.setContentLength(upload->size());

    NetReply* reply = nullptr;
    if (verb == "GET")
        reply = network_->get(request);
    else if (verb == "HEAD")
        reply = network_->head(request);
    else if (verb == "DELETE")
        reply = network_->deleteResource(request);
    else if (verb == "PUT")
        reply = upload ? network_->put(request, upload) : network_->put(request, body);
    else
        reply = network_->sendCustomRequest(request, verb, body);
    QString counted = QString::fromLatin1(verb);
    for (const auto& [name, value] : headers)
        if (name == "Depth") counted += u' ' + QString::fromLatin1(value);
    ++sent_[counted];

    HttpExchangeOptions options;
    options.label = QStringLiteral("%1 %2").arg(QString::fromLatin1(verb), path);
    options.closedText = QStringLiteral("WebDavClient is closed");
    options.headTimeoutMs = kTimeoutMs;
    options.maxInMemoryBytes = kMaxInMemoryBytes;
    options.sink = sink;
    options.maxSinkBytes = maxSinkBytes;
    options.checkPinned = skipCert_ && url.scheme() == QLatin1String("https");
    options.pinnedSha256 = pinned_;
    options.untrusted = [](const QByteArray& shown) { throw UntrustedCertificate(digestHex(shown)); };
    const HttpAnswer answer = co_await exchange(reply, shared, std::move(options));
    Response response;
    response.status = answer.status;
    response.body = answer.body;
    if (answer.hasHeader("etag")) response.etag = QString::fromLatin1(answer.header("etag"));
    response.contentType = answer.header("content-type");
    co_return response;
}

QCoro::Task<bool> WebDavClient::dirExists(QString path) {
    const Response r = co_await send("PROPFIND", path, join(withSlash(path)), propfindHeaders("0"), kPropfindName);
    if (r.status == 401) throw AuthRequired();
    co_return r.status == 200 || r.status == 207;
}

QCoro::Task<void> WebDavClient::ensureDir(QString path) {
    if (co_await dirExists(path)) co_return;
    const Response r = co_await send("MKCOL", path, join(withSlash(path)), {}, {});
    if (r.status == 201 || r.status == 301 || r.status == 302 || r.status == 405) co_return;
    if (r.status == 401) throw AuthRequired();
    if (r.status == 403) {
        const bool exists = co_await dirExists(path);
        if (exists) co_return;
    }
    throwStatus(QStringLiteral("MKCOL"), path, r.status);
}

QCoro::Task<void> WebDavClient::ensureAllDirs(QString path) {
    QString prefix;
    for (const QString& seg : path.split(u'/', Qt::SkipEmptyParts)) {
        prefix = prefix.isEmpty() ? seg : prefix + u'/' + seg;
        co_await ensureDir(prefix);
    }
}

QCoro::Task<QStringList> WebDavClient::listDirectory(QString path, bool markDirsWithSlash) {
    const QUrl url = join(withSlash(path));
    const Response r = co_await send("PROPFIND", path, url, propfindHeaders("1"), kPropfindName);
    if (r.status == 401) throw AuthRequired();
    if (r.status >= 400) throwStatus(QStringLiteral("PROPFIND"), path, r.status);
    co_return parseListing(r.body, url.path(QUrl::FullyEncoded), markDirsWithSlash);
}

QCoro::Task<bool> WebDavClient::fileExists(QString path) {
    const Response r = co_await send("HEAD", path, join(path), {}, {});
    if (r.status == 401) throw AuthRequired();
    co_return r.status >= 200 && r.status < 300;
}

QCoro::Task<std::optional<QString>> WebDavClient::headEtag(QString path) {
    const Response r = co_await send("HEAD", path, join(path), {}, {});
    if (r.status == 401) throw AuthRequired();
    if (r.status == 404) co_return std::nullopt;
    co_return std::optional<QString>(r.etag);
}

QCoro::Task<std::optional<QString>> WebDavClient::propfindEtag(QString path) {
    const Response r = co_await send("PROPFIND", path, join(path), propfindHeaders("0"), kPropfindEtag);
    if (r.status == 401) throw AuthRequired();
    if (r.status == 404) co_return std::nullopt;
    if (r.status >= 400) throwStatus(QStringLiteral("PROPFIND"), path, r.status);
    co_return parseGetEtag(r.body);
}

QCoro::Task<QHash<QString, FileTag>> WebDavClient::fileTagsIn(QString path) {
    const QUrl url = join(withSlash(path));
    const Response r = co_await send("PROPFIND", path, url, propfindHeaders("1"), kPropfindTags);
    if (r.status == 401) throw AuthRequired();
    if (r.status == 404) co_return QHash<QString, FileTag>{};
    if (r.status >= 400) throwStatus(QStringLiteral("PROPFIND"), path, r.status);
    co_return parseFileTags(r.body, url.path(QUrl::FullyEncoded));
}

QCoro::Task<TextWithEtag> WebDavClient::readTextWithEtag(QString path) {
    const Response r = co_await send("GET", path, join(path), {}, {});
    if (r.status == 401) throw AuthRequired();
    if (r.status == 404) co_return TextWithEtag{};
    if (r.status != 200) throwStatus(QStringLiteral("GET"), path, r.status);
    co_return TextWithEtag{decodedBody(r.body, r.contentType), r.etag};
}

QCoro::Task<void> WebDavClient::writeText(QString path, QString text, std::optional<QString> ifMatch) {
    Headers headers{{"Content-Type", "application/json; charset=utf-8"}};
    if (ifMatch) headers.push_back({"If-Match", ifMatch->toLatin1()});
    const Response r = co_await send("PUT", path, join(path), headers, text.toUtf8());
    if (r.status == 401) throw AuthRequired();
    if (r.status == 412) throwStatus(QStringLiteral("PUT"), path, 412, "Precondition Failed");
    if (r.status >= 400) throwStatus(QStringLiteral("PUT"), path, r.status);
}

QCoro::Task<void> WebDavClient::putThenMove(QString path, QByteArray bytes, QIODevice* upload) {
    const QString temp = path + QStringLiteral(".~sync.tmp");
    const Headers headers{{"Content-Type", "application/octet-stream"}};
    const Response r = co_await send("PUT", temp, join(temp), headers, bytes, upload);
    if (r.status == 401) throw AuthRequired();
    if (r.status >= 400) throwStatus(QStringLiteral("PUT (temp)"), temp, r.status);
    std::exception_ptr moveFailure;
    try {
        co_await move(temp, path);
    } catch (const AuthRequired&) {
        throw;
    } catch (const StateError&) {
        throw;  // closed: the client is not to be used again
    } catch (...) {
        moveFailure = std::current_exception();
    }
    if (!moveFailure) co_return;
    try {
        co_await deleteRemote(temp);
    } catch (const std::exception&) {
        // The move's failure is the one to report.
    }
    std::rethrow_exception(moveFailure);
}

QCoro::Task<void> WebDavClient::uploadBytes(QString path, QByteArray bytes) {
    co_await putThenMove(path, bytes, nullptr);
}

QCoro::Task<void> WebDavClient::uploadFile(QString path, QString localFile) {
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(
            QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(localFile), file.errorString()));
    co_await putThenMove(path, {}, &file);
}

QCoro::Task<void> WebDavClient::downloadFile(QString path, QString localFile, qint64 maxBytes) {
    const QFileInfo target(localFile);
    if (!QDir().mkpath(target.absolutePath()))
        throw IoError(QStringLiteral("Cannot create the folder of %1").arg(QDir::toNativeSeparators(localFile)));
    const QString tempPath = localFile + QStringLiteral(".sync.tmp");
    QFile temp(tempPath);
    // Private as every file the program writes: a download is a vault file.
    constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered, kPrivate) ||
        !temp.setPermissions(kPrivate))
        throw IoError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(tempPath), temp.errorString()));
    Response r;
    try {
        r = co_await send("GET", path, join(path), {}, {}, nullptr, &temp, maxBytes);
    } catch (...) {
        temp.remove();
        throw;
    }
    const bool flushed = temp.flush();
    temp.close();
    if (r.status != 200) {
        temp.remove();
        if (r.status == 401) throw AuthRequired();
        if (r.status == 404) throwStatus(QStringLiteral("GET"), path, 404, "Not Found");
        throwStatus(QStringLiteral("GET"), path, r.status);
    }
    std::error_code ec;
    if (flushed) std::filesystem::rename(tempPath.toStdU16String(), localFile.toStdU16String(), ec);
    if (!flushed || ec) {
        temp.remove();
        throw IoError(QStringLiteral("Cannot replace %1").arg(QDir::toNativeSeparators(localFile)));
    }
}

QCoro::Task<void> WebDavClient::move(QString from, QString to) {
    const QByteArray destination = join(to).adjusted(QUrl::RemoveUserInfo).toEncoded();
    const Headers headers{{"Destination", destination}, {"Overwrite", "T"}};
    const Response r = co_await send("MOVE", from, join(from), headers, {});
    if (r.status == 401) throw AuthRequired();
    if (r.status >= 400) throwStatus(QStringLiteral("MOVE"), from + QStringLiteral(" \u2192 ") + to, r.status);
}

QCoro::Task<void> WebDavClient::deleteRemote(QString path) {
    const Response r = co_await send("DELETE", path, join(path), {}, {});
    if (r.status == 401) throw AuthRequired();
    if (r.status == 404 || (r.status >= 200 && r.status < 300)) co_return;
    throwStatus(QStringLiteral("DELETE"), path, r.status);
}

}  // namespace skerrow
