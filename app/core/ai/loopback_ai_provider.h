#pragma once

// A stand-in chat provider that streams the answer of a local HTTP server, for tests,
// the demo and tools, until real providers exist. docs/ai_stub_protocol.md is its
// protocol: one POST of the request as JSON, an answer of JSON lines ({"text"} pieces,
// then {"done": true} or {"error"}). Only loopback addresses are spoken to, so note
// text never leaves the computer through it.

#include "core/ai/ai_service.h"

#include <QUrl>
#include <memory>

class QNetworkAccessManager;

namespace skerrow {

class LoopbackAiProvider : public AiChatProvider {
public:
    static constexpr qint64 kMaxLineBytes = 1 << 20;
    static constexpr qint64 kMaxAnswerBytes = 4 << 20;

    // AiProviderException unless url is http on a loopback address.
    static std::shared_ptr<LoopbackAiProvider> create(const QUrl& url);
    ~LoopbackAiProvider() override;

    QString kind() const override { return QStringLiteral("loopback"); }
    const QUrl& url() const { return url_; }
    QCoro::Task<AiResult> complete(AiRequest request) override;
    void stream(AiRequest request, std::shared_ptr<AiTextStream> out) override;

    // The request body sent for a request (also what the protocol document shows).
    static QByteArray requestBody(const AiRequest& request);

private:
    explicit LoopbackAiProvider(QUrl url);
    QNetworkAccessManager& network();

    QUrl url_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace skerrow
