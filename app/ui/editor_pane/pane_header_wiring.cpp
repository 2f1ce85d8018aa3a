// The pane's header wiring: the modern layout's header and footer inside the rich page, and
// the classic layout's header bar.

#include "ui/editor_pane/editor_pane.h"

#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_links_strip.h"
#include "ui/editor_pane/source_mode.h"
#include "utils/color_utils.h"
#include "widgets/editor/editor_header.h"
#include "widgets/toolbox/toolbox_controller.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace skerrow {

void EditorPane::installVirtualBlocks() {
    NoteHeaderInputs& h = virtualBlocks_.headerActions;
    h.titleChanged = [this](const QString& text) {
        if (!state_.mounted || shown_.locked || text == state_.note->title()) return;
        // The same commit as the title field's: the owner renames the note.
        titleEdit_.before = state_.note->title();
        titleEdit_.field->setText(text);
        commitTitle(false);
        showTitle();
    };
    h.editTags = [this](QWidget* anchor) { handleEditTags(anchor); };
    h.pickDate = [this](QWidget*) {
        auto t = meta_.handlePickDate(window());
        Q_UNUSED(t);
    };
    h.togglePin = [this] { meta_.handleTogglePin(); };
    h.toggleHidden = [this] { meta_.handleToggleHidden(); };
    h.toggleLock = [this] {
        auto t = toggleNoteLock();
        Q_UNUSED(t);
    };
    h.openIncomingLinks = [this] { showBacklinks(); };
    h.subtitleChanged = [this](const QString& v) { meta_.handleSubtitleChanged(v); };
    h.authorLineChanged = [this](const QString& v) { meta_.handleAuthorLineChanged(v); };
    h.abstractChanged = [this](const QString& v) { meta_.handleAbstractTextChanged(v); };
    // The body's caret hides while a header field edits, and comes back with the body's focus.
    h.fieldFocused = [this] {
        if (controller_) controller_->suppressCaret(true);
    };
    h.leaveIntoBody = [this] {
        if (controller_) controller_->requestFocus();
    };
    h.resolveResourceBytes = [this](QString id) { return resolveResourceBytes(std::move(id)); };
    h.coverPick = [this] { return pickCoverImage(); };
    h.coverImport = [this](CoverImageSource source) { return importCover(std::move(source)); };
    h.coverRemove = [this] {
        if (!shown_.locked) removeCover();
    };
    // The pane's one kind change (the owner saves it and offers the kind's style).
    h.kindChanged = [this](NoteKind kind) {
        if (!shown_.locked) meta_.handleKindChanged(kind);
    };
    h.toggleMetaPinned = [this] { toggleHeaderMetaPinned(); };
    // After the event that told it: a cover answered at once may arrive amid the block's build.
    h.heightChanged = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (rich_ && rich_->configuration().headerNode) rich_->view().refreshBlock(kNoteHeaderNodeId);
            },
            Qt::QueuedConnection);
    };
    h.ruleUnit = [this] { return rich_ ? rich_->bodyLineMetrics().height : 0.0; };
    // The dots follow the open vault's tag styles.
    h.tagColor = [vault = state_.vault](const QString& tag, bool dark) {
        VaultSession* session = vault.session();
        if (!session) return QColor();
        const TagServiceV2& tags = session->tags();
        const QString id = tags.findTagId(tag).value_or(tag);
        return tags.getStyle(id).getPrimaryColor(dark ? Brightness::dark : Brightness::light);
    };
    if (VaultSession* session = state_.vault.session()) h.tagEvents = &session->tags().events();
    virtualBlocks_.footerActions.openLink = sidePanelHost().openBacklink;
    virtualBlocks_.footerActions.heightChanged = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (rich_ && rich_->configuration().footerNode) rich_->view().refreshBlock(kNoteFooterNodeId);
            },
            Qt::QueuedConnection);
    };
    virtualBlocks_.windowWidth = [this] { return double(window() ? window()->width() : width()); };
    virtualBlocks_.fixedPage = [this] { return page::isFixedPageMode(pageSettingsOf(state_.look())); };
    virtualBlocks_.links = [this] { return std::make_pair(chrome_.links->incoming(), chrome_.links->outgoing()); };
}

