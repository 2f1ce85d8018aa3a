#include "core/paste/html_paste.h"

#include "utils/log.h"
#include "utils/worker.h"

namespace skerrow::paste {

namespace {

const QString kTag = QStringLiteral("HtmlPasteHandler");

struct ReadBack {
    std::vector<json::Object> blocks;
};

}  // namespace

QString PasteResult::toString() const {
    if (handled) return QStringLiteral("PasteResult.success(%1 nodes)").arg(blocks.size());
    if (!message.isEmpty()) return QStringLiteral("PasteResult.failure(%1)").arg(message);
    return QStringLiteral("PasteResult.skip()");
}

QCoro::Task<PasteResult> pasteHtml(QString html, PasteImageDownloader* downloader, PasteImageDownloader::ImportFile import) {
    if (html.isEmpty()) {
        log::info(kTag, QStringLiteral("No HTML content available"));
        co_return PasteResult::skip();
    }
    log::info(kTag, QStringLiteral("Processing HTML (%1 chars)").arg(html.size()));
    try {
        const QByteArray utf8 = html.toUtf8();
        html.clear();
        auto convert = [utf8] { return convertHtml(utf8); };
        HtmlConversion conversion = co_await runInWorker(std::move(convert));
        for (const QString& note : conversion.notes) log::info(kTag, note);
        if (conversion.blocks.empty()) {
            log::info(kTag, QStringLiteral("HTML to Markdown conversion returned empty"));
            co_return PasteResult::skip();
        }
        std::vector<ImageOutcome> outcomes;
        if (conversion.images.empty()) {
            log::info(kTag, QStringLiteral("No images found in Markdown"));
        } else if (downloader) {
            log::info(kTag, QStringLiteral("Found %1 images to download").arg(conversion.images.size()));
            downloader->beginPaste();
            outcomes = co_await downloader->settleImages(conversion.images, import);
        } else {
            for (const PastedImage& image : conversion.images) outcomes.push_back({!isWebImageSource(image.source), {}});
        }
        auto read = [conversion = std::move(conversion), outcomes = std::move(outcomes)]() mutable {
            const auto merges = conversion.merges;
            const QString markdown = conversionMarkdown(std::move(conversion), outcomes);
            doc::NodeIdSource ids;
            return ReadBack{readPastedMarkdown(markdown, merges, ids)};
        };
        ReadBack back = co_await runInWorker(std::move(read));
        if (back.blocks.empty()) {
            log::info(kTag, QStringLiteral("Failed to parse draft blocks"));
            co_return PasteResult::failure(QStringLiteral("Draft block parsing returned no nodes"));
        }
        log::info(kTag, QStringLiteral("Successfully parsed %1 nodes").arg(back.blocks.size()));
        co_return PasteResult::success(std::move(back.blocks));
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        log::info(kTag, QStringLiteral("Exception: %1").arg(error));
        co_return PasteResult::failure(QStringLiteral("HTML paste failed: ") + error);
    }
}

}  // namespace skerrow::paste
