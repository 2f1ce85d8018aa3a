#include "ui/sidebar/panel/note_list_body.h"

#include "services/thumbnails/note_thumbnail_service.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/ai/knowledge/knowledge_applicator.h"
#include "services/session/knowledge_vault_session.h"
#include "core/derived/derived_service.h"
#include "core/tags/tag_domain.h"
#include "core/tags/tag_service_v2.h"
#include "services/explorer/date_tree.h"
#include "services/explorer/list_query.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/note_list_engine.h"
#include "services/explorer/pin_order_store.h"
#include "services/explorer/search_controller.h"
#include "services/explorer/selection_model.h"
#include "services/explorer/tag_edits.h"
#include "services/explorer/tag_path_edits.h"
#include "services/explorer/tag_tree_builder.h"
#include "services/notes/file_service.h"
#include "services/process/signal_service.h"
#include "services/session/note_catalogue.h"
#include "services/reminders/reminder_store.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "ui/sidebar/multi_select_toolbar.h"
#include "ui/sidebar/note_card_grid.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "ui/sidebar/agenda/agenda_view.h"
#include "ui/sidebar/views/calendar_month_view.h"
#include "ui/sidebar/views/date_tree_view.h"
#include "ui/sidebar/views/tag_facet_view.h"
#include "ui/sidebar/views/tag_tree_view.h"
#include "ui/sidebar/views/tag_views_body.h"
#include "ui/sidebar/views/topic_board_widget.h"
#include "ui/sidebar/views/topic_timeline_view.h"
#include "ui/tag_center/dialogs/tag_style_editor.h"
#include "ui/tag_center/widgets/tag_context_menu.h"
#include "ui/tag_center/widgets/tag_drag_wrapper.h"
#include "ui/tag_ui_helpers/tag_menu_helper.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/refocus.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/flow_layout.h"
#include "widgets/knowledge/batch_tag_dialog.h"
#include "widgets/knowledge/organizer/knowledge_organizer_dialog.h"
#include "widgets/note_list_menu/note_context_menu.h"
#include "widgets/qvtag_chip.h"
#include "core/ai/ai_service.h"
#include "core/ai/topics/ai_topic_service.h"
#include "widgets/dialogs/vault_welcome_screen.h"
#include "widgets/tag_domain/domain_preview.h"
#include "utils/owned_coroutine.h"

#include <QClipboard>
#include <algorithm>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

using explorer::Entry;
using explorer::EntryList;
using explorer::ListMode;

namespace {

// reloadNote: the open editors of a note written by the batch load it again.
std::shared_ptr<knowledge::KnowledgeVault> knowledgeVaultFor(const std::shared_ptr<VaultSession>& session,
                                                             std::function<void(const QString&)> reloadNote) {
    if (!session || !session->isOpen()) throw StateError(ErrorCode::locked, QStringLiteral("No vault is open"));
    return std::make_shared<SessionKnowledgeVault>(session, std::move(reloadNote));
}

// The tags a row shows, as the batch dialog counts and changes them.
std::vector<BatchNote> batchNotes(const NoteRefs& notes, const TagNames& names) {
    std::vector<BatchNote> out;
    for (const NoteRef& n : notes) {
        QStringList tags;
        for (const QString& t : explorer::entryTags(*n, names))
            if (!t.trimmed().isEmpty() && !explorer::isDateFilterLabel(t) && !tags.contains(t)) tags << t;
        out.push_back({n->id(), tags});
    }
    return out;
}

}  // namespace

