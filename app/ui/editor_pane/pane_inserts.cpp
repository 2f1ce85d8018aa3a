// The pane's inserts of both modes: tables, the symbol and formula panel's picks, picked
// pictures and files, pasted pictures, and the note's cover.

#include "ui/editor_pane/pane_inserts.h"

#include "core/secure_temp_manager.h"
#include "services/image_compression_service.h"
#include "widgets/dialogs/image_compression_dialog.h"

#include "ui/editor_pane/pane_editor_params.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/paste/image_downloader.h"
#include "markdown/md_actions.h"
#include "models/document/resource_urls.h"
#include "ui/editor_pane/source_mode.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/symbol_formula_panel.h"
#include "utils/owned_coroutine.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace skerrow {

using markdown::MdActions;
using markdown::MdValue;

namespace {

const QString kTag = QStringLiteral("EditorPane");

markdown::MdUiLanguage uiLanguage() {
    return localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh") ? markdown::MdUiLanguage::chinese
                                                                                          : markdown::MdUiLanguage::english;
}

// The one downloader of pastes, with its limits, for the cover too.
paste::PasteImageDownloader::ImportFile importThrough(PaneHost* host) {
    return {host->stagingFolder(),
            ownedCoroutine([host](QString file) -> QCoro::Task<std::optional<QString>> { co_return co_await host->importAttachment(std::move(file)); })};
}

// The dialog's previews through the compression service.
ImageCompressor compressWithService() {
    return [](QByteArray bytes, int quality) -> QCoro::Task<CompressionPreview> {
        CompressionResult r = co_await ImageCompressionService::compress(std::move(bytes), quality);
        co_return CompressionPreview{std::move(r.bytes), r.size};
    };
}

// The picked file, or a staged copy holding its compressed bytes; none when the user closed
// the dialog without an answer.
QCoro::Task<std::optional<QString>> compressedCopy(PaneState& state, std::weak_ptr<bool> alive, QPointer<QWidget> host,
                                                   QString file) {
    const AppSettings s = state.settings();
    const QString name = QFileInfo(file).fileName();
    if (!s.imageCompressionEnabled || !ImageCompressionService::isImageFile(name) ||
        QFileInfo(file).size() <= s.imageCompressionThresholdKb * 1024)
        co_return file;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) co_return file;  // the import says what is wrong
    const QByteArray bytes = in.readAll();
    in.close();
    const int quality = int(std::clamp<qint64>(s.imageCompressionQuality, 1, 100));
    QByteArray chosen;
    if (s.imageAutoCompress) {
        QByteArray input = bytes;
        CompressionResult r = co_await ImageCompressionService::compress(std::move(input), quality);
        chosen = r.bytes;
    } else {
        QByteArray shown = bytes;
        QString shownName = name;
        const std::optional<ImageCompressionDialogResult> answer =
            co_await showImageCompressionDialog(host, compressWithService(), quality, std::move(shownName), std::move(shown));
        if (alive.expired() || !answer) co_return std::nullopt;
        chosen = answer->bytes;
        if (answer->rememberChoice) {
            AppSettings next = state.settings();
            next.imageAutoCompress = answer->compressed;
            next.imageCompressionQuality = answer->quality;
            state.host->settingsChanged(next);
        }
    }
    if (alive.expired()) co_return std::nullopt;
    if (chosen == bytes) co_return file;
    // The compressed bytes under the file's own name, staged in the vault's private folder.
    const std::shared_ptr<SecureTempManager> staging = state.host->stagingFolder();
    if (!staging) co_return file;
    try {
        const QString path = staging->createTrackedFile(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(chosen) != chosen.size()) co_return file;
        co_return path;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("staging a compressed picture failed: %1").arg(errorText(e)));
        co_return file;
    }
}

}  // namespace

PaneInserts::PaneInserts(PaneState& state, Surface surface) : state_(state), surface_(std::move(surface)) {}

