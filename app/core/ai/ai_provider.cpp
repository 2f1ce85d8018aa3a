#include "core/ai/ai_provider.h"

namespace skerrow {

void AiTextStream::push(const QString& piece) {
    if (done_ || cancelled_ || piece.isEmpty()) return;
    text_ += piece;
    emit this->piece(piece);
}

void AiTextStream::finish() {
    if (done_ || cancelled_) return;
    done_ = true;
    emit finished();
    emit ended();
}

void AiTextStream::fail(const QString& message) {
    if (done_ || cancelled_) return;
    done_ = true;
    error_ = message.isEmpty() ? QStringLiteral("The AI answer failed") : message;
    emit failed(error_);
    emit ended();
}

void AiTextStream::fail(const AiProviderException& error) {
    if (done_ || cancelled_) return;
    errorStatus_ = error.statusCode();
    errorIsTimeout_ = error.isTimeout();
    fail(error.message());
}

void AiTextStream::cancel() {
    if (done_ || cancelled_) return;
    cancelled_ = true;
    emit cancelRequested();
}

namespace {

QCoro::Task<void> completeInto(std::shared_ptr<AiProvider> provider, AiRequest request, std::shared_ptr<AiTextStream> out) {
    try {
        const AiResult result = co_await provider->complete(std::move(request));
        out->push(result.content);
        out->finish();
    } catch (const AiProviderException& e) {
        out->fail(e);
    } catch (const std::exception& e) {
        out->fail(errorText(e));
    }
}

}  // namespace

void AiProvider::completeStream(AiRequest request, std::shared_ptr<AiTextStream> out) {
    // The provider stays alive for the call even when it is replaced meanwhile.
    std::shared_ptr<AiProvider> self = weak_from_this().lock();
    if (!self) {
        out->fail(QStringLiteral("AI provider is not configured"));
        return;
    }
    completeInto(std::move(self), std::move(request), std::move(out));
}

QCoro::Task<json::Object> AiProvider::completeWithTools(json::Array, QString, json::Array, AiCallAbortPtr) {
    throw AiProviderException(QStringLiteral("This AI provider does not call tools"));
    co_return {};
}

QCoro::Task<std::optional<AiEmbedResult>> AiProvider::embed(AiEmbedRequest) { co_return std::nullopt; }
QCoro::Task<QList<AiModelInfo>> AiProvider::listModels() { co_return {}; }
QCoro::Task<bool> AiProvider::testConnection() { co_return false; }
QCoro::Task<std::optional<QList<AiModelInfo>>> AiProvider::checkedModels() {
    const bool ok = co_await testConnection();
    if (!ok) co_return std::nullopt;
    QList<AiModelInfo> models = co_await listModels();
    co_return models;
}

}  // namespace skerrow
