#pragma once

// An editor's document that is about to be written over a stored one which moved on under it
// (sync put another device's merge or version there): the edits made since the document both
// come from are taken onto the stored one, block by block, so neither side's blocks are lost.
// A block changed differently on both sides keeps the editor's version (the user is typing in
// it); the stored document is then kept whole beside the note as a conflict copy.
//
// StoredStamps remembers, per note, the file as this process last wrote or read it and the
// body it held: a file that no longer has that stamp was replaced by someone else.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

struct NoteRebase {
    json::Object body;        // the "doc" to keep: the local one with the stored changes taken in
    bool conflicted = false;  // a block was changed differently on both sides (the local kept)
    bool tookStored = false;  // blocks of the stored document came in
};

// base: the body both come from (none: unknown, every differing block counts as changed on
// both sides). Blocks compare as the editor and the store write them (an empty "attrs" is none).
SKERROW_APP_API NoteRebase rebaseOnStored(const json::Object* base, const json::Object& local,
                                          const json::Object& stored);

// Whether two bodies hold the same blocks in the same order, by the comparison above.
SKERROW_APP_API bool sameBody(const json::Object& a, const json::Object& b);

// The note file as it is now, kept as a conflict copy in "<vault>/conflicts" with its record
// beside the sync's own (the copy's absolute path; raises when the copy could not be made).
SKERROW_APP_API QCoro::Task<QString> keepStoredAsConflictCopy(QString vaultDir, QString noteFile);

// The size, modification and birth time of a file ("" when it is missing).
SKERROW_APP_API QString fileStamp(const QString& path);

class SKERROW_APP_API StoredStamps {
public:
    static constexpr int kMaxNotes = 256;  // the notes being edited; the oldest go first

    struct Known {
        QString stamp;
        std::shared_ptr<const json::Object> body;  // the "doc" the file held
    };
    void remember(const QString& noteId, QString stamp, std::shared_ptr<const json::Object> body);
    std::optional<Known> find(const QString& noteId) const;
    void forget(const QString& noteId) {
        known_.remove(noteId);
        order_.remove(noteId);
    }

private:
    QHash<QString, Known> known_;
    QHash<QString, quint64> order_;
    quint64 next_ = 0;
};

}  // namespace skerrow