NoteListBody::NoteListBody(explorer::NoteListEngine& engine, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      selection_(std::make_unique<explorer::SelectionModel>()),
      context_(std::make_shared<RowContext>()) {
    setObjectName(QStringLiteral("noteListBody"));
    context_->selection = selection_.get();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    toolbar_ = new MultiSelectToolbar(this);
    toolbar_->hide();
    toolbar_->onSelectAll = [this] { selection_->selectAllNotes(engine_.notes()); };
    toolbar_->onExit = [this] { selection_->exitMultiSelectMode(); };
    toolbar_->onInvertSelection = [this] { selection_->invertSelection(displayedNotes()); };
    col->addWidget(toolbar_);

    quickBar_ = new QWidget(this);
    quickBar_->setObjectName(QStringLiteral("topicsQuickBar"));
    auto* qcol = new QVBoxLayout(quickBar_);
    qcol->setContentsMargins(10, 4, 10, 6);
    quickTitle_ = new QLabel(quickBar_);
    qcol->addWidget(quickTitle_);
    auto* chips = new QWidget(quickBar_);
    chips->setObjectName(QStringLiteral("topicsChips"));
    new FlowLayout(chips, 6);
    qcol->addWidget(chips);
    quickBar_->hide();
    col->addWidget(quickBar_);

    // The trees draw their own rows: the pinned card stands above them as a list of its own.
    pinnedList_ = new NoteListView(*selection_, this);
    pinnedList_->setObjectName(QStringLiteral("pinnedCardList"));
    pinnedModel_ = new SidebarListModel(context_, pinnedList_);
    pinnedList_->setModel(pinnedModel_);
    pinnedList_->setRowDelegate(new NoteRowDelegate(context_, pinnedList_));
    pinnedList_->setRowContext(context_);
    pinnedList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pinnedList_->setFrameShape(QFrame::NoFrame);
    pinnedList_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pinnedList_->hide();
    col->addWidget(pinnedList_);

    stack_ = new QStackedWidget(this);
    list_ = new NoteListView(*selection_, stack_);
    list_->setObjectName(QStringLiteral("noteList"));
    model_ = new SidebarListModel(context_, list_);
    list_->setModel(model_);
    titleDelegate_ = new TitleRowDelegate(context_, list_);
    noteDelegate_ = new NoteRowDelegate(context_, list_);
    list_->setRowDelegate(titleDelegate_);
    list_->setDisplayedNotes([this] { return displayedNotes(); });
    list_->setRowContext(context_);
    stack_->addWidget(list_);

    CardPreviewCache::Sources sources;
    sources.readPrimary = ownedCoroutine([this](QString id) -> QCoro::Task<std::optional<json::Object>> {
        std::shared_ptr<VaultSession> s = engine_.session();
        if (!s) co_return std::nullopt;
        co_return co_await s->store().readPrimaryJson(id);
    });
    sources.resource = ownedCoroutine([this](QString id, QString resource) -> QCoro::Task<std::optional<QByteArray>> {
        std::shared_ptr<VaultSession> s = engine_.session();
        if (!s) co_return std::nullopt;
        const std::optional<ResolvedResource> r = co_await s->files().resolveResource(id, resource);
        if (!r) co_return std::nullopt;
        co_return QByteArray(r->bytes);
    });
    sources.thumbnail = ownedCoroutine([this](QString id) -> QCoro::Task<std::optional<QByteArray>> {
        std::shared_ptr<VaultSession> s = engine_.session();
        const explorer::Entry entry = engine_.find(id);
        if (!s || !entry) co_return std::nullopt;
        co_return co_await s->thumbnails().getThumbnail(ThumbnailRequest::of(*entry));
    });
    sources.settings = [this] { return hooks_.settings ? hooks_.settings() : AppSettings(); };
    previews_ = std::make_unique<CardPreviewCache>(std::move(sources));
    cards_ = new NoteCardGrid(context_, *previews_, stack_);
    cardModel_ = new SidebarListModel(context_, cards_);
    cards_->setModel(cardModel_);
    stack_->addWidget(cards_);
    tagTree_ = new TagTreeView(stack_);
    stack_->addWidget(tagTree_);
    dateTree_ = new DateTreeView(stack_);
    stack_->addWidget(dateTree_);
    // Built now (they are light until shown), so that Tab reaches them before the editor.
    topicBoard();
    topicTimeline();
    col->addWidget(stack_, 1);
    // The tree views and drags name a note by its id (as text).
    auto entryAt = [this](const QString& noteId) -> Entry { return engine_.find(noteId); };
    connect(tagTree_, &TagTreeView::noteActivated, this, [this, entryAt](const QString& noteId) {
        if (const Entry e = entryAt(noteId)) auto t = openFromList(e);
    });
    connect(tagTree_, &TagTreeView::noteMenuRequested, this, [this, entryAt](QPoint pos, const QString& noteId) {
        if (const Entry e = entryAt(noteId)) auto t = showNoteContextMenu(pos, e);
    });
    connect(dateTree_, &DateTreeView::noteActivated, this, [this, entryAt](const QString& noteId) {
        if (const Entry e = entryAt(noteId)) auto t = openFromList(e);
    });
    connect(dateTree_, &DateTreeView::noteMenuRequested, this, [this, entryAt](QPoint pos, const QString& noteId) {
        if (const Entry e = entryAt(noteId)) auto t = showNoteContextMenu(pos, e);
    });
    connect(tagTree_, &TagTreeView::sortModeChosen, this, [this](const QString& mode) { setTagSortMode(mode); });
    tagTree_->model()->acceptNote = [this, entryAt](const QString& noteId, const QString& tagName, bool untagged) {
        const Entry e = entryAt(noteId);
        return e && explorer::acceptsNoteDrop(*e, tagName, untagged, engine_.tagNames());
    };
    tagTree_->model()->acceptTag = [this](const QString& dragged, const QString& row) {
        std::shared_ptr<VaultSession> s = engine_.session();
        return s && s->isOpen() && explorer::acceptsTagDrop(s->tags().graph(), dragged, row);
    };
    connect(tagTree_->model(), &TagTreeModel::noteDropped, this,
            [this](const QString& noteId, const QString& tag) { auto t = dropNote(noteId, tag); });
    connect(tagTree_->model(), &TagTreeModel::tagDropped, this,
            [this](const QString& d, const QString& r, bool above, bool nest) { auto t = dropTag(d, r, above, nest); });
    tagTree_->model()->acceptNoteOnPath = [this, entryAt](const QString& noteId, const QString& rowKey) {
        const Entry e = entryAt(noteId);
        return e && explorer::acceptsNoteOnPath(*e, rowKey, engine_.tagNames());
    };
    tagTree_->model()->acceptPath = [](const QString& dragged, const QString& row) {
        return explorer::acceptsPathDrop(dragged, row);
    };
    connect(tagTree_->model(), &TagTreeModel::noteDroppedOnPath, this,
            [this](const QString& noteId, const QString& key) { auto t = dropNoteOnPath(noteId, key); });
    connect(tagTree_->model(), &TagTreeModel::pathDropped, this,
            [this](const QString& dragged, const QString& row) { auto t = dropPath(dragged, row); });
    connect(tagTree_->rootZone(), &RootDropZone::tagDropped, this,
            [this](const QString& id) { auto t = dropOnRoot(id); });
    connect(tagTree_, &TagTreeView::tagMenuRequested, this, &NoteListBody::showTagRowMenu);
    connect(tagTree_, &TagTreeView::emptyAreaMenuRequested, this, [this](QPoint pos) {
        if (tagTree_->model()->graphMode()) auto t = showTagEmptyAreaMenu(pos);
    });
    snack_ = new QFrame(this);
    snack_->setObjectName(QStringLiteral("listSnack"));
    snack_->setFrameShape(QFrame::StyledPanel);
    auto* srow = new QHBoxLayout(snack_);
    srow->setContentsMargins(10, 6, 6, 6);
    snackLabel_ = new QLabel(snack_);
    snackLabel_->setWordWrap(true);
    snackAction_ = new QPushButton(snack_);
    snackAction_->setFlat(true);
    srow->addWidget(snackLabel_, 1);
    srow->addWidget(snackAction_);
    connect(snackAction_, &QPushButton::clicked, this, [this] {
        std::function<void()> action = std::exchange(snackCallback_, {});
        snack_->hide();
        if (action) action();
    });
    snack_->hide();
    col->addWidget(snack_);

    connect(list_, &NoteListView::openRequested, this, [this](Entry note) { auto t = openFromList(note); });
    connect(pinnedList_, &NoteListView::openRequested, this, [this](Entry note) { auto t = openFromList(note); });
    connect(pinnedList_, &NoteListView::menuRequested, this,
            [this](QPoint pos, Entry note) { auto t = showNoteContextMenu(pos, note); });
    connect(pinnedList_, &NoteListView::headerActivated, this, [this](int row) {
        const ItemKind kind = pinnedModel_->item(row).kind;
        if (kind == ItemKind::pinnedHeader) togglePinnedCollapsed();
        if (kind == ItemKind::pinnedFooter) togglePinnedExpanded();
    });
    connect(list_, &NoteListView::menuRequested, this,
            [this](QPoint pos, Entry note) { auto t = showNoteContextMenu(pos, note); });
    connect(list_, &NoteListView::swiped, this, [this](Entry note, bool towardsEnd) { auto t = swipeRow(note, towardsEnd); });
    connect(list_, &NoteListView::headerActivated, this, [this](int row) {
        const ListItem& it = model_->item(row);
        if (it.kind == ItemKind::dayHeader) toggleDay(it.key);
        if (it.kind == ItemKind::pinnedHeader) togglePinnedCollapsed();
        if (it.kind == ItemKind::pinnedFooter) togglePinnedExpanded();
    });
    connect(model_, &SidebarListModel::renameSubmitted, this,
            [this](Entry note, QString text) { auto t = submitInlineRename(note, text); });
    for (RowDelegateBase* d : {titleDelegate_, noteDelegate_})
        connect(d, &RowDelegateBase::renameCancelled, this, [this] { cancelInlineRename(); });
    connect(list_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { context_->renamingNote = {}; });
    connect(cards_, &NoteCardGrid::tapped, this, [this](Entry note) {
        if (selection_->isMultiSelectMode()) {
            selection_->click(note->noteId(), false, false, {});
            return;
        }
        auto t = openFromList(note);
    });
    connect(cards_, &NoteCardGrid::secondaryTapped, this,
            [this](QPoint pos, Entry note) { auto t = showNoteContextMenu(pos, note); });
    connect(cards_, &NoteCardGrid::longPressed, this, [this](QPoint pos, Entry note) {
        if (selection_->longPress(note->noteId(), window()->width() >= 600)) auto t = showNoteContextMenu(pos, note);
    });
    selectionListener_ = selection_->addListener([this] {
        const bool multi = selection_->isMultiSelectMode();
        if (multi && !wasMulti_) toolbar_->showForMode();
        wasMulti_ = multi;
        toolbar_->setVisible(multi);
        toolbar_->setSelectedCount(selection_->selectedCount());
        model_->repaintAll();
        cards_->viewport()->update();
    });
    retranslate();
}

NoteListBody::~NoteListBody() {
    *alive_ = false;
    if (snackTimer_) Clock::current().cancel(snackTimer_);
    selection_->removeListener(selectionListener_);
}

void NoteListBody::setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

void NoteListBody::focusView() { focusFirstInRegion(stack_->currentWidget()); }

void NoteListBody::reset() {
    selection_->exitMultiSelectMode();
    context_->renamingNote = {};
    model_->setItems({});
    cardModel_->setItems({});
    setPinnedAbove({});
}

topics::TopicBoardWidget* NoteListBody::topicBoard() {
    if (topicBoard_) return topicBoard_;
    topicBoard_ = new topics::TopicBoardWidget(context_, *selection_, stack_);
    stack_->addWidget(topicBoard_);
    QPointer<NoteListBody> self(this);
    topics::TopicBoardWidget::Hooks h;
    h.selectTopic = [self](QString topic) {
        if (self) self->selectTopic(topic);
    };
    h.setRole = [self](QString id, topics::TopicRole role) {
        if (self) auto t = self->setTopicRole(id, role);
    };
    h.createTopic = [self] {
        if (self) auto t = self->createTopic();
    };
    h.applyTag = [self](QString tag, QStringList ids) {
        if (self) auto t = self->applyTopicTag(std::move(tag), std::move(ids));
    };
    h.openNote = [self](Entry note) {
        if (self) auto t = self->openFromList(note);
    };
    h.noteMenu = [self](QPoint pos, Entry note) {
        if (self) auto t = self->showNoteContextMenu(pos, note);
    };
    h.tagsOf = [context = context_](const NoteEntry& n) { return context->tagsOf(n); };
    h.tagStyle = [self](const QString& name) -> std::optional<TagStyle> {
        if (!self || !self->context_->tagStyle) return std::nullopt;
        return self->context_->tagStyle(name);
    };
    topicBoard_->setHooks(std::move(h));
    topicBoard_->onMessage = [self](QString text) {
        if (self) self->showSnack(text);
    };
    return topicBoard_;
}

topics::TopicTimelineView* NoteListBody::topicTimeline() {
    if (topicTimeline_) return topicTimeline_;
    topicTimeline_ = new topics::TopicTimelineView(context_, *selection_, stack_);
    stack_->addWidget(topicTimeline_);
    QPointer<NoteListBody> self(this);
    topics::TopicTimelineView::Hooks h;
    h.openNote = [self](Entry note) {
        if (self) auto t = self->openFromList(note);
    };
    h.noteMenu = [self](QPoint pos, Entry note) {
        if (self) auto t = self->showNoteContextMenu(pos, note);
    };
    topicTimeline_->setHooks(std::move(h));
    return topicTimeline_;
}

void NoteListBody::selectTopic(const QString& topic) {
    selectedTopics_.clear();
    if (!topic.isEmpty()) selectedTopics_ << topic;
    refresh();
}

QCoro::Task<void> NoteListBody::setTopicRole(QString noteId, topics::TopicRole role) {
    QPointer<NoteListBody> self(this);
    std::shared_ptr<VaultSession> session = engine_.session();
    if (!session || !session->isOpen()) co_return;
    const json::Object primary = session->topics().setUserOverride(noteId, role).second;
    // The list's entry and an open editor's entry hold the same map, so a later save of
    // either keeps the choice.
    if (const Entry e = engine_.find(noteId)) {
        e->meta.aiTopic = primary;
        if (const Entry open = openEntryOf(*e); open && open != e) open->meta.aiTopic = primary;
    }
    notes::SetMetadataRequest request;
    request.noteId = noteId;
    request.aiTopic = primary;
    request.notePassword = session->files().getCachedNpPassword(noteId);
    try {
        co_await session->notes().setMetadata(std::move(request));
    } catch (const std::exception& e) {
        log::error(QStringLiteral("NoteListBody"), QStringLiteral("Saving the topic role failed: ") + errorText(e));
        if (self) self->showSnack(localized(QStringLiteral("The role could not be saved: "), QStringLiteral("分类未能保存：")) + errorText(e));
    }
}

QCoro::Task<void> NoteListBody::createTopic() {
    QPointer<NoteListBody> self(this);
    DialogService::TextRequest request;
    request.title = localized(QStringLiteral("Create Topic"), QStringLiteral("新建主题"));
    request.hint = localized(QStringLiteral("Enter topic name (e.g., skerrownotes project)"),
                             QStringLiteral("输入主题名称（例如：skerrownotes 项目）"));
    std::optional<QString> name = co_await DialogService::instance().askText(window(), std::move(request));
    if (!self || !name) co_return;
    const QString topic = name->trimmed();
    if (topic.isEmpty() || !self->hooks_.newNoteWithTags) co_return;
    std::function<QCoro::Task<void>(QStringList)> create = self->hooks_.newNoteWithTags;
    QStringList tags{topic};
    co_await create(std::move(tags));
    if (self) self->selectTopic(topic);
}

// A discovered topic's tag on its notes; a failed write says so (the dialog does not wait).
QCoro::Task<void> NoteListBody::applyTopicTag(QString tag, QStringList noteIds) {
    QPointer<NoteListBody> self(this);
    try {
        co_await engine_.applyDiscoveredTopic(std::move(tag), std::move(noteIds));
    } catch (const std::exception& e) {
        if (self) self->showSnack(errorText(e));
    }
}

// The tag views and the calendar are built the first time they show (or are asked for):
// start-up builds what the first screen shows.
TagViewsBody* NoteListBody::tagViews() {
    if (tagViews_) return tagViews_;
    tagViews_ = new TagViewsBody(context_, *selection_, stack_);
    stack_->addWidget(tagViews_);
    auto entryAt = [this](const QString& noteId) -> Entry { return engine_.find(noteId); };
    connect(tagViews_, &TagViewsBody::openRequested, this, [this](Entry note) { auto t = openFromList(note); });
    connect(tagViews_, &TagViewsBody::menuRequested, this,
            [this](QPoint pos, Entry note) { auto t = showNoteContextMenu(pos, note); });
    connect(tagViews_, &TagViewsBody::noteIdActivated, this, [this, entryAt](const QString& noteId) {
        if (const Entry e = entryAt(noteId)) auto t = openFromList(e);
    });
    connect(tagViews_, &TagViewsBody::pinnedHeaderActivated, this, [this](int kind) {
        if (kind == int(ItemKind::pinnedHeader)) togglePinnedCollapsed();
        if (kind == int(ItemKind::pinnedFooter)) togglePinnedExpanded();
    });
    connect(tagViews_, &TagViewsBody::tagToggled, this, &NoteListBody::toggleTagFilter);
    connect(tagViews_, &TagViewsBody::clearRequested, this, [this] {
        explorer::ListFilters f = engine_.query().filters();
        f.tagFilter.clear();
        engine_.query().setFilters(f);
    });
    connect(tagViews_, &TagViewsBody::message, this, [this](const QString& text) { showSnack(text); });
    {
        TagFacetView::Hooks facet;
        facet.styleOf = [this](const QString& tag) {
            std::shared_ptr<VaultSession> s = engine_.session();
            return s ? s->tags().getStyle(tag) : TagStyle();
        };
        facet.classify = TagFacetView::classifierOver([this] { return engine_.session(); });
        facet.domains = [this] {
            std::shared_ptr<VaultSession> s = engine_.session();
            return s && s->isOpen() ? s->tags().domains().domains() : QList<TagDomain>();
        };
        facet.store = ownedCoroutine([this](QList<TagDomain> domains) -> QCoro::Task<void> {
            // The vault shown when the user stored them; held until the write ends.
            std::shared_ptr<VaultSession> s = engine_.session();
            if (!s || !s->isOpen())
                throw StateError(ErrorCode::locked,
                                 localized(QStringLiteral("No vault is open"), QStringLiteral("没有打开的笔记库")));
            const std::shared_ptr<TagDomainService> held = s->tags().domainsShared();
            co_await held->setDomains(std::move(domains));
        });
        QPointer<NoteListBody> self(this);
        facet.review = ownedCoroutine([self](QList<TagDomain> proposed, QString source,
                              QStringList uncategorized) -> QCoro::Task<std::optional<QList<TagDomain>>> {
            if (!self) co_return std::nullopt;
            co_return co_await showDomainPreviewDialog(self, std::move(proposed), std::move(source), std::move(uncategorized));
        });
        tagViews_->facetView()->setHooks(std::move(facet));
    }

    return tagViews_;
}

CalendarMonthView* NoteListBody::calendar() {
    if (calendar_) return calendar_;
    calendar_ = new CalendarMonthView(context_, *selection_, stack_);
    stack_->addWidget(calendar_);
    connect(calendar_, &CalendarMonthView::openRequested, this, [this](Entry note) { auto t = openFromList(note); });
    connect(calendar_, &CalendarMonthView::reminderRequested, this, [this](QDateTime at) {
        if (hooks_.createReminder) auto t = hooks_.createReminder(at);
    });
    connect(calendar_, &CalendarMonthView::menuRequested, this,
            [this](QPoint pos, Entry note) { auto t = showNoteContextMenu(pos, note); });
    // The cards' reminder operations are the agenda's, with its menus.
    connect(calendar_, &CalendarMonthView::reminderChoice, this, [this](explorer::CalReminderItem row, QString value, QPoint pos) {
        AgendaView* view = agenda();
        if (value == QLatin1String("snooze")) view->showSnoozeMenu(row, pos);
        else if (value == QLatin1String("row_menu")) view->showRowMenu(row, pos);
        else if (value == QLatin1String("activate")) view->activate(row);
        else view->runMenuChoice(row, value);  // "done", "reschedule"
    });
    connect(calendar_, &CalendarMonthView::filtersToggled, this, [this](explorer::CalFilters f) {
        if (!hooks_.settings || !hooks_.updateSettings) return;
        AppSettings s = hooks_.settings();
        s.calFilterNotes = f.notes;
        s.calFilterReminders = f.reminders;
        s.calFilterDueDates = f.dueDates;
        hooks_.updateSettings(s);
    });
    // A reminder card's note entries are the note menu's.
    connect(calendar_, &CalendarMonthView::noteMenuChoice, this, [this](Entry note, QString value) {
        const NoteMenuCallbacks::One* call = value == QLatin1String("pin")      ? &callbacks_.onTogglePinned
                                             : value == QLatin1String("rename") ? &callbacks_.onRenameNote
                                             : value == QLatin1String("delete") ? &callbacks_.onDeleteNote
                                                                                : nullptr;
        if (call && *call) auto t = (*call)(note);
    });
    return calendar_;
}

AgendaView* NoteListBody::agenda() {
    if (agenda_) return agenda_;
    agenda_ = new AgendaView(stack_);
    stack_->addWidget(agenda_);
    // Where the list's rows are in the focus chain, not at its end, where it was made.
    QWidget::setTabOrder(list_, agenda_->focusAnchor());
    return agenda_;
}

void NoteListBody::retranslate() {
    list_->setAccessibleName(localized(QStringLiteral("Notes"), QStringLiteral("笔记列表")));
    cards_->setAccessibleName(localized(QStringLiteral("Note cards"), QStringLiteral("笔记卡片")));
    pinnedList_->setAccessibleName(localized(QStringLiteral("Pinned notes"), QStringLiteral("置顶笔记")));
    quickTitle_->setText(iconGlyph(QStringLiteral("auto_awesome")) + QStringLiteral(" ") +
                         localized(QStringLiteral("Topics"), QStringLiteral("主题")));
    quickBar_->setAccessibleName(localized(QStringLiteral("Topics"), QStringLiteral("主题")));
    toolbar_->retranslate();
    tagTree_->retranslate();
    if (vaultGate_) vaultGate_->retranslate();
    dateTree_->retranslate();
    if (tagViews_) tagViews_->retranslate();
    if (calendar_) calendar_->retranslate();
    if (agenda_) agenda_->retranslate();
    refresh();
}

void NoteListBody::syncContext() {
    RowContext& c = *context_;
    c.currentNote = hooks_.currentNote ? hooks_.currentNote() : NoteId();
    c.rawSearch = engine_.query().searchText();
    c.query = engine_.query().query();
    if (hooks_.settings) c.settings = hooks_.settings();
    c.dark = hooks_.dark ? hooks_.dark() : false;
    if (hooks_.highlight) c.highlight = hooks_.highlight();
    if (hooks_.styleHints) c.styleHints = hooks_.styleHints();
    c.scheme = ColorScheme::fromSeed(hooks_.seed ? hooks_.seed() : QColor(0x5B, 0x75, 0x53), c.dark);
    c.wideWindow = window()->width() >= 600;
    c.semanticAvailable = engine_.search().semanticAvailable();
    c.semantic = engine_.search().semanticResults();
    if (std::shared_ptr<VaultSession> session = engine_.session(); session.get() != boundSession_) {
        boundSession_ = session.get();
        VaultSession* s = session.get();
        c.snippets.plainText = [s](const QString& id) -> std::optional<QString> {
            if (!s || !s->derived().isInitialized()) return std::nullopt;
            const SearchIndexEntry* e = s->derived().getSearchEntry(id);
            if (!e) return std::nullopt;
            return e->plainText();
        };
        c.tagStyle = [s](const QString& name) -> std::optional<TagStyle> {
            if (!s) return std::nullopt;
            return s->tags().getStyle(name);
        };
        c.tagNames = s ? &s->tagNames() : nullptr;
    }
}

void NoteListBody::showVaultGate() {
    if (!vaultGate_) {
        // Its own small header, scrolling by itself.
        vaultGate_ = new VaultWelcomeScreen(false, stack_);
        vaultGate_->setObjectName(QStringLiteral("explorerVaultGate"));
        stack_->addWidget(vaultGate_);
        connect(vaultGate_, &VaultWelcomeScreen::createRequested, this, [this] {
            if (hooks_.createVault) hooks_.createVault();
        });
        connect(vaultGate_, &VaultWelcomeScreen::openOtherRequested, this, [this] {
            if (hooks_.openOtherVault) hooks_.openOtherVault();
        });
        connect(vaultGate_, &VaultWelcomeScreen::openRecentRequested, this, [this](const QString& path) {
            if (hooks_.openRecentVault) hooks_.openRecentVault(path);
        });
        connect(vaultGate_, &VaultWelcomeScreen::syncRequested, this, [this] {
            if (hooks_.syncFromCloud) hooks_.syncFromCloud();
        });
    }
    if (hooks_.recentVaults) vaultGate_->setRecents(hooks_.recentVaults());
    setPinnedAbove({});
    stack_->setCurrentWidget(vaultGate_);
}

EntryList NoteListBody::displayedNotes() const {
    if (!engine_.catalog()) return {};
    return engine_.query().displayed(*engine_.catalog(), engine_.search(), Clock::current().now());
}

// Asked of the engine, whose memo holds the list: a copy kept here was one more per note.
EntryList NoteListBody::shownNotes() const {
    if (!engine_.catalog()) return {};
    const Body shown = shownBody(body_);
    return shown == Body::titles || shown == Body::cardGrid ? engine_.shown(Clock::current().now()) : displayedNotes();
}

void NoteListBody::refresh() {
    syncContext();
    if (!engine_.catalog()) {
        if (model_->rowCount() || cardModel_->rowCount() || pinnedModel_->rowCount()) reset();
        body_ = chooseBody(false, engine_.nav().listMode, engine_.nav().dimension, engine_.nav().tagSubView);
        showVaultGate();
        return;
    }
    explorer::NavState& nav_ = engine_.nav();
    explorer::ListQuery* query_ = &engine_.query();
    explorer::SearchController* searchCtl_ = &engine_.search();
    explorer::NoteCatalog* catalog_ = engine_.catalog();
    const QDateTime now = Clock::current().now();
    body_ = chooseBody(true, nav_.listMode, nav_.dimension, nav_.tagSubView);
    const Body shown = shownBody(body_);
    const EntryList displayed = query_->displayed(*catalog_, *searchCtl_, now);
    BodyInput in;
    in.shown = (shown == Body::titles || shown == Body::cardGrid) ? engine_.shown(now) : displayed;
    context_->hits = &searchCtl_->hitsFor(query_->query());
    EntryList pinned;
    for (const Entry& n : displayed)
        if (n->meta.pinned) pinned.push_back(n);
    std::stable_sort(pinned.begin(), pinned.end(), [](const Entry& a, const Entry& b) { return a->updated() > b->updated(); });
    in.body = shown;
    in.dimension = nav_.dimension;
    in.pinned = std::move(pinned);
    in.pinnedOnly = query_->filters().pinnedOnly;
    in.query = query_->query();
    in.semanticSections = searchCtl_->semanticAvailable() &&
                          (!query_->keywordHitIds().isEmpty() || !searchCtl_->semanticResults().empty());
    in.keywordHitIds = query_->keywordHitIds();
    in.pinnedCard = pinnedCard_;
    in.dayExpanded = &nav_.expanded;
    const bool sections = !in.query.isEmpty() && in.semanticSections;
    setPinnedAbove(shown == Body::dateTree || shown == Body::tagTree ? in.pinned : EntryList());
    if (shown == Body::dateTree) {
        const bool pinnedOnly = query_->filters().pinnedOnly;
        dateTree_->setTree(explorer::buildDateTree(displayed, query_->query(), context_->hits, nullptr, &engine_.tagNames()),
                           &nav_.expanded,
                           pinnedOnly && in.pinned.empty());
        stack_->setCurrentWidget(dateTree_);
        quickBar_->hide();
        return;
    }
    if (shown == Body::tagTree) {
        // The tags dimension shows the tag graph; every other dimension reads tags as paths.
        const bool graphMode = nav_.dimension == explorer::NavDimension::tags;
        std::shared_ptr<VaultSession> session = engine_.session();
        const QString sortMode = hooks_.settings ? hooks_.settings().tagSortMode : QStringLiteral("custom");
        explorer::TagTree tree = graphMode && session && session->isOpen()
                                     ? explorer::buildTagGraphTree(displayed, session->tags().graph(), sortMode,
                                                                   engine_.tagNames())
                                     : explorer::buildTagPathTree(displayed, engine_.tagNames());
        tagTree_->setTree(std::move(tree), graphMode, &nav_.expanded, sortMode);
        stack_->setCurrentWidget(tagTree_);
        quickBar_->hide();
        return;
    }
    if (shown == Body::agenda) {
        // Reminders, not notes: read from every note entry and the vault's reminder store.
        agenda()->setInput(agendaInputFor(engine_.session(), engine_.notes(), now.toMSecsSinceEpoch()));
        stack_->setCurrentWidget(agenda_);
        quickBar_->hide();
        return;
    }
    if (shown == Body::calendar) {
        // "Pinned Only" does not narrow the calendar; the other filters and the search do.
        explorer::EntryList listed = displayed;
        if (query_->filters().pinnedOnly) {
            explorer::ListFilters f = query_->filters();
            f.pinnedOnly = false;
            const TagNames& names = engine_.tagNames();
            listed = explorer::displayPipeline(
                explorer::baseFiltered(engine_.notes(), query_->query(), *context_->hits, f, names), f, now,
                [&names](const NoteEntry& e) { return explorer::ListQuery::effectiveKindOf(e, names); });
        }
        CalendarMonthView::Input cal;
        cal.listed = std::move(listed);
        cal.all = engine_.notes();
        if (const std::shared_ptr<VaultSession> s = engine_.session(); s && s->reminders().isReady())
            cal.pending = s->reminders().listPending();
        cal.query = query_->query();
        cal.hits = context_->hits;
        cal.weights = query_->weights();
        const AppSettings settings = hooks_.settings ? hooks_.settings() : AppSettings();
        cal.filters = {settings.calFilterNotes, settings.calFilterReminders, settings.calFilterDueDates};
        cal.now = now;
        calendar()->setInput(std::move(cal));
        stack_->setCurrentWidget(calendar_);
        quickBar_->hide();
        return;
    }
    if (shown == Body::tagFacet || shown == Body::tagUsage) {
        std::shared_ptr<VaultSession> session = engine_.session();
        TagViewsBody::Input views;
        views.body = shown;
        views.listed = displayed;
        views.pinned = in.pinned;
        views.pinnedCard = pinnedCard_;
        views.selected = query_->filters().tagFilter;
        views.tags = session && session->isOpen() ? &session->tags() : nullptr;
        views.dark = hooks_.dark && hooks_.dark();
        tagViews()->setInput(views);
        stack_->setCurrentWidget(tagViews_);
        quickBar_->hide();
        return;
    }
    if (shown == Body::topicBoard) {
        // Search order while searching, else pinned first and newest first.
        EntryList notes = displayed;
        if (query_->query().isEmpty())
            std::stable_sort(notes.begin(), notes.end(), [](const Entry& a, const Entry& b) {
                if (a->meta.pinned != b->meta.pinned) return a->meta.pinned;
                return a->updated() > b->updated();
            });
        std::shared_ptr<VaultSession> session = engine_.session();
        topics::TopicBoardWidget* board = topicBoard();
        board->setService(session && session->isOpen() ? &session->topics() : nullptr);
        board->setInput({std::move(notes), selectedTopics_, AiService::instance().isConfigured()});
        stack_->setCurrentWidget(board);
        quickBar_->hide();
        return;
    }
    if (shown == Body::topicTimeline) {
        EntryList notes = displayed;
        std::stable_sort(notes.begin(), notes.end(), [](const Entry& a, const Entry& b) { return a->updated() > b->updated(); });
        // The first selected topic the listed notes carry, else the one most of them carry.
        QStringList order;
        QHash<QString, EntryList> index;
        for (const Entry& n : notes)
            for (const QString& raw : explorer::entryTags(*n, engine_.tagNames())) {
                const QString name = raw.trimmed();
                if (name.isEmpty()) continue;
                EntryList& list = index[name];
                if (list.empty()) order << name;
                if (list.empty() || list.back() != n) list.push_back(n);
            }
        QString topic;
        for (const QString& s : selectedTopics_)
            if (index.contains(s)) {
                topic = s;
                break;
            }
        if (topic.isEmpty())
            for (const QString& name : order)
                if (topic.isEmpty() || index.value(name).size() > index.value(topic).size()) topic = name;
        std::shared_ptr<VaultSession> session = engine_.session();
        topics::TopicTimelineView* timeline = topicTimeline();
        timeline->setService(session && session->isOpen() ? &session->topics() : nullptr);
        timeline->setInput({topic, topic.isEmpty() ? notes : index.value(topic), AiService::instance().isConfigured()});
        stack_->setCurrentWidget(timeline);
        quickBar_->hide();
        return;
    }
    if (shown == Body::cardGrid) {
        std::vector<ListItem> cards;
        cards.reserve(in.shown.size());
        for (const Entry& n : in.shown) cards.push_back({.kind = ItemKind::titleRow, .note = n});
        cardModel_->setItems(std::move(cards));
        stack_->setCurrentWidget(cards_);
        quickBar_->hide();
        return;
    }
    std::vector<ListItem> items = buildItems(in);
    const bool uniform = std::all_of(items.begin(), items.end(), [](const ListItem& i) { return i.kind == ItemKind::titleRow; });
    RowDelegateBase* delegate = shown == Body::titles ? titleDelegate_ : noteDelegate_;
    if (list_->itemDelegate() != delegate) list_->setRowDelegate(delegate);
    if (list_->uniformItemSizes() != uniform) list_->setUniformItemSizes(uniform);
    model_->setItems(std::move(items));
    stack_->setCurrentWidget(list_);
    const QStringList top = (shown == Body::titles && nav_.dimension == explorer::NavDimension::topics && !sections)
                                ? topTagsForTopics(in.shown, engine_.tagNames())
                                : QStringList();
    rebuildQuickBar(top);
}

void NoteListBody::setPinnedAbove(const EntryList& pinned) {
    if (pinned.empty()) {
        if (pinnedModel_->rowCount()) pinnedModel_->setItems({});
        pinnedList_->hide();
        return;
    }
    BodyInput card;
    card.body = Body::flat;
    card.pinned = pinned;
    card.pinnedCard = pinnedCard_;
    pinnedModel_->setItems(buildItems(card));
    // As tall as its rows, but never more than half the body: past that the card scrolls.
    int h = 0;
    for (int r = 0; r < pinnedModel_->rowCount(); ++r) h += pinnedList_->sizeHintForRow(r);
    const int cap = std::max(height() / 2, pinnedList_->sizeHintForRow(0) * 3);
    pinnedList_->setVerticalScrollBarPolicy(h > cap ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    pinnedList_->setFixedHeight(std::min(h, cap));
    pinnedList_->show();
}

void NoteListBody::rebuildQuickBar(const QStringList& tags) {
    quickBar_->setVisible(!tags.isEmpty());
    if (tags == quickTags_) {
        for (auto* chip : quickBar_->findChildren<QVTagChip*>()) {
            QVTagChip::Options o = chip->options();
            o.selected = tagFilter_.contains(o.label);
            chip->setOptions(o);
        }
        return;
    }
    quickTags_ = tags;
    QWidget* chips = quickBar_->findChild<QWidget*>(QStringLiteral("topicsChips"));
    for (auto* old : chips->findChildren<QVTagChip*>()) old->deleteLater();
    for (const QString& name : tags) {
        QVTagChip::Options o;
        o.label = name;
        if (context_->tagStyle) o.style = context_->tagStyle(name);
        o.selectable = true;
        o.dense = true;
        o.selected = tagFilter_.contains(name);
        auto* chip = new QVTagChip(o, chips);
        chip->setAccessibleName(name);
        chip->onSelected = [this, name](bool on) {
            // The chip only shows the choice; the titles list does not filter by tags.
            if (on)
                tagFilter_.insert(name);
            else
                tagFilter_.remove(name);
            rebuildQuickBar(quickTags_);
        };
        chips->layout()->addWidget(chip);
    }
}

void NoteListBody::toggleTagFilter(const QString& tag, bool selected) {
    explorer::ListFilters f = engine_.query().filters();
    if (selected) {
        f.tagFilter.insert(tag);
        if (std::shared_ptr<VaultSession> s = engine_.session(); s && s->isOpen()) s->tags().recordTagUsage(tag);
    } else {
        f.tagFilter.remove(tag);
    }
    engine_.query().setFilters(f);
}

void NoteListBody::togglePinnedCollapsed() {
    pinnedCard_.collapsed = !pinnedCard_.collapsed;
    if (pinnedCard_.collapsed) pinnedCard_.expanded = false;
    refresh();
}

void NoteListBody::togglePinnedExpanded() {
    pinnedCard_.expanded = !pinnedCard_.expanded;
    refresh();
}

void NoteListBody::toggleDay(const QString& key) {
    engine_.nav().expanded[key] = !engine_.nav().expanded[key];
    refresh();
}

const NoteId& NoteListBody::renamingNote() const { return context_->renamingNote; }

explorer::Entry NoteListBody::openEntryOf(const NoteEntry& note) const {
    if (explorer::Entry open = engine_.openEntry(note.noteId())) return open;
    return hooks_.openEntry ? hooks_.openEntry(note.id()) : nullptr;
}

QCoro::Task<void> NoteListBody::openFromList(Entry note) {
    emit noteActivated(note->id());
    co_return;
}

QCoro::Task<bool> NoteListBody::switchTo(Entry note) {
    const std::weak_ptr<bool> alive = alive_;
    if (hooks_.openNote) co_await hooks_.openNote(note->id());
    if (alive.expired()) co_return false;
    // A switch that was refused or cancelled leaves another note current: act on nothing.
    const NoteId current = hooks_.currentNote ? hooks_.currentNote() : NoteId();
    co_return RowContext::isNote(*note, current);
}

QCoro::Task<void> NoteListBody::swipeRow(Entry note, bool towardsEnd) {
    const QPointer<NoteListBody> self(this);
    if (towardsEnd) {
        // Pinning switches to the note first and stops when the switch does not happen.
        const NoteMenuCallbacks::One pin = callbacks_.onTogglePinned;
        if (pin) co_await pin(note);
        co_return;
    }
    if (!co_await switchTo(note) || !self) co_return;
    std::shared_ptr<VaultSession> session = engine_.session();
    if (!session) co_return;
    // The swipe is the confirmation: the note goes to the trash without a question.
    try {
        co_await session->notes().trash(note->id());
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
    if (!self) co_return;
    try {
        co_await engine_.scan();
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
}

// ---- Inline rename ----

bool NoteListBody::startInlineRename(const NoteId& id) {
    const NoteId target = id.isEmpty() ? (hooks_.currentNote ? hooks_.currentNote() : NoteId()) : id;
    if (target.isEmpty()) return false;
    if (stack_->currentWidget() != list_) return false;
    const int row = model_->rowOfNote(target);
    if (row < 0) return false;
    if (!context_->renamingNote.isEmpty()) cancelInlineRename();
    context_->renamingNote = target;
    const QModelIndex index = model_->index(row);
    list_->scrollTo(index);
    list_->setCurrentIndex(index);
    return list_->editRow(index);
}

void NoteListBody::cancelInlineRename() {
    if (context_->renamingNote.isEmpty()) return;
    context_->renamingNote = {};
    if (QWidget* editor = list_->indexWidget(list_->currentIndex())) Q_UNUSED(editor);
    list_->closePersistentEditor(list_->currentIndex());
    list_->setFocus();
}

QCoro::Task<void> NoteListBody::submitInlineRename(Entry note, QString text) {
    context_->renamingNote = {};
    auto renaming = renameNote(std::move(note), std::move(text));
    co_await std::move(renaming);
}

QCoro::Task<bool> NoteListBody::renameNote(Entry note, QString text) {
    const QString title = text.trimmed();
    if (title.isEmpty() || title == note->meta.title) co_return false;
    std::shared_ptr<VaultSession> session = engine_.session();
    if (!session) co_return false;
    const std::weak_ptr<bool> alive = alive_;
    const QString old = note->meta.title;
    const QString id = note->id();
    note->setTitle(title);
    try {
        const qint64 now = Clock::current().nowMs();
        auto retitle = [title, now](IndexRecord& r) {
            r.title = title;
            r.setTitleUpdatedMs(now);
        };
        notes::RecordsRequest titleChange;
        titleChange.changes.push_back({id, std::move(retitle)});
        co_await session->notes().updateRecords(std::move(titleChange));
        // The old title stays a name of the note, so links to it still resolve.
        QStringList aliases = note->meta.aliases;
        if (!old.trimmed().isEmpty() && !aliases.contains(old)) aliases.push_back(old);
        note->meta.aliases = aliases;
        // The open editor writes its entry's metadata with its next save: it must hold the
        // new title and the alias too, or that save puts the old record back.
        explorer::Entry open = openEntryOf(*note);
        if (open && open != note) {
            open->meta.title = title;
            open->meta.aliases = aliases;
        }
        // A note no editor holds gets the title in its document too: its next opening reads
        // the document, and a save from there would put the old title back in the index.
        if (!open && (!note->meta.hasNp || session->notes().notePasswordFor(id, std::nullopt))) {
            notes::SetMetadataRequest request;
            request.noteId = id;
            request.title = title;
            request.aliases = aliases;
            try {
                co_await session->notes().setMetadata(std::move(request));
            } catch (const std::exception& e) {
                log::swallowed(QStringLiteral("NoteList"), QStringLiteral("writing the renamed title into the note"), e);
            }
            if (alive.expired()) co_return false;
        }
        notes::RecordsRequest aliasChange;
        aliasChange.keepUpdatedTime = true;
        aliasChange.changes.push_back({id, [aliases](IndexRecord& r) { r.aliases = aliases; }});
        co_await session->notes().updateRecords(std::move(aliasChange));
        if (alive.expired()) co_return false;
        if (hooks_.renamed) co_await hooks_.renamed(note, title, old);
        if (alive.expired()) co_return false;
        emit notice(localized(QStringLiteral("Renamed to \"%1\""), QStringLiteral("已重命名为\"%1\"")).arg(title));
        co_return true;
    } catch (const std::exception& e) {
        if (alive.expired()) co_return false;
        // The list must not show a title the index does not hold.
        if (note->meta.title == title) note->setTitle(old);
        emit renameFailed(userMessage(e));
    }
    co_return false;
}

// ---- Menus ----

QCoro::Task<void> NoteListBody::showNoteContextMenu(QPoint globalPos, Entry note) {
    const std::weak_ptr<bool> alive = alive_;
    if (selection_->isMultiSelectMode() && selection_->isSelected(note->noteId())) {
        const bool cancel =
            co_await NoteContextMenu::showMultiSelect(this, globalPos, selection_->selectedNotes(engine_.notes()), callbacks_);
        // "Cancel Selection" ends the multi-selection.
        if (cancel && !alive.expired()) selection_->exitMultiSelectMode();
        co_return;
    }
    if (selection_->isMultiSelectMode()) selection_->exitMultiSelectMode();
    const bool multiTab = hooks_.settings ? hooks_.settings().enableMultiTab : true;
    co_await NoteContextMenu::showSingleSelect(this, note, globalPos, callbacks_, !multiTab);
}

void NoteListBody::showSnack(const QString& text, const QString& action, std::function<void()> onAction) {
    snackLabel_->setText(text);
    snackAction_->setText(action);
    snackAction_->setAccessibleName(action);
    snackAction_->setVisible(!action.isEmpty());
    snackCallback_ = std::move(onAction);
    snack_->show();
    if (snackTimer_) Clock::current().cancel(snackTimer_);
    snackTimer_ = Clock::current().schedule(10'000, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        snackTimer_ = 0;
        snack_->hide();
        snackCallback_ = {};
    });
}

std::optional<QString> NoteListBody::snackText() const {
    if (snack_->isHidden()) return std::nullopt;
    return snackLabel_->text();
}

void NoteListBody::setTagSortMode(const QString& mode) {
    if (!hooks_.settings || !hooks_.updateSettings) return;
    const AppSettings now = hooks_.settings();
    if (now.tagSortMode == mode) return;
    hooks_.updateSettings(now.copyWith({.tagSortMode = mode}));
    refresh();
}

QCoro::Task<void> NoteListBody::dropNote(QString noteId, QString tagName) {
    const QPointer<NoteListBody> self(this);
    const Entry note = engine_.find(noteId);
    if (!note) co_return;
    explorer::TagEdits edits(engine_);
    try {
        co_await edits.addTagToNote(note->id(), tagName);
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        co_return;
    }
    SignalService::instance().emitSignal(
        SignalType::saved, localized(QStringLiteral("Tag %1 added"), QStringLiteral("已添加标签 %1")).arg(tagName));
    if (self) refresh();
}

QCoro::Task<void> NoteListBody::dropTag(QString draggedId, QString rowId, bool above, bool nest) {
    const QPointer<NoteListBody> self(this);
    explorer::TagEdits edits(engine_);
    try {
        if (nest) {
            // The shared drop: refused links keep the parents, the outcome in the list's bar.
            TagDropCallbacks cb;
            cb.onRefresh = [self] {
                if (self) auto t = self->rescanAndRefresh();
            };
            cb.showMessage = [self](QString text, bool) {
                if (self) self->showSnack(text);
            };
            co_await handleTagDrop(this, engine_.session(), draggedId, rowId, std::move(cb));
            co_return;
        } else if (!co_await edits.reorder(draggedId, rowId, above)) {
            if (self)
                self->showSnack(localized(QStringLiteral("Hold Ctrl and drag to set as child tag"),
                                          QStringLiteral("按住 Ctrl 拖拽可设为子标签")));
            co_return;
        } else if (self) {
            // A reorder shows the custom order it wrote.
            self->setTagSortMode(QStringLiteral("custom"));
        }
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
    if (self) self->refresh();
}

QCoro::Task<void> NoteListBody::dropNoteOnPath(QString noteId, QString rowKey) {
    const QPointer<NoteListBody> self(this);
    const Entry note = engine_.find(noteId);
    if (!note) co_return;
    explorer::TagPathEdits edits(engine_);
    try {
        co_await edits.moveNoteToPath(note->id(), rowKey);
        SignalService::instance().emitSignal(
            SignalType::saved, localized(QStringLiteral("Note moved to %1"), QStringLiteral("笔记已移至 %1"))
                                   .arg(rowKey.split(explorer::kPathSeparator).last()));
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
    if (self) self->refresh();
}

QCoro::Task<void> NoteListBody::dropPath(QString draggedKey, QString rowKey) {
    const QPointer<NoteListBody> self(this);
    explorer::TagPathEdits edits(engine_);
    int matched = 0;
    try {
        const auto result = co_await edits.movePath(draggedKey, rowKey, &matched);
        if (result == explorer::TagPathEdits::MoveResult::intoItself)
            SignalService::instance().emitSignal(
                SignalType::error, localized(QStringLiteral("Cannot move to subfolder"), QStringLiteral("无法移动到子文件夹")));
        else if (result == explorer::TagPathEdits::MoveResult::moved && matched > 0)
            SignalService::instance().emitSignal(
                SignalType::saved, localized(QStringLiteral("Successfully renamed %1 occurrence(s)"),
                                             QStringLiteral("成功重命名 %1 处"))
                                       .arg(matched));
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(
            SignalType::error, localized(QStringLiteral("Rename failed: %1"), QStringLiteral("重命名失败: %1")).arg(errorText(e)));
    }
    if (self) self->refresh();
}

void NoteListBody::showTagRowMenu(QPoint globalPos, const QString& key) {
    static const QString pathPrefix = QStringLiteral("tagtree:");
    static const QString graphPrefix = QStringLiteral("taggraph:");
    if (key.startsWith(graphPrefix)) {
        auto t = showTagGraphMenu(globalPos, key.mid(graphPrefix.size()));
        return;
    }
    if (!key.startsWith(pathPrefix)) return;
    const QString pathKey = key.mid(pathPrefix.size());
    const QStringList parts = pathKey.split(explorer::kPathSeparator);
    const QPointer<NoteListBody> self(this);
    TagMenuHelper::showContextMenu(
        this, globalPos, parts,
        [self](QStringList tags) {
            if (self && self->hooks_.newNoteWithTags) auto t = self->hooks_.newNoteWithTags(std::move(tags));
        },
        [self, parts](QString oldKey, QString name) {
            QStringList renamed = parts;
            renamed.last() = name;
            if (self) auto t = self->renameTagPath(oldKey, explorer::pathKey(renamed));
        },
        [self, parts] {
            if (self) auto t = self->editTagStyle(parts.last());
        },
        parts.last());
}

QCoro::Task<void> NoteListBody::showTagGraphMenu(QPoint globalPos, QString tagId) {
    // Held weakly across the menu and its dialogs: the vault may close meanwhile.
    const std::weak_ptr<VaultSession> session = engine_.session();
    if (const std::shared_ptr<VaultSession> open = session.lock(); !open || !open->isOpen()) co_return;
    const QPointer<NoteListBody> self(this);
    TagContextMenuOptions options;
    options.showCreateNote = true;
    options.showManageTags = true;
    const std::optional<TagContextResult> chosen =
        co_await showTagContextMenu(this, session, globalPos, tagId, options);
    if (!self || !chosen) co_return;
    TagContextCallbacks cb;
    cb.editStyle = [self](QString id) {
        if (self) auto t = self->editTagStyle(id);
    };
    cb.refresh = [self] {
        if (self) auto t = self->rescanAndRefresh();
    };
    cb.onChildAdded = [self](QString parentId, QString) {
        if (!self) return;
        self->engine_.nav().expanded[QStringLiteral("taggraph:") + parentId] = true;
        self->refresh();
    };
    cb.onCreateNote = [self](QString name) {
        if (self && self->hooks_.newNoteWithTags) auto t = self->hooks_.newNoteWithTags({name});
    };
    cb.onSelectNotes = [self](QString name) {
        if (!self) return;
        self->selection_->selectNotesByTag(name, self->engine_.notes(), self->engine_.tagNames());
        // The selection shows as a flat list; the tags dimension keeps its tree.
        if (self->engine_.nav().listMode == explorer::ListMode::tagTree &&
            self->engine_.nav().dimension != explorer::NavDimension::tags)
            self->engine_.switchToListMode(explorer::ListMode::flat);
        self->refresh();
    };
    cb.onDeleteNotes = [self](QString name) {
        if (!self || !self->callbacks_.onBatchDelete) return;
        NoteRefs notes;
        for (const Entry& n : self->engine_.notes())
            if (explorer::entryTags(*n, self->engine_.tagNames()).contains(name)) notes.push_back(n);
        if (!notes.empty()) auto t = self->callbacks_.onBatchDelete(std::move(notes));
    };
    cb.onManageTags = [self](QString) {
        if (self && self->callbacks_.onOpenTagCenter) auto t = self->callbacks_.onOpenTagCenter();
    };
    co_await handleTagContextResult(this, session, *chosen, std::move(cb));
}

QCoro::Task<void> NoteListBody::showTagEmptyAreaMenu(QPoint globalPos) {
    const QPointer<NoteListBody> self(this);
    auto added = [self] {
        if (self) auto t = self->rescanAndRefresh();
    };
    co_await showEmptyAreaContextMenu(this, engine_.session(), std::move(added), globalPos);
}

QCoro::Task<void> NoteListBody::rescanAndRefresh() {
    const QPointer<NoteListBody> self(this);
    try {
        co_await engine_.scan();
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
    if (self) self->refresh();
}

QCoro::Task<void> NoteListBody::renameTagPath(QString oldKey, QString newKey) {
    const QPointer<NoteListBody> self(this);
    explorer::TagPathEdits edits(engine_);
    try {
        const int matched = co_await edits.renamePath(oldKey, newKey);
        if (matched > 0)
            SignalService::instance().emitSignal(
                SignalType::saved,
                localized(QStringLiteral("Successfully renamed %1 occurrence(s)"), QStringLiteral("成功重命名 %1 处")).arg(matched));
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(
            SignalType::error, localized(QStringLiteral("Rename failed: %1"), QStringLiteral("重命名失败: %1")).arg(errorText(e)));
    }
    if (self) self->refresh();
}

QCoro::Task<void> NoteListBody::editTagStyle(QString tagId) {
    const QPointer<NoteListBody> self(this);
    co_await TagStyleEditor::showModal(this, engine_.session(), tagId);
    if (self) self->refresh();
}

QCoro::Task<void> NoteListBody::dropOnRoot(QString tagId) {
    const QPointer<NoteListBody> self(this);
    explorer::TagEdits edits(engine_);
    try {
        if (co_await edits.makeRoot(tagId))
            SignalService::instance().emitSignal(
                SignalType::saved,
                localized(QStringLiteral("Set \"%1\" as root tag"), QStringLiteral("已将 \"%1\" 设为顶级标签")).arg(tagId));
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
    if (self) self->refresh();
}

QCoro::Task<void> NoteListBody::undoBatch(QPointer<NoteListBody> self,
                                          std::shared_ptr<KnowledgeApplyTransaction> transaction) {
    if (!self) co_return;
    if (!transaction->canUndo()) {
        self->showSnack(localized(QStringLiteral("Undo window expired"), QStringLiteral("撤销窗口已过期")));
        co_return;
    }
    try {
        knowledge::KnowledgeApplicator applicator(knowledgeVaultFor(self->engine_.session(), self->hooks_.reloadNote));
        co_await applicator.undoTransaction(*transaction);
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
    if (!self) co_return;
    try {
        co_await self->engine_.scan();
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
    if (self) self->showSnack(localized(QStringLiteral("Changes reverted"), QStringLiteral("已撤销本次整理")));
}

void NoteListBody::showUndoSnack(std::shared_ptr<KnowledgeApplyTransaction> transaction) {
    const QPointer<NoteListBody> self(this);
    const int n = int(transaction->changes().size());
    showSnack(localizedCount(n, QStringLiteral("%1 change applied"), QStringLiteral("%1 changes applied"),
                             QStringLiteral("已应用 %1 项变更"))
                  .arg(n),
              // The action's label: nothing is reverted until it is pressed.
              localized(QStringLiteral("Undo"), QStringLiteral("撤销")),
              [self, transaction] { auto t = undoBatch(self, transaction); });
}

bool NoteListBody::openKnowledgeOrganizer() {
    std::shared_ptr<VaultSession> session = engine_.session();
    if (!session || !session->isOpen()) return false;
    std::shared_ptr<knowledge::KnowledgeVault> vault = knowledgeVaultFor(session, hooks_.reloadNote);
    const QPointer<NoteListBody> self(this);
    knowledge::OrganizerHost host;
    host.notes = vault->notes();
    host.getNote = [weak = std::weak_ptr<knowledge::KnowledgeVault>(vault)](const QString& id) -> std::optional<knowledge::KnowledgeNote> {
        std::shared_ptr<knowledge::KnowledgeVault> v = weak.lock();
        if (!v) return std::nullopt;
        for (knowledge::KnowledgeNote& n : v->notes())
            if (n.id == id) return n;
        return std::nullopt;
    };
    host.onApplied = [self] {
        if (!self) return;
        auto t = [](QPointer<NoteListBody> self) -> QCoro::Task<void> {
            if (!self) co_return;
            try {
                co_await self->engine_.scan();
            } catch (const std::exception& e) {
                SignalService::instance().emitSignal(SignalType::error, userMessage(e));
            }
        }(self);
    };
    auto handOver = [self](std::shared_ptr<KnowledgeApplyTransaction> tx) {
        if (self && tx && tx->canUndo()) self->showUndoSnack(std::move(tx));
    };
    host.onLateTransaction = handOver;
    showKnowledgeOrganizer(this, AiService::instance(), std::move(vault), std::move(host), handOver);
    return true;
}

NoteMenuCallbacks NoteListBody::ownMenuCallbacks() {
    NoteMenuCallbacks c;
    const QPointer<NoteListBody> self(this);
    const auto rescan = ownedCoroutine([self]() -> QCoro::Task<void> {
        if (!self) co_return;
        try {
            co_await self->engine_.scan();
        } catch (const std::exception& e) {
            SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        }
    });
    // Stores each note's pinned or hidden flag as it now is, in the note and its index record.
    const auto storeFlags = ownedCoroutine([self](NoteRefs notes, bool pin) -> QCoro::Task<void> {
        if (!self || !self->engine_.session()) co_return;
        std::shared_ptr<VaultSession> session = self->engine_.session();
        for (const NoteRef& n : notes) {
            notes::SetMetadataRequest r;
            r.noteId = n->id();
            if (pin)
                r.pinned = n->meta.pinned;
            else
                r.hidden = n->meta.hidden;
            co_await session->notes().setMetadata(std::move(r));
            if (!self) co_return;
            if (pin) self->engine_.pins().setPinned(n->noteId(), n->meta.pinned);
            // The open editor's entry keeps the flag for its next save.
            if (explorer::Entry open = self->openEntryOf(*n); open && open != n) {
                if (pin)
                    open->meta.pinned = n->meta.pinned;
                else
                    open->meta.hidden = n->meta.hidden;
            }
        }
        if (pin && self) co_await self->engine_.pins().save();
    });
    c.onTogglePinned = ownedCoroutine([self, rescan](NoteRef note) -> QCoro::Task<void> {
        if (!self || !co_await self->switchTo(note) || !self) co_return;
        try {
            co_await self->engine_.togglePin(note->noteId());
        } catch (const std::exception& e) {
            SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        }
        co_await rescan();
    });
    c.onToggleHidden = ownedCoroutine([self, storeFlags, rescan](NoteRef note) -> QCoro::Task<void> {
        if (!self || !co_await self->switchTo(note) || !self) co_return;
        note->meta.hidden = !note->meta.hidden;
        NoteRefs one{note};
        try {
            co_await storeFlags(std::move(one), false);
        } catch (const std::exception& e) {
            SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        }
        co_await rescan();
    });
    c.onRenameNote = ownedCoroutine([self](NoteRef note) -> QCoro::Task<void> {
        if (self) self->startInlineRename(note->noteId());
        co_return;
    });
    const auto trash = ownedCoroutine([self, rescan](NoteRefs notes) -> QCoro::Task<bool> {
        if (!self || !self->engine_.session() || notes.empty()) co_return false;
        const QString what = notes.size() == 1
                                 ? QStringLiteral("\"") + shownTitle(notes.front()->meta.title) + QStringLiteral("\"")
                                 : noteCountText(notes.size());
        DialogService::Question q;
        q.title = localized(QStringLiteral("Move to Trash"), QStringLiteral("移到回收站"));
        q.text = localized(QStringLiteral("Move %1 to the trash?"), QStringLiteral("将%1移到回收站？")).arg(what);
        q.confirm = localized(QStringLiteral("Move to Trash"), QStringLiteral("移到回收站"));
        q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
        if (!co_await DialogService::instance().confirm(self, q) || !self || !self->engine_.session()) co_return false;
        std::shared_ptr<VaultSession> session = self->engine_.session();
        try {
            for (const NoteRef& n : notes) co_await session->notes().trash(n->id());
        } catch (const std::exception& e) {
            SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        }
        co_await rescan();
        co_return true;
    });
    c.onDeleteNote = ownedCoroutine([trash](NoteRef note) -> QCoro::Task<void> {
        NoteRefs one{note};
        co_await trash(std::move(one));
    });
    c.onBatchDelete = ownedCoroutine([self, trash](NoteRefs notes) -> QCoro::Task<void> {
        if (co_await trash(notes) && self) self->selection_->exitMultiSelectMode();
    });
    const auto batch = ownedCoroutine([self, storeFlags, rescan](NoteRefs notes, bool pin) -> QCoro::Task<void> {
        try {
            co_await storeFlags(notes, pin);
        } catch (const std::exception& e) {
            SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        }
        if (!self) co_return;
        self->selection_->exitMultiSelectMode();
        co_await rescan();
    });
    c.onBatchPinned = [batch](NoteRefs notes) { return batch(std::move(notes), true); };
    c.onBatchHidden = [batch](NoteRefs notes) { return batch(std::move(notes), false); };
    c.onBatchTags = ownedCoroutine([self, rescan](NoteRefs notes) -> QCoro::Task<void> {
        if (!self || !self->engine_.session() || notes.empty()) co_return;
        std::shared_ptr<VaultSession> session = self->engine_.session();
        QStringList known;
        for (const TagNode& t : session->tags().allTags())
            if (!t.deletedAt) known << t.name;
        std::shared_ptr<KnowledgeApplyTransaction> done =
            co_await showBatchTagDialog(self, batchNotes(notes, session->tagNames()), known, knowledgeVaultFor(session, self->hooks_.reloadNote));
        if (!self || !done || done->changes().empty()) co_return;
        // A run that stopped part way: what landed is listed and offered for undo all the same.
        if (done->error())
            SignalService::instance().emitSignal(SignalType::error, localized(QStringLiteral("Error: "), QStringLiteral("错误：")) + *done->error());
        co_await rescan();
        if (!self) co_return;
        self->selection_->exitMultiSelectMode();
        self->showUndoSnack(done);
    });
    c.onCopyWikiLink = [](NoteRef note) -> QCoro::Task<void> {
        QGuiApplication::clipboard()->setText(QStringLiteral("[[") + note->meta.title.trimmed() + QStringLiteral("]]"));
        SignalService::instance().emitSignal(SignalType::info, localized(QStringLiteral("Link copied"), QStringLiteral("链接已复制")));
        co_return;
    };
    c.onSelectAll = [self] {
        if (self) self->selection_->selectAllNotes(self->engine_.notes());
    };
    c.onRefreshList = [rescan] { auto t = rescan(); };
    return c;
}

}  // namespace skerrow::sidebar
