#pragma once

// Maps and sets that keep insertion order: documents, inference runs and the
// derived index walk them in that order, so results do not depend on hashing.

#include "utils/digest_table.h"

#include <QString>
#include <utility>
#include <vector>

namespace skerrow {

// The keys' positions are a digest table over the entries (a QHash of copied keys was some
// 45 bytes a key: 4 MB of the search index's map at 100,000 notes).
template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    bool contains(const QString& key) const { return position(key) >= 0; }
    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    void reserve(int n) {
        entries_.reserve(std::size_t(n));
        index_.reserve(std::size_t(n));
    }

    const V* find(const QString& key) const {
        const std::int32_t at = position(key);
        return at < 0 ? nullptr : &entries_[std::size_t(at)].second;
    }
    V* find(const QString& key) {
        const std::int32_t at = position(key);
        return at < 0 ? nullptr : &entries_[std::size_t(at)].second;
    }
    V value(const QString& key, const V& fallback = V()) const {
        const V* v = find(key);
        return v ? *v : fallback;
    }
    // The value under key, inserted at the end (default-constructed) when absent.
    V& operator[](const QString& key) {
        const quint32 digest = DigestTable::digest(key);
        if (const std::int32_t at = index_.find(digest, sameAs(key)); at >= 0) return entries_[std::size_t(at)].second;
        entries_.emplace_back(key, V());
        index_.assign(digest, sameAs(entries_.back().first), std::int32_t(entries_.size() - 1));
        return entries_.back().second;
    }
    // Replaces the value in place, or appends.
    void insert(const QString& key, V value) { (*this)[key] = std::move(value); }

    bool remove(const QString& key) {
        const std::int32_t at = position(key);
        if (at < 0) return false;
        entries_.erase(entries_.begin() + at);
        reindex();
        return true;
    }
    // Removes every entry for which pred(key, value) holds; returns how many.
    template <typename Pred>
    int removeIf(Pred pred) {
        const auto before = entries_.size();
        std::erase_if(entries_, [&](Entry& e) { return pred(std::as_const(e.first), e.second); });
        const int removed = int(before - entries_.size());
        if (removed) reindex();
        return removed;
    }
    void clear() {
        entries_.clear();
        index_.clear();
    }

    std::vector<QString> keys() const {
        std::vector<QString> out;
        out.reserve(entries_.size());
        for (const auto& e : entries_) out.push_back(e.first);
        return out;
    }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

private:
    auto sameAs(const QString& key) const {
        return [this, &key](std::int32_t at) { return entries_[std::size_t(at)].first == key; };
    }
    std::int32_t position(const QString& key) const { return index_.find(DigestTable::digest(key), sameAs(key)); }
    void reindex() {
        index_.clear();
        index_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            index_.assign(DigestTable::digest(entries_[i].first), sameAs(entries_[i].first), std::int32_t(i));
    }

    std::vector<Entry> entries_;
    DigestTable index_;
};

class OrderedSet {
public:
    bool contains(const QString& key) const { return map_.contains(key); }
    // False when already present (the key keeps its place).
    bool insert(const QString& key) {
        if (map_.contains(key)) return false;
        map_.insert(key, true);
        return true;
    }
    bool remove(const QString& key) { return map_.remove(key); }
    template <typename Pred>
    int removeIf(Pred pred) {
        return map_.removeIf([&](const QString& k, bool) { return pred(k); });
    }
    int size() const { return map_.size(); }
    bool isEmpty() const { return map_.isEmpty(); }
    void clear() { map_.clear(); }
    std::vector<QString> values() const { return map_.keys(); }

    struct Iterator {
        typename std::vector<std::pair<QString, bool>>::const_iterator it;
        const QString& operator*() const { return it->first; }
        Iterator& operator++() {
            ++it;
            return *this;
        }
        bool operator!=(const Iterator& o) const { return it != o.it; }
    };
    Iterator begin() const { return {map_.begin()}; }
    Iterator end() const { return {map_.end()}; }

private:
    OrderedMap<bool> map_;
};

}  // namespace skerrow
