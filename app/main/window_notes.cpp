#include "main/window_notes.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "main/notes_app.h"
#include "models/note_model.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/note_list_engine.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_resolver.h"
#include "services/notes/note_service.h"
#include "services/process/clipboard_guard.h"
#include "services/process/signal_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/tabs/kind_styles.h"
#include "services/tabs/meta_save_controller.h"
#include "services/tabs/note_flows.h"
#include "services/tabs/tabs_controller.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "ui/home/editor_area.h"
#include "ui/home/tab_strip.h"
#include "ui/sidebar/panel/note_list_body.h"
#include "ui/sidebar/note_list_model.h"
#include "ui/sidebar/panel/note_list_panel.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/editor/note_header/note_header_component.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "widgets/toolbox/toolbox_controller.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("HomePage");

// The title field the pane shows: the rich page's own header, or the header bar of the other layout.
// The title field the pane shows, and whether it takes edits.
struct ShownTitle {
    QWidget* field = nullptr;
    bool readOnly = true;
    void selectAll() const {
        if (auto* line = qobject_cast<QLineEdit*>(field)) line->selectAll();
        if (auto* page = qobject_cast<HeaderTitleField*>(field)) page->selectAll();
    }
};
ShownTitle shownTitleField(EditorPane& pane) {
    if (NoteHeaderComponentBuilder* header = pane.virtualBlocks().header(); header && header->widget()) {
        HeaderTitleField* title = header->widget()->titleField();
        if (title && title->isVisible()) return {title, title->isReadOnly()};
    }
    QLineEdit* title = pane.titleField();
    if (title && title->isVisible()) return {title, title->isReadOnly()};
    return {};
}

// The page lays out the rich header a few frames after the note loads: each try waits one
// frame. The keyboard is taken from where it was when the note was asked for, or from the new
// note itself (its pane gives its body the keyboard as it loads); once anything outside took it
// (a click elsewhere), the tries end.
void focusTitleWhenShown(QPointer<EditorPane> pane, int triesLeft, QPointer<QWidget> before) {
    // Nor is the keyboard of a window the user is not in moved.
    if (!pane || !pane->isVisible() || !pane->isActiveWindow()) return;
    QWidget* now = QApplication::focusWidget();
    if (now != before.data() && !(now && pane->isAncestorOf(now))) return;
    if (const ShownTitle title = shownTitleField(*pane); title.field) {
        if (title.readOnly) return;
        title.field->setFocus(Qt::OtherFocusReason);
        title.selectAll();
        return;
    }
    if (triesLeft <= 0) return;
    constexpr int kFrameMs = 16;
    QTimer::singleShot(kFrameMs, pane, [pane, triesLeft, before] { focusTitleWhenShown(pane, triesLeft - 1, before); });
}

constexpr int kTitleFocusTries = 60;
constexpr int kUnsavedNoteSnackMs = 15000;
// After a note's first paint, the UI thread free this long counts as the opening finished.
constexpr int kOpeningSettleMs = 1000;

