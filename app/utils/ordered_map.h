#pragma once

// Maps and sets that keep insertion order: documents, inference runs and the
// derived index walk them in that order, so results do not depend on hashing.

#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace skerrow {

template <typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    bool contains(const QString& key) const { return index_.contains(key); }
    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    void reserve(int n) {
        entries_.reserve(std::size_t(n));
        index_.reserve(n);
    }

    const V* find(const QString& key) const {
        auto it = index_.constFind(key);
        return it == index_.cend() ? nullptr : &entries_[std::size_t(*it)].second;
    }
    V* find(const QString& key) {
        auto it = index_.constFind(key);
        return it == index_.cend() ? nullptr : &entries_[std::size_t(*it)].second;
    }
    V value(const QString& key, const V& fallback = V()) const {
        const V* v = find(key);
        return v ? *v : fallback;
    }
    // The value under key, inserted at the end (default-constructed) when absent.
    V& operator[](const QString& key) {
        auto it = index_.constFind(key);
        if (it != index_.cend()) return entries_[std::size_t(*it)].second;
        index_.insert(key, int(entries_.size()));
        entries_.emplace_back(key, V());
        return entries_.back().second;
    }
    // Replaces the value in place, or appends.
    void insert(const QString& key, V value) { (*this)[key] = std::move(value); }

    bool remove(const QString& key) {
        auto it = index_.constFind(key);
        if (it == index_.cend()) return false;
        entries_.erase(entries_.begin() + *it);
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
    void reindex() {
        index_.clear();
        index_.reserve(qsizetype(entries_.size()));
        for (std::size_t i = 0; i < entries_.size(); ++i) index_.insert(entries_[i].first, int(i));
    }

    std::vector<Entry> entries_;
    QHash<QString, int> index_;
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
