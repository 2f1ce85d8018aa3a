#pragma once

// HTTP requests of the program's own, on the network module (platform/net/network_driver.h),
// which the first request loads: a client (NetClient) sends a request (NetRequest) and gives back
// its reply (NetReply), an object with the signals and reads a reply of the network library has,
// so that a call is watched and read as before. A module that does not load fails each request
// with UnknownNetworkError on the next turn ("The network library could not be loaded: ..."),
// logged once; the next request tries again.
//
// Also the lookups the program makes without a request: a host's addresses, this machine's own,
// and whether a TLS identity can be read.

#include "platform/net/ip_address.h"
#include "platform/net/network_driver.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace skerrow {

class NetRequest {
public:
    NetRequest() = default;
    explicit NetRequest(QUrl url) : url_(std::move(url)) {}

    const QUrl& url() const { return url_; }
    void setUrl(QUrl url) { url_ = std::move(url); }
    // Replaces a header of the same name (letter case ignored); an empty value drops it.
    void setRawHeader(const QByteArray& name, const QByteArray& value);
    QByteArray rawHeader(QByteArrayView name) const;
    bool hasRawHeader(QByteArrayView name) const;
    const QList<std::pair<QByteArray, QByteArray>>& rawHeaders() const { return headers_; }
    void setContentType(const QByteArray& type) { setRawHeader("Content-Type", type); }
    void setContentLength(qint64 length) { setRawHeader("Content-Length", QByteArray::number(length)); }
    // Unset: the client's policy.
    void setRedirectPolicy(NetRedirects policy) { redirects_ = policy; }
    std::optional<NetRedirects> redirectPolicy() const { return redirects_; }
    void setMaximumRedirectsAllowed(int hops) { maxRedirects_ = hops; }
    int maximumRedirectsAllowed() const { return maxRedirects_; }
    void setHttp2Allowed(bool allowed) { http2_ = allowed; }
    bool http2Allowed() const { return http2_; }
    void setPeerVerifyName(const QString& name) { peerVerifyName_ = name; }
    QString peerVerifyName() const { return peerVerifyName_; }
    // The library's own limit on a transfer that stops moving; 0: none.
    void setTransferTimeout(int ms) { transferTimeoutMs_ = ms; }
    int transferTimeout() const { return transferTimeoutMs_; }

private:
    QUrl url_;
    QList<std::pair<QByteArray, QByteArray>> headers_;
    std::optional<NetRedirects> redirects_;
    int maxRedirects_ = 50;
    bool http2_ = true;
    QString peerVerifyName_;
    int transferTimeoutMs_ = 0;
};

// A request sent: a child of its client until deleted (deleteLater from its own signals, as
// a reply of the network library).
class NetReply : public QObject {
    Q_OBJECT
public:
    // The network library's error numbers, by their names there.
    enum NetworkError {
        NoError = 0,
        ConnectionRefusedError = 1,
        RemoteHostClosedError,
        HostNotFoundError,
        TimeoutError,
        OperationCanceledError,
        SslHandshakeFailedError,
        TemporaryNetworkFailureError,
        NetworkSessionFailedError,
        BackgroundRequestNotAllowedError,
        TooManyRedirectsError,
        InsecureRedirectError,
        UnknownNetworkError = 99,
        ProxyConnectionRefusedError = 101,
        ProxyConnectionClosedError,
        ProxyNotFoundError,
        ProxyTimeoutError,
        ProxyAuthenticationRequiredError,
        UnknownProxyError = 199,
        ContentAccessDenied = 201,
        ContentOperationNotPermittedError,
        ContentNotFoundError,
        AuthenticationRequiredError,
        ContentReSendError,
        ContentConflictError,
        ContentGoneError,
        UnknownContentError = 299,
        ProtocolUnknownError = 301,
        ProtocolInvalidOperationError,
        ProtocolFailure = 399,
        InternalServerError = 401,
        OperationNotImplementedError,
        ServiceUnavailableError,
        UnknownServerError = 499
    };
    Q_ENUM(NetworkError)

    ~NetReply() override;

