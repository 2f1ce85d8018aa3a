#include "core/ai/ai_service.h"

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

void AiTextStream::cancel() {
    if (done_ || cancelled_) return;
    cancelled_ = true;
    emit cancelRequested();
}

namespace {

QCoro::Task<void> completeInto(std::shared_ptr<AiChatProvider> provider, AiRequest request,
                               std::shared_ptr<AiTextStream> out) {
    try {
        const AiResult result = co_await provider->complete(std::move(request));
        out->push(result.content);
        out->finish();
    } catch (const AppError& e) {
        out->fail(e.message());
    } catch (const std::exception& e) {
        out->fail(QString::fromUtf8(e.what()));
    }
}

}  // namespace

void AiChatProvider::stream(AiRequest request, std::shared_ptr<AiTextStream> out) {
    // The provider stays alive for the call even when it is replaced meanwhile.
    std::shared_ptr<AiChatProvider> self = weak_from_this().lock();
    if (!self) {
        out->fail(QStringLiteral("AI provider is not configured"));
        return;
    }
    completeInto(std::move(self), std::move(request), std::move(out));
}

QCoro::Task<std::optional<AiEmbedResult>> AiChatProvider::embed(AiEmbedRequest) { co_return std::nullopt; }

AiService& AiService::instance() {
    static AiService service;
    return service;
}

QCoro::Task<AiResult> AiService::complete(AiRequest request) {
    // Hold the provider for the whole call, even if it is replaced meanwhile.
    const std::shared_ptr<AiChatProvider> provider = provider_;
    if (!provider) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    co_return co_await provider->complete(std::move(request));
}

std::shared_ptr<AiTextStream> AiService::stream(AiRequest request) {
    const std::shared_ptr<AiChatProvider> provider = provider_;
    if (!provider) throw AiProviderException(QStringLiteral("AI provider is not configured"));
    auto out = std::make_shared<AiTextStream>();
    provider->stream(std::move(request), out);
    return out;
}

bool AiService::supportsEmbedding() const {
    const std::shared_ptr<AiChatProvider> target = embeddingTarget();
    return target && target->supportsEmbedding();
}

QCoro::Task<std::optional<AiEmbedResult>> AiService::embed(AiEmbedRequest request) {
    const std::shared_ptr<AiChatProvider> target = embeddingTarget();
    if (!target || !target->supportsEmbedding()) co_return std::nullopt;
    co_return co_await target->embed(std::move(request));
}

}  // namespace skerrow
