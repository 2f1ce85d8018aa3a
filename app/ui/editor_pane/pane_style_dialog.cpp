// The editor style dialog over the open note: the global pick and the kind theme go to the
// settings through the pane's settings change, the note's own style into its metadata. Whatever
// changes of the note's look is drawn at once in the open pane, in place.

#include "models/note_style_resolver.h"
#include "services/tabs/kind_styles.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_editor_params.h"
#include "ui/editor_pane/pane_page_zoom.h"
#include "ui/editor_pane/source_mode.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/smart_tag_bubble.h"
#include "utils/next_emission.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <QPlainTextEdit>
#include <QTimer>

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

QCoro::Task<void> EditorPane::openEditorStyleDialog(StyleScope initialScope) {
    if (!state_.mounted || !state_.note) co_return;
    // The editor lets go of the keyboard first; the dialog opens on the next turn.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    QPointer<EditorPane> self = this;
    auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
    if (!self || !state_.mounted || !state_.note) co_return;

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
    auto flush = [self, weak = std::weak_ptr<PendingPick>(pending)] {
        const std::shared_ptr<PendingPick> p = weak.lock();
        if (!p || !p->settings) return;
        p->timer.stop();
        const AppSettings next = *p->settings;
        p->settings.reset();
        if (self && self->state_.mounted) self->handleSettingsChanged(next);
    };
    in.onPick = [self, pending, flush](const EditorStylePick& pick) {
        if (!self || !self->state_.mounted) return;
        AppSettings next = settingsWithStylePick(self->state_.settings(), pick);
        self->localSettings_ = next;
        self->restyle();
        pending->settings = next;
        pending->timer.start(kStylePickSaveDelayMs, flush);
    };
    in.onKindTheme = [self, kind](const std::optional<NoteStyleOverride>& theme) {
        if (self) self->handleKindThemeChanged(kind, theme);
    };
    in.onNoteStyle = [self, note](const NoteStyleOverride& style) {
        if (self && self->state_.note == note) self->handleNoteStyleChanged(style);
    };

    QPointer<ModalOverlay> overlay = EditorStyleDialog::open(this, std::move(in));
    co_await nextEmission(overlay.data(), &ModalOverlay::closed);
    flush();
}

void EditorPane::followSettings() {
    localSettings_.reset();
    restyle();
    // The editing mode changed: the note is saved as shown and opens in the other mode.
    if (shownRich_ != state_.isWysiwyg()) {
        auto t = switchEditingMode();
        Q_UNUSED(t);
    }
}

void EditorPane::restyle() {
    if (!state_.mounted || !state_.note || !source_ || !sourceMode_) return;
    const AppSettings look = state_.look();
    if (!drawn_ || !sameNoteLook(*drawn_, look)) {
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
    if (!rich_ || locked_ || (richLook_ && sameNoteLook(*richLook_, look))) return;
    if (rich_->configuration().fixedPageMode != page::isFixedPageMode(pageSettingsOf(look))) {
        // A sheet comes and goes with its own gutter: a new editor from the current draft.
        reloadRichFromCurrentDraft();
        return;
    }
    rich::RichDocEditorConfig c = rich_->configuration();
    fillEditorLook(c, look, inputs_.settings ? inputs_.settings() : look);
    richLook_ = look;
    // Restyles the document it holds: blocks, caret, selection and undo stay.
    rich_->setConfiguration(std::move(c));
    refreshVirtualBlocks();
    applyPageFrame();
    // The paper under the whole page (its rules start at the first body line, which the header
    // just moved), not only the parts the view repaints.
    rich_->update();
}

}  // namespace skerrow
