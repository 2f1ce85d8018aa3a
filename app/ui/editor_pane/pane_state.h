#pragma once

// What the editor pane's collaborators share: the note shown, the load generation that
// asynchronous work captures, the settings (read on every use, never cached) and the look the
// note is drawn with, the controller of the current rich editor, and the owner's callbacks (one
// PaneHost).

#include "config/app_settings.h"
#include "core/tags/tag_names.h"
#include "models/note_model.h"
#include "services/process/signal_service.h"
#include "theme/paper_on_theme.h"
#include "utils/app_api.h"
#include "utils/json.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class SecureTempManager;

// The owner of a pane (the main window's note area, a note's own window). The pane reports
// through it and never writes vault files itself.
class SKERROW_APP_API PaneHost {
public:
    virtual ~PaneHost() = default;
    // The note's content or metadata changed: the owner marks it dirty and saves it.
    virtual void noteChanged() = 0;
    // The title field committed a new title: the owner renames the note (entry, index, links)
    // and saves it. Only an owner that renames gets an editable title field.
    virtual bool renamesTitles() const { return false; }
    virtual void titleRenamed(const QString& oldTitle, const QString& newTitle) {
        Q_UNUSED(oldTitle);
        Q_UNUSED(newTitle);
    }
    // Metadata was copied from the note's stored document into its entry.
    virtual void metaLoaded() {}
    // A local file imported as a resource of the open note: its resource URL ("att://..."), or
    // none (nothing imported; a note in its own window imports nothing).
    virtual QCoro::Task<std::optional<QString>> importAttachment(QString path) {
        Q_UNUSED(path);
        co_return std::nullopt;
    }
    // The open vault's private folder for staging pasted bytes before importAttachment takes
    // them; none where nothing is imported.
    virtual std::shared_ptr<SecureTempManager> stagingFolder() { return nullptr; }
    // The bytes of a resource of the open note, or none.
    virtual QCoro::Task<std::optional<QByteArray>> loadAttachment(QString resourceId) {
        Q_UNUSED(resourceId);
        co_return std::nullopt;
    }
    // The symbol panel's favourites changed (the owner stores them as "latexFavoriteIds").
    virtual void latexFavoritesChanged(const QStringList& ids) { Q_UNUSED(ids); }
    // The status signal (saving, saved, error with its message).
    virtual void status(SignalType type, const std::optional<QString>& message) {
        SignalService::instance().emitSignal(type, message);
    }
    // The note's callbacks an owner may leave out, called after the pane changed the note.
    // Those answering bool answer false when the owner gives none: the pane then falls back
    // (pin, hidden and kind to noteChanged, the knowledge organizer not opened).
    virtual bool togglePin() { return false; }
    virtual bool toggleHidden() { return false; }
    virtual bool kindChanged(NoteKind kind) {
        Q_UNUSED(kind);
        return false;
    }
    virtual void tagsChanged() {}
    // Notes of the vault were created, trashed or rewritten beside the editor (the chat's
    // actions, their undo): the owner's note list shows them.
    virtual void vaultNotesWritten() {}
    // The tag centre, opened from the quick tag popover; an owner without one gives none.
    virtual bool opensTagCentre() const { return false; }
    virtual void openTagCentre() {}
    // The note's own style was set or cleared (the style dialog), after noteChanged: the owner
    // shows the note's paper (its hint, the list's row) at once.
    virtual void noteStyleChanged() {}
    virtual void noteLockChanged(bool locked) { Q_UNUSED(locked); }
    // Settings the pane changed (an AI switch, the tag assistant off); the owner saves them.
    virtual void settingsChanged(const AppSettings& settings) { Q_UNUSED(settings); }
    // A short message under the note (the owner's snack bar); none: status line only.
    virtual void snack(const QString& text, int ms) {
        Q_UNUSED(ms);
        status(SignalType::info, text);
    }
    virtual bool createNoteWithContent(const QString& text) {
        Q_UNUSED(text);
        return false;
    }
    virtual bool appendToNote(const QString& text) {
        Q_UNUSED(text);
        return false;
    }
    virtual bool openKnowledgeOrganizer() { return false; }
    // The home page's tools for the chat; a note in its own window has none, and the chat
    // then shows no vision switch, no re-embedding and no Settings button.
    virtual bool offersChatTools() const { return false; }
    virtual void openSettings() {}
    virtual void rebuildVectorIndex() {}
    virtual void toggleVision() {}
    // The quick reminder dialog linked to the pane's note, its title field holding title (the
    // note's title when empty); an owner without reminders gives none.
    virtual bool createsReminders() const { return false; }
    virtual void createReminder(const QString& title) { Q_UNUSED(title); }
    // An attachment of the note ("att://" link or a card) opened for the user; nothing when the
    // owner gives no opener. Whatever it needs of the pane is taken before its first wait.
    virtual QCoro::Task<void> openAttachment(QString link) {
        Q_UNUSED(link);
        co_return;
    }
    // The note exported for the user through the owner's export (its file dialog); only an
    // owner that exports gets the editor's Export entry.
    virtual bool exportsNotes() const { return false; }
    virtual void exportNote() {}
    // The toolbox opened or closed (only changes are reported); tab: the tab it shows.
    virtual void toolboxOpenChanged(bool open, int tab) {
        Q_UNUSED(open);
        Q_UNUSED(tab);
    }
};

