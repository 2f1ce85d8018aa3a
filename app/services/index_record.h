#pragma once

// One note's record in the encrypted note index: its id, kind, title, tags,
// flags, times, reminder and task fields, and the wrapped forms of the note's
// data key ("wraps": "mk" under the master key, "np" under a note password).

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace skerrow {

struct IndexRecord {
    QString id;
    QString kind = QStringLiteral("note");
    QString title;
    QStringList aliases;
    QStringList tags;
    bool pinned = false;
    bool hidden = false;
    bool hasNp = false;
    std::optional<QString> npHint;
    qint64 created = 0;
    qint64 updated = 0;
    json::Object wraps;  // member name -> wrapped key object
    bool trashed = false;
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
