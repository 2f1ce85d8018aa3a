#include "ui/editor_pane/pane_style_dialog.h"

#include "models/note_style_resolver.h"
#include "services/tabs/kind_styles.h"
#include "ui/editor_pane/pane_editor_params.h"
#include "utils/clock.h"
#include "utils/next_emission.h"
#include "widgets/common/modal_overlay.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <QPointer>
#include <QWidget>

namespace skerrow {

namespace {

constexpr qint64 kStylePickSaveDelayMs = 400;

EditorStylePick pickOf(const ResolvedEditorStyle& r) {
    EditorStylePick p;
    if (!r.fontFamily.isEmpty()) p.fontFamily = r.fontFamily;
    p.fontSize = r.fontSize;
    p.lineHeight = r.lineHeight;
    p.ligatures = r.ligature;
    p.fontColorHex = r.fontColorHex;
    p.lined = r.lined;
    p.lineColorHex = r.lineColorHex;
    p.lineStyle = r.lineStyle;
    p.paperStyle = r.paperStyle;
    p.paperColorHex = r.paperColorHex;
    return p;
}

}  // namespace

PaneStyleDialog::PaneStyleDialog(PaneState& state, Surface surface) : state_(state), surface_(std::move(surface)) {}

PaneStyleDialog::~PaneStyleDialog() { *alive_ = false; }

QCoro::Task<void> PaneStyleDialog::open(StyleScope initialScope) {
    if (!state_.mounted || !state_.note) co_return;
    // The editor lets go of the keyboard first; the dialog opens on the next turn.
    if (QWidget* focused = surface_.pane->focusWidget()) focused->clearFocus();
    const std::weak_ptr<bool> alive = alive_;
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    if (alive.expired() || !state_.mounted || !state_.note) co_return;

    const AppSettings s = state_.settings();
    const std::shared_ptr<NoteEntry> note = state_.note;
    const NoteKind kind = note->meta.kind;
    std::optional<NoteStyleOverride> kindTheme;
    if (const auto it = s.kindThemes.find(kind); it != s.kindThemes.end()) kindTheme = it->second;

    EditorStyleModel::Inputs in;
    in.opening = pickOf(resolveNoteStyle(s.globalNoteStyle(), kindTheme, note->meta.styleOverride));
    in.initialScope = initialScope;
    in.kind = kind;
    in.noteOverride = note->meta.styleOverride;
    in.kindTheme = kindTheme;
    in.suggestedKindStyle = tabs::recommendedKindStyle(kind);
    // Global picks are drawn at once in this pane; the owner stores and saves them once the
    // controls rest (a slider's drag is many picks), and at the latest when the dialog closes.
    struct PendingPick {
        std::optional<AppSettings> settings;
        Timer timer;
    };
    auto pending = std::make_shared<PendingPick>();
    // Weak: the timer that holds this must not keep its own owner alive.
    auto flush = [this, alive, weak = std::weak_ptr<PendingPick>(pending)] {
        const std::shared_ptr<PendingPick> p = weak.lock();
        if (!p || !p->settings) return;
        p->timer.stop();
        const AppSettings next = *p->settings;
        p->settings.reset();
        if (!alive.expired() && state_.mounted && surface_.save) surface_.save(next);
    };
    in.onPick = [this, alive, pending, flush](const EditorStylePick& pick) {
        if (alive.expired() || !state_.mounted) return;
        const AppSettings next = settingsWithStylePick(state_.settings(), pick);
        if (surface_.preview) surface_.preview(next);
        pending->settings = next;
        pending->timer.start(kStylePickSaveDelayMs, flush);
    };
    in.onKindTheme = [this, alive, kind](const std::optional<NoteStyleOverride>& theme) {
        if (!alive.expired() && surface_.kindTheme) surface_.kindTheme(kind, theme);
    };
    in.onNoteStyle = [this, alive, note](const NoteStyleOverride& style) {
        if (!alive.expired() && state_.note == note && surface_.noteStyle) surface_.noteStyle(style);
    };

    QPointer<ModalOverlay> overlay = EditorStyleDialog::open(surface_.pane, std::move(in));
    co_await nextEmission(overlay.data(), &ModalOverlay::closed);
    flush();
}

}  // namespace skerrow
