#pragma once

// An index's plain JSON read record by record as it is parsed: one record's tree at a time
// is live, where parsing the whole text first held the tree of every record (about 70 MB for
// 50,000 notes). It accepts and refuses exactly what parsing the whole text and then reading
// its records does.

#include "services/store/index_record.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace skerrow::encstore {

struct IndexProofReading {
    std::optional<qint64> saved;  // "saved" when it is an integer
    qint64 newestUpdated = 0;     // the newest "updated" of the records read (unsafe ids skipped)
};

// Reads every record of the index text, kept in records when given. Throws what the whole-text reader
// throws (FormatError for text that is no JSON, TypeError or FormatError for a record that
// does not read); records with unsafe ids are skipped and logged under `what`.
IndexProofReading readIndexRecordsStreaming(const QByteArray& plain, const QString& what,
                                            QList<IndexRecord>* records = nullptr);

// The same reading of a text that comes in slices (a snapshot decrypted slice by slice): what
// it refuses is thrown from the slice where it shows, or from finish.
class IndexRecordStream {
public:
    explicit IndexRecordStream(QString what);
    ~IndexRecordStream();
    IndexRecordStream(const IndexRecordStream&) = delete;
    IndexRecordStream& operator=(const IndexRecordStream&) = delete;

    void feed(const char* data, qsizetype size);
    IndexProofReading finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skerrow::encstore
