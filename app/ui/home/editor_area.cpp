#include "ui/home/editor_area.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/sync/sync_status_service.h"
#include "services/notes/file_service.h"
#include "services/notes/note_resolver.h"
#include "services/notes/note_service.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "ui/editor_pane/editor_pane.h"
#include "theme/paper_on_theme.h"
#include "ui/home/keyboard_at_start.h"
#include "ui/home/tab_strip.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/color_utils.h"
#include "utils/log.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/help/editor_empty_state.h"
#include "utils/owned_coroutine.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("EditorArea");

QString quoted(const QString& title) { return QStringLiteral("\"%1\"").arg(title); }

}  // namespace

EditorArea::EditorArea(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("editorArea"));
    tabs_ = std::make_unique<tabs::TabsController>(makeHost());
    tabs_->setMultiTab(inputs_.settings().enableMultiTab);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    strip_ = new TabStrip(this);
    col->addWidget(strip_);
    stack_ = new QStackedWidget(this);
    empty_ = new EditorEmptyState(false, true, [this] {
        if (inputs_.newNote) inputs_.newNote();
    }, stack_);
    stack_->addWidget(empty_);
    col->addWidget(stack_, 1);
    // The empty state shows the sync of the vault this area shows, whichever vault a change is of.
    connect(&SyncStatusService::instance(), &SyncStatusService::changed, this, [this](const QString&) { showSyncStatus(); });

    connect(tabs_.get(), &tabs::TabsController::changed, this, [this] { sync(); });
    connect(strip_, &TabStrip::tabPressed, this, [this](int index) {
        auto t = tabs_->switchToTab(index);
        Q_UNUSED(t);
    });
    connect(strip_, &TabStrip::tabCloseRequested, this, [this](int index) {
        auto t = tabs_->closeTab(index);
        Q_UNUSED(t);
    });
    connect(strip_, &TabStrip::tabMenuRequested, this, [this](int index, QPoint pos) { showTabMenu(index, pos); });
    connect(strip_, &TabStrip::reorderRequested, this, [this](int from, int to) { tabs_->reorderTabs(from, to); });
    connect(strip_, &TabStrip::popoutRequested, this, [this](int index) {
        if (inputs_.popout) inputs_.popout(index);
    });
    connect(strip_, &TabStrip::newTabRequested, this, [this] {
        if (inputs_.newNote) inputs_.newNote();
    });
    connect(strip_, &TabStrip::moreSelected, this, [this](const QString& id) {
        if (id == QLatin1String("opened_tabs")) {
            showOpenedTabsList();
        } else if (id == QLatin1String("history")) {
            if (EditorPane* pane = activePane()) pane->showHistoryDialog();
        } else if (id == QLatin1String("new_note")) {
            if (inputs_.newNote) inputs_.newNote();
        } else if (inputs_.moreAction) {
            inputs_.moreAction(id);
        }
    });
    strip_->setActionAvailable([this](const QString& id) {
        static const QStringList own{QStringLiteral("new_note"), QStringLiteral("opened_tabs"), QStringLiteral("history")};
        return own.contains(id) || (inputs_.moreActionAvailable && inputs_.moreActionAvailable(id));
    });
    retranslate();
    sync();
}

EditorArea::~EditorArea() {
    *alive_ = false;
    if (const std::shared_ptr<VaultSession> session = session_.lock(); session && session->isOpen() && openNotesListener_)
        session->openNotes().unsubscribe(openNotesListener_);
    for (auto it = watched_.begin(); it != watched_.end(); ++it)
        if (auto e = it->entry.lock()) e->removeListener(it->id);
    // The panes write what they hold as they go; they go before the tab model they report to.
    for (const QPointer<EditorPane>& p : std::as_const(panes_))
        if (p) delete p.data();
    if (single_) delete single_.data();
}

