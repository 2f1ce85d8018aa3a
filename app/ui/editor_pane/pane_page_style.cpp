// The page style's writes into the open pane, shared by the toolbox's style tab and the editor
// style dialog: the note's own style goes into its metadata, kind themes and global values
// into the settings as patches on the pane's current settings. The look changes at once; the
// owner stores staged settings once the edits rest (a slider's drag is many edits).

#include "ui/editor_pane/pane_page_style.h"

#include "config/page_style_patch.h"
#include "config/qv_config.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "models/page_style_model.h"
#include "ui/editor_pane/pane_meta.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QDateTime>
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

PanePageStyle::PanePageStyle(PaneState& state, PaneMeta& meta, Surface surface)
    : state_(state), meta_(meta), surface_(std::move(surface)) {}

PanePageStyle::~PanePageStyle() { *alive_ = false; }

void PanePageStyle::noteStyleChanged(const std::optional<NoteStyleOverride>& style) {
    if (!state_.mounted || !state_.note || state_.masked()) return;
    std::optional<NoteStyleOverride> next = style && !style->isEmpty() ? style : std::nullopt;
    if (state_.note->meta.styleOverride == next) return;
    state_.note->meta.styleOverride = std::move(next);
    meta_.edited(true);  // onMetaChanged draws the new look in place
    state_.host->noteStyleChanged();
}

void PanePageStyle::kindThemeChanged(NoteKind kind, const std::optional<NoteStyleOverride>& theme) {
    if (!state_.mounted) return;
    flush();
    surface_.settingsChanged(state_.settings().copyWith(patchOfKindTheme(state_.settings(), kind, theme)));
}

void PanePageStyle::pageLayoutChanged(const PageLayoutUpdate& update) {
    stage(patchOfPageLayout(update));
}

void PanePageStyle::apply(const PageStyleWrite& write) {
    if (!state_.mounted) return;
    using T = PageStyleWrite::Target;
    switch (write.target) {
        case T::none:
            break;
        case T::noteOverride:
            noteStyleChanged(write.override);
            break;
        case T::kindOverride:
            if (state_.note) {
                const NoteKind kind = state_.note->meta.kind;
                stage(patchOfKindTheme(state_.settings(), kind, write.override));
            }
            break;
        case T::pageLayout:
            pageLayoutChanged(write.pageLayout);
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
            if (const std::optional<AppSettingsPatch> patch = settingsPatchOf(write)) stage(*patch);
            break;
    }
    if (write.rewritesNote) noteStyleChanged(write.noteAfter);
}

bool PanePageStyle::keepUnreadablePresets(const QString& text) {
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

PageTabInputs PanePageStyle::tabInputs() {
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
        in.model.canWriteNote = !state_.masked() && !surface_.locked();
        in.model.canWriteKind = true;
    }
    in.model.chinese = localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
    in.model.defaultFontName = QVConfig::defaultFont();
    in.settingsPaperColorHex = s.editorPaperColorHex;
    const std::weak_ptr<bool> alive = alive_;
    in.write = [this, alive](const PageStyleWrite& w) {
        if (!alive.expired()) apply(w);
    };
    in.headerStyleChanged = [this, alive](const QString& styleId) {
        if (!alive.expired()) meta_.handleHeaderStyleChanged(styleId);
    };
    const QPointer<QWidget> host(surface_.pane);
    in.askName = [host](QString title, QString hint) { return askPresetName(host, std::move(title), std::move(hint)); };
    in.confirm = [host](QString title, QString text, QString yes, QString no) {
        return confirmPresetDeletion(host, std::move(title), std::move(text), std::move(yes), std::move(no));
    };
    in.dropCapChanged = [this, alive](bool on) {
        if (!alive.expired()) meta_.handleDropCapChanged(on);
    };
    return in;
}

void PanePageStyle::stage(const AppSettingsPatch& patch) {
    if (!state_.mounted) return;
    const AppSettings next = state_.settings().copyWith(patch);
    surface_.keepLocal(next);
    staged_ = next;
    surface_.restyle();
    timer_.start(kStagedSettingsDelayMs, [this] { flush(); });
}

void PanePageStyle::flush() {
    if (!staged_) return;
    timer_.stop();
    const AppSettings next = *staged_;
    staged_.reset();
    if (state_.host) {
        surface_.keepLocal(next);
        state_.host->settingsChanged(next);
    }
    if (state_.mounted) surface_.restyle();
}

}  // namespace skerrow