PaneInserts::~PaneInserts() { *alive_ = false; }

QCoro::Task<void> PaneInserts::handleTable() {
    if (surface_.locked()) co_return;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    QPointer<QWidget> host = surface_.pane->window();
    const std::optional<DialogService::TableSize> size =
        co_await DialogService::instance().askTableSize(host, MdActions::kMaxTableRows, MdActions::kMaxTableColumns);
    if (!size || alive.expired() || generation != state_.loadGeneration) co_return;
    // The dialog keeps to the bounds; a service that did not is held to them here.
    const int rows = std::clamp(size->rows, 1, MdActions::kMaxTableRows);
    const int columns = std::clamp(size->columns, 1, MdActions::kMaxTableColumns);
    if (state_.isWysiwyg()) {
        if (state_.controller) state_.controller->insertTable(columns, rows);
        co_return;
    }
    if (!surface_.source()->value().valid()) co_return;
    const QString skeleton = MdActions::tableSkeleton(rows, columns, uiLanguage());
    surface_.source()->insertTextAtCursor(skeleton);
}

void PaneInserts::openMathFormulaPanel() {
    symbolPanelTab_ = 0;
    symbolPanelVisible_ = true;
    showSymbolPanel();
}

void PaneInserts::toggleSymbolPanel() {
    if (!symbolPanelVisible_) symbolPanelTab_ = 1;
    symbolPanelVisible_ = !symbolPanelVisible_;
    showSymbolPanel();
}

void PaneInserts::showSymbolPanel() {
    // A new tab is a fresh panel.
    if (symbolPanel_) {
        symbolPanel_->hide();
        symbolPanel_->deleteLater();
        symbolPanel_ = nullptr;
    }
    if (!symbolPanelVisible_) return;
    SymbolFormulaPanel::Inputs in;
    const std::weak_ptr<bool> alive = alive_;
    in.insert = [this, alive](const QString& text, bool isLatex) {
        if (!alive.expired()) insertText(text, isLatex, isLatex ? LatexMode::inlineMath : LatexMode::none);
    };
    if (!latexFavorites_) latexFavorites_ = state_.settings().latexFavoriteIds;
    in.favoriteIds = *latexFavorites_;
    in.favoritesChanged = [this, alive](const QStringList& ids) {
        if (alive.expired()) return;
        latexFavorites_ = ids;
        state_.host->latexFavoritesChanged(ids);
    };
    in.close = [this, alive] {
        if (alive.expired()) return;
        QTimer::singleShot(0, surface_.pane, [this, alive] {
            if (alive.expired()) return;
            symbolPanelVisible_ = false;
            showSymbolPanel();
        });
    };
    in.initialTab = symbolPanelTab_;
    auto* panel = new SymbolFormulaPanel(std::move(in), surface_.pane);
    panel->setProperty("panelKey", QStringLiteral("sympanel-%1").arg(symbolPanelTab_));
    symbolPanel_ = panel;
    static_cast<QVBoxLayout*>(surface_.pane->layout())->insertWidget(1, panel);
    panel->show();
}

void PaneInserts::insertText(const QString& text, bool isLatex, LatexMode mode) {
    if (surface_.locked() || text.isEmpty()) return;
    if (state_.isWysiwyg()) {
        if (!state_.controller) return;
        if (!isLatex)
            state_.controller->insertCharacter(text);
        else if (mode == LatexMode::block)
            state_.controller->insertMathBlock(text);
        else
            state_.controller->insertMathInline(text);
    } else if (!isLatex || mode == LatexMode::none) {
        surface_.source()->insertTextAtCursor(text);
    } else {
        const QString added = mode == LatexMode::block ? QStringLiteral("\n$$\n") + text + QStringLiteral("\n$$\n")
                                                       : QStringLiteral("$") + text + QStringLiteral("$");
        surface_.source()->apply([added](const MdValue& v) {
            const QString next = v.text + added;
            return MdValue(next, int(next.size()));
        });
    }
    const std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, surface_.pane, [this, alive] {
        if (!alive.expired()) surface_.focusEditor();
    });
}