tabs::TabsController::Host EditorArea::makeHost() {
    using Answer = tabs::TabsController::UnsavedAnswer;
    tabs::TabsController::Host host;
    host.useWindows = inputs_.useWindows;
    host.flushPane = ownedCoroutine([this](std::shared_ptr<NoteEntry> entry) -> QCoro::Task<void> {
        const NoteId id = entry->noteId();
        QPointer<EditorPane> pane = paneOf(id);
        if (pane) co_await pane->flushSaveChainAsync();
        // A write still in flight (one a pane started before, or the one a tab's pane handed to
        // the note service as it went) lands, or fails, before the tab is asked about.
        const std::shared_ptr<VaultSession> session = session_.lock();
        if (session && session->isOpen() && session->notes().isBusy(id)) co_await session->notes().settle(id);
    });
    host.unsaved = [this](const NoteId& id) { return isUnsaved(id); };
    host.hold = [this](std::shared_ptr<NoteEntry> entry) -> OpenNotes::Hold {
        const std::shared_ptr<VaultSession> session = session_.lock();
        if (!session || !session->isOpen() || !entry->isVaultNote()) return {};
        return session->openNotes().hold(entry->noteId(), [entry] { return entry; });
    };
    host.flushPaneNow = [this](std::shared_ptr<NoteEntry> entry) {
        if (EditorPane* pane = paneOf(entry->noteId())) pane->flushSaveChain();
    };
    host.askUnsaved = ownedCoroutine([this](QString title) -> QCoro::Task<Answer> {
        DialogService::Choice choice;
        choice.title = localized(QStringLiteral("Unsaved Changes"), QStringLiteral("未保存的更改"));
        choice.text = localized(QStringLiteral("Save changes to %1?"), QStringLiteral("是否保存对 %1 的更改？")).arg(quoted(title));
        choice.buttons = {localized(QStringLiteral("Discard"), QStringLiteral("放弃")),
                          localized(QStringLiteral("Cancel"), QStringLiteral("取消")),
                          localized(QStringLiteral("Save"), QStringLiteral("保存"))};
        choice.primary = 2;
        const std::optional<int> picked = co_await DialogService::instance().choose(this, choice);
        // Dismissing the question keeps the tab: nothing is lost unasked.
        if (!picked || *picked == 1) co_return Answer::cancel;
        co_return *picked == 0 ? Answer::discard : Answer::save;
    });
    host.askCloseWithUnsaved = ownedCoroutine([this](int count) -> QCoro::Task<bool> {
        DialogService::Question q;
        q.title = localized(QStringLiteral("Close Other Tabs"), QStringLiteral("关闭其他标签页"));
        q.text = localizedCount(count, QStringLiteral("%1 tab has unsaved changes, continue?"),
                                QStringLiteral("%1 tabs have unsaved changes, continue?"),
                                QStringLiteral("有 %1 个标签页包含未保存的更改，是否继续？"))
                     .arg(count);
        q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
        q.confirm = localized(QStringLiteral("Continue"), QStringLiteral("继续"));
        const bool yes = co_await DialogService::instance().confirm(this, q);
        co_return yes;
    });
    host.saveEntry = ownedCoroutine([this](std::shared_ptr<NoteEntry> entry) -> QCoro::Task<bool> {
        const std::shared_ptr<VaultSession> session = session_.lock();
        if (!session || !session->isOpen()) co_return false;
        const bool written = co_await session->notes().saveEntryMetadata(std::move(entry));
        co_return written;
    });
    // The note-password cache policy "none": a note left is asked for its password again.
    // Without a session nothing is cached to forget: the caches went with the vault.
    host.forgetPlainContent = [this](std::shared_ptr<NoteEntry> entry) {
        const std::shared_ptr<VaultSession> session = session_.lock();
        if (!session) return;
        session->noteService().clearPrimaryJsonCache(entry->id());
        session->files().clearSessionCache(entry->id());
    };
    // A note masked again opens as it is: its pane reads it and asks for its password itself.
    host.unlockMasked = [](std::shared_ptr<NoteEntry> entry) -> QCoro::Task<std::optional<QString>> {
        co_return QString(entry->text);  // a copy: the task's promise would move the entry's text out
    };
    host.cleanupDebounce = [this](QString noteId) {
        if (const std::shared_ptr<VaultSession> session = session_.lock())
            session->noteService().cleanupDebounceState(noteId);
    };
    host.info = [this](QString text) {
        if (inputs_.info) inputs_.info(text);
    };
    host.warning = host.info;
    host.error = [this](QString text) {
        if (inputs_.error) inputs_.error(text);
    };
    host.snack = [this](QString text, int ms) {
        if (inputs_.snack) inputs_.snack(text, ms);
    };
    host.saveSessionState = [this](QStringList paths, int active) {
        if (inputs_.saveSessionState) inputs_.saveSessionState(paths, active);
    };
    return host;
}

