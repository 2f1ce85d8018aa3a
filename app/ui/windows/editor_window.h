#pragma once

// A vault note opened in a window of its own, known by its id and its vault. The window takes
// the note's entry from the open-notes model (or the note's record), hosts the note's editor
// pane (which reads and saves it through the vault's catalogue), keeps in step with the other
// windows through the message bus, answers "close", "focus" and "flush_primary_json", and
// closes itself when the main window stops answering.
//
// Every way of closing (the user, "close", "main_window_closing", "lock_all_notes")
// first waits for the window's pending saves, at most kCloseSaveLimitMs, and
// announces "saved" only after the write.

#include "config/app_settings.h"
#include "models/note_id.h"
#include "platform/window_host.h"
#include "services/process/main_window_ipc.h"
#include "services/session/open_notes.h"
#include "services/store/index_record.h"
#include "ui/editor_pane/editor_pane.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace skerrow {

class EditorPane;
class PaneHost;
class ModalOverlay;
class NoteEntry;
class VaultSession;
struct StickerPanelServices;
struct WindowMessage;

class SKERROW_APP_API EditorWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kLivenessPeriodMs = 500;
    static constexpr qint64 kLivenessTimeoutMs = 500;
    static constexpr qint64 kCloseSaveLimitMs = 3000;
    static constexpr qint64 kSnackMs = 5000;

    // A note of the vault of session, handed by whoever opens the window (the window belongs to
    // that vault and reads and saves the note through it while it is open).
    EditorWindow(WindowHost::WindowId windowId, NoteId noteId, std::weak_ptr<VaultSession> session, QWidget* parent = nullptr);
    ~EditorWindow() override;

    // What the note's sticker panels reach (the opener's); set before start().
    void setStickerServices(std::shared_ptr<const StickerPanelServices> stickers) { stickers_ = std::move(stickers); }
    // The start-up steps: handler, settings, note, registry, bus, liveness.
    void start();
    // A call from another window, as the host delivers it.
    QCoro::Task<json::Value> handleCall(QString method, json::Value args, WindowHost::WindowId caller);

    WindowHost::WindowId windowId() const { return windowId_; }
    const NoteId& noteId() const { return noteId_; }
    // The note's id; none for an empty one.
    std::optional<NoteId> vaultNoteId() const;
    // The folder of the vault the note belongs to (empty when none was open).
    const QString& vaultDir() const { return vaultDir_; }
    bool isLoading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    std::shared_ptr<NoteEntry> note() const { return note_; }
    EditorPane* pane() const { return pane_; }
    bool focusMode() const { return focusMode_; }
    const AppSettings& settings() const { return settings_; }
    bool isClosing() const { return closing_; }
    // The text of the snack bar while one shows.
    std::optional<QString> snackText() const;

    QCoro::Task<void> loadNote();
    // The entry's metadata changed in the pane (pin, hiding, kind, header fields) into its
    // record through the catalogue; a failure is shown and the note stays unsaved.
    QCoro::Task<void> saveMetadata();
    // Waits for the pending saves (bounded), unregisters and closes the window.
    QCoro::Task<void> cleanUpAndClose();
    void toggleFocusMode();

    // The editor window the user was in last (the newest one until another is activated): its
    // note is the current note of the main window's commands. Null when none is open.
    static EditorWindow* current();
    // The note's version history over this window; restoring a version puts it in the pane,
    // which saves it. Null (nothing opened) while the note is not a loaded vault note.
    ModalOverlay* openHistory();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> loadSettings();
    QCoro::Task<void> registerInRegistry();
    QCoro::Task<void> checkLiveness();
    QCoro::Task<void> reloadNote();
    QCoro::Task<void> returnToMainWindow();
    QCoro::Task<bool> awaitPendingSaves();
    // The pane's owner callbacks and settings.
    EditorPane::Inputs paneInputs();
    // Closing asked by the main window (it quits): a failed save does not keep the window.
    bool forceClose_ = false;
    void onMessage(const WindowMessage& message);
    void closeSoon();  // sends "close" to itself, not awaited
    void rebuild();
    void applyTheme();
    void showSnack(const QString& text, const QString& action, std::function<void()> onAction);
    // The note's record; StateError "Note file not found: id=<id>" when neither its document
    // nor its older text file is there (or it is in the trash).
    QCoro::Task<std::optional<IndexRecord>> findNote();
    // The window's session while it is open, else null.
    VaultSession* vaultSession() const;
    // The entry the pane edits: the model's, or one made from the note's record.
    std::shared_ptr<NoteEntry> sharedEntry(VaultSession& session, const IndexRecord& record);

    WindowHost::WindowId windowId_;
    NoteId noteId_;
    std::weak_ptr<VaultSession> session_;
    std::shared_ptr<const StickerPanelServices> stickers_;
    QString vaultDir_;
    MainWindowIPC ipc_;
    AppSettings settings_;
    std::shared_ptr<NoteEntry> note_;
    // A vault note's entry is the open-notes model's, shared with the tabs and other windows.
    OpenNotes::Hold hold_;
    bool loading_ = true;
    std::optional<QString> error_;
    bool focusMode_ = false;
    bool closing_ = false;
    bool changed_ = false;
    int busSubscription_ = 0;
    Timer liveness_;
    Timer snackTimer_;
    Timer metaSave_;
    bool dark_ = false;

    QStackedLayout* pages_;
    QWidget* loadingPage_;
    QWidget* errorPage_;
    QLabel* errorTitle_;
    QLabel* errorText_;
    QPushButton* retry_;
    QWidget* editorArea_;
    QPointer<EditorPane> pane_;
    std::unique_ptr<PaneHost> paneHost_;
    QWidget* snack_;
    QLabel* snackLabel_;
    QPushButton* snackAction_;
    std::function<void()> snackCallback_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
