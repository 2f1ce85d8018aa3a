#pragma once

// The map operations shared by the list-valued builders (links, attachments,
// tags): key -> entries of every note, in insertion order.

#include "utils/ordered_map.h"

#include <QString>
#include <algorithm>
#include <vector>

namespace skerrow::entrylists {

// Removes every entry of the note, then every key left with no entries.
template <typename Entry>
void removeNote(OrderedMap<std::vector<Entry>>& map, const QString& noteId) {
    bool emptied = false;
    for (auto& [key, list] : map) {
        if (std::erase_if(list, [&](const Entry& e) { return e.noteId == noteId; }) && list.empty()) emptied = true;
    }
    if (emptied) map.removeIf([](const QString&, const std::vector<Entry>& list) { return list.empty(); });
}

// Appends each entry under its key; a new key goes at the end of the map.
template <typename Entry, typename KeyOf>
void append(OrderedMap<std::vector<Entry>>& map, std::vector<Entry> entries, KeyOf keyOf) {
    for (Entry& e : entries) {
        const QString key = keyOf(e);
        map[key].push_back(std::move(e));
    }
}

// Appends each entry under the key it was given with; a new key goes at the end of the map.
template <typename Entry, typename Filed>
void appendFiled(OrderedMap<std::vector<Entry>>& map, std::vector<Filed> filed) {
    for (Filed& f : filed) map[f.tagId].push_back(std::move(f.entry));
}

}  // namespace skerrow::entrylists