EditorPane* EditorArea::paneOf(const NoteId& id) const {
    if (id.isEmpty()) return nullptr;
    if (single_ && single_->note().noteId() == id) return single_.data();
    const QPointer<EditorPane> p = panes_.value(id);
    return p.data();
}

EditorPane* EditorArea::activePane() const {
    const std::shared_ptr<NoteEntry> current = tabs_->current();
    return current ? paneOf(current->noteId()) : nullptr;
}

QList<EditorPane*> EditorArea::livePanes() const {
    QList<EditorPane*> out;
    if (single_) out << single_.data();
    for (const QPointer<EditorPane>& p : panes_)
        if (p) out << p.data();
    return out;
}

bool EditorArea::stripShown() const { return tabs_->multiTab() && !compact_; }

bool EditorArea::isUnsaved(const std::shared_ptr<NoteEntry>& entry) const { return entry && isUnsaved(entry->noteId()); }

bool EditorArea::isUnsaved(const NoteId& id) const {
    const std::shared_ptr<VaultSession> session = session_.lock();
    return !id.isEmpty() && session && session->isOpen() && session->openNotes().isDirty(id);
}

void EditorArea::setSession(std::shared_ptr<VaultSession> session) {
    if (const std::shared_ptr<VaultSession> old = session_.lock(); old && old->isOpen() && openNotesListener_)
        old->openNotes().unsubscribe(openNotesListener_);
    openNotesListener_ = 0;
    session_ = session;
    showSyncStatus();
    // The unsaved marks follow the model: a write landing or failing redraws the strip.
    if (session && session->isOpen())
        openNotesListener_ = session->openNotes().subscribe([this, alive = std::weak_ptr<bool>(alive_)](const NoteId&) {
            if (!alive.expired()) QTimer::singleShot(0, this, [this] { refreshStrip(); });
        });
    tabs_->setVault(session ? std::optional<QString>(session->vaultPath()) : std::nullopt);
    tabs_->setNpCachePolicy(inputs_.settings().npCachePolicy);
    sync();
}

void EditorArea::applySettings() {
    const AppSettings s = inputs_.settings();
    tabs_->setNpCachePolicy(s.npCachePolicy);
    if (tabs_->multiTab() != s.enableMultiTab) tabs_->setMultiTab(s.enableMultiTab);
    sync();
    for (EditorPane* p : livePanes()) p->followSettings();
    // The theme or a paper colour may have changed with the settings.
    refreshStripColors();
}

void EditorArea::setCompact(bool compact) {
    if (compact_ == compact) return;
    compact_ = compact;
    sync();
}

QCoro::Task<void> EditorArea::open(std::shared_ptr<NoteEntry> entry) {
    co_await tabs_->openNote(std::move(entry));
}

QCoro::Task<QPointer<EditorPane>> EditorArea::shownPane(NoteId id, qint64 ms) {
    const std::weak_ptr<bool> alive = alive_;
    QPointer<EditorArea> self(this);
    const qint64 until = Clock::current().nowMs() + ms;
    for (;;) {
        const std::shared_ptr<NoteEntry> current = tabs_->current();
        if (!current || current->noteId() != id) co_return QPointer<EditorPane>();
        EditorPane* pane = activePane();
        if (pane && pane->isLoaded()) co_return QPointer<EditorPane>(pane);
        const qint64 left = until - Clock::current().nowMs();
        if (left <= 0) co_return QPointer<EditorPane>();
        // Woken from the event loop, not inside the pane's signal; checked again at least every
        // 250 ms, as a load that fails may announce nothing.
        Completion<void> woken;
        auto wake = [woken]() mutable { woken.complete(); };
        const QMetaObject::Connection settled = connect(this, &EditorArea::activePaneSettled, this, wake, Qt::QueuedConnection);
        // Without a context: it fires after the area went too, and the wait ends.
        QTimer::singleShot(std::min<qint64>(left, 250), wake);
        co_await woken;
        if (alive.expired() || !self) co_return QPointer<EditorPane>();
        disconnect(settled);
    }
}