QCoro::Task<std::optional<QString>> EditorPane::importCover(CoverImageSource source) {
    if (const auto* path = std::get_if<CoverImageFromPath>(&source)) return importCoverFromPath(path->path);
    if (const auto* bytes = std::get_if<CoverImageFromBytes>(&source)) return importCoverFromBytes(bytes->bytes);
    return importCoverFromUrl(std::get<CoverImageFromUrl>(source).url);
}

void EditorPane::toggleHeaderMetaPinned() {
    AppSettings next = state_.settings();
    next.headerMetaPinned = !next.headerMetaPinned;
    // For all notes: the owner keeps it; without one the pane keeps it for itself.
    if (inputs_.saveSettings)
        inputs_.saveSettings(next);
    else
        handleSettingsChanged(next);
    refreshVirtualBlocks();
}

void EditorPane::refreshVirtualBlocks() {
    if (rich_) virtualBlocks_.refresh(*rich_);
}

void EditorPane::followLayoutMode(bool modern) {
    if (!rich_ || !shown_.loaded || shown_.locked) return;
    if (bool(rich_->configuration().headerNode) == modern) {
        virtualBlocks_.followWidth(*rich_);
        return;
    }
    // The header and footer come and go with the layout: a new editor from the current draft.
    QPointer<EditorPane> self = this;
    QTimer::singleShot(0, this, [self, modern] {
        if (self && self->state_.mounted && self->rich_ && bool(self->rich_->configuration().headerNode) != modern)
            self->reloadRichFromCurrentDraft();
    });
}

}  // namespace skerrow

namespace skerrow {

void EditorPane::installClassicHeader() {
    EditorHeader::Actions a;
    // The edit form shows, and the field takes the keyboard after the frame.
    a.titleTapped = [this] {
        if (shown_.locked || titleEdit_.field->isReadOnly() || titleEdit_.editing) return;
        titleEdit_.editing = true;
        refreshClassicHeader();
        QPointer<QLineEdit> field = titleEdit_.field;
        QTimer::singleShot(0, this, [field] {
            if (field && field->isVisible() && !field->hasFocus()) field->setFocus(Qt::MouseFocusReason);
        });
    };
    a.pickDate = [this](QWidget*) {
        if (shown_.locked) return;
        auto t = meta_.handlePickDate(window());
        Q_UNUSED(t);
    };
    a.editTags = [this](QWidget* anchor) { handleEditTags(anchor); };
    a.togglePin = [this] {
        if (!shown_.locked) meta_.handleTogglePin();
    };
    a.toggleLock = [this] {
        auto t = toggleNoteLock();
        Q_UNUSED(t);
    };
    a.print = [this] { handlePrint(); };
    a.togglePreview = [this](bool shown) {
        if (state_.isWysiwyg()) return;
        sourceMode_->setPreviewVisible(shown);
        if (shown) return;
        // Back to the source: the field takes the keyboard after the frame.
        QPointer<QPlainTextEdit> field = source_;
        QTimer::singleShot(0, this, [field] {
            if (field && field->isVisible()) field->setFocus();
        });
    };
    chrome_.header->setActions(std::move(a));
    sourceMode_->onPreviewChanged = [this](bool) { refreshClassicHeader(); };
}

void EditorPane::refreshClassicHeader() {
    if (!chrome_.header || !state_.note) return;
    const NoteMeta& m = state_.note->meta;
    EditorHeader::State st;
    st.title = state_.note->title();
    st.editingTitle = titleEdit_.editing;
    st.createdMs = m.createdMs;
    st.updatedMs = state_.note->updated().toMSecsSinceEpoch();
    st.tags = state_.note->tags(tagServiceNames());
    const QColor paper = QVcolorWithFallback(state_.look().editorPaperColorHex, Qt::white);
    if (VaultSession* session = state_.vault.session()) {
        const Brightness b = relativeLuminance(paper) < 0.5 ? Brightness::dark : Brightness::light;
        for (const QString& tag : st.tags.mid(0, 2)) st.tagColors << session->tags().getStyle(tag).getPrimaryColor(b);
    }
    st.inDegree = int(chrome_.links->incoming().size());
    st.windowWidth = window() ? window()->width() : width();
    st.pinned = m.pinned;
    st.hasNotePassword = m.hasNp;
    st.lockAvailable = state_.isVaultNote();
    st.rich = state_.isWysiwyg();
    st.previewShown = sourceMode_ && sourceMode_->previewVisible();
    chrome_.header->setState(st);
    chrome_.header->setInk(QVgetSubtleInkColor(paper));
}

}  // namespace skerrow
