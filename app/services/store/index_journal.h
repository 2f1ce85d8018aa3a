#pragma once

// The change journal of the note index: after the base file ("index.json.enc"), each save of a
// large index appends one sealed change record to ".keyguard/index_journal" instead of writing
// every record again. A record holds the new list as runs of the list before it plus the
// records that changed, so a one-note edit writes about one record's bytes.
//
// On disk each record is a frame: "SKJ1", the payload's length and its CRC-32 (little-endian
// 32-bit each), then the payload: the SecretBox text of {"seq","base","saved","count","order"}
// under the master key. "base" is the "saved" stamp of the base file the journal follows and
// "seq" counts from 1, both inside the seal. A frame cut short by the end of the file (a save
// killed while appending) is dropped; anything else that does not read (a whole last frame whose
// checksum fails included) stops the replay, and the caller keeps the file aside.

#include "services/store/crypto_core.h"
#include "services/store/index_record.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace skerrow::encstore {

// A 128-bit digest of one record's JSON text: tells a changed record from the one written.
struct RecordDigest {
    quint64 a = 0;
    quint64 b = 0;
    bool operator==(const RecordDigest&) const = default;
};
RecordDigest digestOfJson(std::string_view json);
std::vector<RecordDigest> digestRecords(const QList<IndexRecord>& records);

// One save's change against the list the journal holds so far.
struct JournalChange {
    bool unchanged = false;             // the lists are equal: nothing to write
    std::string plain;                  // the record's JSON (empty when unchanged)
    std::vector<RecordDigest> digests;  // of the new list, in its order
};
JournalChange describeChange(const QList<IndexRecord>& records, const std::vector<RecordDigest>& before, quint64 seq,
                             qint64 base, qint64 saved);

// The frame around a sealed payload.
QByteArray journalFrame(const QByteArray& sealed);
inline constexpr qsizetype kJournalFrameHeader = 12;

struct JournalReplay {
    enum class State {
        none,      // no journal file (or an empty one)
        applied,   // every record read (a cut-short tail dropped) and applied
        stale,     // it follows an older base: a compaction wrote it all into the base
        damaged,   // a record does not read; those before it were applied
    };
    State state = State::none;
    int applied = 0;         // records applied
    quint64 lastSeq = 0;     // the last record applied
    qint64 goodBytes = 0;    // the file up to the end of that record
    bool tornTail = false;   // bytes after it were a cut-short frame, dropped
    std::optional<qint64> saved;  // the last applied record's "saved"
    int keyIndex = 0;        // which key opened the records
    QString problem;         // why the file is damaged
};

// What a journal's reader makes of one opened record.
struct FrameVerdict {
    enum class Kind { applied, stale, damaged };
    Kind kind = Kind::applied;
    QString problem;
    static FrameVerdict staleBase() { return {Kind::stale, {}}; }
    static FrameVerdict damage(QString why) { return {Kind::damaged, std::move(why)}; }
};

// The frames of any journal of this form, in order: each payload opened by the first key that
// does, then handed to onRecord with where its frame ends (an exception from it is damage). Fills state, applied,
// goodBytes, tornTail, keyIndex and problem.
JournalReplay readJournalFrames(const QByteArray& bytes, const std::vector<const crypto::SecretKey*>& keys,
                                const std::function<FrameVerdict(const QByteArray& plain, qint64 end)>& onRecord);
// A journal file's bytes; nothing when it is missing, or (failure set damaged) when it is a link,
// no regular file, larger than any journal written here or unreadable.
std::optional<QByteArray> readJournalFile(const QString& path, JournalReplay& failure);

// Applies the journal at path to the records of the base whose "saved" is baseSaved.
JournalReplay replayJournal(const QString& path, QList<IndexRecord>& records, std::optional<qint64> baseSaved,
                            const std::vector<const crypto::SecretKey*>& keys);
// The same from the file's bytes.
JournalReplay replayJournalBytes(const QByteArray& bytes, QList<IndexRecord>& records, std::optional<qint64> baseSaved,
                                 const std::vector<const crypto::SecretKey*>& keys);

// Writes the frame at offset `at` of the file (cutting whatever follows it) and syncs it; the
// file is made 0600 when missing (and its folder synced). Never through a link (IoError).
void appendJournalFrame(const QString& path, qint64 at, const QByteArray& frame);

}  // namespace skerrow::encstore