EditorPane* EditorArea::makePane(std::shared_ptr<NoteEntry> entry) {
    EditorPane::Inputs in;
    in.settings = inputs_.settings;
    in.session = session_;
    in.queryNotePreview = inputs_.queryNotePreview;
    in.openLink = inputs_.openLink;
    if (inputs_.paneInputs) inputs_.paneInputs(in);
    auto* pane = new EditorPane(std::move(entry), std::move(in), stack_);
    stack_->addWidget(pane);
    connect(pane, &EditorPane::changed, this, [this] { refreshStrip(); });
    connect(pane, &EditorPane::loaded, this, &EditorArea::activePaneSettled);
    auto loading = [](QPointer<EditorPane> p, std::weak_ptr<bool> alive, EditorArea* area) -> QCoro::Task<void> {
        const KeyboardAtStart keyboard;
        try {
            co_await p->load();
        } catch (const std::exception& e) {
            if (!alive.expired() && area->inputs_.error) area->inputs_.error(userMessage(e));
        }
        if (alive.expired() || !p) co_return;
        if (p == area->activePane() && area->isVisible() && keyboard.unmovedOrIn(p)) p->focusEditor();
    };
    auto t = loading(QPointer<EditorPane>(pane), alive_, this);
    Q_UNUSED(t);
    return pane;
}

void EditorArea::disposePane(const NoteId& id, bool flush) {
    QPointer<EditorPane> pane = panes_.take(id);
    if (!pane) return;
    // Its draft goes to the note service now; nothing of it after (its deletion comes later).
    pane->retire(flush);
    stack_->removeWidget(pane);
    pane->hide();
    pane->deleteLater();
}

void EditorArea::sync() {
    const QWidget* focused = QApplication::focusWidget();
    const bool hadKeyboard = focused && isAncestorOf(focused);
    const bool multi = tabs_->multiTab();
    strip_->setVisible(stripShown());
    if (multi) {
        if (single_) {
            // Leaving single-tab mode: the single pane becomes the current tab's pane.
            EditorPane* pane = single_.data();
            single_ = nullptr;
            if (tabs_->current() && pane->note().noteId() == tabs_->current()->noteId())
                panes_.insert(pane->note().noteId(), pane);
            else {
                pane->retire();
                stack_->removeWidget(pane);
                pane->deleteLater();
            }
        }
        // Live panes: the active tab and its direct neighbours.
        QSet<NoteId> live;
        const QList<std::shared_ptr<NoteEntry>>& open = tabs_->tabs();
        const int active = tabs_->activeIndex();
        for (int i = std::max(0, active - 1); i <= std::min(int(open.size()) - 1, active + 1); ++i)
            if (!open[i]->masked) live.insert(open[i]->noteId());
        const QList<NoteId> mounted = panes_.keys();
        for (const NoteId& id : mounted)
            if (!live.contains(id) || !panes_.value(id)) disposePane(id);
        for (int i = std::max(0, active - 1); i <= std::min(int(open.size()) - 1, active + 1); ++i)
            if (live.contains(open[i]->noteId()) && !panes_.contains(open[i]->noteId()))
                panes_.insert(open[i]->noteId(), makePane(open[i]));
    } else {
        const QList<NoteId> mounted = panes_.keys();
        for (const NoteId& id : mounted) {
            if (tabs_->current() && id == tabs_->current()->noteId() && !single_) {
                single_ = panes_.take(id);
                continue;
            }
            disposePane(id);
        }
        auto t = syncSingle();
        Q_UNUSED(t);
    }
    showActive();
    watchEntries();
    refreshStrip();
    // The keyboard follows the note shown when it was in the editor area.
    // A keyboard already inside that note (a drawing edited in it) stays where it is.
    if (EditorPane* pane = activePane(); pane && hadKeyboard && pane->isLoaded() && !pane->isAncestorOf(QApplication::focusWidget()))
        pane->focusEditor();
    emit currentChanged();
}

