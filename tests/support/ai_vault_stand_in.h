#pragma once

// A vault door that holds nothing: every read answers empty, every write is refused. A test
// overrides what its case reads (the chat's notes, proposals, related notes, reminders).

#include "core/ai/knowledge/ai_vault.h"
#include "utils/errors.h"

namespace skerrow::test {

class AiVaultStandIn : public AiVault {
public:
    std::vector<knowledge::KnowledgeNote> notes() const override { return {}; }
    bool hasNotePasswordCached(const QString&) const override { return false; }
    QCoro::Task<std::optional<json::Object>> readDocument(QString) override { co_return std::nullopt; }
    std::optional<QString> storedTitle(const QString&) const override { return std::nullopt; }
    QCoro::Task<bool> settleOpenNote(QString) override { co_return true; }
    QCoro::Task<void> writeDocument(QString, json::Object) override { refuse(); co_return; }
    QCoro::Task<knowledge::DocumentWritesResult> writeDocuments(std::vector<knowledge::DocumentWrite>) override {
        refuse();
        co_return knowledge::DocumentWritesResult();
    }
    std::vector<knowledge::KnowledgeTag> liveTags() const override { return {}; }
    std::optional<knowledge::KnowledgeTag> tag(const QString&) const override { return std::nullopt; }
    QString resolveTagId(const QString& reference) const override { return reference; }
    QString tagName(const QString& tagId) const override { return tagId; }
    QString ensureTag(const QString& name) override { return name; }
    QCoro::Task<void> createTag(QString, QString, QStringList) override { refuse(); co_return; }
    QCoro::Task<void> removeParent(QString, QString) override { refuse(); co_return; }
    QCoro::Task<void> addParent(QString, QString) override { refuse(); co_return; }
    QCoro::Task<void> deleteTag(QString) override { refuse(); co_return; }
    QCoro::Task<void> permanentlyDeleteTag(QString) override { refuse(); co_return; }
    json::Object style(const QString&) const override { return {}; }
    QCoro::Task<void> setStyle(QString, json::Object) override { refuse(); co_return; }

    bool hasOwnPassword(const QString&) const override { return false; }
    std::optional<qint64> noteUpdatedAt(const QString&) const override { return 0; }
    QCoro::Task<QString> createNote(AiNewNote) override {
        refuse();
        co_return QString();
    }
    QCoro::Task<void> trashNote(QString) override { refuse(); co_return; }
    QCoro::Task<std::optional<QString>> noteText(QString) override { co_return std::nullopt; }
    QCoro::Task<QStringList> editNoteTags(QString, TagEdit) override {
        refuse();
        co_return QStringList();
    }
    QCoro::Task<std::optional<json::Object>> noteDocument(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<json::Array>> editNoteDecorations(QString, DecorationEdit) override { co_return std::nullopt; }
    bool remindersReady() const override { return false; }
    QList<StandaloneReminder> reminders() const override { return {}; }
    std::optional<StandaloneReminder> reminder(const QString&) const override { return std::nullopt; }
    QCoro::Task<void> createReminder(StandaloneReminder) override { refuse(); co_return; }
    QCoro::Task<void> updateReminder(StandaloneReminder) override { refuse(); co_return; }
    QCoro::Task<void> removeReminder(QString) override { refuse(); co_return; }
    QCoro::Task<std::optional<std::vector<RelatedNote>>> relatedNotes(QString, int) override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::vector<AiMeaningHit>>> searchByMeaning(QString, int, double) override {
        co_return std::nullopt;
    }

    QString vaultPath() const override { return QStringLiteral("/v"); }
    std::vector<AiNoteDigest> noteDigests(qsizetype, int) const override { return {}; }
    std::vector<AiNoteReminder> noteReminders() const override { return {}; }
    bool meaningSearchAvailable() const override { return false; }
    QCoro::Task<QList<TagRecommendation>> tagRecommendations(QString, QStringList, QString, QString) override {
        co_return QList<TagRecommendation>();
    }
    void rejectTagSuggestion(const QString&, const QString&) override {}

private:
    static void refuse() { throw StateError(ErrorCode::locked, QStringLiteral("stand-in vault holds nothing")); }
};

}  // namespace skerrow::test
