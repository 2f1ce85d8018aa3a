// The page style's writes into the open pane, shared by the toolbox's style tab and the editor
// style dialog: the note's own style goes into its metadata, kind themes and global values
// into the settings as patches on the pane's current settings. The look changes at once; the
// owner stores settings once the edits rest (a slider's drag is many edits).

#include "config/page_style_patch.h"
#include "config/qv_config.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "models/page_style_model.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_editor_params.h"
#include "ui/editor_pane/pane_page_zoom.h"
#include "ui/editor_pane/source_mode.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/smart_tag_bubble.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QDir>
#include <QFileInfo>

namespace skerrow {

namespace {

// Coroutines of their own: their arguments live in the frame, not in a lambda that may go.
QCoro::Task<std::optional<QString>> askPresetName(QPointer<QWidget> host, QString title, QString hint) {
    DialogService::TextRequest request;
    request.title = std::move(title);
    request.hint = std::move(hint);
    co_return co_await DialogService::instance().askText(host, std::move(request));
}

QCoro::Task<bool> confirmPresetDeletion(QPointer<QWidget> host, QString title, QString text, QString yes, QString no) {
    DialogService::Question q;
    q.title = std::move(title);
    q.text = std::move(text);
    q.confirm = std::move(yes);
    q.cancel = std::move(no);
    co_return co_await DialogService::instance().confirm(host, std::move(q));
}

}  // namespace

struct EditorPane::StagedSettings {
    std::optional<AppSettings> settings;
    Timer timer;
};

void EditorPane::handleNoteStyleChanged(const std::optional<NoteStyleOverride>& style) {
    if (!state_.mounted || !state_.note || state_.masked()) return;
    std::optional<NoteStyleOverride> next = style && !style->isEmpty() ? style : std::nullopt;
    if (state_.note->meta.styleOverride == next) return;
    state_.note->meta.styleOverride = std::move(next);
    meta_.edited(true);  // onMetaChanged draws the new look in place
    state_.host->noteStyleChanged();
}

void EditorPane::handleKindThemeChanged(NoteKind kind, const std::optional<NoteStyleOverride>& theme) {
    if (!state_.mounted) return;
    flushStagedSettings();
    handleSettingsChanged(state_.settings().copyWith(patchOfKindTheme(state_.settings(), kind, theme)));
}

void EditorPane::handlePageLayoutChanged(const PageLayoutUpdate& update) {
    stageSettingsPatch(patchOfPageLayout(update));
}

void EditorPane::applyPageStyleWrite(const PageStyleWrite& write) {
    if (!state_.mounted) return;
    using T = PageStyleWrite::Target;
    switch (write.target) {
        case T::none:
            break;
        case T::noteOverride:
            handleNoteStyleChanged(write.override);
            break;
        case T::kindOverride:
            if (state_.note) {
                const NoteKind kind = state_.note->meta.kind;
                stageSettingsPatch(patchOfKindTheme(state_.settings(), kind, write.override));
            }
            break;
        case T::pageLayout:
            handlePageLayoutChanged(write.pageLayout);
            break;
        case T::customPresets:
            // A stored list that could not be read is kept beside the settings before it is
            // written over; when that fails nothing is written.
            if (write.setAside && !keepUnreadablePresets(*write.setAside)) {
                state_.host->status(
                    SignalType::error,
                    localized(QStringLiteral("The saved presets could not be kept aside; nothing was saved"),
                              QStringLiteral("无法另存原有预设，未保存")));
                return;
            }
            [[fallthrough]];
        case T::globalStyle:
        case T::headerDensity:
            if (const std::optional<AppSettingsPatch> patch = settingsPatchOf(write)) stageSettingsPatch(*patch);
            break;
    }
    if (write.rewritesNote) handleNoteStyleChanged(write.noteAfter);
}

bool EditorPane::keepUnreadablePresets(const QString& text) {
    const QDir dir = QFileInfo(SettingsService::filePath()).absoluteDir();
    const QString name = QStringLiteral("custom_presets.unreadable-%1.json")
                             .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // Every step checked and the bytes synced before the presets are replaced; a new file, so an
    // earlier kept copy of the same second is never written over.
    try {
        fileio::ensureDir(dir.absolutePath());
        const QByteArray bytes = text.toUtf8();
        fileio::NewFile file(dir.filePath(name));
        file.write(bytes.constData(), bytes.size());
        file.sync();
        file.close();
        return true;
    } catch (const IoError& e) {
        log::error(QStringLiteral("PageStyle"), QStringLiteral("Unreadable presets not kept aside: %1").arg(e.message()));
        return false;
    }
}

PageTabInputs EditorPane::pageTabInputs() {
    PageTabInputs in;
    const AppSettings s = state_.settings();
    in.model.global = s.globalNoteStyle();
    in.model.layoutMode = s.editorLayoutMode;
    in.model.customPresetsJson = s.editorCustomPresets;
    in.model.headerDensityId = s.headerDensity;
    if (const std::shared_ptr<NoteEntry>& note = state_.note) {
        in.model.headerStyle = note->meta.headerPresetId.value_or(QStringLiteral("defaultStyle"));
        in.model.dropCap = note->meta.dropCapEnabled;
        in.model.kind = note->meta.kind;
        in.model.noteOverride = note->meta.styleOverride;
        if (const auto it = s.kindThemes.find(note->meta.kind); it != s.kindThemes.end())
            in.model.kindOverride = it->second;
        in.model.canWriteNote = !state_.masked() && !shown_.locked;
        in.model.canWriteKind = true;
    }
    in.model.chinese = localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
    in.model.defaultFontName = QVConfig::defaultFont();
    in.settingsPaperColorHex = s.editorPaperColorHex;
    QPointer<EditorPane> self(this);
    in.write = [self](const PageStyleWrite& w) {
        if (self) self->applyPageStyleWrite(w);
    };
    in.headerStyleChanged = [self](const QString& styleId) {
        if (self) self->meta_.handleHeaderStyleChanged(styleId);
    };
    const QPointer<QWidget> host(this);
    in.askName = [host](QString title, QString hint) { return askPresetName(host, std::move(title), std::move(hint)); };
    in.confirm = [host](QString title, QString text, QString yes, QString no) {
        return confirmPresetDeletion(host, std::move(title), std::move(text), std::move(yes), std::move(no));
    };
    in.dropCapChanged = [self](bool on) {
        if (self) self->meta_.handleDropCapChanged(on);
    };
    return in;
}

void EditorPane::stageSettingsPatch(const AppSettingsPatch& patch) {
    if (!state_.mounted) return;
    if (!staged_) staged_ = std::make_shared<StagedSettings>();
    const AppSettings next = state_.settings().copyWith(patch);
    look_.local = next;
    staged_->settings = next;
    restyle();
    QPointer<EditorPane> self = this;
    staged_->timer.start(kStagedSettingsDelayMs, [self] {
        if (self) self->flushStagedSettings();
    });
}

void EditorPane::flushStagedSettings() {
    if (!staged_ || !staged_->settings) return;
    staged_->timer.stop();
    const AppSettings next = *staged_->settings;
    staged_->settings.reset();
    if (state_.host) {
        look_.local = next;
        state_.host->settingsChanged(next);
    }
    // Not while the pane is being taken down.
    if (state_.mounted && *alive_) restyle();
}

void EditorPane::followSettings() {
    look_.local.reset();
    restyle();
    // The editing mode changed: the note is saved as shown and opens in the other mode.
    if (sourceState_.shownRich != state_.isWysiwyg()) {
        auto t = switchEditingMode();
        Q_UNUSED(t);
    }
}

void EditorPane::restyle() {
    if (!state_.mounted || !state_.note || !source_ || !sourceMode_) return;
    const AppSettings look = state_.look();
    if (!look_.drawn || !sameNoteLook(*look_.drawn, look)) {
        applyLook();
        // The tag bubble takes its colours when it is made.
        if (bubble_) {
            bubble_->hide();
            bubble_->deleteLater();
            bubble_ = nullptr;
            refreshTagBubble();
        }
        source_->viewport()->update();  // its rules
        if (sourceMode_->previewVisible()) sourceMode_->refreshPreview();
        refreshToolbox();
        relayout();
    }
    if (!rich_ || shown_.locked || (look_.rich && sameNoteLook(*look_.rich, look))) return;
    if (rich_->configuration().fixedPageMode != page::isFixedPageMode(pageSettingsOf(look))) {
        // A sheet comes and goes with its own gutter: a new editor from the current draft.
        reloadRichFromCurrentDraft();
        return;
    }
    rich::RichDocEditorConfig c = rich_->configuration();
    fillEditorLook(c, look, inputs_.settings ? inputs_.settings() : look);
    look_.rich = look;
    // Restyles the document it holds: blocks, caret, selection and undo stay.
    rich_->setConfiguration(std::move(c));
    refreshVirtualBlocks();
    applyPageFrame();
    // The paper under the whole page (its rules start at the first body line, which the header
    // just moved), not only the parts the view repaints.
    rich_->update();
}

}  // namespace skerrow