QCoro::Task<void> PaneInserts::handleImage(bool imagesOnly) {
    if (surface_.locked()) co_return;
    std::weak_ptr<bool> alive = alive_;
    QPointer<QWidget> host = surface_.pane->window();
    std::optional<QStringList> picked;
    try {
        picked = co_await DialogService::instance().pickFiles(host, imagesOnly, true);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("FilePicker error: %1").arg(errorText(e)));
        state_.host->status(SignalType::error,
                            localized(QStringLiteral("Cannot open file picker: "), QStringLiteral("无法打开文件选择器：")) + userMessage(e));
        co_return;
    }
    if (alive.expired()) co_return;
    // A switch to another note raises the generation.
    const quint64 generation = state_.loadGeneration;
    QStringList lines;
    int inserted = 0;
    for (const QString& picked1 : picked.value_or(QStringList())) {
        // A large picture may be compressed first (asked, or silently when so set); a
        // dialog closed without an answer leaves that picture out.
        const std::optional<QString> staged = co_await compressedCopy(state_, alive, host, picked1);
        if (alive.expired() || generation != state_.loadGeneration) co_return;
        if (!staged) continue;
        const QString file = *staged;
        std::optional<QString> url;
        try {
            url = co_await state_.host->importAttachment(file);
        } catch (const std::exception& e) {
            log::error(kTag, QStringLiteral("import of a picked file failed: %1").arg(errorText(e)));
        }
        // The pane moved on to another note: nothing lands in it.
        if (alive.expired() || generation != state_.loadGeneration) co_return;
        if (!url || url->trimmed().isEmpty()) continue;
        const QFileInfo info(file);
        const QString name = QFileInfo(picked1).fileName();
        if (!state_.isWysiwyg()) {
            lines << MdActions::resourceLine(name, url->trimmed());
            continue;
        }
        if (!state_.controller) continue;
        const bool image = MdActions::resourceLine(name, QString()).startsWith(QLatin1Char('!'));
        if (image)
            state_.controller->insertImage(url->trimmed(), name, rich::imageSizeOfFile(file));
        else
            state_.controller->insertAsset(name, url->trimmed(), false, info.size());
        ++inserted;
    }
    if (!lines.isEmpty()) surface_.source()->insertTextAtCursor(QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    if (inserted > 0) surface_.assetsInserted();
    surface_.focusEditor();
}

