#include "platform/net/net_client.h"

#include "platform/module_places.h"
#include "utils/log.h"

#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include <atomic>

namespace skerrow {

namespace {

ModuleEntry& module() {
    static ModuleEntry entry(QStringLiteral("app_network"), kNetworkEntry,
                             reinterpret_cast<const void*>(&networkModuleLoaded),
#ifdef SKERROW_NETWORK_BUILT_AT
                             QStringLiteral(SKERROW_NETWORK_BUILT_AT)
#else
                             QString()
#endif
    );
    return entry;
}

// A missing module is told once, not at every request that wanted it.
std::atomic<bool> failureTold{false};

QString loadFailure(const QString& reason) { return QStringLiteral("The network library could not be loaded: ") + reason; }

QList<IpAddress> addressesOf(const QStringList& texts) {
    QList<IpAddress> out;
    out.reserve(texts.size());
    for (const QString& text : texts)
        if (auto address = IpAddress::parse(text)) out << *address;
    return out;
}

}  // namespace

const NetworkFunctions* networkFunctions(QString* reason) {
    QString why;
    if (auto table = reinterpret_cast<NetworkTable>(module().get(&why))) return table();
    if (!failureTold.exchange(true))
        log::error(QStringLiteral("Network"), QStringLiteral("The network module did not load: ") + why);
    if (reason) *reason = why;
    return nullptr;
}

bool networkModuleLoaded() { return module().loaded(); }

void setNetworkModulePlaces(QStringList places) {
    module().setPlaces(std::move(places));
    failureTold = false;
}

// NetRequest

void NetRequest::setRawHeader(const QByteArray& name, const QByteArray& value) {
    headers_.removeIf([&name](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (!value.isEmpty()) headers_.append({name, value});
}

QByteArray NetRequest::rawHeader(QByteArrayView name) const {
    for (const auto& [key, value] : headers_)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool NetRequest::hasRawHeader(QByteArrayView name) const {
    for (const auto& h : headers_)
        if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// NetReply

NetReply::NetReply(QObject* parent, QUrl url) : QObject(parent), url_(std::move(url)) {}

NetReply::~NetReply() = default;

void NetReply::start(NetClientDriver* client, const NetCallRequest& outgoing) {
    // Each event comes from the library's reply on this thread; `this` outlives the call, whose
    // events stop when it is deleted with this reply.
    NetCallEvents events;
    events.metaDataChanged = [this] { emit metaDataChanged(); };
    events.readyRead = [this] { emit readyRead(); };
    events.uploadProgress = [this](qint64 sent, qint64 total) { emit uploadProgress(sent, total); };
    events.requestSent = [this] { emit requestSent(); };
    events.tlsErrors = [this] { emit sslErrors(); };
    events.finished = [this] { emit finished(); };
    call_.reset(client->send(outgoing, std::move(events)));
}

void NetReply::failToLoad(const QString& reason) {
    failure_ = loadFailure(reason);
    QTimer::singleShot(0, this, [this] {
        if (failedFinished_) return;  // aborted first
        failedFinished_ = true;
        emit finished();
    });
}

int NetReply::status() const { return call_ ? call_->status() : 0; }
QByteArray NetReply::rawHeader(const QByteArray& name) const { return call_ ? call_->rawHeader(name) : QByteArray(); }
QList<std::pair<QByteArray, QByteArray>> NetReply::rawHeaderPairs() const {
    return call_ ? call_->rawHeaderPairs() : QList<std::pair<QByteArray, QByteArray>>();
}
QByteArray NetReply::read(qint64 maxSize) { return call_ && maxSize > 0 ? call_->read(maxSize) : QByteArray(); }
QByteArray NetReply::readAll() { return call_ ? call_->readAll() : QByteArray(); }
qint64 NetReply::bytesAvailable() const { return call_ ? call_->bytesAvailable() : 0; }
void NetReply::setReadBufferSize(qint64 size) {
    if (call_) call_->setReadBufferSize(size);
}
bool NetReply::isFinished() const { return call_ ? call_->isFinished() : failedFinished_; }
bool NetReply::isRunning() const { return call_ ? call_->isRunning() : false; }
void NetReply::abort() {
    if (call_) {
        call_->abort();
    } else if (!failedFinished_) {
        // As a call of the library: finished at once, cancelled.
        failedFinished_ = true;
        aborted_ = true;
        emit finished();
    }
}
NetReply::NetworkError NetReply::error() const {
    if (call_) return NetworkError(call_->error());
    return aborted_ ? OperationCanceledError : UnknownNetworkError;
}
QString NetReply::errorString() const { return call_ ? call_->errorString() : failure_; }
QByteArray NetReply::peerCertificateSha256() const { return call_ ? call_->peerCertificateSha256() : QByteArray(); }
void NetReply::ignoreSslErrors() {
    if (call_) call_->ignoreTlsErrors();
}
QUrl NetReply::url() const { return call_ ? call_->url() : url_; }

// NetClient

NetClient::NetClient(QObject* parent) : QObject(parent) {}

NetClient::~NetClient() {
    // The calls before the pool they ran in.
    qDeleteAll(findChildren<NetReply*>(Qt::FindDirectChildrenOnly));
    driver_.reset();
}

NetReply* NetClient::send(const NetRequest& request, const QByteArray& verb, const QByteArray& body,
                          QIODevice* upload) {
    auto* reply = new NetReply(this, request.url());
    if (!driver_) {
        QString reason;
        if (const NetworkFunctions* table = networkFunctions(&reason)) {
            driver_.reset(table->newClient());
        } else {
            reply->failToLoad(reason);
            return reply;
        }
    }
    NetCallRequest outgoing;
    outgoing.verb = verb;
    outgoing.url = request.url();
    outgoing.headers = request.rawHeaders();
    outgoing.body = body;
    outgoing.upload = upload;
    outgoing.redirects = request.redirectPolicy().value_or(redirects_);
    outgoing.maxRedirects = request.maximumRedirectsAllowed();
    outgoing.http2 = request.http2Allowed();
    outgoing.peerVerifyName = request.peerVerifyName();
    outgoing.transferTimeoutMs = request.transferTimeout();
    reply->start(driver_.get(), outgoing);
    return reply;
}

// Lookups

int lookupHost(const QString& host, QObject* context, std::function<void(QList<IpAddress>)> done) {
    if (auto literal = IpAddress::parse(host)) {
        done({*literal});
        return -1;
    }
    const NetworkFunctions* table = networkFunctions();
    if (!table) {
        done({});
        return -1;
    }
    return table->lookupHost(host, [context = QPointer<QObject>(context), done = std::move(done)](QStringList found) {
        if (context) done(addressesOf(found));
    });
}

void abortHostLookup(int id) {
    if (id < 0) return;
    if (const NetworkFunctions* table = networkFunctions()) table->abortLookup(id);
}

QList<IpAddress> machineAddresses() {
    const NetworkFunctions* table = networkFunctions();
    return table ? addressesOf(table->machineAddresses()) : QList<IpAddress>();
}

bool tlsIdentityReadable(const NetTlsIdentity& identity, QString* error) {
    QString reason;
    const NetworkFunctions* table = networkFunctions(&reason);
    if (!table) {
        if (error) *error = loadFailure(reason);
        return false;
    }
    QString why;
    const bool readable = table->tlsIdentityReadable(identity, &why);
    if (error) *error = why;
    return readable;
}

QString netErrorName(NetReply::NetworkError error) {
    const char* key = QMetaEnum::fromType<NetReply::NetworkError>().valueToKey(int(error));
    return key ? QString::fromLatin1(key) : QStringLiteral("unknown");
}

}  // namespace skerrow
