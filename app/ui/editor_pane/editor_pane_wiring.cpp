// How the editor pane wires its parts to the note: the outline panel's hooks and its jumps to a
// heading or task, the toolbox's tabs, the rich page's own keys, the quick tag popover and the
// sticker picker, the modern layout's header and footer inside the rich page, the classic
// layout's header bar and the layout switch, the properties tab's callbacks, and the chrome around
// the page (toolbar, status row, links strip, focus-mode title, mini header). What each part
// does is its own owner's.

#include "ui/editor_pane/editor_pane.h"

#include "core/ai/ai_service.h"
#include "core/commands/command_bindings.h"
#include "core/tags/rule_provider.h"
#include "core/tags/tag_service_v2.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/pane_ai_guard.h"
#include "ui/editor_pane/pane_backlinks.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "ui/editor_pane/pane_links_strip.h"
#include "ui/editor_pane/pane_properties.h"
#include "ui/editor_pane/pane_status_row.h"
#include "ui/editor_pane/pane_toolbar.h"
#include "ui/editor_pane/source_mode.h"
#include "utils/color_utils.h"
#include "widgets/common/mini_header_bar.h"
#include "widgets/editor/editor_header.h"
#include "widgets/reminders/note_reminder_dialog.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/sticker_picker_dialog.h"
#include "widgets/tag_quick_popover.h"
#include "widgets/toolbox/editor_edge_handle.h"
#include "widgets/toolbox/tabs/links_tab.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace skerrow {

PaneSidePanel::Host EditorPane::sidePanelHost() {
    PaneSidePanel::Host h;
    h.note = [this] { return state_.note; };
    h.storedFile = [this](const NoteEntry& note) -> QString {
        if (!note.isVaultNote()) return note.looseFile();
        return state_.vault.holds(note) ? state_.vault.notes().storedFile(note.noteId()) : QString();
    };
    h.headings = [this] { return outline_->headings(); };
    h.bodyChars = [this] { return outline_->bodyChars(); };
    h.jumpToHeading = [this](int offset) { jumpToHeading(offset); };
    h.backlinks = [this]() -> std::pair<std::vector<BacklinkEntry>, int> {
        if (shown_.locked || !state_.isVaultNote()) return {};
        const PaneNoteLookup lookup = inputs_.noteLookup ? inputs_.noteLookup() : PaneNoteLookup{};
        const PaneLinkSources sources = paneLinkSources(state_.vault);
        std::vector<BacklinkEntry> in =
            incomingBacklinks(sources, state_.noteId().toString(), state_.note->title(), lookup);
        // The badge counts links, two from one note twice, by id or by title alike.
        const int count = incomingLinkCount(sources, state_.noteId().toString(), lookup);
        return {std::move(in), count};
    };
    h.openBacklink = [this](const BacklinkEntry& entry) {
        const PaneNoteLookup lookup = inputs_.noteLookup ? inputs_.noteLookup() : PaneNoteLookup{};
        if (inputs_.openNote)
            if (std::shared_ptr<NoteEntry> note = findNoteById(lookup, entry.noteId)) {
                inputs_.openNote(std::move(note));
                return;
            }
        if (inputs_.openLink) inputs_.openLink(entry.title);
    };
    h.metaChanged = [this] {
        // The panel's pin and hidden switches: index fields, saved by the owner.
        if (state_.mounted) meta_.edited(false);
    };
    h.toggleLock = [this] {
        auto t = toggleNoteLock();
        Q_UNUSED(t);
    };
    return h;
}

void EditorPane::jumpToHeading(int offset) {
    meta_.jumpToHeading(offset);
    // Source mode: the caret moved, and the views follow it.
    if (state_.isWysiwyg()) outlineOffsetMoved(offset);
}

void EditorPane::outlineOffsetMoved(int offset) {
    side_->caretMoved(offset);
    if (ToolboxDrawer* drawer = toolbox_.drawer()) drawer->setCurrentOffset(offset);
}

