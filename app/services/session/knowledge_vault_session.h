#pragma once

// The AI side's door to the open vault session: notes through the note catalogue (the note
// door, which announces every write), open editors' edits saved before a write and reloaded
// after it, tags and styles through the session's tag service, reminders through its reminder
// store (whose every change re-arms the vault's timer), search by meaning through its embedding index.

#include "services/session/agent_api_door_session.h"

#include <functional>
#include <memory>

namespace skerrow {

class VaultSession;

class SessionKnowledgeVault : public SessionAgentApiDoor {
public:
    // reloadNote: has the open editors of a note load it again (none in tools and tests).
    explicit SessionKnowledgeVault(std::shared_ptr<VaultSession> session,
                                   std::function<void(const QString& noteId)> reloadNote = {});

    std::vector<knowledge::KnowledgeNote> notes() const override;
    bool hasNotePasswordCached(const QString& noteId) const override;
    QCoro::Task<std::optional<json::Object>> readDocument(QString noteId) override;
    std::optional<QString> storedTitle(const QString& noteId) const override;
    QCoro::Task<bool> settleOpenNote(QString noteId) override;
    QCoro::Task<void> writeDocument(QString noteId, json::Object document) override;
    QCoro::Task<knowledge::DocumentWritesResult> writeDocuments(std::vector<knowledge::DocumentWrite> writes) override;

    std::vector<knowledge::KnowledgeTag> liveTags() const override;
    std::optional<knowledge::KnowledgeTag> tag(const QString& tagId) const override;
    QString resolveTagId(const QString& reference) const override;
    QString tagName(const QString& tagId) const override;
    QString ensureTag(const QString& name) override;
    QCoro::Task<void> createTag(QString tagId, QString name, QStringList parents = {}) override;
    QCoro::Task<void> removeParent(QString tagId, QString parentId) override;
    QCoro::Task<void> addParent(QString tagId, QString parentId) override;
    QCoro::Task<void> deleteTag(QString tagId) override;
    QCoro::Task<void> permanentlyDeleteTag(QString tagId) override;
    json::Object style(const QString& tagId) const override;
    QCoro::Task<void> setStyle(QString tagId, json::Object style) override;

    bool hasOwnPassword(const QString& noteId) const override;
    std::optional<qint64> noteUpdatedAt(const QString& noteId) const override;
    QCoro::Task<QString> createNote(AiNewNote note) override;
    QCoro::Task<void> trashNote(QString noteId) override;
    QCoro::Task<std::optional<QString>> noteText(QString noteId) override;
    QCoro::Task<QStringList> editNoteTags(QString noteId, TagEdit edit) override;
    QCoro::Task<std::optional<json::Object>> noteDocument(QString noteId) override;
    QCoro::Task<std::optional<json::Array>> editNoteDecorations(QString noteId, DecorationEdit edit) override;

    bool remindersReady() const override;
    QList<StandaloneReminder> reminders() const override;
    std::optional<StandaloneReminder> reminder(const QString& id) const override;
    QCoro::Task<void> createReminder(StandaloneReminder reminder) override;
    QCoro::Task<void> updateReminder(StandaloneReminder reminder) override;
    QCoro::Task<void> removeReminder(QString id) override;

    QCoro::Task<std::optional<std::vector<RelatedNote>>> relatedNotes(QString noteId, int limit) override;
    QCoro::Task<std::optional<std::vector<AiMeaningHit>>> searchByMeaning(QString text, int limit,
                                                                          double floor) override;

    // The chat and the editor's actions
    QString vaultPath() const override;
    std::vector<AiNoteDigest> noteDigests(qsizetype budget, int excerptChars) const override;
    std::vector<AiNoteReminder> noteReminders() const override;
    bool meaningSearchAvailable() const override;
    QCoro::Task<QList<TagRecommendation>> tagRecommendations(QString content, QStringList tagIds, QString noteId,
                                                             QString title) override;
    void rejectTagSuggestion(const QString& noteId, const QString& tagId) override;
    const DerivedService* derivedIndex() const override;
    std::optional<json::Object> ownTagStyle(const QString& tagId) const override;
    QCoro::Task<void> restyleTag(QString tagId, json::Object params) override;
    QCoro::Task<void> putTagStyle(QString tagId, std::optional<json::Object> style) override;
    json::Object tagInference() const override;

private:
    // The listed note's session: NotFound for an id the vault does not list (or a malformed
    // one), StateError (notePasswordRequired) for a note under its own password not entered in
    // this session.
    std::shared_ptr<VaultSession> keepReadable(const QString& noteId) const;
    // The open session holding the tag (in any state): NotFound for one it does not know.
    std::shared_ptr<VaultSession> keepTag(const QString& tagId) const;
    VaultSession& session() const;
    // The note's saved draft goes (it would load over the new document) and its open editors
    // load it again.
    void afterWrite(VaultSession& session, const QString& noteId);

    std::function<void(const QString&)> reloadNote_;
};

}  // namespace skerrow
