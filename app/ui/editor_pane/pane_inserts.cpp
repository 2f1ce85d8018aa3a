// The editor pane's inserts that work in both modes: tables, the symbol and formula panel's
// picks, picked pictures and files, pasted pictures, and the note's cover.

#include "ui/editor_pane/editor_pane.h"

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
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow {

using markdown::MdActions;
using markdown::MdValue;

namespace {

const QString kTag = QStringLiteral("EditorPane");

markdown::MdUiLanguage uiLanguage() {
    return localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh") ? markdown::MdUiLanguage::chinese
                                                                                          : markdown::MdUiLanguage::english;
}

}  // namespace

QCoro::Task<void> EditorPane::handleTable() {
    if (shown_.locked) co_return;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    QPointer<QWidget> host = window();
    const std::optional<DialogService::TableSize> size =
        co_await DialogService::instance().askTableSize(host, MdActions::kMaxTableRows, MdActions::kMaxTableColumns);
    if (!size || alive.expired() || generation != state_.loadGeneration) co_return;
    // The dialog keeps to the bounds; a service that did not is held to them here.
    const int rows = std::clamp(size->rows, 1, MdActions::kMaxTableRows);
    const int columns = std::clamp(size->columns, 1, MdActions::kMaxTableColumns);
    if (state_.isWysiwyg()) {
        if (controller_) controller_->insertTable(columns, rows);
        co_return;
    }
    if (!sourceMode_->value().valid()) co_return;
    const QString skeleton = MdActions::tableSkeleton(rows, columns, uiLanguage());
    sourceMode_->insertTextAtCursor(skeleton);
}

void EditorPane::openMathFormulaPanel() {
    inserts_.symbolPanelTab = 0;
    inserts_.symbolPanelVisible = true;
    showSymbolPanel();
}

void EditorPane::toggleSymbolPanel() {
    if (!inserts_.symbolPanelVisible) inserts_.symbolPanelTab = 1;
    inserts_.symbolPanelVisible = !inserts_.symbolPanelVisible;
    showSymbolPanel();
}

void EditorPane::showSymbolPanel() {
    // A new tab is a fresh panel.
    if (inserts_.symbolPanel) {
        inserts_.symbolPanel->hide();
        inserts_.symbolPanel->deleteLater();
        inserts_.symbolPanel = nullptr;
    }
    if (!inserts_.symbolPanelVisible) return;
    SymbolFormulaPanel::Inputs in;
    QPointer<EditorPane> self = this;
    in.insert = [self](const QString& text, bool isLatex) {
        if (self) self->handleSecondaryToolbarInsert(text, isLatex, isLatex ? LatexMode::inlineMath : LatexMode::none);
    };
    if (!inserts_.latexFavorites) inserts_.latexFavorites = state_.settings().latexFavoriteIds;
    in.favoriteIds = *inserts_.latexFavorites;
    in.favoritesChanged = [self](const QStringList& ids) {
        if (!self) return;
        self->inserts_.latexFavorites = ids;
        self->state_.host->latexFavoritesChanged(ids);
    };
    in.close = [self] {
        if (!self) return;
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            self->inserts_.symbolPanelVisible = false;
            self->showSymbolPanel();
        });
    };
    in.initialTab = inserts_.symbolPanelTab;
    auto* panel = new SymbolFormulaPanel(std::move(in), this);
    panel->setProperty("panelKey", QStringLiteral("sympanel-%1").arg(inserts_.symbolPanelTab));
    inserts_.symbolPanel = panel;
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, panel);
    panel->show();
}

void EditorPane::handleSecondaryToolbarInsert(const QString& text, bool isLatex, LatexMode mode) {
    if (shown_.locked || text.isEmpty()) return;
    if (state_.isWysiwyg()) {
        if (!controller_) return;
        if (!isLatex)
            controller_->insertCharacter(text);
        else if (mode == LatexMode::block)
            controller_->insertMathBlock(text);
        else
            controller_->insertMathInline(text);
    } else if (!isLatex || mode == LatexMode::none) {
        sourceMode_->insertTextAtCursor(text);
    } else {
        const QString added = mode == LatexMode::block ? QStringLiteral("\n$$\n") + text + QStringLiteral("\n$$\n")
                                                       : QStringLiteral("$") + text + QStringLiteral("$");
        sourceMode_->apply([added](const MdValue& v) {
            const QString next = v.text + added;
            return MdValue(next, int(next.size()));
        });
    }
    QPointer<EditorPane> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self) self->focusEditor();
    });
}