// "Save failed: " / "保存失败：" and the error.
SKERROW_APP_API QString saveFailedMessage(const QString& error);

class NoteCatalogue;
class VaultSession;

// The vault session the pane was handed by the screen that built it (none: a pane that shows
// no vault). What the pane asks of the vault's services goes through it, and only while that
// session is the open one: a pane left from a vault that has closed asks nothing.
class SKERROW_APP_API PaneVault {
public:
    PaneVault() = default;
    explicit PaneVault(std::weak_ptr<VaultSession> session) : session_(std::move(session)) {}

    // The session while it is open (or closing), else null.
    VaultSession* session() const;
    std::shared_ptr<VaultSession> shared() const;
    // Whether the session holds this note. One of a vault that has closed (or of another
    // vault) has nowhere to write: its document was written when its vault closed. False for a
    // loose file.
    bool holds(const NoteEntry& note) const;
    // The vault's note catalogue: the pane's one door to the vault's notes. Raises StateError
    // "FileService not initialized" without a session.
    NoteCatalogue& notes() const;
    // The names of the session's tags while it is the open one; else ids stand for themselves.
    TagNames& tagNames() const;

private:
    std::weak_ptr<VaultSession> session_;
    mutable ServiceTagNames none_;
};

struct PaneState {
    std::shared_ptr<NoteEntry> note;
    PaneVault vault;
    // Raised at every note switch; work that captured an older value does nothing.
    quint64 loadGeneration = 0;
    std::function<AppSettings()> settings = [] { return AppSettings(); };
    QPointer<rich::WysController> controller;
    PaneHost* host = nullptr;
    // False from the start of the pane's teardown: late work and handlers do nothing.
    bool mounted = true;
    // Set while the pane writes text into its own fields.
    bool suppressTextEcho = false;
    // Set while a title edit is written into the content's first line.
    bool titleDrivingContent = false;
    // The note had no primary document when opened: its first draft is written at once.
    bool writeNextDraftNow = false;
    // A legacy note opened from its legacy body and not edited since: a draft that is still the
    // document as loaded (the editor's first) writes nothing, so viewing never replaces the body.
    bool legacyBodyUntouched = false;
    // The "doc" of the last draft of a vault note (or of the document as loaded).
    // Shared with the draft it came from (a large note's document is never copied per draft).
    std::shared_ptr<const json::Object> lastPrimaryDoc;

    // Whether the pane is shown in the dark theme.
    std::function<bool()> darkTheme = [] { return false; };

    // The settings with the note's look resolved in (its own style over its kind's theme over
    // the settings), as stored: what print and export draw with.
    AppSettings storedLook() const {
        const AppSettings s = settings();
        return note ? s.forNote(note->meta.kind, note->meta.styleOverride) : s;
    }
    // The stored look on the screen's theme (a light paper dark in the dark theme): what the
    // pane draws with. Changes go from settings(), never from this.
    AppSettings look() const { return lookOnTheme(storedLook(), darkTheme()); }

    bool isWysiwyg() const { return settings().previewMode == QLatin1String("wysiwyg"); }
    bool isVaultNote() const { return note && note->isVaultNote(); }
    // The vault note's id; empty for a loose file.
    NoteId noteId() const { return note ? note->noteId() : NoteId(); }
    // A vault note shown without its content (its own password not entered). List entries of
    // vault notes are flagged masked until their body text loads, which says nothing of the
    // document: for them only the pane's own finding counts.
    bool locked = false;
    bool masked() const { return note && (note->isVaultNote() ? locked : note->masked); }
};

}  // namespace skerrow
