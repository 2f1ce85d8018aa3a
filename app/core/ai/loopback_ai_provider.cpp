#include "core/ai/loopback_ai_provider.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace skerrow {

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Reads the answer's lines as they come; one of these per request.
class AnswerReader {
public:
    explicit AnswerReader(std::shared_ptr<AiTextStream> out) : out_(std::move(out)) {}

    // False once the answer ended (done, error or a broken line).
    bool feed(const QByteArray& bytes) {
        if (ended_) return false;
        total_ += bytes.size();
        if (total_ > LoopbackAiProvider::kMaxAnswerBytes) return end(QStringLiteral("The AI stand-in's answer is too long"));
        buffer_ += bytes;
        qsizetype nl;
        while (!ended_ && (nl = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(nl).trimmed();
            buffer_.remove(0, nl + 1);
            if (!line.isEmpty()) readLine(line);
        }
        if (!ended_ && buffer_.size() > LoopbackAiProvider::kMaxLineBytes)
            return end(QStringLiteral("The AI stand-in sent a line that is too long"));
        return !ended_;
    }

    // The body ended: a last line without its line break still counts.
    void close(const QString& networkError) {
        if (ended_) return;
        const QByteArray rest = buffer_.trimmed();
        buffer_.clear();
        if (!rest.isEmpty()) readLine(rest);
        if (ended_) return;
        end(networkError.isEmpty() ? QStringLiteral("The AI stand-in ended its answer early") : networkError);
    }

private:
    void readLine(const QByteArray& line) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            end(QStringLiteral("The AI stand-in sent a line that is not a JSON object"));
            return;
        }
        const QJsonObject o = doc.object();
        if (o.contains(QLatin1String("error"))) {
            const QString message = o.value(QLatin1String("error")).toString();
            end(message.isEmpty() ? QStringLiteral("The AI stand-in reported an error") : message);
            return;
        }
        if (o.value(QLatin1String("text")).isString()) out_->push(o.value(QLatin1String("text")).toString());
        if (o.value(QLatin1String("done")).toBool()) {
            ended_ = true;
            out_->finish();
        }
    }

    bool end(const QString& failure) {
        ended_ = true;
        out_->fail(failure);
        return false;
    }

    std::shared_ptr<AiTextStream> out_;
    QByteArray buffer_;
    qint64 total_ = 0;
    bool ended_ = false;
};

}  // namespace

std::shared_ptr<LoopbackAiProvider> LoopbackAiProvider::create(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !isLoopbackHost(url.host()))
        throw AiProviderException(
            QStringLiteral("The AI stand-in must be an http address on this computer (127.0.0.1, ::1 or localhost)"));
    return std::shared_ptr<LoopbackAiProvider>(new LoopbackAiProvider(url));
}

LoopbackAiProvider::LoopbackAiProvider(QUrl url) : url_(std::move(url)) {}
LoopbackAiProvider::~LoopbackAiProvider() = default;

QNetworkAccessManager& LoopbackAiProvider::network() {
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
        // Loopback only: no proxy of the environment may see the note's text.
        network_->setProxy(QNetworkProxy::NoProxy);
        network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *network_;
}

QByteArray LoopbackAiProvider::requestBody(const AiRequest& request) {
    QJsonObject o{{"kind", request.kind}, {"system", request.systemPrompt}, {"prompt", request.userPrompt},
                  {"json", request.jsonResponse}};
    o.insert("temperature", request.temperature ? QJsonValue(*request.temperature) : QJsonValue());
    o.insert("max_tokens", request.maxOutputTokens ? QJsonValue(*request.maxOutputTokens) : QJsonValue());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void LoopbackAiProvider::stream(AiRequest request, std::shared_ptr<AiTextStream> out) {
    QNetworkRequest http(url_);
    http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    http.setRawHeader("Accept", "application/x-ndjson");
    QNetworkReply* reply = network().post(http, requestBody(request));
    auto reader = std::make_shared<AnswerReader>(out);
    QPointer<QNetworkReply> guard = reply;
    const auto statusOk = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return !status.isValid() || status.toInt() == 200;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, reader, statusOk] {
        if (!statusOk()) return;
        if (!reader->feed(reply->readAll())) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, reader, out, statusOk] {
        reply->deleteLater();
        if (out->isCancelled()) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && !statusOk()) {
            out->fail(QStringLiteral("The AI stand-in answered HTTP %1").arg(status));
            return;
        }
        if (reply->error() == QNetworkReply::NoError) reader->feed(reply->readAll());
        reader->close(reply->error() == QNetworkReply::NoError ? QString()
                                                               : QStringLiteral("The AI stand-in could not be reached: %1")
                                                                     .arg(reply->errorString()));
    });
    // A provider replaced or gone takes its requests along: their answers end as failures.
    QObject::connect(reply, &QObject::destroyed, out.get(), [out] { out->fail(QStringLiteral("The AI stand-in was replaced")); });
    QObject::connect(out.get(), &AiTextStream::cancelRequested, reply, [guard] {
        if (guard) guard->abort();
    });
}

QCoro::Task<AiResult> LoopbackAiProvider::complete(AiRequest request) {
    auto out = std::make_shared<AiTextStream>();
    stream(std::move(request), out);
    if (!out->isDone()) co_await qCoro(out.get(), &AiTextStream::ended);
    if (!out->error().isEmpty()) throw AiProviderException(out->error());
    co_return AiResult{out->text()};
}

}  // namespace skerrow
