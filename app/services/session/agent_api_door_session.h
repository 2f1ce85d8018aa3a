#pragma once

// The Agent API's part of the AI side's door over the vault session: the routes' reads and
// writes of notes, the derived index and tags (each write through the note catalogue or the
// session's tag service). The rest of the door is SessionKnowledgeVault, built on this part.

#include "core/vault/ai_vault.h"

#include <memory>

namespace skerrow {

class VaultSession;

class SessionAgentApiDoor : public AiVault {
public:
    QList<AgentApiNoteSummary> listedNotes() const override;
    QCoro::Task<QString> notePlainText(QString noteId) override;
    QCoro::Task<json::Object> createApiNote(AgentApiNewNote note) override;
    QCoro::Task<json::Object> createApiNotes(json::Array bodies, markdown::WikiResolver resolver, bool writePins) override;
    QCoro::Task<void> editNoteContent(QString noteId, AgentApiEdit edit, QString markdown) override;
    QCoro::Task<void> setNoteMetadata(QString noteId, std::optional<QString> title, std::optional<bool> pinned) override;
    QCoro::Task<void> setNoteTagNames(QString noteId, QStringList tagNames) override;
    QCoro::Task<bool> setNoteFields(QString noteId, AgentApiNoteFields fields) override;
    QCoro::Task<void> writeNoteDocument(QString noteId, json::Object document) override;
    QCoro::Task<QString> saveNoteAttachment(QString noteId, QByteArray bytes, QString fileName) override;
    QStringList noteAttachmentNames(const QString& noteId) const override;
    markdown::WikiResolver noteTitleResolver() const override;
    bool isNoteOpen(const QString& noteId) const override;
    QCoro::Task<void> flushOpenNote(QString noteId) override;
    bool trashNeedsPassword() const override;
    QCoro::Task<void> trashApiNote(QString noteId) override;
    std::optional<std::vector<SearchResult>> keywordSearch(const QString& query, int limit) const override;
    std::optional<std::vector<BacklinkIndexEntry>> backlinksTo(const QString& noteId) const override;
    QString searchEntryText(const QString& noteId) const override;
    QCoro::Task<void> rebuildDerivedIndex() override;
    bool tagsReady() const override;
    std::optional<QString> liveTagId(const QString& name) const override;
    json::Object tagForest() const override;
    QStringList tagChildren(const QString& tagId) const override;
    QCoro::Task<void> renameTag(QString tagId, QString name) override;
    QCoro::Task<void> setTagDescription(QString tagId, QString description) override;
    QCoro::Task<void> setTagSortOrder(QString tagId, std::optional<qint64> order) override;
    QCoro::Task<void> saveTagStyles() override;
    QCoro::Task<void> recolourTag(QString tagId, std::optional<QString> color, std::optional<QString> variant) override;
    QCoro::Task<bool> removeTag(QString tagId) override;
    void beginTagBatch() override;
    QCoro::Task<void> endTagBatch() override;

protected:
    explicit SessionAgentApiDoor(std::shared_ptr<VaultSession> session);
    // The open session, kept for a coroutine's whole run; StateError (locked) without one.
    std::shared_ptr<VaultSession> keepOpen() const;

    std::weak_ptr<VaultSession> session_;
};

}  // namespace skerrow