void EditorPane::installOutlineJumps() {
    meta_.outlineHeadings = [this] { return outline_ ? outline_->headings() : std::vector<markdown::OutlineItem>{}; };
    meta_.jumpToSourceOffset = [this](int offset) {
        QPointer<QPlainTextEdit> field = source_;
        auto place = [field, offset] {
            if (!field) return;
            QTextCursor c = field->textCursor();
            c.setPosition(std::clamp(offset, 0, int(field->document()->characterCount() - 1)));
            field->setTextCursor(c);
            field->centerCursor();
            field->setFocus();
        };
        if (sourceMode_ && sourceMode_->previewVisible()) {
            // The field comes back first; the caret goes in once it is laid out again.
            sourceMode_->setPreviewVisible(false);
            QTimer::singleShot(0, this, place);
            return;
        }
        place();
    };
}

void EditorPane::installRichShortcuts(QWidget* scope) {
    // The toolbox in and out, with the window command's key (the editor windows have no
    // window commands). The sticker picker has no key: Ctrl+Shift+D duplicates the note.
    auto* toolbox = new QShortcut(keySequenceOf(QStringLiteral("view.toggleToolbox")), scope);
    toolbox->setContext(Qt::WidgetWithChildrenShortcut);
    connect(toolbox, &QShortcut::activated, this, [this] { toggleToolbox(); });
}


ToolboxDrawer::Inputs EditorPane::toolboxInputs() {
    ToolboxDrawer::Inputs in;
    in.headings = outline_->headings();
    in.tasks = outline_->tasks();
    in.jumpToHeading = [this](int offset) { jumpToHeading(offset); };
    in.jumpToTask = [this](const QString& text) { meta_.jumpToTask(text); };
    in.properties = propertiesTabInputs();
    in.openLink = sidePanelHost().openBacklink;
    in.convertMention = [this](const markdown::Mention& m) { linksTab_.convertMention(m); };
    in.openNoteById = [this](const QString& id) {
        const PaneNoteLookup lookup = inputs_.noteLookup ? inputs_.noteLookup() : PaneNoteLookup{};
        if (std::shared_ptr<NoteEntry> note = findNoteById(lookup, id); note && inputs_.openNote)
            inputs_.openNote(std::move(note));
    };
    in.refreshRelated = [this] {
        auto t = linksTab_.refreshRelated();
        Q_UNUSED(t);
    };
    in.relatedTitle = [this](const QString& id) {
        const PaneNoteLookup lookup = inputs_.noteLookup ? inputs_.noteLookup() : PaneNoteLookup{};
        if (const std::shared_ptr<NoteEntry> note = findNoteById(lookup, id)) return note->title();
        return id.size() > 8 ? id.left(8) + QStringLiteral("...") : id;
    };
    in.linkTags = [this](const QString& id) {
        const PaneNoteLookup lookup = inputs_.noteLookup ? inputs_.noteLookup() : PaneNoteLookup{};
        const std::shared_ptr<NoteEntry> note = findNoteById(lookup, id);
        return note ? note->tags(state_.vault.tagNames()) : QStringList();
    };
    in.templateLibrary = [this] { return &templates_.library(); };
    in.loadTemplates = [this] { templates_.prepareLibrary(); };
    in.applyTemplate = [this](const TemplateItem& t) { templates_.insertTemplateContent(t.content, t.tags, t.type); };
    in.chooseTemplateFolder = [this] { return templates_.chooseTemplateFolder(window()); };
    in.openAssistant = [this] { ai_.openAiChatPanel(); };
    in.pageStyle = [this] { return pageTabInputs(); };
    return in;
}

PageTabInputs EditorPane::pageTabInputs() { return pageStyle_.tabInputs(); }