QCoro::Task<std::optional<QString>> PaneInserts::savePastedImage(QByteArray bytes) {
    if (bytes.isEmpty() || surface_.locked()) co_return std::nullopt;
    try {
        // Guarded: the pane (its parent) may go while the download waits.
        const QPointer<NetClient> client = new NetClient(surface_.pane);
        paste::PasteImageDownloader downloader(client.data());
        std::optional<QString> url = co_await downloader.storeImage(bytes, QUrl(), importThrough(state_.host));
        if (client) client->deleteLater();
        if (!url || url->trimmed().isEmpty()) co_return std::nullopt;
        co_return QStringLiteral("![image](") + url->trimmed() + QLatin1Char(')');
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("save pasted image failed: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

void PaneInserts::setCover(const QString& id) {
    state_.note->meta.coverImageId = id;
    // The header shows the new cover.
    surface_.coverChanged();
}

std::optional<QString> PaneInserts::setCoverFromStored(const std::optional<QString>& resourceUrl) {
    const std::optional<QString> id = resourceUrl ? doc::resourceIdFromResourceUrl(resourceUrl->trimmed()) : std::nullopt;
    if (!id || id->isEmpty()) return std::nullopt;
    setCover(*id);
    return id;
}

QCoro::Task<std::optional<QString>> PaneInserts::importCoverFromPath(QString path) {
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    try {
        const std::optional<QString> url = co_await state_.host->importAttachment(path);
        if (alive.expired() || generation != state_.loadGeneration) co_return std::nullopt;
        co_return setCoverFromStored(url);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to import cover image: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> PaneInserts::importCoverFromBytes(QByteArray bytes) {
    if (bytes.isEmpty() || !paste::looksLikeImageBytes(bytes)) co_return std::nullopt;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    try {
        // Guarded: the pane (its parent) may go while the download waits.
        const QPointer<NetClient> client = new NetClient(surface_.pane);
        paste::PasteImageDownloader downloader(client.data());
        const std::optional<QString> url = co_await downloader.storeImage(bytes, QUrl(), importThrough(state_.host));
        if (client) client->deleteLater();
        if (alive.expired() || generation != state_.loadGeneration) co_return std::nullopt;
        co_return setCoverFromStored(url);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to import cover image: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> PaneInserts::importCoverFromUrl(QUrl url) {
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    try {
        // Guarded: the pane (its parent) may go while the download waits.
        const QPointer<NetClient> client = new NetClient(surface_.pane);
        paste::PasteImageDownloader downloader(client.data(), coverLimits_);
        downloader.beginPaste();
        // http and https only (redirects too), the time and size limits, picture bytes only.
        const std::optional<QByteArray> bytes = co_await downloader.downloadImage(url);
        if (!bytes) {
            log::error(kTag, QStringLiteral("Failed to download image: %1").arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
            if (client) client->deleteLater();
            co_return std::nullopt;
        }
        // The pane or its note went while the picture downloaded: nothing is stored for it.
        if (alive.expired() || generation != state_.loadGeneration) {
            if (client) client->deleteLater();
            co_return std::nullopt;
        }
        const std::optional<QString> stored = co_await downloader.storeImage(*bytes, url, importThrough(state_.host));
        if (client) client->deleteLater();
        if (alive.expired() || generation != state_.loadGeneration) co_return std::nullopt;
        co_return setCoverFromStored(stored);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to download URL image: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> PaneInserts::importCover(CoverImageSource source) {
    if (const auto* path = std::get_if<CoverImageFromPath>(&source)) return importCoverFromPath(path->path);
    if (const auto* bytes = std::get_if<CoverImageFromBytes>(&source)) return importCoverFromBytes(bytes->bytes);
    return importCoverFromUrl(std::get<CoverImageFromUrl>(source).url);
}

QCoro::Task<std::optional<QString>> PaneInserts::pickCoverImage() {
    QPointer<QWidget> host = surface_.pane->window();
    try {
        const std::optional<QStringList> picked = co_await DialogService::instance().pickFiles(host, true, false);
        if (!picked || picked->isEmpty()) co_return std::nullopt;
        co_return co_await importCoverFromPath(picked->first());
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to pick cover image: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

void PaneInserts::removeCover() {
    if (!state_.note->meta.coverImageId || state_.note->meta.coverImageId->isEmpty()) return;
    state_.note->meta.coverImageId.reset();
    surface_.coverChanged();
}

QCoro::Task<std::optional<QByteArray>> PaneInserts::resolveResourceBytes(QString resourceId) {
    try {
        co_return co_await state_.host->loadAttachment(resourceId);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to resolve resource %1: %2").arg(resourceId, errorText(e)));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> PaneInserts::resolveImage(QString url) {
    const std::optional<QString> id = paneImageResourceId(url);
    if (!id) co_return std::nullopt;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    try {
        auto load = state_.host->loadAttachment(*id);
        std::optional<QByteArray> bytes = co_await std::move(load);
        // A late answer for a note the pane no longer shows is dropped.
        if (alive.expired() || generation != state_.loadGeneration) co_return std::nullopt;
        co_return bytes;
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("onImageResolve failed: ") + errorText(e));
        co_return std::nullopt;
    }
}

}  // namespace skerrow
