#pragma once

// The HTML paste as the editor runs it: the conversion off the UI thread, the web images
// settled on it (downloads and imports belong to the UI thread), and the Markdown read back
// off it again. Never raises: a failure is a result the paste chain passes over.

#include "core/paste/image_downloader.h"
#include "utils/json.h"

#include <QString>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::paste {

struct PasteResult {
    bool handled = false;
    std::vector<json::Object> blocks;  // draft blocks, when handled
    QString message;                   // why not, when it failed

    static PasteResult success(std::vector<json::Object> blocks) { return {true, std::move(blocks), {}}; }
    static PasteResult failure(QString message) { return {false, {}, std::move(message)}; }
    static PasteResult skip() { return {}; }
    // "PasteResult.success(<n> nodes)", "PasteResult.failure(<message>)" or "PasteResult.skip()".
    QString toString() const;
};

// Converts clipboard HTML into draft blocks. downloader nullptr leaves web images as links;
// otherwise it fetches them (its paste begins here) and import stores them in the vault.
QCoro::Task<PasteResult> pasteHtml(QString html, PasteImageDownloader* downloader, PasteImageDownloader::ImportFile import);

}  // namespace skerrow::paste