// Calls back once a widget of the pane has painted and the UI thread then stayed free for a
// moment: a note whose paint never ends (or hangs right after) never calls back.
class OpeningWatch : public QObject {
public:
    OpeningWatch(QWidget* pane, std::function<void()> done, QObject* parent)
        : QObject(parent), pane_(pane), done_(std::move(done)) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_ && pane_ && watched->isWidgetType() &&
            (watched == pane_.data() || pane_->isAncestorOf(static_cast<QWidget*>(watched)))) {
            painted_ = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(kOpeningSettleMs, this, [this] {
                if (pane_ && done_) std::exchange(done_, {})();
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> pane_;
    std::function<void()> done_;
    bool painted_ = false;
};

}  // namespace

WindowNotes::WindowNotes(NotesApp& app, QWidget& page, Host& host) : app_(app), page_(page), host_(host) {}

WindowNotes::~WindowNotes() = default;

std::shared_ptr<NoteEntry> WindowNotes::currentEntry() const { return host_.editorArea().tabs().current(); }
EditorPane* WindowNotes::pane() const { return host_.editorArea().activePane(); }

void WindowNotes::install() {
    connect(host_.editorArea().strip(), &TabStrip::newTabMenuRequested, this, &WindowNotes::showNewNoteMenu);
    // Whatever ends the application, the pane's last content goes to the note service first
    // (the session's own close then writes it).
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { host_.editorArea().flushAllNow(); });
    // The application losing the user (another window, a locked screen, the session ending)
    // writes the open note now rather than at the next autosave.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) host_.editorArea().flushAllNow();
    });
    // The current note's opening ends with its pane painted: then its mark goes.
    // Looked at a turn later: the area also tells of changes while it is taken down.
    const auto watchSoon = [this, area = QPointer<EditorArea>(&host_.editorArea())] {
        QTimer::singleShot(0, this, [this, area] {
            if (area) watchOpening();
        });
    };
    connect(&host_.editorArea(), &EditorArea::currentChanged, this, watchSoon);
    connect(&host_.editorArea(), &EditorArea::activePaneSettled, this, watchSoon);
    autosave_.startPeriodic(kAutosaveMs, [this] {
        ++autosaveTicks_;
        host_.editorArea().flushAllNow(false);
        // Metadata changed outside the editor (its entry marked) is written on the same tick.
        tabs::MetaSaveController& meta = host_.metaSave();
        if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->dirty && !meta.saving()) {
            auto t = meta.save();
            Q_UNUSED(t);
        }
    });
}

// ---- New notes ----

bool WindowNotes::ensureUnlockedOrSnack(const QString& action) {
    if (const auto& session = host_.session(); session && !host_.vaultLocked() && session->store().isUnlocked())
        return true;
    host_.showSnack(
        localized(QStringLiteral("Vault password required to %1"), QStringLiteral("需要库密码才能%1")).arg(action), 0);
    return false;
}

QCoro::Task<void> WindowNotes::createNote(QStringList tags, QString initialContent) {
    auto made = newNoteFlow(std::move(tags), std::move(initialContent));
    co_await std::move(made);
}

QCoro::Task<std::optional<QString>> WindowNotes::newNoteFlow(QStringList tags, QString initialContent) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session) co_return std::nullopt;
    if (!ensureUnlockedOrSnack(localized(QStringLiteral("Creating Note"), QStringLiteral("新建笔记"))))
        co_return std::nullopt;
    // Made in memory, listed and opened at once; the disk follows behind. The editor's first
    // save waits for the note's write (the note service orders them), so typing at once loses
    // nothing.
    PreparedNote prepared;
    try {
        prepared = tabs::prepareNewNote(*session, initialContent, tags);
    } catch (const std::exception& e) {
        SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        co_return std::nullopt;
    }
    const std::shared_ptr<NoteEntry> entry = prepared.created.entry;
    const QString noteId = prepared.created.record.id;
    if (explorer::NoteCatalog* catalog = host_.listEngine().catalog()) {
        catalog->hold(entry);
        catalog->updateTagsIncremental(prepared.created.record.tags);
    }
    session->resolver().updateNote(entry, noteId);
    // Started before the editor opens, so that the editor's first save finds it running.
    auto writing = session->notes().persistCreated(std::move(prepared));
    co_await host_.editorArea().open(entry);
    if (alive.expired()) co_return noteId;
    host_.rebuild();
    focusNewNoteTitle(noteId);
    try {
        co_await std::move(writing);
    } catch (const std::exception& e) {
        if (!alive.expired()) reportUnsavedNewNote(entry, userMessage(e));
    }
    co_return noteId;
}

void WindowNotes::focusNewNoteTitle(const QString& noteId) {
    EditorPane* pane = host_.editorArea().activePane();
    if (!pane || pane->note().id() != noteId) return;
    // A new note is named first: the keyboard goes to its title, the default title selected so
    // that typing replaces it.
    const QPointer<EditorPane> target(pane);
    const QPointer<QWidget> before(QApplication::focusWidget());
    if (pane->isLoaded()) {
        focusTitleWhenShown(target, kTitleFocusTries, before);
        return;
    }
    // The pane gives its body the keyboard when it has loaded; the title takes it after that.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(
        pane, &EditorPane::loaded, this,
        [target, once, before] {
            QObject::disconnect(*once);
            focusTitleWhenShown(target, kTitleFocusTries, before);
        },
        Qt::QueuedConnection);
}

