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
    struct Hooks {
        std::function<std::shared_ptr<VaultSession>()> session;
        // The pane's note changed: it is marked and saved.
        std::function<void(std::shared_ptr<NoteEntry> note)> changed;
        // Renames the note; false when nothing was renamed.
        std::function<QCoro::Task<bool>(std::shared_ptr<NoteEntry> note, QString title)> rename;
        std::function<void(AppSettings)> settingsChanged;
        std::function<void(QString text, int ms)> snack;
        std::function<void(QString text)> createNoteWithContent;
        // The pane read its note's metadata from the stored document.
        std::function<void(std::shared_ptr<NoteEntry> note)> metaLoaded;
        // Opens the note's attachment that the link names.
        std::function<QCoro::Task<void>(QString noteId, QString link)> openAttachment;
        // Content appended to a note the user picks.
        std::function<void(QString text)> appendToNote;
        std::function<void(QStringList ids)> latexFavoritesChanged;
        // The pane changed the note's flag, tags or kind, or its own password: the list, the
        // pin order and the index follow at once.
        std::function<void(std::shared_ptr<NoteEntry> note)> pinToggled;
        std::function<void(std::shared_ptr<NoteEntry> note)> hiddenToggled;
        std::function<void(std::shared_ptr<NoteEntry> note)> tagsChanged;
        // Notes written beside the editor (the chat's actions): the list is read again.
        std::function<void()> notesWritten;
        // Opens the tag centre (the quick tag popover's settings button).
        std::function<void()> openTagCentre;
        std::function<void(std::shared_ptr<NoteEntry> note)> styleChanged;
        std::function<void(std::shared_ptr<NoteEntry> note, NoteKind kind)> kindChanged;
        std::function<void(std::shared_ptr<NoteEntry> note, bool locked)> lockChanged;
        // Exports the note as the tab menu's Export does.
        std::function<void(std::shared_ptr<NoteEntry> note)> exportNote;
        // Opens the knowledge organizer (the AI menu's entry); false when it cannot open.
        std::function<bool()> openKnowledgeOrganizer;
        // The chat's tools: the settings window, re-embedding the vault's notes, the vision switch.
        std::function<void()> openSettings;
        std::function<void()> rebuildVectorIndex;
        std::function<void()> toggleVision;
        // The quick reminder dialog linked to the note (id, title), its title field holding title.
        std::function<void(QString noteId, QString noteTitle, QString title)> createReminder;
        // The pane's toolbox opened or closed (changes only), on that tab.
        std::function<void(EditorPane* pane, bool open, int tab)> toolboxOpenChanged;
    };

    HomePaneHost(EditorPane& pane, Hooks hooks);

    void noteChanged() override;
    bool renamesTitles() const override { return bool(hooks_.rename); }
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
    void vaultNotesWritten() override {
        if (hooks_.notesWritten) hooks_.notesWritten();
    }
    bool opensTagCentre() const override { return bool(hooks_.openTagCentre); }
    void openTagCentre() override {
        if (hooks_.openTagCentre) hooks_.openTagCentre();
    }
    void noteStyleChanged() override;
    void noteLockChanged(bool locked) override;
    bool appendToNote(const QString& text) override;
    void metaLoaded() override;
    QCoro::Task<void> openAttachment(QString link) override;
    bool openKnowledgeOrganizer() override { return hooks_.openKnowledgeOrganizer && hooks_.openKnowledgeOrganizer(); }
    bool offersChatTools() const override { return bool(hooks_.openSettings); }
    void openSettings() override {
        if (hooks_.openSettings) hooks_.openSettings();
    }
    void rebuildVectorIndex() override {
        if (hooks_.rebuildVectorIndex) hooks_.rebuildVectorIndex();
    }
    void toggleVision() override {
        if (hooks_.toggleVision) hooks_.toggleVision();
    }
    bool createsReminders() const override { return bool(hooks_.createReminder); }
    void createReminder(const QString& title) override;
    bool exportsNotes() const override { return bool(hooks_.exportNote); }
    void exportNote() override;
    void toolboxOpenChanged(bool open, int tab) override;

private:
    EditorPane& pane_;
    Hooks hooks_;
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
