#pragma once

// The stored derived index read with texts the open vault already holds (its notes' ids and
// titles, from the note index): the entries that name them share those strings instead of
// holding copies of their own (about 16 MB at 50,000 notes).

#include "core/derived/derived_index.h"

#include <QStringList>
#include <atomic>

namespace skerrow {

// With reached: the notes whose search entries are read so far, counted as the load goes (another
// thread reads it for the progress shown); with total: the notes the stored index holds, set first.
// Without indexSearch the search postings are left to the caller (SearchIndexBuilder::indexTogether),
// who changes the entries first (a journal's records): an entry changed after it would be scanned.
DerivedIndex derivedIndexFromJson(const json::Object& json, const QStringList& sharedTexts,
                                  std::atomic<int>* reached = nullptr, std::atomic<int>* total = nullptr,
                                  bool indexSearch = true);

}  // namespace skerrow