QCoro::Task<void> EditorPane::handleImage(bool imagesOnly) {
    if (shown_.locked) co_return;
    std::weak_ptr<bool> alive = alive_;
    QPointer<QWidget> host = window();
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
    for (const QString& file : picked.value_or(QStringList())) {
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
        const QString name = info.fileName();
        if (!state_.isWysiwyg()) {
            lines << MdActions::resourceLine(name, url->trimmed());
            continue;
        }
        if (!controller_) continue;
        const bool image = MdActions::resourceLine(name, QString()).startsWith(QLatin1Char('!'));
        if (image)
            controller_->insertImage(url->trimmed(), name, rich::imageSizeOfFile(file));
        else
            controller_->insertAsset(name, url->trimmed(), false, info.size());
        ++inserted;
    }
    if (!lines.isEmpty()) sourceMode_->insertTextAtCursor(QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    if (inserted > 0) chain_.flushMarkdownExport(QStringLiteral("pickAsset"));
    focusEditor();
}

namespace {

// The one downloader of pastes, with its limits, for the cover too.
paste::PasteImageDownloader::ImportFile importThrough(PaneHost* host) {
    return {host->stagingFolder(),
            ownedCoroutine([host](QString file) -> QCoro::Task<std::optional<QString>> { co_return co_await host->importAttachment(std::move(file)); })};
}

}  // namespace

QCoro::Task<std::optional<QString>> EditorPane::savePastedImage(QByteArray bytes) {
    if (bytes.isEmpty() || shown_.locked) co_return std::nullopt;
    try {
        auto* nam = new QNetworkAccessManager(this);
        paste::PasteImageDownloader downloader(nam);
        std::optional<QString> url = co_await downloader.storeImage(bytes, QUrl(), importThrough(state_.host));
        nam->deleteLater();
        if (!url || url->trimmed().isEmpty()) co_return std::nullopt;
        co_return QStringLiteral("![image](") + url->trimmed() + QLatin1Char(')');
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("save pasted image failed: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

void EditorPane::setCover(const QString& id) {
    state_.note->meta.coverImageId = id;
    // The header shows the new cover.
    meta_.edited(true);
    emit changed();
}

std::optional<QString> EditorPane::setCoverFromStored(const std::optional<QString>& resourceUrl) {
    const std::optional<QString> id = resourceUrl ? doc::resourceIdFromResourceUrl(resourceUrl->trimmed()) : std::nullopt;
    if (!id || id->isEmpty()) return std::nullopt;
    setCover(*id);
    return id;
}

QCoro::Task<std::optional<QString>> EditorPane::importCoverFromPath(QString path) {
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

QCoro::Task<std::optional<QString>> EditorPane::importCoverFromBytes(QByteArray bytes) {
    if (bytes.isEmpty() || !paste::looksLikeImageBytes(bytes)) co_return std::nullopt;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    try {
        auto* nam = new QNetworkAccessManager(this);
        paste::PasteImageDownloader downloader(nam);
        const std::optional<QString> url = co_await downloader.storeImage(bytes, QUrl(), importThrough(state_.host));
        nam->deleteLater();
        if (alive.expired() || generation != state_.loadGeneration) co_return std::nullopt;
        co_return setCoverFromStored(url);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to import cover image: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> EditorPane::importCoverFromUrl(QUrl url) {
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    try {
        auto* nam = new QNetworkAccessManager(this);
        paste::PasteImageDownloader downloader(nam, inserts_.coverLimits);
        downloader.beginPaste();
        // http and https only (redirects too), the time and size limits, picture bytes only.
        const std::optional<QByteArray> bytes = co_await downloader.downloadImage(url);
        if (!bytes) {
            log::error(kTag, QStringLiteral("Failed to download image: %1").arg(url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
            nam->deleteLater();
            co_return std::nullopt;
        }
        const std::optional<QString> stored = co_await downloader.storeImage(*bytes, url, importThrough(state_.host));
        nam->deleteLater();
        if (alive.expired() || generation != state_.loadGeneration) co_return std::nullopt;
        co_return setCoverFromStored(stored);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to download URL image: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> EditorPane::pickCoverImage() {
    QPointer<QWidget> host = window();
    try {
        const std::optional<QStringList> picked = co_await DialogService::instance().pickFiles(host, true, false);
        if (!picked || picked->isEmpty()) co_return std::nullopt;
        co_return co_await importCoverFromPath(picked->first());
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to pick cover image: %1").arg(errorText(e)));
        co_return std::nullopt;
    }
}

void EditorPane::removeCover() {
    if (!state_.note->meta.coverImageId || state_.note->meta.coverImageId->isEmpty()) return;
    state_.note->meta.coverImageId.reset();
    meta_.edited(true);
    emit changed();
}

QCoro::Task<std::optional<QByteArray>> EditorPane::resolveResourceBytes(QString resourceId) {
    try {
        co_return co_await state_.host->loadAttachment(resourceId);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to resolve resource %1: %2").arg(resourceId, errorText(e)));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> EditorPane::resolveImage(QString url) {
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
