#pragma once

// What the organizer's engine and applicator need of the open vault, and nothing more: note
// reads and writes through the note door, the open editors' unsaved edits, and the tags. The
// vault session gives the real one (services/session/knowledge_vault_session).

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow::knowledge {

struct KnowledgeNote {
    QString id;
    QString title;
    QStringList tags;  // names, as lists show them
    bool locked = false;  // has a note password of its own
};

struct KnowledgeTag {
    QString id;
    QString name;
    QStringList parents;
    bool live = true;
};

struct DocumentWrite {
    QString noteId;
    json::Object document;
};
struct DocumentWritesResult {
    QStringList written;  // in order
    QStringList skipped;  // held by an editor with an unsaved edit at the time: not written over
    std::optional<QString> error;  // what ended the run; those written before it stay written
};

class KnowledgeVault {
public:
    virtual ~KnowledgeVault() = default;

    // ---- notes ----
    // The notes not in the trash, in index order.
    virtual std::vector<KnowledgeNote> notes() const = 0;
    // Whether the note's own password was entered this session.
    virtual bool hasNotePasswordCached(const QString& noteId) const = 0;
    // The primary document (with the cached note password), or nothing; raises when it cannot
    // be read.
    virtual QCoro::Task<std::optional<json::Object>> readDocument(QString noteId) = 0;
    // The title in the note's stored record, or nothing for an unknown note.
    virtual std::optional<QString> storedTitle(const QString& noteId) const = 0;
    // An editor's unsaved edit of the note is written first; false when the note stays unsaved
    // (its write failed), so it must not be written over.
    virtual QCoro::Task<bool> settleOpenNote(QString noteId) = 0;
    // Writes the whole document through the note door (its record follows: title and tag
    // names), then drops the note's saved draft and has open editors of it reload.
    virtual QCoro::Task<void> writeDocument(QString noteId, json::Object document) = 0;
    // Many documents through the note door in one run (one index save), each written as
    // writeDocument does; the first failed write ends the run.
    virtual QCoro::Task<DocumentWritesResult> writeDocuments(std::vector<DocumentWrite> writes) = 0;

    // ---- tags ----
    virtual std::vector<KnowledgeTag> liveTags() const = 0;
    // A tag in any state (the recycle bin included).
    virtual std::optional<KnowledgeTag> tag(const QString& tagId) const = 0;
    // The id a note's stored tag reference means: a tag with that id, else the live tag named
    // exactly so, else the reference itself.
    virtual QString resolveTagId(const QString& reference) const = 0;
    // The live tag's name for an id, or the id itself.
    virtual QString tagName(const QString& tagId) const = 0;
    // The first live tag named exactly name, else a new one (id = name).
    virtual QString ensureTag(const QString& name) = 0;
    virtual QCoro::Task<void> createTag(QString tagId, QString name, QStringList parents = {}) = 0;
    virtual QCoro::Task<void> removeParent(QString tagId, QString parentId) = 0;
    // Makes parentId the tag's primary parent; raises when that closes a cycle.
    virtual QCoro::Task<void> addParent(QString tagId, QString parentId) = 0;
    // Removed from every note and put in the recycle bin.
    virtual QCoro::Task<void> deleteTag(QString tagId) = 0;
    // Out of the recycle bin for good, with its style.
    virtual QCoro::Task<void> permanentlyDeleteTag(QString tagId) = 0;
    // The tag's effective style in its JSON form.
    virtual json::Object style(const QString& tagId) const = 0;
    virtual QCoro::Task<void> setStyle(QString tagId, json::Object style) = 0;
};

}  // namespace skerrow::knowledge
