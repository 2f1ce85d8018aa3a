#include "ui/windows/editor_window.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "config/settings_service.h"
#include "models/note_model.h"
#include "platform/system_color_scheme.h"
#include "platform/window_native.h"
#include "services/notes/file_service.h"
#include "services/notes/note_service.h"
#include "services/process/signal_service.h"
#include "services/process/window_message_bus.h"
#include "services/process/window_registry.h"
#include "services/session/note_catalogue.h"
#include "services/session/open_notes.h"
#include "services/session/vault_session.h"
#include "services/store/enc_store.h"
#include "services/tabs/tabs_controller.h"
#include "theme/theme_config.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/history/history_viewer_dialog.h"
#include "ui/windows/widget_window.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "utils/completion.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/owned_coroutine.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("EditorWindow");
QPointer<EditorWindow> currentWindow;
constexpr QRgb kSeed = 0xFF5B7553;
constexpr qint64 kMetaSaveDelayMs = 300;

// Waits for the pane's writes, completing done with whether everything reached the disk. Runs
// on by itself when the caller stops waiting; it holds what it uses.
QCoro::Task<void> drainSaves(QPointer<EditorPane> pane, qint64 limitMs, Completion<bool> done) {
    bool written = true;
    if (pane) written = co_await pane->flushAndWait(limitMs);
    done.complete(written);
}

// Sends "close" to the window itself, through the host like any other caller.
QCoro::Task<void> requestOwnClose(WindowHost::WindowId id) {
    try {
        co_await WindowHost::instance().invokeMethod(id, QStringLiteral("close"), json::Object(), id);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to close window: ") + errorText(e));
    }
}

// The window as the pane's owner: changes and status go to the window.
class EditorWindowPaneHost final : public PaneHost {
public:
    EditorWindowPaneHost(std::function<void()> changed, std::function<void(SignalType, std::optional<QString>)> status,
                         std::function<void()> notesWritten)
        : changed_(std::move(changed)), status_(std::move(status)), notesWritten_(std::move(notesWritten)) {}
    void noteChanged() override { changed_(); }
    void status(SignalType type, const std::optional<QString>& message) override { status_(type, message); }
    void vaultNotesWritten() override { notesWritten_(); }

private:
    std::function<void()> changed_;
    std::function<void(SignalType, std::optional<QString>)> status_;
    std::function<void()> notesWritten_;
};

// Tells the other windows that this window wrote a note (its id), or other notes of the vault
// (no id: the chat's actions): the main window's list reads the vault again. A note's save
// waiting for its pause (the pane's "saved" may be its recovery draft's) is waited for first,
// within a bound, so that the list reads what was written.
QCoro::Task<void> broadcastWritten(WindowHost::WindowId from, QString noteId) {
    json::Object data;
    if (!noteId.isEmpty()) data["note_id"] = json::str(noteId);
    co_await WindowMessageBus::instance().broadcast(WindowMessage(QStringLiteral("note_updated"), data, from));
    log::info(kTag, QStringLiteral("Broadcasted note_updated"));
}

// The wait is a chain of the clock's callbacks, not a suspended coroutine: a program that ends
// while the note is still busy drops the callback with what it holds, where a sleeping frame
// (and the session it held) was never freed.
void announceWritten(WindowHost::WindowId from, QString noteId, std::weak_ptr<VaultSession> session, int stepsLeft = 100) {
    constexpr qint64 kStepMs = 100;
    bool busy = false;
    if (!noteId.isEmpty() && stepsLeft > 0)
        if (const std::shared_ptr<VaultSession> s = session.lock()) busy = s->isOpen() && s->notes().isBusy(NoteId(noteId));
    if (busy) {
        Clock::current().schedule(kStepMs, [from, noteId, session, stepsLeft] {
            announceWritten(from, noteId, session, stepsLeft - 1);
        });
        return;
    }
    auto told = broadcastWritten(from, std::move(noteId));
    Q_UNUSED(told);  // it runs on to its end by itself
}

}  // namespace