void WindowNotes::reportUnsavedNewNote(const std::shared_ptr<NoteEntry>& entry, const QString& error) {
    // Still listed and open, marked unsaved; what is typed stays in the editor and in the
    // note's pending save, which writes the note again on each of its retries.
    entry->dirty = true;
    const QPointer<WindowNotes> self(this);
    const QString noteId = entry->id();
    const QString text = localized(QStringLiteral("Note persist failed: "), QStringLiteral("笔记持久化失败: ")) + error;
    const auto retry = [self, noteId] {
        if (self) auto t = self->retryNewNote(noteId);
    };
    SignalService::instance().emitSignal(SignalType::error, text, retry);
    // The status line shows no buttons, and later save errors replace the signal: the retry
    // stays offered in the snack bar.
    host_.showSnackWithAction(text, kUnsavedNoteSnackMs, localized(QStringLiteral("Retry"), QStringLiteral("重试")),
                              retry);
    host_.editorArea().refreshTabs();
}

QCoro::Task<void> WindowNotes::retryNewNote(QString noteId) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->creation().hasFailedPersist(noteId)) co_return;
    try {
        co_await session->creation().retryPersist(noteId);
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        if (const std::shared_ptr<NoteEntry> entry = openEntry(noteId)) reportUnsavedNewNote(entry, userMessage(e));
        co_return;
    }
    if (alive.expired()) co_return;
    // What was typed meanwhile goes out now rather than at the next retry of its save (which
    // may be running, holding it).
    // The note exists now; edits that could not be written stay pending and are said, not
    // reported as saved.
    std::optional<QString> editsFailed;
    try {
        if (const std::optional<NoteId> id = NoteId::tryFrom(noteId)) co_await session->notes().settle(*id);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("writing the new note's edits"), e);
        editsFailed = userMessage(e);
    }
    if (alive.expired()) co_return;
    if (editsFailed) {
        host_.showSnack(localized(QStringLiteral("Save failed: "), QStringLiteral("保存失败：")) + *editsFailed, 0);
        co_return;
    }
    host_.showSnack(localized(QStringLiteral("Note saved"), QStringLiteral("笔记已保存")), 0);
}

QCoro::Task<void> WindowNotes::newCanvasNote() {
    const std::weak_ptr<bool> alive = alive_;
    const std::optional<QString> id = co_await newNoteFlow();
    if (!id || alive.expired()) co_return;
    // The rich editor of the new note may need a few turns of the event loop to come up.
    constexpr int kAttempts = 31;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        co_await yieldToEventLoop();
        if (alive.expired()) co_return;
        EditorPane* pane = host_.editorArea().activePane();
        if (!pane || pane->note().id() != *id || !pane->isWysiwyg()) continue;
        const InsertMenuActions actions = pane->formatDispatch().insertMenuActions();
        if (actions.canvas) actions.canvas();
        co_return;
    }
    log::info(kTag, QStringLiteral("no rich editor for the new whiteboard note; it stays a plain note"));
}

