#pragma once

// The knowledge organizer's view of the open vault session: notes through the note catalogue
// (the note door), open editors' edits saved before a write and reloaded after it, tags and
// styles through the session's tag service.

#include "core/ai/knowledge/knowledge_vault.h"

#include <functional>
#include <memory>

namespace skerrow {

class VaultSession;

class SessionKnowledgeVault final : public knowledge::KnowledgeVault {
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

private:
    VaultSession& session() const;
    // The note's saved draft goes (it would load over the new document) and its open editors
    // load it again.
    void afterWrite(VaultSession& session, const QString& noteId);

    std::weak_ptr<VaultSession> session_;
    std::function<void(const QString&)> reloadNote_;
};

}  // namespace skerrow
