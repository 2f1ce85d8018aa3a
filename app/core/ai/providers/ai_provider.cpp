#include "core/ai/providers/ai_provider.h"

#include <QRegularExpression>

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

QString sanitizeAiError(const QString& text) {
    // Keys of the newer forms carry hyphens and underscores after the prefix, so those count too.
    static const QRegularExpression openAiKey(QStringLiteral("sk-[A-Za-z0-9_\\-]{10,}"));
    static const QRegularExpression anthropicKey(QStringLiteral("sk-ant-[A-Za-z0-9\\-]{10,}"));
    static const QRegularExpression bearer(QStringLiteral("Bearer\\s+\\S+"));
    static const QRegularExpression authorization(QStringLiteral("[Aa]uthorization:\\s*\\S+"));
    static const QRegularExpression userInfo(QStringLiteral("//[^\\s/@]+@"));
    static const QRegularExpression query(QStringLiteral("\\?[^\\s\\]]+"));
    QString out = text;
    out.replace(openAiKey, QStringLiteral("<api-key>"));
    out.replace(anthropicKey, QStringLiteral("<api-key>"));
    out.replace(bearer, QStringLiteral("Bearer <redacted>"));
    out.replace(authorization, QStringLiteral("Authorization: <redacted>"));
    out.replace(userInfo, QStringLiteral("//<redacted>@"));
    out.replace(query, QStringLiteral("?<params>"));
    return out;
}

}  // namespace skerrow