void WindowNotes::showNewNoteMenu() {
    QToolButton* button = host_.editorArea().strip()->newTabButton();
    if (!button || !button->isVisible()) return;
    auto* menu = new QMenu(&page_);
    menu->setObjectName(QStringLiteral("newNoteMenu"));
    menu->setAccessibleName(localized(QStringLiteral("New note menu"), QStringLiteral("新建笔记菜单")));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString noteText = localized(QStringLiteral("New Note"), QStringLiteral("新建笔记"));
    QAction* note = menu->addAction(page_.style()->standardIcon(QStyle::SP_FileIcon), noteText);
    note->setObjectName(QStringLiteral("note"));
    note->setData(QStringLiteral("note"));
    const QString canvasText = localized(QStringLiteral("New Whiteboard Note"), QStringLiteral("新建白板笔记"));
    QAction* canvas = menu->addAction(page_.style()->standardIcon(QStyle::SP_FileDialogDetailedView), canvasText);
    canvas->setObjectName(QStringLiteral("canvas"));
    canvas->setData(QStringLiteral("canvas"));
    const QPointer<WindowNotes> self(this);
    connect(note, &QAction::triggered, this, [self] {
        if (self) auto t = self->createNote();
    });
    connect(canvas, &QAction::triggered, this, [self] {
        if (self) auto t = self->newCanvasNote();
    });
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// ---- Opening notes ----

QCoro::Task<void> WindowNotes::openNote(QString noteId) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || noteId.isEmpty()) co_return;
    // One record, looked up by id (the store is unlocked while its session is open).
    const std::optional<IndexRecord> record = session->store().findRecord(noteId);
    if (!record || record->trashed) co_return;
    // A note already open keeps its entry (its unsaved metadata included).
    std::shared_ptr<NoteEntry> entry = openEntry(noteId);
    if (!entry) entry = tabs::entryForRecord(session->vaultPath(), *record);
    try {
        co_await host_.editorArea().open(std::move(entry));
    } catch (const std::exception& e) {
        if (!alive.expired()) SignalService::instance().emitSignal(SignalType::error, userMessage(e));
    }
    if (alive.expired()) co_return;
    host_.rebuild();
}

QCoro::Task<void> WindowNotes::openLinkedNote(QString target) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->isOpen()) co_return;
    // "Title", "Title#block", "Title|shown": the shown text plays no part.
    const QString text = target.section(QLatin1Char('|'), 0, 0).trimmed();
    if (text.isEmpty()) co_return;
    QString name = text;
    std::optional<QString> block;
    if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 1) {
        name = text.left(hash).trimmed();
        const QString rest = text.mid(hash + 1).trimmed();
        if (!rest.isEmpty()) block = rest;
    }
    std::optional<QString> id;
    try {
        id = co_await session->notes().resolveTitle(name);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("resolving a linked note's title"), e);
    }
    if (alive.expired() || session != host_.session()) co_return;
    if (!id) {
        // An id works too, for a note the list shows now.
        for (const std::shared_ptr<NoteEntry>& n : host_.listEngine().filtered())
            if (n->id() == name) {
                id = name;
                break;
            }
    }
    if (!id) {
        DialogService::Question ask;
        ask.title = localized(QStringLiteral("Note Does Not Exist"), QStringLiteral("笔记不存在"));
        ask.text = localized(QStringLiteral("Create a new note named \"%1\"?"),
                             QStringLiteral("是否创建名为 \"%1\" 的新笔记？"))
                       .arg(name);
        ask.confirm = localized(QStringLiteral("Create"), QStringLiteral("创建"));
        ask.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
        const bool create = co_await DialogService::instance().confirm(&page_, ask);
        if (!create || alive.expired() || session != host_.session()) co_return;
        co_await createAndSwitchTo(name);
        co_return;
    }
    const std::shared_ptr<NoteEntry> current = currentEntry();
    const bool isCurrent = current && current->id() == *id;
    if (isCurrent && !block) {
        host_.showSnack(localized(QStringLiteral("Already in current note"), QStringLiteral("已在当前笔记中")), 0);
        co_return;
    }
    if (!isCurrent) {
        co_await openNote(*id);
        if (alive.expired() || !block) co_return;
    }
    // The note's rich editor may need a few turns to come up before it can scroll.
    constexpr int kAttempts = 31;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        EditorPane* p = pane();
        if (p && p->note().id() == *id && p->isLoaded() && p->richEditor()) {
            p->controller().scrollToBlockById(*block);
            co_return;
        }
        co_await yieldToEventLoop();
        if (alive.expired()) co_return;
    }
}