EditorPane::Inputs EditorWindow::paneInputs() {
    if (!paneHost_) {
        paneHost_ = std::make_unique<EditorWindowPaneHost>(
            [this] {
                changed_ = true;
                // Metadata edits are saved after a short pause, as the main window's are.
                if (note_ && note_->dirty)
                    metaSave_.start(kMetaSaveDelayMs, [this] {
                        auto t = saveMetadata();
                        Q_UNUSED(t);
                    });
            },
            [this](SignalType type, std::optional<QString> message) {
                if (type == SignalType::saving) changed_ = true;
                SignalService::instance().emitSignal(type, message);
                if (type == SignalType::error && message) showSnack(*message, {}, {});
                if (type == SignalType::saved && note_) announceWritten(windowId_, noteId_.toString(), session_);
            },
            [this] { announceWritten(windowId_, QString(), session_); });
    }
    EditorPane::Inputs inputs;
    inputs.host = paneHost_.get();
    inputs.settings = [this] { return settings_; };
    inputs.session = session_;
    inputs.stickers = stickers_;
    inputs.subWindow = true;
    return inputs;
}

EditorWindow::EditorWindow(WindowHost::WindowId windowId, NoteId noteId, std::weak_ptr<VaultSession> session, QWidget* parent)
    : QWidget(parent), windowId_(windowId), noteId_(std::move(noteId)), session_(std::move(session)), ipc_(windowId) {
    if (const std::shared_ptr<VaultSession> open = session_.lock(); open && open->isOpen())
        vaultDir_ = QDir::cleanPath(open->vaultPath());
    setObjectName(QStringLiteral("editorWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    resize(1200, 800);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* stackHolder = new QWidget(this);
    pages_ = new QStackedLayout(stackHolder);
    outer->addWidget(stackHolder, 1);

    loadingPage_ = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(loadingPage_);
    auto* progress = new QProgressBar(loadingPage_);
    progress->setRange(0, 0);
    progress->setMaximumWidth(160);
    progress->setTextVisible(false);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(progress, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    pages_->addWidget(loadingPage_);

    errorPage_ = new QWidget(this);
    errorPage_->setObjectName(QStringLiteral("editorWindowError"));
    auto* errorLayout = new QVBoxLayout(errorPage_);
    auto* icon = new QLabel(errorPage_);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64));
    errorTitle_ = new QLabel(errorPage_);
    QFont titleFont = errorTitle_->font();
    titleFont.setPointSize(18);
    errorTitle_->setFont(titleFont);
    errorText_ = new QLabel(errorPage_);
    errorText_->setObjectName(QStringLiteral("editorWindowErrorText"));
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);
    QFont textFont = errorText_->font();
    textFont.setPointSize(14);
    errorText_->setFont(textFont);
    errorText_->setStyleSheet(QStringLiteral("color: grey;"));
    retry_ = new QPushButton(errorPage_);
    retry_->setObjectName(QStringLiteral("editorWindowRetry"));
    errorLayout->addStretch(1);
    errorLayout->addWidget(icon, 0, Qt::AlignHCenter);
    errorLayout->addWidget(errorTitle_, 0, Qt::AlignHCenter);
    errorLayout->addWidget(errorText_, 0, Qt::AlignHCenter);
    errorLayout->addWidget(retry_, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    pages_->addWidget(errorPage_);
    connect(retry_, &QPushButton::clicked, this, [this] {
        auto load = loadNote();
        Q_UNUSED(load);
    });

    editorArea_ = new QWidget(this);
    editorArea_->setObjectName(QStringLiteral("editorArea"));
    editorArea_->setAutoFillBackground(true);
    auto* areaLayout = new QVBoxLayout(editorArea_);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(editorArea_);

    snack_ = new QFrame(this);
    snack_->setObjectName(QStringLiteral("editorWindowSnack"));  // the theme's sheet styles it by name
    auto* snackLayout = new QHBoxLayout(snack_);
    snackLabel_ = new QLabel(snack_);
    snackLabel_->setWordWrap(true);
    snackAction_ = new QPushButton(snack_);
    snackAction_->setFlat(true);
    snackLayout->addWidget(snackLabel_, 1);
    snackLayout->addWidget(snackAction_);
    snack_->hide();
    outer->addWidget(snack_);
    connect(snackAction_, &QPushButton::clicked, this, [this] {
        snack_->hide();
        snackTimer_.stop();
        if (auto callback = std::exchange(snackCallback_, {})) callback();
    });

    applyTheme();
    rebuild();
}

EditorWindow::~EditorWindow() {
    // The pane hands its last draft over as it goes, to a host that still exists.
    delete pane_.data();
    *alive_ = false;
    liveness_.stop();
    if (busSubscription_) {
        WindowMessageBus::instance().unsubscribe(busSubscription_);
        WindowMessageBus::instance().stopListening();
    }
}

std::optional<NoteId> EditorWindow::vaultNoteId() const {
    if (noteId_.isEmpty()) return std::nullopt;
    return noteId_;
}

VaultSession* EditorWindow::vaultSession() const {
    const std::shared_ptr<VaultSession> session = session_.lock();
    if (!session || !session->isOpen() || vaultDir_.isEmpty()) return nullptr;
    return QDir::cleanPath(session->vaultPath()) == vaultDir_ ? session.get() : nullptr;
}

QCoro::Task<std::optional<IndexRecord>> EditorWindow::findNote() {
    std::shared_ptr<VaultSession> session = session_.lock();
    if (!session || session.get() != vaultSession())
        throw StateError(localized(QStringLiteral("The note's vault is not open"), QStringLiteral("笔记所在的笔记库未打开")));
    const QString id = noteId_.toString();
    NoteCatalogue& notes = session->notes();
    std::optional<IndexRecord> record = notes.record(id);
    bool found = record && !record->trashed;
    if (found && !notes.exists(id)) {
        // An older note without a document is there when its own text file is.
        notes::ReadRequest request{id, std::nullopt};
        auto reading = notes.readLegacyChecked(std::move(request));
        const StoredNoteRead read = co_await std::move(reading);
        found = read.status != StoredNoteRead::Status::absent;
    }
    if (!found) throw StateError(QStringLiteral("Note file not found: id=") + id);
    co_return record;
}

std::shared_ptr<NoteEntry> EditorWindow::sharedEntry(VaultSession& session, const IndexRecord& record) {
    OpenNotes& open = session.openNotes();
    if (!hold_ || hold_.id() != noteId_)
        hold_ = open.hold(noteId_, [this, &record] { return tabs::entryForRecord(vaultDir_, record); });
    // The pane reads the note's content itself, by its id.
    return hold_.entry();
}

EditorWindow* EditorWindow::current() {
    EditorWindow* w = currentWindow.data();
    return w && !w->isClosing() ? w : nullptr;
}

void EditorWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) currentWindow = this;
    QWidget::changeEvent(event);
}

