#include "core/ai/knowledge/knowledge_transaction.h"

#include "core/ai/knowledge/knowledge_suggestion.h"

namespace skerrow::knowledge {

QString changeFieldName(ChangeField field) {
    switch (field) {
    case ChangeField::noteTags: return QStringLiteral("noteTags");
    case ChangeField::noteTitle: return QStringLiteral("noteTitle");
    case ChangeField::noteWikilink: return QStringLiteral("noteWikilink");
    case ChangeField::tagCreate: return QStringLiteral("tagCreate");
    case ChangeField::tagDelete: return QStringLiteral("tagDelete");
    case ChangeField::tagParent: return QStringLiteral("tagParent");
    case ChangeField::tagStyle: return QStringLiteral("tagStyle");
    }
    return {};
}

ChangeRecord::ChangeRecord(ChangeField field, json::Object oldValue, json::Object newValue,
                           std::optional<QString> noteId, std::optional<QString> tagId)
    : id(newUuid()), noteId(std::move(noteId)), tagId(std::move(tagId)), field(field),
      oldValue(std::move(oldValue)), newValue(std::move(newValue)) {}

json::Object ChangeRecord::toJson() const {
    json::Object o;
    o["id"] = json::str(id);
    if (noteId) o["noteId"] = json::str(*noteId);
    if (tagId) o["tagId"] = json::str(*tagId);
    o["field"] = json::str(changeFieldName(field));
    o["oldValue"] = oldValue;
    o["newValue"] = newValue;
    return o;
}

KnowledgeApplyTransaction::KnowledgeApplyTransaction() : id_(newUuid()) {}

void KnowledgeApplyTransaction::markApplied() {
    applied_ = true;
    windowOpen_ = true;
    appliedAtMs_ = Clock::current().nowMs();
    undoTimer_.start(kUndoWindowMs, [this] { windowOpen_ = false; });
}

bool KnowledgeApplyTransaction::canUndo() const {
    // The time is read too: a clock that jumped (a machine waking) fires no timer.
    return applied_ && windowOpen_ && Clock::current().nowMs() < appliedAtMs_ + kUndoWindowMs;
}

void KnowledgeApplyTransaction::cancelTimer() {
    undoTimer_.stop();
    windowOpen_ = false;
}

}  // namespace skerrow::knowledge
