#pragma once

// One knowledge apply run as a list of changes, each with its state before and after, recorded
// as the change lands. Marking it applied opens an undo window of 300 s on the clock facility;
// a second markApplied restarts it. Held in memory only.

#include "utils/clock.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace skerrow::knowledge {

enum class ChangeField { noteTags, noteTitle, noteWikilink, tagCreate, tagDelete, tagParent, tagStyle };
QString changeFieldName(ChangeField field);

struct ChangeRecord {
    ChangeRecord(ChangeField field, json::Object oldValue, json::Object newValue,
                 std::optional<QString> noteId = std::nullopt, std::optional<QString> tagId = std::nullopt);
    QString id;
    std::optional<QString> noteId;
    std::optional<QString> tagId;
    ChangeField field;
    json::Object oldValue;
    json::Object newValue;

    // "id", "noteId" and "tagId" when present, "field" by name, "oldValue", "newValue".
    json::Object toJson() const;
};

class KnowledgeApplyTransaction {
public:
    static constexpr qint64 kUndoWindowMs = 300'000;

    KnowledgeApplyTransaction();
    KnowledgeApplyTransaction(const KnowledgeApplyTransaction&) = delete;
    KnowledgeApplyTransaction& operator=(const KnowledgeApplyTransaction&) = delete;

    const QString& id() const { return id_; }
    const std::vector<ChangeRecord>& changes() const { return changes_; }
    void addChange(ChangeRecord record) { changes_.push_back(std::move(record)); }
    bool applied() const { return applied_; }
    // Applied now: the window of 300 s opens, or starts over.
    void markApplied();
    // Applied, and its window neither ran out nor was cancelled.
    bool canUndo() const;
    // Ends the window for good (after an undo); applied stays set.
    void cancelTimer();

    // Why the run stopped early; what landed before stays recorded and can be undone.
    const std::optional<QString>& error() const { return error_; }
    void setError(QString error) { error_ = std::move(error); }
    // Notes left alone because an open editor's edit of them could not be saved first.
    const QStringList& skippedNoteIds() const { return skipped_; }
    void addSkipped(const QString& noteId) {
        if (!skipped_.contains(noteId)) skipped_ << noteId;
    }

private:
    QString id_;
    std::vector<ChangeRecord> changes_;
    bool applied_ = false;
    bool windowOpen_ = false;
    qint64 appliedAtMs_ = 0;
    Timer undoTimer_;
    std::optional<QString> error_;
    QStringList skipped_;
};

}  // namespace skerrow::knowledge