QCoro::Task<void> EditorArea::syncSingle() {
    if (syncingSingle_) co_return;
    syncingSingle_ = true;
    const std::weak_ptr<bool> alive = alive_;
    try {
        // One pane switched from note to note; each switch waits for the old note's write.
        while (!alive.expired() && !tabs_->multiTab()) {
            const std::shared_ptr<NoteEntry> current = tabs_->current();
            if (!current) {
                if (single_) {
                    single_->retire();
                    stack_->removeWidget(single_);
                    single_->deleteLater();
                    single_ = nullptr;
                }
                break;
            }
            if (!single_) {
                single_ = makePane(current);
                break;
            }
            if (single_->noteEntry() == current || single_->note().noteId() == current->noteId()) break;
            QPointer<EditorPane> pane = single_;
            const KeyboardAtStart keyboard;
            co_await pane->setNote(current);
            if (alive.expired() || !pane) break;
            if (pane->note().noteId() == current->noteId() && isVisible() && keyboard.unmovedOrIn(pane))
                pane->focusEditor();
        }
    } catch (const std::exception& e) {
        if (!alive.expired() && inputs_.error) inputs_.error(userMessage(e));
    }
    if (alive.expired()) co_return;
    syncingSingle_ = false;
    showActive();
    emit activePaneSettled();
}

void EditorArea::showActive() {
    EditorPane* pane = activePane();
    if (pane) {
        stack_->setCurrentWidget(pane);
        return;
    }
    stack_->setCurrentWidget(empty_);
}

void EditorArea::watchEntries() {
    // A tab follows its note's title and unsaved state as they change.
    QHash<NoteId, Watch> kept;
    auto watch = [&](const std::shared_ptr<NoteEntry>& e) {
        if (!e || kept.contains(e->noteId())) return;
        Watch w = watched_.take(e->noteId());
        if (w.entry.lock() != e) {
            if (auto old = w.entry.lock()) old->removeListener(w.id);
            w.entry = e;
            w.id = e->addListener([this, alive = std::weak_ptr<bool>(alive_)] {
                if (!alive.expired()) QTimer::singleShot(0, this, [this] { refreshStrip(); });
            });
        }
        kept.insert(e->noteId(), w);
    };
    for (const auto& e : tabs_->tabs()) watch(e);
    watch(tabs_->current());
    for (auto it = watched_.begin(); it != watched_.end(); ++it)
        if (auto old = it->entry.lock()) old->removeListener(it->id);
    watched_ = std::move(kept);
}

void EditorArea::refreshStrip() {
    QList<TabView> views;
    const QList<std::shared_ptr<NoteEntry>>& open = tabs_->tabs();
    for (int i = 0; i < open.size(); ++i)
        views.append(TabView{open[i]->title(), i == tabs_->activeIndex(), isUnsaved(open[i])});
    strip_->setTabs(views);
    strip_->setMoreState(tabs_->vaultDir().has_value(), tabs_->current() != nullptr);
    refreshStripColors();
    strip_->ensureActiveVisible();
}

QColor EditorArea::activePaperColor() const {
    const AppSettings s = inputs_.settings();
    const QList<std::shared_ptr<NoteEntry>>& open = tabs_->tabs();
    const int active = tabs_->activeIndex();
    const AppSettings look = active >= 0 && active < open.size() && open[active]
                                 ? s.forNote(open[active]->meta.kind, open[active]->meta.styleOverride)
                                 : s;
    return paperOnTheme(QVcolorWithFallback(look.editorPaperColorHex, QColor(Qt::white)), shownOnDarkTheme(this));
}

void EditorArea::refreshStripColors() {
    // The strip sits on the theme's surface; the active tab continues its note's page.
    strip_->setColors(activePaperColor(), UiColors::of(*this).surface);
}

void EditorArea::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && strip_) refreshStripColors();
}

void EditorArea::flushAllNow(bool endCellEdits) {
    for (EditorPane* p : livePanes()) p->flushSaveChain(endCellEdits);
}

