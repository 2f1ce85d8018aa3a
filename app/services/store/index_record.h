#pragma once

// One note's record in the encrypted note index: its id, kind, title, tags,
// flags, times, reminder and task fields, and the wrapped forms of the note's
// data key ("wraps": "mk" under the master key, "np" under a note password).

#include "utils/boxed_optional.h"
#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace skerrow {

class StringPool;

// The wrapped keys of a record, held as their compact JSON text (UTF-8), which copies share
// until one of them changes it. As a tree each record's wraps took several hundred bytes in
// some ten blocks; an index keeps one per note, and reads one only to open that note. Which
// of "mk" and "np" it holds is kept beside the text, so those questions parse nothing. The
// wraps of most notes, one "mk" of Base64 "ct", "nonce" and "mac", are kept as those bytes
// (about half the text) when their text is exactly what the bytes give back.
// Copies may live on other threads: the text is only read while shared.
class SharedJsonObject {
public:
    SharedJsonObject() = default;
    SharedJsonObject(const json::Object& object) { assign(object); }
    SharedJsonObject& operator=(const json::Object& object) {
        assign(object);
        return *this;
    }

    // The object, parsed from the text (a copy: changing it changes nothing here).
    json::Object get() const;
    operator json::Object() const { return get(); }
    // The compact text, as a save writes it; empty for an empty object.
    QByteArray text() const;
    // The same text appended to out.
    void appendText(std::string& out) const;
    bool empty() const { return text_.isEmpty(); }
    bool contains(std::string_view key) const;
    // The member of that name when it is an object, else nothing.
    std::optional<json::Object> object(std::string_view key) const;

    // What `wraps["mk"] = value` stores.
    class Member {
    public:
        Member& operator=(const json::Value& value) {
            owner_.set(key_, value);
            return *this;
        }

    private:
        friend class SharedJsonObject;
        Member(SharedJsonObject& owner, std::string_view key) : owner_(owner), key_(key) {}
        SharedJsonObject& owner_;
        std::string key_;
    };
    Member operator[](std::string_view key) { return Member(*this, key); }
    // Sets the member, replacing one of that name.
    void set(std::string_view key, const json::Value& value);
    // Adds the member unless one of that name is there.
    void emplace(std::string_view key, const json::Value& value);
    void erase(std::string_view key);

    bool operator==(const SharedJsonObject& other) const;

private:
    void assign(const json::Object& object);
    // The bytes of a lone "mk" of "ct", "nonce" and "mac" (their three lengths, then them), or
    // nothing when the text is not that wrap's own writing.
    static QByteArray packMk(const json::Object& object, const QByteArray& text);
    enum : quint8 { kHasMk = 1, kHasNp = 2, kPacked = 4 };
    QByteArray text_;  // the text, or packMk's bytes when kPacked
    quint8 members_ = 0;
};

// The members few records set (the note password's hint, the reminder, recurrence and task
// fields, the title's change time), kept together.
struct IndexRecordExtras {
    std::optional<QString> npHint;
    std::optional<qint64> dueDateMs;
    std::optional<qint64> reminderMinutesBefore;
    std::optional<qint64> remindAtMs;
    std::optional<qint64> remindFiredMs;
    std::optional<QString> recurringPattern;
    std::optional<qint64> recurringEndMs;
    std::optional<QString> recurringDays;
    std::optional<QString> taskStatus;
    std::optional<QString> taskPriority;
    std::optional<qint64> titleUpdatedMs;

    bool empty() const { return *this == IndexRecordExtras(); }
    bool operator==(const IndexRecordExtras&) const = default;
};

// The members few records set share one box, allocated only while one of them is set: eleven
// boxes of their own were 88 bytes of every record, most of them empty.
struct IndexRecord {
    QString id;
    QString kind = QStringLiteral("note");  // a stored kind name shares one string per name
    QString title;
    QStringList aliases;
    QStringList tags;
    bool pinned = false;
    bool hidden = false;
    bool hasNp = false;
    qint64 created = 0;
    qint64 updated = 0;
    SharedJsonObject wraps;  // member name -> wrapped key object
    bool trashed = false;