void EditorPane::showBacklinks() {
    if (shown_.locked) return;
    if (state_.isWysiwyg())
        toolbox_.openLinks();
    else
        side_->openBacklinks();
}

void EditorPane::refreshToolbox() {
    ToolboxDrawer* drawer = toolbox_.drawer();
    if (!drawer) return;
    drawer->setOutline(outline_->headings(), outline_->tasks());
    drawer->setLinks(chrome_.links->incoming(), chrome_.links->outgoing());
    drawer->refreshProperties();
    drawer->refreshPageStyle();
    const bool vaultNote = state_.note && state_.isVaultNote() && !shown_.locked;
    const QString id = vaultNote ? state_.noteId().toString() : QString();
    drawer->setLinksNote(id, state_.note ? state_.note->title() : QString());
    if (toolbox_.controller()->isOpen() && toolbox_.tabIndex() == ToolboxController::links) {
        auto m = linksTab_.refreshMentions();
        Q_UNUSED(m);
        if (id != linksTab_.relatedFor()) {
            auto r = linksTab_.refreshRelated();
            Q_UNUSED(r);
        }
    }
}

void EditorPane::noteSwitched() {
    if (side_) side_->noteChanged();
    if (ToolboxDrawer* drawer = toolbox_.drawer()) drawer->setNote(state_.note);
    // The chat's chips describe the new note, and a template answer meant for the last one goes.
    ai_.chat().noteSwitched();
}

QCoro::Task<void> EditorPane::openStickerPanel() {
    if (!state_.mounted || shown_.locked || state_.masked() || !state_.note) co_return;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    // A note kept from AI (its own password, masked) gets no AI row: its text is never sent.
    StickerNoteInfo note{state_.note->title(), state_.note->text, state_.note->meta.kind, paneNoteMayReachAi(state_)};
    // The library's backup hint opens the settings where its backup card is.
    std::function<void()> backup;
    if (state_.host && state_.host->offersChatTools()) backup = [h = state_.host, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) h->openSettings();
        };
    auto pick = showStickerPickerDialog(window(), inputs_.stickers, noteFavoritePackIds(state_.settings(), state_.note->meta.kind, state_.note->meta.styleOverride), std::move(backup),
                                        state_.look().editorPaperColorHex, std::move(note));
    const std::optional<StickerSpec> sticker = co_await std::move(pick);
    // A note switched or a pane closed meanwhile gets nothing.
    if (alive.expired() || !sticker || generation != state_.loadGeneration || !state_.mounted) co_return;
    decorations_.addDecorationFromSticker(*sticker);
}

bool EditorPane::selectDecorationByKeyboard() {
    if (!decorationLayer_ || !state_.mounted || shown_.locked || state_.masked()) return false;
    kit::DocumentEditorView* view = qobject_cast<kit::DocumentEditorView*>(decorationLayer_->parent());
    QPointF at(0, 0);
    if (view) {
        const QRectF caret = view->caretRectInViewport();
        if (!caret.isNull()) at = caret.center();
    }
    return decorationLayer_->focusNearest(at);
}

namespace {

// The popover's one request; its inputs are its own (the card may close while it waits).
QCoro::Task<QList<TagRecommendation>> popoverRecommendations(std::weak_ptr<VaultSession> weak, bool mayUseAi, QString body,
                                                             QStringList current, QString noteId, QString title) {
    const std::shared_ptr<VaultSession> s = weak.lock();
    if (!s || !s->isOpen()) co_return {};
    if (!mayUseAi) {
        // A note kept from AI (its own password, masked) is asked of the rule provider only.
        auto rules = std::make_shared<RuleBasedProvider>(s->tags());
        auto asking = rules->suggest(body, current, title);
        co_return co_await std::move(asking);
    }
    auto asking = s->tags().getRecommendations(body, current, noteId, title);
    co_return co_await std::move(asking);
}

}  // namespace

