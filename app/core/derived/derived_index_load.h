#pragma once

// The stored derived index read with texts the open vault already holds (its notes' ids and
// titles, from the note index): the entries that name them share those strings instead of
// holding copies of their own (about 16 MB at 50,000 notes).

#include "core/derived/derived_index.h"

#include <QStringList>

namespace skerrow {

DerivedIndex derivedIndexFromJson(const json::Object& json, const QStringList& sharedTexts);

}  // namespace skerrow
