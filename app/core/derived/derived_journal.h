#pragma once

// The change journal of the derived index: after the stored index (its "journal_base" stamp
// names it), each save appends one record of what changed instead of writing the whole index
// again. A record is {"seq","base","changes"}: each change one note's entries as applied to
// the index in memory, in the order they were applied ({"id","removed":true} for a note taken
// out), so replaying the records on the stored index gives the index the saves held.
//
// The vault's side seals and frames each record, and opens them again at load; this side makes
// and replays their text.

#include "core/derived/derived_index.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow {

// One note's entries after its links' targets were resolved, or its removal.
struct DerivedChange {
    QString noteId;
    bool removed = false;
    std::vector<BacklinkIndexEntry> links;  // declared, then canvas
    std::vector<ResourceIndexEntry> resources;
    std::vector<FiledTagEntry> tags;
    SearchIndexEntry search;

    static DerivedChange removal(const QString& noteId) {
        DerivedChange c;
        c.noteId = noteId;
        c.removed = true;
        return c;
    }
    json::Object toJson() const;
    // TypeError (or FormatError) when it does not read.
    static DerivedChange fromJson(const json::Object& json);
};

// What a live change and a replayed one both do to the index.
void applyChange(DerivedIndex& index, DerivedChange change);

// A record's text: its changes (note id, the change as DerivedChange::toJson wrote it), in order.
QByteArray journalRecord(quint64 seq, qint64 base, const std::vector<std::pair<QString, QByteArray>>& changes);

// The records the vault's side opened, in order, each with where it ends in the file.
struct DerivedJournalRead {
    struct Record {
        QByteArray plain;
        qint64 end = 0;
    };
    bool exists = false;
    std::vector<Record> records;
    bool damaged = false;  // what follows the records does not open
    QString problem;
};

struct DerivedJournalReplay {
    enum class State {
        none,     // no journal, or no record
        applied,  // every record applied
        stale,    // it follows an older stored index, which holds all it did
        damaged,  // a record does not read or fit; those before it were applied
    };
    State state = State::none;
    int applied = 0;
    quint64 lastSeq = 0;
    qint64 goodBytes = 0;  // the file up to the end of the last record applied
    QString problem;
};

// Applies the records that follow the index's "journal_base"; a record applies whole or not at all.
DerivedJournalReplay replayDerivedJournal(DerivedIndex& index, const DerivedJournalRead& read);

}  // namespace skerrow
