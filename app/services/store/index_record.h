#pragma once

// One note's record in the encrypted note index: its id, kind, title, tags,
// flags, times, reminder and task fields, and the wrapped forms of the note's
// data key ("wraps": "mk" under the master key, "np" under a note password).

#include "utils/boxed_optional.h"
#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace skerrow {

// A JSON object that copies share until one of them changes it. The index's records are
// copied whole on the UI thread when one changes while a save seals them on a worker, and
// their key wraps are most of what such a copy allocates. The object is only read while
// shared, so copies may live on other threads.
class SharedJsonObject {
public:
    SharedJsonObject() = default;
    SharedJsonObject(json::Object object) : object_(std::make_shared<json::Object>(std::move(object))) {}
    SharedJsonObject& operator=(json::Object object) {
        object_ = std::make_shared<json::Object>(std::move(object));
        return *this;
    }

    const json::Object& get() const {
        if (object_) return *object_;
        return none();
    }
    operator const json::Object&() const { return get(); }
    bool empty() const { return get().empty(); }
    bool contains(std::string_view key) const { return get().contains(key); }
    json::Object::const_iterator find(std::string_view key) const { return get().find(key); }
    json::Object::const_iterator begin() const { return get().begin(); }
    json::Object::const_iterator end() const { return get().end(); }

    // Changing it makes the copy its own first.
    json::Object& edit() {
        if (!object_)
            object_ = std::make_shared<json::Object>();
        else if (object_.use_count() > 1)
            object_ = std::make_shared<json::Object>(*object_);
        return *object_;
    }
    json::Value& operator[](std::string_view key) { return edit()[key]; }
    template <typename V>
    void emplace(std::string_view key, V&& value) {
        edit().emplace(key, std::forward<V>(value));
    }
    void erase(std::string_view key) {
        if (contains(key)) edit().erase(key);
    }

    bool operator==(const SharedJsonObject& other) const { return get() == other.get(); }

private:
    static const json::Object& none() {
        static const json::Object empty;
        return empty;
    }
    std::shared_ptr<json::Object> object_;
};

// The optional members are boxed (one pointer each when unset, as most are): inline they were
// more than half of every record.
struct IndexRecord {
    QString id;
    QString kind = QStringLiteral("note");
    QString title;
    QStringList aliases;
    QStringList tags;
    bool pinned = false;
    bool hidden = false;
    bool hasNp = false;
    BoxedOptional<QString> npHint;
    qint64 created = 0;
    qint64 updated = 0;
    SharedJsonObject wraps;  // member name -> wrapped key object
    bool trashed = false;
    BoxedOptional<qint64> dueDateMs;
    BoxedOptional<qint64> reminderMinutesBefore;
    BoxedOptional<qint64> remindAtMs;
    BoxedOptional<qint64> remindFiredMs;
    BoxedOptional<QString> recurringPattern;
    BoxedOptional<qint64> recurringEndMs;
    BoxedOptional<QString> recurringDays;
    BoxedOptional<QString> taskStatus;
    BoxedOptional<QString> taskPriority;
    BoxedOptional<qint64> titleUpdatedMs;

    bool hasWrap(std::string_view name) const { return wraps.contains(name); }
    // The wrap object of that name, or nullptr (also when the member is not an object).
    const json::Object* wrap(std::string_view name) const;

    // Members in the stored order; optional members only when set, "aliases"
    // only when not empty, "np_hint" only when not empty; "has_np" is true
    // whenever "wraps" holds "np".
    json::Object toJson() const;
    // Appends the same object as compact JSON text (UTF-8) without building
    // it first; the index of a large vault is written this way.
    void appendJson(std::string& out) const;

    // Tolerant of older records ("kind", lists and "wraps" may be missing or
    // null, list elements of any type become text, numbers lose their
    // fraction, flags are true only for the literal true); strict otherwise:
    // a member of the wrong type is a TypeError.
    static IndexRecord fromJson(const json::Object& o);

    bool operator==(const IndexRecord&) const = default;
};

}  // namespace skerrow