    int status() const;  // the HTTP status; 0 until (or without) an answer
    QByteArray rawHeader(const QByteArray& name) const;
    QList<std::pair<QByteArray, QByteArray>> rawHeaderPairs() const;
    QByteArray read(qint64 maxSize);
    QByteArray readAll();
    qint64 bytesAvailable() const;
    void setReadBufferSize(qint64 size);
    bool isFinished() const;
    bool isRunning() const;
    // Ends the call: finished comes at once, with OperationCanceledError.
    void abort();
    NetworkError error() const;
    QString errorString() const;
    // The SHA-256 of the server's certificate (empty without one), and its acceptance when
    // asked from sslErrors.
    QByteArray peerCertificateSha256() const;
    void ignoreSslErrors();
    QUrl url() const;

signals:
    void metaDataChanged();
    void readyRead();
    void uploadProgress(qint64 sent, qint64 total);
    void requestSent();
    void sslErrors();
    void finished();

private:
    friend class NetClient;
    NetReply(QObject* parent, QUrl url);
    void start(NetClientDriver* client, const NetCallRequest& outgoing);
    void failToLoad(const QString& reason);

    std::unique_ptr<NetCallDriver> call_;
    QUrl url_;
    // Without a call: the module did not load.
    bool failedFinished_ = false;
    bool aborted_ = false;
    QString failure_;
};

// A pool of connections for requests, as the network library's access manager: its replies are
// its children and go with it.
class NetClient : public QObject {
    Q_OBJECT
public:
    explicit NetClient(QObject* parent = nullptr);
    ~NetClient() override;

    // For requests that set none; the library's default follows safe redirects.
    void setRedirectPolicy(NetRedirects policy) { redirects_ = policy; }

    NetReply* get(const NetRequest& request) { return send(request, "GET", {}, nullptr); }
    NetReply* head(const NetRequest& request) { return send(request, "HEAD", {}, nullptr); }
    NetReply* deleteResource(const NetRequest& request) { return send(request, "DELETE", {}, nullptr); }
    NetReply* post(const NetRequest& request, const QByteArray& body) { return send(request, "POST", body, nullptr); }
    NetReply* put(const NetRequest& request, const QByteArray& body) { return send(request, "PUT", body, nullptr); }
    // The device is read as the request goes; it must outlive the reply.
    NetReply* put(const NetRequest& request, QIODevice* body) { return send(request, "PUT", {}, body); }
    NetReply* sendCustomRequest(const NetRequest& request, const QByteArray& verb, const QByteArray& body = {}) {
        return send(request, verb, body, nullptr);
    }
    NetReply* sendCustomRequest(const NetRequest& request, const QByteArray& verb, QIODevice* body) {
        return send(request, verb, {}, body);
    }

private:
    NetReply* send(const NetRequest& request, const QByteArray& verb, const QByteArray& body, QIODevice* upload);

    NetRedirects redirects_ = NetRedirects::safe;
    std::unique_ptr<NetClientDriver> driver_;
};

// A host's addresses (an address literal stands for itself), looked up without holding the
// thread; done is called on this thread, with none when the host does not resolve or the module
// does not load, unless context has gone first. Returns an id for abortHostLookup, or -1 when done
// was called already.
int lookupHost(const QString& host, QObject* context, std::function<void(QList<IpAddress> addresses)> done);
void abortHostLookup(int id);

// The addresses of this machine's interfaces; none when the module does not load.
QList<IpAddress> machineAddresses();

// Whether the certificate and key can be served; error tells why not.
bool tlsIdentityReadable(const NetTlsIdentity& identity, QString* error = nullptr);

// The network library's name of an error ("HostNotFoundError"); "unknown" for a number it has not.
QString netErrorName(NetReply::NetworkError error);

// The module's table, loading it on the first call; null with reason when it does not load.
const NetworkFunctions* networkFunctions(QString* reason = nullptr);
// Whether the network module is loaded in this process.
bool networkModuleLoaded();
// For tests of a missing or broken module: where it is looked for; empty for the default places.
void setNetworkModulePlaces(QStringList places);

}  // namespace skerrow
