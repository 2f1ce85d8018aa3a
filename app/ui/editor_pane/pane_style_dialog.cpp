// The editor style dialog over the open note: the global pick and the kind theme go to the
// settings through the pane's settings change, the note's own style into its metadata.

#include "models/note_style_resolver.h"
#include "services/tabs/kind_styles.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_editor_params.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace skerrow {

namespace {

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
    auto picked = std::make_shared<bool>(false);
    in.onPick = [self, picked](const EditorStylePick& pick) {
        if (!self || !self->state_.mounted) return;
        *picked = true;
        self->handleSettingsChanged(settingsWithStylePick(self->state_.settings(), pick));
    };
    in.onKindTheme = [self, kind](const std::optional<NoteStyleOverride>& theme) {
        if (!self || !self->state_.mounted) return;
        AppSettings next = self->state_.settings();
        KindThemes themes = next.kindThemes;
        if (theme && !theme->isEmpty())
            themes[kind] = *theme;
        else
            themes.erase(kind);
        self->handleSettingsChanged(next.copyWith({.kindThemes = themes}));
    };
    in.onNoteStyle = [self, note](const NoteStyleOverride& style) {
        if (!self || !self->state_.mounted || self->state_.note != note || self->state_.masked()) return;
        note->meta.styleOverride = style.isEmpty() ? std::nullopt : std::optional<NoteStyleOverride>(style);
        note->dirty = true;
        self->state_.host->noteChanged();
        self->chain_.triggerSettingsSave();
        if (self->meta_.onMetaChanged) self->meta_.onMetaChanged();
    };

    QPointer<EditorStyleDialog> dialog = new EditorStyleDialog(std::move(in), s.editorPaperColorHex, this);
    // Deleted after the resume: a deletion on close would drop the queued resume.
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    // The rich editor takes the new look once, when the dialog is done.
    if (self && *picked && state_.mounted) reloadRichFromCurrentDraft();
}

}  // namespace skerrow
