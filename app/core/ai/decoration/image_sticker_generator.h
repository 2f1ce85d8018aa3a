#pragma once

// AI image stickers: one image-generation request to the OpenAI-compatible service of the AI
// settings; each transparent PNG that comes back goes into the user sticker library as
// "AI: " + the description's start + a number. Failures come back as error tokens, never raised.

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AiService;
class MaterialLibraryService;
class NetClient;
class NetReply;

struct ImageStickerResult {
    int successCount = 0;
    int requestedCount = 0;
    std::optional<QString> error;
    bool isFullSuccess() const { return !error && successCount == requestedCount; }
};

// Cancelling aborts the running request at once; images of an answer already in stop at the next one.
class ImageStickerCancelToken {
public:
    bool isCancelled() const { return cancelled_; }
    void cancel();
    // The running request's reply: aborted at once when already cancelled.
    void attach(NetReply* reply);
    void detach() { reply_.clear(); }

private:
    bool cancelled_ = false;
    QPointer<NetReply> reply_;
};
using ImageStickerCancelTokenPtr = std::shared_ptr<ImageStickerCancelToken>;

class ImageStickerGenerator {
public:
    static constexpr qint64 kTimeoutMs = 240'000;
    static constexpr qsizetype kMaxAnswerBytes = qsizetype(64) << 20;
    static constexpr int kMaxDescription = 2000;

    ImageStickerGenerator(AiService& ai, MaterialLibraryService& library);
    ~ImageStickerGenerator();
    ImageStickerGenerator(const ImageStickerGenerator&) = delete;
    ImageStickerGenerator& operator=(const ImageStickerGenerator&) = delete;

    // "prompt_empty", "prompt_too_long", "bad_count", "no_provider", "not_cloud" or none.
    static std::optional<QString> validate(int count, const QString& description, const AiService& ai);
    static QString composePrompt(const QString& description);
    static QString normalizeForSingleSubject(const QString& description);
    static QString classifyHttpError(int status, const QByteArray& body);
    // The description trimmed, cut to 12 characters.
    static QString shortNameFromPrompt(const QString& description);
    // The request URL for a base URL (one trailing slash dropped).
    static QString endpointFor(QString baseUrl);

    QCoro::Task<ImageStickerResult> generate(int count, QString description, ImageStickerCancelTokenPtr cancelToken = {});

    // Tests shorten the time limit.
    void setTimeoutMsForTest(qint64 ms) { timeoutMs_ = ms; }

private:
    AiService& ai_;
    MaterialLibraryService& library_;
    std::unique_ptr<NetClient> network_;
    qint64 timeoutMs_ = kTimeoutMs;
};

// The message of a token in the current language.
QString mapImageStickerErrorToText(const std::optional<QString>& token);

}  // namespace skerrow
