#include "core/ai/pipeline/ai_job.h"

#include "core/ai/providers/ai_http_client.h"
#include "platform/net/net_client.h"

namespace skerrow {

bool isTransientAiError(const AiProviderException& error) {
    if (error.isTimeout()) return true;
    if (const std::optional<int> status = error.statusCode())
        return *status == 429 || (*status >= 500 && *status <= 599);
    // Network failures carry no status; the client words them from the error code alone.
    static const QList<QString> network = [] {
        QList<QString> out;
        for (NetReply::NetworkError e :
             {NetReply::ConnectionRefusedError, NetReply::RemoteHostClosedError,
              NetReply::HostNotFoundError, NetReply::TimeoutError,
              NetReply::TemporaryNetworkFailureError, NetReply::NetworkSessionFailedError,
              NetReply::ProxyConnectionRefusedError, NetReply::ProxyConnectionClosedError,
              NetReply::ProxyTimeoutError, NetReply::UnknownNetworkError})
            out << AiHttpClient::errorText(int(e));
        return out;
    }();
    return network.contains(error.message());
}

AiJob::AiJob(QString id_, QString type_, Execute execute, OnComplete onComplete, OnError onError)
    : id(std::move(id_)),
      type(std::move(type_)),
      execute_(std::move(execute)),
      onComplete_(std::move(onComplete)),
      onError_(std::move(onError)) {}

void AiJob::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (status == AiJobStatus::pending || status == AiJobStatus::running) status = AiJobStatus::cancelled;
    if (std::function<void()> abort = std::exchange(abort_, {})) abort();
}

void AiJob::setAbort(std::function<void()> abort) {
    abort_ = std::move(abort);
    if (cancelled_ && abort_) std::exchange(abort_, {})();
}

}  // namespace skerrow
