#pragma once

// The home page as the owner of one editor pane: what the pane reports acts on the note the
// pane shows at that moment (a single pane goes from note to note). Attachments are stored with
// that note in the open vault; a rename goes through the list's rename, so the index, the list,
// the tabs and the open editors' links follow.

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace skerrow {

class EditorPane;
class VaultSession;

class SKERROW_APP_API HomePaneHost final : public PaneHost {
public:
    // What the home page does for its pane; each call acts on the note it is handed.
    class Home {
    public:
        virtual ~Home() = default;
        virtual std::shared_ptr<VaultSession> session() = 0;
        // The pane's note changed: it is marked and saved.
        virtual void changed(std::shared_ptr<NoteEntry> note) = 0;
        // Renames the note; false when nothing was renamed. The wait holds nothing of this object.
        virtual QCoro::Task<bool> rename(std::shared_ptr<NoteEntry> note, QString title) = 0;
        virtual void settingsChanged(AppSettings settings) = 0;
        virtual void snack(QString text, int ms) = 0;
        virtual void createNoteWithContent(QString text) = 0;
        // The pane read its note's metadata from the stored document.
        virtual void metaLoaded(std::shared_ptr<NoteEntry> note) = 0;
        // Opens the note's attachment that the link names; the wait holds nothing of this object.
        virtual QCoro::Task<void> openAttachment(QString noteId, QString link) = 0;
        // Content appended to a note the user picks.
        virtual void appendToNote(QString text) = 0;
        virtual void latexFavoritesChanged(QStringList ids) = 0;
        // The pane changed the note's flag, tags, style, kind or lock: the list, the pin order and
        // the index follow at once.
        virtual void pinToggled(std::shared_ptr<NoteEntry> note) = 0;
        virtual void hiddenToggled(std::shared_ptr<NoteEntry> note) = 0;
        virtual void tagsChanged(std::shared_ptr<NoteEntry> note) = 0;
        virtual void styleChanged(std::shared_ptr<NoteEntry> note) = 0;
        virtual void kindChanged(std::shared_ptr<NoteEntry> note, NoteKind kind) = 0;
        virtual void lockChanged(std::shared_ptr<NoteEntry> note, bool locked) = 0;
        // Notes written beside the editor (the chat's actions): the list is read again.
        virtual void notesWritten() = 0;
        // Opens the tag centre (the quick tag popover's settings button).
        virtual void openTagCentre() = 0;
        // Exports the note as the tab menu's Export does.
        virtual void exportNote(std::shared_ptr<NoteEntry> note) = 0;
        // Opens the knowledge organizer (the AI menu's entry); false when it cannot open.
        virtual bool openKnowledgeOrganizer() = 0;
        // The chat's tools: the settings window, re-embedding the vault's notes, the vision switch.
        virtual void openSettings() = 0;
        virtual void rebuildVectorIndex() = 0;
        virtual void toggleVision() = 0;
        // The quick reminder dialog linked to the note (id, title), its title field holding title.
        virtual void createReminder(QString noteId, QString noteTitle, QString title) = 0;
        // The pane's toolbox opened or closed (changes only), on that tab.
        virtual void toolboxOpenChanged(EditorPane* pane, bool open, int tab) = 0;
    };

    HomePaneHost(EditorPane& pane, std::unique_ptr<Home> home);

    void noteChanged() override;
    bool renamesTitles() const override { return true; }
    void titleRenamed(const QString& oldTitle, const QString& newTitle) override;
    QCoro::Task<std::optional<QString>> importAttachment(QString path) override;
    std::shared_ptr<SecureTempManager> stagingFolder() override;
    QCoro::Task<std::optional<QByteArray>> loadAttachment(QString resourceId) override;
    void latexFavoritesChanged(const QStringList& ids) override;
    void settingsChanged(const AppSettings& settings) override;
    void snack(const QString& text, int ms) override;
    bool createNoteWithContent(const QString& text) override;
    bool togglePin() override;
    bool toggleHidden() override;
    bool kindChanged(NoteKind kind) override;
    void tagsChanged() override;
    void vaultNotesWritten() override { home_->notesWritten(); }
    bool opensTagCentre() const override { return true; }
    void openTagCentre() override { home_->openTagCentre(); }
    void noteStyleChanged() override;
    void noteLockChanged(bool locked) override;
    bool appendToNote(const QString& text) override;
    void metaLoaded() override;
    QCoro::Task<void> openAttachment(QString link) override;
    bool openKnowledgeOrganizer() override { return home_->openKnowledgeOrganizer(); }
    bool offersChatTools() const override { return true; }
    void openSettings() override { home_->openSettings(); }
    void rebuildVectorIndex() override { home_->rebuildVectorIndex(); }
    void toggleVision() override { home_->toggleVision(); }
    bool createsReminders() const override { return true; }
    void createReminder(const QString& title) override;
    bool exportsNotes() const override { return true; }
    void exportNote() override;
    void toolboxOpenChanged(bool open, int tab) override;

private:
    EditorPane& pane_;
    std::unique_ptr<Home> home_;
};

// A local file stored as an attachment of the note under its base name ("name (2).ext" and so on
// when the note has an attachment of that name already): its "att://" address,
// or none when the file cannot be read, the note is not in the open vault or the write failed.
SKERROW_APP_API QCoro::Task<std::optional<QString>> importFileAsAttachment(std::weak_ptr<VaultSession> session,
                                                                            QString noteId, QString path);
// The bytes of the note's attachment (aliases followed, the note's password when entered), or
// none when it is missing or unreadable.
SKERROW_APP_API QCoro::Task<std::optional<QByteArray>> loadNoteAttachment(std::weak_ptr<VaultSession> session,
                                                                           QString noteId, QString resourceId);

}  // namespace skerrow
