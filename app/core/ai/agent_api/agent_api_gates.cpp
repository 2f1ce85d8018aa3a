#include "core/ai/agent_api/agent_api_gates.h"

#include "utils/errors.h"
#include "utils/worker.h"

#include <QStringDecoder>

namespace skerrow {

namespace {

// Bodies past this are decoded and parsed on a worker, so the window keeps painting.
constexpr qsizetype kWorkerParseBytes = 256 * 1024;

// A body that does not read is the client's to mend: 400 with the reason.
json::Object parseBody(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw AgentApiRequestError(400, QStringLiteral("Request body is not valid UTF-8"));
    json::Value value;
    try {
        value = json::parse(text);
    } catch (const std::exception& e) {
        throw AgentApiRequestError(400, errorText(e));
    }
    if (!value.is_object()) throw AgentApiRequestError(400, QStringLiteral("Request body must be a JSON object"));
    return std::move(value.as_object());
}

}  // namespace

QCoro::Task<json::Object> AgentApiGates::readBody(std::shared_ptr<HttpResponder> request, qint64 maxBytes) {
    QByteArray bytes;
    try {
        bytes = co_await request->readBody(maxBytes);
    } catch (const HttpBodyTooLarge&) {
        throw AgentApiRequestError(413, QStringLiteral("Request body exceeds limit (%1KB)").arg(maxBytes / 1024));
    }
    if (bytes.isEmpty()) co_return json::Object();
    if (bytes.size() < kWorkerParseBytes) co_return parseBody(bytes);
    auto work = [bytes] { return parseBody(bytes); };
    json::Object parsed = co_await runInWorker(work);
    co_return parsed;
}

QString AgentApiGates::vaultDedupeKey(const QString& vaultPath) {
    QString key = vaultPath;
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key.toLower();
}

}  // namespace skerrow