void EditorPane::handleEditTags(QWidget* anchor) {
    if (!state_.mounted || shown_.locked || !state_.note) return;
    TagQuickPopover::Inputs in;
    in.current = state_.note->meta.legacyTags();
    in.noteBody = state_.note->text;
    in.noteId = state_.note->id();
    in.noteTitle = state_.note->title();
    in.paperColorHex = state_.look().editorPaperColorHex;
    const std::weak_ptr<VaultSession> weak = state_.vault.shared();
    in.tags = [weak]() -> TagServiceV2* {
        const std::shared_ptr<VaultSession> s = weak.lock();
        return s && s->isOpen() ? &s->tags() : nullptr;
    };
    const bool mayUseAi = paneNoteMayReachAi(state_);
    in.recommend = [weak, mayUseAi, body = in.noteBody, current = in.current, id = in.noteId, title = in.noteTitle] {
        return popoverRecommendations(weak, mayUseAi, body, current, id, title);
    };
    QPointer<EditorPane> self = this;
    if (state_.host && state_.host->opensTagCentre())
        in.openTagCentre = [self] {
            if (self && self->state_.host) self->state_.host->openTagCentre();
        };
    const quint64 generation = state_.loadGeneration;
    const std::shared_ptr<NoteEntry> note = state_.note;
    in.apply = [self, generation, note](const QStringList& tags) {
        // Done for a note no longer shown (a tab switched meanwhile) changes nothing.
        if (self && self->state_.mounted && generation == self->state_.loadGeneration && self->state_.note == note)
            self->meta_.applyTags(tags);
    };
    TagQuickPopover::show(anchor ? anchor : this, this, std::move(in));
}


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
    st.tags = state_.note->tags(state_.vault.tagNames());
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

PropertiesTab::Inputs EditorPane::propertiesTabInputs() {
    PropertiesTab::Inputs p;
    p.onTitleChanged = [this](const QString& title) {
        if (!state_.mounted || shown_.locked || !state_.note) return;
        const QString old = state_.note->title();
        setTitle(title);
        state_.host->titleRenamed(old, title);
    };
    p.onKindChanged = [this](NoteKind kind) { meta_.handleKindChanged(kind); };
    p.onTogglePin = [this] { meta_.handleTogglePin(); };
    p.onToggleHidden = [this] { meta_.handleToggleHidden(); };
    p.onPickCreatedDate = [this] {
        auto t = meta_.handlePickDate(window());
        Q_UNUSED(t);
    };
    p.onToggleNoteLock = [this] {
        auto t = toggleNoteLock();
        Q_UNUSED(t);
    };
    p.onTagsChanged = [this](const QStringList& tags) { meta_.handleTagsChangedFromProperties(tags); };
    p.onShowHistory = [this] { showHistoryDialog(); };
    p.showReminderDialog = [this](NoteReminderRequest request) { return NoteReminderDialog::show(window(), std::move(request)); };
    if (!inputs_.subWindow) {
        p.onReminderChanged = [this](const NoteReminderResult& result) {
            auto t = meta_.handleReminderChanged(result);
            Q_UNUSED(t);
        };
    }
    p.bodyTextProvider = [this] { return plainText(); };
    fillVaultProperties(p, state_, [this] { return plainText(); });
    return p;
}