ModalOverlay* EditorWindow::openHistory() {
    VaultSession* session = vaultSession();
    if (!pane_ || !note_ || loading_ || !session) return nullptr;
    QPointer<EditorPane> pane = pane_;
    return HistoryViewerDialog::openOver(this, session->weak_from_this(), session->store().rootPath(),
                                         noteId_.toString(), note_->title(),
                                         ownedCoroutine([pane](json::Object content) -> QCoro::Task<void> {
                                             if (!pane)
                                                 throw StateError(localized(QStringLiteral("The note's window was closed."),
                                                                            QStringLiteral("笔记窗口已关闭。")));
                                             co_await pane->restoreFromHistorySnapshot(std::move(content));
                                         }));
}

void EditorWindow::start() {
    currentWindow = this;
    // 1. Brightness changes restyle the window and its title bar.
    connect(&SystemColorScheme::instance(), &SystemColorScheme::changed, this, [this](bool dark) {
        if (dark == dark_) return;
        applyTheme();
        callWindowNative(windowHandle(), false, QStringLiteral("setTitleBarTheme"));
        log::info(kTag, QStringLiteral("Native title bar theme updated to ") +
                            (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    });
    std::weak_ptr<bool> alive = alive_;
    // 2. Title bar.
    log::info(kTag, QStringLiteral("Theme brightness detected: ") + (dark_ ? QStringLiteral("dark") : QStringLiteral("light")));
    callWindowNative(windowHandle(), false, QStringLiteral("setTitleBarTheme"));
    // 3. Calls from other windows.
    WindowHost::instance().registerWindow(windowId_, this);
    // 4.-6.
    auto settings = loadSettings();
    Q_UNUSED(settings);
    auto load = loadNote();
    Q_UNUSED(load);
    auto registration = registerInRegistry();
    Q_UNUSED(registration);
    // 7. The bus.
    WindowMessageBus& bus = WindowMessageBus::instance();
    busSubscription_ = bus.subscribe([this, alive](const WindowMessage& message) {
        if (!alive.expired()) onMessage(message);
    });
    bus.startListening();
    // 8. Liveness of the main window.
    liveness_.startPeriodic(kLivenessPeriodMs, [this] {
        auto check = checkLiveness();
        Q_UNUSED(check);
    });
}

QCoro::Task<json::Value> EditorWindow::handleCall(QString method, json::Value args, WindowHost::WindowId caller) {
    Q_UNUSED(args);
    if (method == QLatin1String("close")) {
        log::info(kTag, QStringLiteral("Closing window %1... (asked by %2)").arg(windowId_).arg(caller));
        co_await cleanUpAndClose();
    } else if (method == QLatin1String("focus")) {
        callWindowNative(windowHandle(), false, QStringLiteral("focusWindow"));
    } else if (method == QLatin1String("flush_primary_json")) {
        // The pane's draft first: typing no timer has emitted yet is part of what is flushed.
        if (pane_) pane_->flushSaveChain();
        // The window's vault closed: its close wrote what was pending, and nothing is left to flush.
        if (VaultSession* session = vaultSession()) {
            auto flushing = session->noteService().flushAllPrimaryJson();
            co_await std::move(flushing);
        }
    } else {
        log::info(kTag, QStringLiteral("Unknown IPC method: ") + method);
    }
    co_return json::Value();
}

QCoro::Task<void> EditorWindow::loadSettings() {
    std::weak_ptr<bool> alive = alive_;
    try {
        AppSettings loaded = co_await SettingsService::instance().loadApp();
        if (alive.expired()) co_return;
        settings_ = std::move(loaded);
        if (pane_) pane_->followSettings();
        rebuild();
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to load settings: ") + errorText(e));
    }
}

QCoro::Task<void> EditorWindow::loadNote() {
    std::weak_ptr<bool> alive = alive_;
    loading_ = true;
    error_.reset();
    rebuild();
    try {
        const std::optional<IndexRecord> record = co_await findNote();
        if (alive.expired()) co_return;
        VaultSession* session = vaultSession();
        if (!session) throw StateError(localized(QStringLiteral("The note's vault is not open"), QStringLiteral("笔记所在的笔记库未打开")));
        note_ = sharedEntry(*session, *record);
        delete pane_.data();
        auto* pane = new EditorPane(note_, paneInputs(), editorArea_);
        pane_ = pane;
        editorArea_->layout()->addWidget(pane);
        pane->setFocusMode(focusMode_);
        co_await pane->load();
        if (alive.expired()) co_return;
        loading_ = false;
        rebuild();
        pane->focusEditor();
        log::info(kTag, QStringLiteral("Loaded note: ") + note_->title());
    } catch (const IPCException& e) {
        if (alive.expired()) co_return;
        log::error(kTag, QStringLiteral("IPC error: ") + e.toString());
        error_ = e.message();
        loading_ = false;
        rebuild();
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        log::error(kTag, QStringLiteral("Failed to load note: ") + errorText(e));
        error_ = userMessage(e);
        loading_ = false;
        rebuild();
    }
}

QCoro::Task<void> EditorWindow::saveMetadata() {
    metaSave_.stop();
    std::shared_ptr<NoteEntry> entry = note_;
    std::shared_ptr<VaultSession> session = session_.lock();
    // A note of a vault that is no longer open has nowhere to go.
    if (!entry || !entry->isVaultNote() || entry->masked || !entry->dirty || !session || !session->isOpen() ||
        QDir::cleanPath(session->vaultPath()) != vaultDir_)
        co_return;
    std::weak_ptr<bool> alive = alive_;
    try {
        co_await session->notes().saveEntryMetadata(entry);
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to save the note's metadata: ") + errorText(e));
        if (!alive.expired()) showSnack(saveFailedMessage(userMessage(e)), {}, {});
    }
}

QCoro::Task<void> EditorWindow::registerInRegistry() {
    co_await WindowRegistry::instance().registerNote(noteId_.toString(), windowId_);
    log::info(kTag, QStringLiteral("Registered window %1").arg(windowId_));
}

QCoro::Task<void> EditorWindow::checkLiveness() {
    std::weak_ptr<bool> alive = alive_;
    const WindowHost::WindowId id = windowId_;
    try {
        co_await WindowHost::instance().invokeMethod(WindowHost::kMainWindow, QStringLiteral("ping"), json::Object(), id,
                                                     kLivenessTimeoutMs);
    } catch (const std::exception&) {
        if (alive.expired() || closing_) co_return;
        log::info(kTag, QStringLiteral("Main window not responding, closing window %1...").arg(id));
        closeSoon();
    }
}

void EditorWindow::closeSoon() {
    WindowHost& host = WindowHost::instance();
    if (!host.hasWindow(windowId_)) {
        // Not reachable through the host (never registered): close directly.
        auto close = cleanUpAndClose();
        Q_UNUSED(close);
        return;
    }
    auto task = requestOwnClose(windowId_);
    Q_UNUSED(task);
}

void EditorWindow::onMessage(const WindowMessage& message) {
    if (closing_) return;
    const QString& type = message.type;
    WindowHost& host = WindowHost::instance();
    auto hideWindow = [&] {
        if (host.hasWindow(windowId_)) {
            try {
                host.hide(windowId_);
                return;
            } catch (const StateError&) {
                // a window without a native side: hidden directly below
            }
        }
        hide();
    };
    if (type == QLatin1String("main_window_closing")) {
        log::info(kTag, QStringLiteral("Main window closing, hiding & closing window..."));
        forceClose_ = true;
        hideWindow();
        closeSoon();
    } else if (type == QLatin1String("lock_all_notes")) {
        if (!note_ || !note_->meta.hasNp) return;
        log::info(kTag, QStringLiteral("Received lock_all_notes, closing NP window"));
        if (pane_) pane_->flushSaveChain();
        hideWindow();
        closeSoon();
    } else if (type == QLatin1String("settings_changed")) {
        log::info(kTag, QStringLiteral("Received settings change from window %1, reloading...").arg(message.fromWindowId));
        auto reload = loadSettings();
        Q_UNUSED(reload);
    } else if (type == QLatin1String("focus")) {
        log::info(kTag, QStringLiteral("Received focus request from window %1").arg(message.fromWindowId));
        callWindowNative(windowHandle(), false, QStringLiteral("focusWindow"));
    } else if (type == QLatin1String("note_updated")) {
        if (message.fromWindowId == windowId_ || !note_) return;
        if (json::optString(message.data, "note_id").value_or(QString()) != noteId_.toString()) return;
        const QString quotedTitle = QLatin1Char('"') + note_->title() + QLatin1Char('"');
        showSnack(localized(QStringLiteral("Note ") + quotedTitle + QStringLiteral(" has been modified in another window"),
                            QStringLiteral("笔记 ") + quotedTitle + QStringLiteral(" 已被其他窗口修改")),
                  localized(QStringLiteral("Reload"), QStringLiteral("刷新")), [this] {
                      auto reload = reloadNote();
                      Q_UNUSED(reload);
                  });
    }
}

QCoro::Task<void> EditorWindow::reloadNote() {
    std::weak_ptr<bool> alive = alive_;
    try {
        // Edits of this window reach the disk first; the reload then shows the newest content.
        if (pane_) co_await pane_->flushAndWait(kCloseSaveLimitMs);
        if (alive.expired()) co_return;
        const std::optional<IndexRecord> record = co_await findNote();
        if (alive.expired()) co_return;
        VaultSession* session = vaultSession();
        if (!session) co_return;
        note_ = sharedEntry(*session, *record);
        if (pane_) {
            EditorPane* old = pane_;
            auto* pane = new EditorPane(note_, paneInputs(), editorArea_);
            editorArea_->layout()->replaceWidget(old, pane);
            old->deleteLater();
            pane_ = pane;
            pane->setFocusMode(focusMode_);
            co_await pane->load();
        }
        if (alive.expired()) co_return;
        rebuild();
        log::info(kTag, QStringLiteral("Reloaded note: ") + note_->title());
    } catch (const IPCException& e) {
        log::error(kTag, QStringLiteral("IPC error during reload: ") + e.toString());
        if (!alive.expired())
            showSnack(localized(QStringLiteral("Reload failed: "), QStringLiteral("重新加载失败: ")) + e.message(), {}, {});
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("Failed to reload note: ") + errorText(e));
    }
}

QCoro::Task<bool> EditorWindow::awaitPendingSaves() {
    Completion<bool> done;
    Timer limit;
    limit.start(kCloseSaveLimitMs, [done]() mutable { done.complete(false); });
    auto drain = drainSaves(pane_, kCloseSaveLimitMs, done);
    Q_UNUSED(drain);
    const bool written = co_await done;
    co_return written;
}

QCoro::Task<void> EditorWindow::cleanUpAndClose() {
    if (closing_) co_return;
    closing_ = true;
    std::weak_ptr<bool> alive = alive_;
    const WindowHost::WindowId id = windowId_;
    const QString noteId = noteId_.toString();
    liveness_.stop();
    snackTimer_.stop();
    WindowMessageBus& bus = WindowMessageBus::instance();
    if (busSubscription_) {
        bus.unsubscribe(std::exchange(busSubscription_, 0));
        bus.stopListening();
    }
    // 1. Pending saves first: the window's content leaves only once it is on disk (or
    // the limit passed; the note service keeps and retries what it could not write).
    // Typing the draft timer has not handed over yet counts as a change.
    if (pane_ && pane_->isWysiwyg()) pane_->controller().flushDraftNow(QStringLiteral("dispose_flush"));
    const bool hadChanges = changed_;
    if (hadChanges) co_await bus.broadcast(WindowMessage(QStringLiteral("signal_saving"), {}, id));
    if (metaSave_.isActive()) co_await saveMetadata();
    if (alive.expired()) co_return;
    const bool written = co_await awaitPendingSaves();
    if (alive.expired()) co_return;
    if (!written && pane_ && !pane_->lastSaveError().isEmpty() && !forceClose_) {
        // A write that failed keeps the window and its text; the note service tries again.
        closing_ = false;
        showSnack(saveFailedMessage(pane_->lastSaveError()), {}, {});
        busSubscription_ = bus.subscribe([this, alive](const WindowMessage& message) {
            if (!alive.expired()) onMessage(message);
        });
        bus.startListening();
        liveness_.startPeriodic(kLivenessPeriodMs, [this] {
            auto t = checkLiveness();
            Q_UNUSED(t);
        });
        co_return;
    }
    hide();
    if (hadChanges) {
        if (written) {
            co_await bus.broadcast(WindowMessage(QStringLiteral("signal_saved"), {}, id));
        } else {
            json::Object data;
            data["message"] = json::str(localized(QStringLiteral("Not all changes were saved before the window closed"),
                                                  QStringLiteral("窗口关闭前未能保存全部修改")));
            co_await bus.broadcast(WindowMessage(QStringLiteral("signal_error"), data, id));
        }
    }
    if (alive.expired()) co_return;
    // The note's shared entry is let go once its saves are done.
    hold_.release();
    // 2. The registry.
    co_await WindowRegistry::instance().unregisterNote(noteId);
    co_await WindowRegistry::instance().cleanupWindow(id);
    log::info(kTag, QStringLiteral("Unregistered window %1").arg(id));
    if (alive.expired()) co_return;
    // 3. The window itself.
    log::info(kTag, QStringLiteral("Cleanup complete, closing window..."));
    WindowHost& host = WindowHost::instance();
    if (host.hasWindow(id)) {
        try {
            host.close(id);
        } catch (const StateError& e) {
            log::swallowed(kTag, QStringLiteral("closing through the host"), e);
        }
    }
    if (!alive.expired() && isVisible()) {
        setProperty(WidgetWindow::kClosingProperty, true);
        close();
    }
    log::info(kTag, QStringLiteral("Window closed successfully"));
}

void EditorWindow::toggleFocusMode() {
    focusMode_ = !focusMode_;
    if (pane_) pane_->setFocusMode(focusMode_);
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    if (property(WidgetWindow::kClosingProperty).toBool()) {
        event->accept();
        return;
    }
    // The user closed the window: save first, then close for real.
    event->ignore();
    auto close = cleanUpAndClose();
    Q_UNUSED(close);
}

void EditorWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier) {
        toggleFocusMode();
        return;
    }
    if (event->matches(QKeySequence::Save) && pane_) {
        if (pane_->isWysiwyg()) {
            auto save = pane_->manualSave();
            Q_UNUSED(save);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void EditorWindow::applyTheme() {
    dark_ = SystemColorScheme::instance().isDark();
    const AppTheme theme = dark_ ? QVTheme::getDarkTheme(QColor::fromRgba(kSeed)) : QVTheme::getLightTheme(QColor::fromRgba(kSeed));
    setPalette(theme.palette());
    setStyleSheet(theme.styleSheet());
}

void EditorWindow::showSnack(const QString& text, const QString& action, std::function<void()> onAction) {
    snackLabel_->setText(text);
    snackAction_->setText(action);
    snackAction_->setVisible(!action.isEmpty());
    snackCallback_ = std::move(onAction);
    snack_->show();
    snackTimer_.start(kSnackMs, [this] {
        snack_->hide();
        snackCallback_ = {};
    });
}

std::optional<QString> EditorWindow::snackText() const {
    if (snack_->isHidden()) return std::nullopt;
    return snackLabel_->text();
}

void EditorWindow::rebuild() {
    const bool hasLocalization = S::isLoaded();
    auto pick = [hasLocalization](const QString& en, const QString& zh) { return hasLocalization ? localized(en, zh) : en; };
    setWindowTitle(note_ ? note_->title() : pick(QStringLiteral("Editor"), QStringLiteral("编辑器")));
    errorTitle_->setText(pick(QStringLiteral("Failed to load note"), QStringLiteral("无法加载笔记")));
    retry_->setText(pick(QStringLiteral("Retry"), QStringLiteral("重试")));
    if (loading_) {
        pages_->setCurrentWidget(loadingPage_);
    } else if (error_) {
        errorText_->setText(*error_);
        pages_->setCurrentWidget(errorPage_);
    } else {
        QPalette paper = editorArea_->palette();
        paper.setColor(QPalette::Window, QVcolorFromHex(settings_.editorPaperColorHex));
        paper.setColor(QPalette::Base, QVcolorFromHex(settings_.editorPaperColorHex));
        editorArea_->setPalette(paper);
        pages_->setCurrentWidget(editorArea_);
    }
}

}  // namespace skerrow