namespace {

// The writes of the note, the one in flight included, within ms of clock time: true when they
// landed.
QCoro::Task<bool> settleWithin(std::shared_ptr<VaultSession> session, NoteId noteId, qint64 ms) {
    Completion<bool> done;
    Timer limit;
    limit.start(ms, [done]() mutable { done.complete(false); });
    auto run = [](std::shared_ptr<VaultSession> session, NoteId id, Completion<bool> done) -> QCoro::Task<void> {
        try {
            co_await session->notes().settle(id);
            done.complete(true);
        } catch (const std::exception&) {
            done.complete(false);
        }
    };
    auto task = run(std::move(session), std::move(noteId), done);
    Q_UNUSED(task);
    const bool written = co_await done;
    co_return written;
}

}  // namespace

QCoro::Task<std::optional<QString>> EditorArea::flushAllAndWait(qint64 ms) {
    const std::weak_ptr<bool> alive = alive_;
    for (QPointer<EditorPane> p : livePanes()) {
        const bool flushed = co_await p->flushAndWait(ms);
        if (alive.expired()) co_return std::nullopt;
        if (!flushed && p) co_return p->note().title();
    }
    // A write still in flight (one an earlier flush started, or a tab's whose pane went) lands
    // before the note counts as written.
    const std::shared_ptr<VaultSession> session = session_.lock();
    if (!session || !session->isOpen()) co_return std::nullopt;
    for (const std::shared_ptr<NoteEntry>& e : openEntries()) {
        if (!e->isVaultNote() || !session->notes().isBusy(e->noteId())) continue;
        const bool written = co_await settleWithin(session, e->noteId(), ms);
        if (alive.expired()) co_return std::nullopt;
        if (!written) co_return e->title();
    }
    co_return std::nullopt;
}

QList<std::shared_ptr<NoteEntry>> EditorArea::openEntries() const {
    QList<std::shared_ptr<NoteEntry>> out = tabs_->tabs();
    if (const std::shared_ptr<NoteEntry> current = tabs_->current(); current && !out.contains(current)) out.append(current);
    return out;
}

QStringList EditorArea::unsavedTitles() const {
    QStringList out;
    for (const std::shared_ptr<NoteEntry>& e : openEntries())
        if (isUnsaved(e)) out << e->title();
    return out;
}

void EditorArea::dropNote(const QString& noteId) {
    // The note left this vault (its owner wrote it first): a flush now would write it back.
    for (const NoteId& id : panes_.keys())
        if (id.toString() == noteId) disposePane(id, false);
    if (single_ && single_->note().id() == noteId) {
        single_->retire(false);
        stack_->removeWidget(single_);
        single_->hide();
        single_->deleteLater();
        single_ = nullptr;
    }
    tabs_->dropNote(noteId);
    sync();
}

QCoro::Task<QStringList> EditorArea::closeAll(qint64 ms) {
    const std::weak_ptr<bool> alive = alive_;
    // Every pane's write, even after one failed: a save that did not land stays pending with the
    // note service, which the vault's lock or close takes over.
    QStringList notWritten;
    for (QPointer<EditorPane> p : livePanes()) {
        if (!p) continue;
        const QString id = p->note().id();
        const bool written = co_await p->flushAndWait(ms);
        if (alive.expired()) co_return notWritten;
        if (!written) notWritten << id;
    }
    for (const NoteId& id : panes_.keys()) disposePane(id);
    if (single_) {
        single_->retire();
        stack_->removeWidget(single_);
        single_->hide();
        single_->deleteLater();
        single_ = nullptr;
    }
    tabs_->setVault(std::nullopt);
    session_.reset();
    sync();
    co_return notWritten;
}

void EditorArea::nextTab() { tabs_->switchToNextTab(); }

void EditorArea::previousTab() { tabs_->switchToPreviousTab(); }

QCoro::Task<void> EditorArea::closeActiveTab() {
    if (!tabs_->multiTab() || tabs_->tabs().isEmpty()) co_return;
    co_await tabs_->closeTab(tabs_->activeIndex());
}