void EditorPane::buildChrome() {
    PaneFormatDispatch::Target target;
    target.controller = [this] { return controller_; };
    target.isWysiwyg = [this] { return state_.isWysiwyg(); };
    target.forceFocus = [this] {
        // In source mode the field takes the focus back after the frame (a menu may still hold it).
        // The rich editor keeps its selection: the command acts on it.
        if (state_.isWysiwyg()) {
            if (rich_) rich_->view().setFocus();
            return;
        }
        QPointer<QPlainTextEdit> field = source_;
        QTimer::singleShot(0, this, [field] {
            if (field && field->isVisible()) field->setFocus();
        });
    };
    target.command = [this](const QString& id) { return runPaneCommand(id); };
    dispatch_ = std::make_unique<PaneFormatDispatch>(std::move(target));

    zoom_.onStored = [this] {
        applyPageFrame();
        // The zoom is the note's metadata: it goes out with the next save of the note.
        if (shown_.loaded && !shown_.locked) chain_.triggerSettingsSave();
        state_.host->noteChanged();
    };

    PaneToolbar::Host th;
    th.isWysiwyg = [this] { return state_.isWysiwyg(); };
    th.controller = [this] { return controller_; };
    th.sourceField = [this] { return source_; };
    th.forceFocus = [this] {
        if (state_.isWysiwyg()) {
            if (rich_) rich_->view().setFocus();
        } else if (source_) {
            QPointer<QPlainTextEdit> field = source_;
            QTimer::singleShot(0, this, [field] {
                if (field && field->isVisible()) field->setFocus();
            });
        }
    };
    th.showHistory = [this] { showHistoryDialog(); };
    th.setSourceMode = [this](bool source) { setSourceMode(source); };
    th.togglePreview = [this] { toggleMarkdownPreview(); };
    th.hideToolbar = [this] {
        AppSettings next = state_.settings();
        next.showMiniToolbar = false;
        if (inputs_.saveSettings) inputs_.saveSettings(next);
        // Hidden at once; the saved setting keeps it hidden.
        chrome_.toolbar->widget()->hide();
    };
    th.aiShown = [this] {
        const AppSettings st = state_.settings();
        return st.aiEnabled && AiService::instance().isConfigured() && !state_.note->meta.hasNp;
    };
    th.aiHighlighted = [this] {
        const AppSettings st = state_.settings();
        return st.aiGhostTextEnabled || st.aiRagWritingEnabled || st.tagAssistantEnabled;
    };
    th.aiPopover = [this](QWidget* button) { ai_.showAiPopoverBelow(button); };
    th.applySource = [this](const MdFieldEdit& edit) { applySourceEdit(edit); };
    th.status = [this](const QString& message) { state_.host->status(SignalType::saved, message); };
    chrome_.toolbar = new PaneToolbar(*dispatch_, std::move(th), this);
    chrome_.toolbar->watch(controller_);

    chrome_.statusRow = new PaneStatusRow(zoom_.zoom(), [this](double z) { zoom_.set(z); }, this);
    chrome_.links = new BacklinksPanel(
        [this](const BacklinkEntry& entry) {
            const PaneNoteLookup lookup = inputs_.noteLookup ? inputs_.noteLookup() : PaneNoteLookup{};
            if (inputs_.openNote)
                if (std::shared_ptr<NoteEntry> note = findNoteById(lookup, entry.noteId)) {
                    inputs_.openNote(std::move(note));
                    return;
                }
            if (inputs_.openLink) inputs_.openLink(entry.title);
        },
        this);
    // The count opens the linking notes: the toolbox's links tab over the rich page, the
    // outline panel's backlinks tab beside the source.
    connect(chrome_.backlinkCount, &QToolButton::clicked, this, [this] { showBacklinks(); });

    auto* chip = new QToolButton(this);
    chip->setObjectName(QStringLiteral("editorPaneFloatingTitle"));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFocusPolicy(Qt::NoFocus);
    chip->setMaximumWidth(300);
    connect(chip, &QToolButton::clicked, this, [this] {
        if (inputs_.toggleFocusMode) inputs_.toggleFocusMode();
    });
    chip->hide();
    titleEdit_.floating = chip;

    MiniHeaderBar::Inputs mh;
    mh.onScrollToTop = [this] {
        if (rich_) rich_->view().scrollToY(0, kit::ScrollMode::animate, 300);
    };
    chrome_.miniHeader = new MiniHeaderBar(std::move(mh), this);
    chrome_.miniHeader->hide();
}

}  // namespace skerrow