    const std::optional<QString>& npHint() const { return extras().npHint; }
    const std::optional<qint64>& dueDateMs() const { return extras().dueDateMs; }
    const std::optional<qint64>& reminderMinutesBefore() const { return extras().reminderMinutesBefore; }
    const std::optional<qint64>& remindAtMs() const { return extras().remindAtMs; }
    const std::optional<qint64>& remindFiredMs() const { return extras().remindFiredMs; }
    const std::optional<QString>& recurringPattern() const { return extras().recurringPattern; }
    const std::optional<qint64>& recurringEndMs() const { return extras().recurringEndMs; }
    const std::optional<QString>& recurringDays() const { return extras().recurringDays; }
    const std::optional<QString>& taskStatus() const { return extras().taskStatus; }
    const std::optional<QString>& taskPriority() const { return extras().taskPriority; }
    const std::optional<qint64>& titleUpdatedMs() const { return extras().titleUpdatedMs; }
    void setNpHint(std::optional<QString> v) { edit([&](IndexRecordExtras& e) { e.npHint = std::move(v); }); }
    void setDueDateMs(std::optional<qint64> v) { edit([&](IndexRecordExtras& e) { e.dueDateMs = std::move(v); }); }
    void setReminderMinutesBefore(std::optional<qint64> v) { edit([&](IndexRecordExtras& e) { e.reminderMinutesBefore = std::move(v); }); }
    void setRemindAtMs(std::optional<qint64> v) { edit([&](IndexRecordExtras& e) { e.remindAtMs = std::move(v); }); }
    void setRemindFiredMs(std::optional<qint64> v) { edit([&](IndexRecordExtras& e) { e.remindFiredMs = std::move(v); }); }
    void setRecurringPattern(std::optional<QString> v) { edit([&](IndexRecordExtras& e) { e.recurringPattern = std::move(v); }); }
    void setRecurringEndMs(std::optional<qint64> v) { edit([&](IndexRecordExtras& e) { e.recurringEndMs = std::move(v); }); }
    void setRecurringDays(std::optional<QString> v) { edit([&](IndexRecordExtras& e) { e.recurringDays = std::move(v); }); }
    void setTaskStatus(std::optional<QString> v) { edit([&](IndexRecordExtras& e) { e.taskStatus = std::move(v); }); }
    void setTaskPriority(std::optional<QString> v) { edit([&](IndexRecordExtras& e) { e.taskPriority = std::move(v); }); }
    void setTitleUpdatedMs(std::optional<qint64> v) { edit([&](IndexRecordExtras& e) { e.titleUpdatedMs = std::move(v); }); }
    const IndexRecordExtras& extras() const;

    bool hasWrap(std::string_view name) const { return wraps.contains(name); }
    // The wrap object of that name, or nothing (also when the member is not an object). A copy:
    // bind it to a variable before taking references into it.
    std::optional<json::Object> wrap(std::string_view name) const { return wraps.object(name); }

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
    // The same, its tag names from the pool: an index names a few tags many times.
    static IndexRecord fromJson(const json::Object& o, StringPool& tagNames);

    bool operator==(const IndexRecord& o) const;

private:
    // Changes the extras; the box goes when they are all unset again.
    template <class Change>
    void edit(Change change) {
        if (!extras_) extras_.emplace();
        change(*extras_);
        if (extras_->empty()) extras_.reset();
    }
    BoxedOptional<IndexRecordExtras> extras_;  // never holds all unset
};

// A fraction read by a streaming JSON parser, taken again from its own digits (the number's
// text parts so far in `digits`, then its last part; `digits` is cleared): the parser's own
// reading may be a step or more off, and a record read and written again would then not hold
// the number it was written with. Beyond a double's range is the largest double of its sign,
// as the whole-text parse reads it; NaN stays NaN for the caller to refuse.
double fractionFromDigits(std::string& digits, std::string_view last, double parsed);

}  // namespace skerrow