QMenu* EditorArea::showTabMenu(int index, QPoint windowPos) {
    if (index < 0 || index >= tabs_->tabs().size()) return nullptr;
    if (tabMenu_) tabMenu_->close();
    QWidget* top = window();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tabMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFixedWidth(240);
    menu->setAccessibleName(localized(QStringLiteral("Tab menu"), QStringLiteral("标签页菜单")));
    // The entries act on the tab the menu was opened for, by its note, even if tabs move.
    const NoteId id = tabs_->tabs()[index]->noteId();
    auto at = [this, id] { return tabs_->indexOf(id); };
    auto add = [&](const QString& id, const QString& en, const QString& zh, auto action) {
        QAction* a = menu->addAction(localized(en, zh));
        a->setObjectName(id);
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    QAction* popout = add(QStringLiteral("open_in_window"), QStringLiteral("Open in New Window"), QStringLiteral("在新窗口中打开"),
                          [this, at] {
                              if (inputs_.popout && at() >= 0) inputs_.popout(at());
                          });
    popout->setEnabled(bool(inputs_.popout));
    menu->addSeparator();
    QAction* close = add(QStringLiteral("close_tab"), QStringLiteral("Close Tab"), QStringLiteral("关闭标签页"), [this, at] {
        auto t = tabs_->closeTab(at());
        Q_UNUSED(t);
    });
    close->setText(close->text() + QStringLiteral("\tCtrl+W"));
    add(QStringLiteral("close_others"), QStringLiteral("Close Other Tabs"), QStringLiteral("关闭其他标签页"), [this, at] {
        auto t = tabs_->closeOtherTabs(at());
        Q_UNUSED(t);
    });
    if (index < tabs_->tabs().size() - 1)
        add(QStringLiteral("close_right"), QStringLiteral("Close Tabs to the Right"), QStringLiteral("关闭右侧标签页"), [this, at] {
            auto t = tabs_->closeTabsToRight(at());
            Q_UNUSED(t);
        });
    if (tabs_->multiTab()) {
        menu->addSeparator();
        QAction* merge = add(QStringLiteral("merge_windows"), QStringLiteral("Merge All Windows Here"),
                             QStringLiteral("合并所有窗口到此"), [this] {
                                 if (inputs_.mergeAllWindows) inputs_.mergeAllWindows();
                             });
        merge->setEnabled(bool(inputs_.mergeAllWindows));
    }
    tabMenu_ = menu;
    menu->popup(top->mapToGlobal(tabMenuTopLeft(windowPos, top->size())));
    return menu;
}

QMenu* EditorArea::showOpenedTabsList() {
    const QList<std::shared_ptr<NoteEntry>>& open = tabs_->tabs();
    if (open.isEmpty()) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("openedTabs"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTitle(localized(QStringLiteral("Opened Notes"), QStringLiteral("已打开的笔记")));
    menu->setAccessibleName(menu->title());
    QAction* heading = menu->addAction(menu->title());
    heading->setEnabled(false);
    menu->addSeparator();
    for (int i = 0; i < open.size(); ++i) {
        const bool active = i == tabs_->activeIndex();
        QString title = open[i]->title().isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题")) : open[i]->title();
        if (isUnsaved(open[i])) title += QStringLiteral("  ●");
        QAction* a = menu->addAction((active ? QStringLiteral("›  ") : QStringLiteral("    ")) + title);
        QFont f = a->font();
        f.setBold(active);
        a->setFont(f);
        const NoteId id = open[i]->noteId();
        connect(a, &QAction::triggered, this, [this, id] {
            auto t = tabs_->switchToTab(tabs_->indexOf(id));
            Q_UNUSED(t);
        });
    }
    menu->popup(mapToGlobal(QPoint(width() / 2 - menu->sizeHint().width() / 2, 40)));
    return menu;
}

void EditorArea::retranslate() {
    strip_->retranslate();
    refreshStrip();
}

void EditorArea::setVaultState(bool hasVault, bool vaultEmpty) {
    empty_->setVault(hasVault, vaultEmpty);
}

void EditorArea::showSyncStatus() {
    const std::shared_ptr<VaultSession> session = session_.lock();
    empty_->setSyncStatus(session ? SyncStatusService::instance().state(session->vaultPath()).status
                                  : SyncStatus::notConfigured);
}

}  // namespace skerrow