QCoro::Task<void> WindowNotes::createAndSwitchTo(QString title) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->isOpen()) co_return;
    if (!session->store().isUnlocked()) {
        host_.showSnack(localized(QStringLiteral("Please unlock the vault first"), QStringLiteral("请先解锁笔记库")),
                        0);
        co_return;
    }
    notes::CreateRequest request;
    request.title = title;
    request.tagNames = {localized(QStringLiteral("Wikilink"), QStringLiteral("双链"))};
    request.options.kind = QStringLiteral("note");
    try {
        const notes::CreateResult made = co_await session->notes().create(std::move(request));
        if (alive.expired() || session != host_.session()) co_return;
        co_await rescan();
        if (alive.expired()) co_return;
        co_await openNote(made.noteId);
    } catch (const std::exception& e) {
        if (!alive.expired()) SignalService::instance().emitSignal(SignalType::error, userMessage(e));
        co_return;
    }
    if (alive.expired()) co_return;
    host_.showSnack(
        localized(QStringLiteral("Created and switched to \"%1\""), QStringLiteral("已创建并跳转至 \"%1\"")).arg(title),
        0);
}

std::shared_ptr<NoteEntry> WindowNotes::openEntry(const QString& noteId) const {
    // The open-notes model holds the one entry every tab, pane and window of the note shares.
    if (const std::shared_ptr<VaultSession> session = host_.session(); session && session->isOpen())
        if (const std::optional<NoteId> id = NoteId::tryFrom(noteId))
            if (std::shared_ptr<NoteEntry> shared = session->openNotes().entry(*id)) return shared;
    if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && current->id() == noteId) return current;
    for (const std::shared_ptr<NoteEntry>& e : host_.editorArea().tabs().tabs())
        if (e->id() == noteId) return e;
    return nullptr;
}

EditorPane* WindowNotes::paneOfNote(const NoteEntry& note) const {
    if (!note.isVaultNote()) return nullptr;
    for (EditorPane* p : host_.editorArea().livePanes())
        if (const std::shared_ptr<NoteEntry> shown = p->noteEntry(); shown && shown->noteId() == note.noteId())
            return p;
    return nullptr;
}

int WindowNotes::tabOfNote(const NoteEntry& note) const {
    if (!note.isVaultNote()) return -1;
    const QList<std::shared_ptr<NoteEntry>>& open = host_.editorArea().tabs().tabs();
    for (int i = 0; i < open.size(); ++i)
        if (open[i]->noteId() == note.noteId()) return i;
    return -1;
}

// ---- Tabs ----

void WindowNotes::nextTab() { host_.editorArea().nextTab(); }
void WindowNotes::previousTab() { host_.editorArea().previousTab(); }
void WindowNotes::closeActiveTab() {
    auto t = host_.editorArea().closeActiveTab();
    Q_UNUSED(t);
}

void WindowNotes::runMoreAction(const QString& id) {
    if (host_.runNoteMoreAction(id)) return;
    if (id == QLatin1String("copy_markdown")) {
        EditorPane* p = pane();
        const QString text = p ? p->text() : QString();
        if (text.isEmpty()) return;
        ClipboardGuard::instance().setText(text, app_.settings().clearClipboardAfterSeconds);
        host_.showSnack(
            localized(QStringLiteral("Markdown copied to clipboard"), QStringLiteral("Markdown 已复制到剪贴板")), 0);
    } else if (id == QLatin1String("import")) {
        auto t = host_.importDocuments();
        Q_UNUSED(t);
    }
}

// ---- The list ----

void WindowNotes::attachList(std::shared_ptr<VaultSession> session) {
    explorer::NoteListEngine::Hooks listHooks;
    listHooks.flushEditors = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) host_.editorArea().flushAllNow(false);  // a cell being edited stays open
    };
    listHooks.openEntry = [this,
                           alive = std::weak_ptr<bool>(alive_)](const QString& noteId) -> std::shared_ptr<NoteEntry> {
        if (alive.expired()) return nullptr;
        return openEntry(noteId);
    };
    host_.styleHints().load(session ? std::optional<QString>(session->vaultPath()) : std::nullopt);
    host_.listEngine().attach(session, std::move(listHooks));
    host_.editorArea().setSession(session);
    restorePending_ = true;
}

void WindowNotes::detachList() {
    NoteListPanel& panel = host_.noteListPanel();
    panel.setCurrentNote({});
    host_.listEngine().detach();
    panel.model()->clear();
}

