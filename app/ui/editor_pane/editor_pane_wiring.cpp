// The editor pane's outline panel hooks, its jumps to a heading or task, and the rich page's
// own keys (the toolbox and the sticker picker).

#include "ui/editor_pane/editor_pane.h"

#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"

#include "core/ai/ai_service.h"
#include "core/commands/command_bindings.h"
#include "core/tags/recommendation/rule_provider.h"
#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "ui/editor_pane/pane_ai_guard.h"
#include "ui/editor_pane/pane_backlinks.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "ui/editor_pane/pane_links_strip.h"
#include "ui/editor_pane/source_mode.h"
#include "widgets/sticker_picker_dialog.h"
#include "widgets/tag_quick_popover.h"
#include "widgets/toolbox/editor_edge_handle.h"
#include "widgets/toolbox/tabs/links_tab.h"
#include "widgets/toolbox/toolbox_controller.h"
#include "widgets/toolbox/toolbox_drawer.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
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

}  // namespace skerrow

namespace skerrow {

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
        return note ? note->tags(tagServiceNames()) : QStringList();
    };
    in.templateLibrary = [this] { return &templates_.library(); };
    in.loadTemplates = [this] { templates_.prepareLibrary(); };
    in.applyTemplate = [this](const TemplateItem& t) { templates_.insertTemplateContent(t.content, t.tags, t.type); };
    in.chooseTemplateFolder = [this] { return templates_.chooseTemplateFolder(window()); };
    in.openAssistant = [this] { ai_.openAiChatPanel(); };
    in.pageStyle = [this] { return pageTabInputs(); };
    return in;
}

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
}

QCoro::Task<void> EditorPane::openStickerPanel() {
    if (!state_.mounted || shown_.locked || state_.masked()) co_return;
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = state_.loadGeneration;
    auto pick = showStickerPickerDialog(window(), state_.look().editorPaperColorHex);
    const std::optional<StickerSpec> sticker = co_await std::move(pick);
    // A note switched or a pane closed meanwhile gets nothing.
    if (alive.expired() || !sticker || generation != state_.loadGeneration || !state_.mounted) co_return;
    decorations_.addDecorationFromSticker({sticker->id, sticker->packId, sticker->parameters});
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

}  // namespace skerrow