QCoro::Task<void> WindowNotes::rescan(std::function<void()> listReady) {
    const std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<VaultSession> session = host_.session();
    if (!session || !session->isOpen()) co_return;
    co_await host_.listEngine().scan();
    // The session may have begun to close meanwhile: its store is gone then.
    if (alive.expired() || session != host_.session() || !session->isOpen()) co_return;
    EditorArea& area = host_.editorArea();
    // A note moved to the trash from the list leaves the editor and its tab.
    QStringList gone;
    for (const std::shared_ptr<NoteEntry>& open : area.tabs().tabs())
        if (const std::optional<IndexRecord> r = session->store().findRecord(open->id()); !r || r->trashed)
            gone << open->id();
    if (const std::shared_ptr<NoteEntry> current = currentEntry(); current && !gone.contains(current->id()))
        if (const std::optional<IndexRecord> r = session->store().findRecord(current->id()); !r || r->trashed)
            gone << current->id();
    for (const QString& id : gone) area.dropNote(id);
    if (listReady) listReady();
    if (alive.expired() || session != host_.session() || !session->isOpen()) co_return;
    // The first list of a vault opens its notes: the tabs of the last session, else one note.
    if (!std::exchange(restorePending_, false)) co_return;
    co_await openFirstNotes(session);
    if (alive.expired() || session != host_.session() || !session->isOpen()) co_return;
    reopenToolbox();
}

QCoro::Task<void> WindowNotes::openFirstNotes(std::shared_ptr<VaultSession> session) {
    const std::weak_ptr<bool> alive = alive_;
    if (currentEntry()) co_return;
    // The list paints before the note opens (a large vault's list and a pane each take a while).
    co_await yieldToEventLoop();
    if (alive.expired() || session != host_.session() || !session->isOpen() || currentEntry()) co_return;
    // A note whose opening did not finish the last time (the program was stopped while it
    // opened) is offered, not opened: opening it again might hold the program again.
    const std::optional<QString> unfinished = host_.editorArea().tabs().takeUnfinishedOpening();
    const bool restored = restoreTabs(unfinished);
    if (unfinished) offerUnfinishedOpening(*unfinished);
    if (restored) co_return;
    std::shared_ptr<NoteEntry> target =
        explorer::restoreTarget(host_.listEngine().notes(), std::nullopt, host_.editorArea().tabs().lastOpenedNoteId());
    if (target && unfinished && target->id() == *unfinished) target.reset();
    if (target) co_await openNote(target->id());
}

void WindowNotes::offerUnfinishedOpening(const QString& noteId) {
    const std::shared_ptr<VaultSession> session = host_.session();
    if (!session) return;
    const std::optional<IndexRecord> record = session->store().findRecord(noteId);
    if (!record || record->trashed) return;
    // A hidden note is not named on the screen.
    const QString title = record->title.isEmpty() || record->hidden
                              ? localized(QStringLiteral("A note"), QStringLiteral("一篇笔记"))
                              : QStringLiteral("“%1”").arg(record->title);
    const QString text = localized(QStringLiteral("%1 was not reopened: it did not finish opening last time."),
                                   QStringLiteral("%1没有重新打开：上次它没有打开完成。"))
                             .arg(title);
    const QPointer<WindowNotes> self(this);
    host_.showSnackWithAction(text, kUnsavedNoteSnackMs, localized(QStringLiteral("Open"), QStringLiteral("打开")),
                              [self, noteId] {
                                  if (self) auto t = self->openNote(noteId);
                              });
}

void WindowNotes::watchOpening() {
    const std::shared_ptr<NoteEntry> current = currentEntry();
    EditorPane* p = pane();
    if (!current || !p || !p->isLoaded()) return;
    // Only a note still marked, and not watched already.
    if (host_.editorArea().tabs().openingMark() != current->id()) return;
    if (openingWatch_ && openingWatched_ == current->id()) return;
    openingWatched_ = current->id();
    if (openingWatch_) openingWatch_->deleteLater();
    const QPointer<WindowNotes> self(this);
    const QString id = current->id();
    openingWatch_ = new OpeningWatch(
        p,
        [self, id] {
            if (self) self->host_.editorArea().tabs().openingShown(id);
        },
        this);
    p->update();  // a pane shown already paints again for the watch
}

void WindowNotes::reopenToolbox() {
    // The toolbox open at the last run opens again, once, over the pane of the first note. The
    // restored tabs' pane may come, show or load a moment later: each of those tries again until
    // a pane has opened it.
    if (!host_.listEngine().nav().reopenToolboxPending) return;
    auto links = std::make_shared<std::vector<QMetaObject::Connection>>();
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [this, links, weak = std::weak_ptr<std::function<void()>>(attempt)] {
        explorer::NavState& nav = host_.listEngine().nav();
        EditorPane* p = pane();
        if (nav.reopenToolboxPending && p) {
            p->openToolbox();
            if (p->toolbox()->isOpen())
                nav.reopenToolboxPending = false;
            else if (auto again = weak.lock())
                links->push_back(QObject::connect(p, &EditorPane::loaded, &page_, [again] { (*again)(); }));
        }
        if (!nav.reopenToolboxPending) {
            for (const QMetaObject::Connection& c : *links) QObject::disconnect(c);
            links->clear();
        }
    };
    links->push_back(
        QObject::connect(&host_.editorArea(), &EditorArea::currentChanged, &page_, [attempt] { (*attempt)(); }));
    (*attempt)();
}

bool WindowNotes::restoreTabs(const std::optional<QString>& unfinished) {
    const AppSettings s = app_.settings();
    const std::shared_ptr<VaultSession> session = host_.session();
    if (!s.enableMultiTab || !session) return false;
    // Only notes of this vault that are still there come back.
    QList<std::shared_ptr<NoteEntry>> entries;
    int active = int(s.lastActiveTabIndex);
    const QString vault = QDir::cleanPath(session->vaultPath());
    for (int i = 0; i < s.openedNotePaths.size(); ++i) {
        // The settings name a tab by its note's path: the entry it names tells its id and vault.
        const NoteEntry named(s.openedNotePaths[i], NoteMeta(QString(), false, NoteKind::note, std::nullopt, {}),
                              QString());
        const std::optional<IndexRecord> record = named.isVaultNote() && named.vaultDir() == vault
                                                      ? session->store().findRecord(named.noteId().toString())
                                                      : std::nullopt;
        if (!record || record->trashed || (unfinished && record->id == *unfinished)) {
            if (i < s.lastActiveTabIndex) --active;
            continue;
        }
        entries << tabs::entryForRecord(session->vaultPath(), *record);
    }
    if (entries.isEmpty()) return false;
    host_.editorArea().tabs().restoreTabs(entries, std::clamp(active, 0, int(entries.size()) - 1));
    if (const std::shared_ptr<NoteEntry> current = currentEntry())
        host_.noteListPanel().setCurrentNote(current->noteId());
    return true;
}

void WindowNotes::renameCurrentInList() { host_.noteListPanel().body()->startInlineRename(); }

// ---- Writing what is open ----

void WindowNotes::save() {
    EditorPane* p = pane();
    if (!p) return;
    auto t = p->manualSave();
    Q_UNUSED(t);
    // The metadata too, when it changed since it was last written.
    auto m = host_.metaSave().save();
    Q_UNUSED(m);
}

QCoro::Task<void> WindowNotes::saveOpenMetadata() {
    const std::weak_ptr<bool> alive = alive_;
    tabs::MetaSaveController& meta = host_.metaSave();
    // The current note's through its own save (it takes the title field's text).
    if (meta.dirty()) co_await meta.save();
    if (alive.expired() || !host_.session()) co_return;
    for (const std::shared_ptr<NoteEntry>& e : host_.editorArea().openEntries()) {
        std::shared_ptr<VaultSession> session = host_.session();
        if (!session || !e->dirty || e->masked || !session->noteService().hasUnwrittenChanges(*e)) continue;
        try {
            co_await session->notes().saveEntryMetadata(e);
        } catch (const std::exception& ex) {
            // It stays unwritten and is named to the user.
            log::swallowed(kTag, QStringLiteral("saving an open note's metadata before the quit"), ex);
        }
        if (alive.expired()) co_return;
    }
}

}  // namespace skerrow
