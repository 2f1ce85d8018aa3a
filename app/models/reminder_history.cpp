#include "models/reminder_history.h"

#include "utils/errors.h"
#include "utils/json.h"

#include <algorithm>

namespace skerrow::reminder_history {

namespace {

// A number member read leniently (a double is cut to its whole part); absent or another type: none.
std::optional<qint64> number(const json::Object& o, std::string_view key) {
    const auto it = o.find(key);
    if (it == o.end()) return std::nullopt;
    if (const auto i = json::integerValue(it->value())) return *i;
    if (const auto d = json::numberValue(it->value())) return qint64(*d);
    return std::nullopt;
}

QString text(const json::Object& o, std::string_view key, const QString& fallback) {
    const auto it = o.find(key);
    return it != o.end() && it->value().is_string() ? json::toQString(it->value().get_string()) : fallback;
}

}  // namespace

std::optional<QList<ReminderHistoryEntry>> parse(const QString& source, QString* error) {
    try {
        const json::Value v = json::parse(source);
        const json::Array& list = json::asArray(v, "reminder history");
        QList<ReminderHistoryEntry> out;
        out.reserve(qsizetype(list.size()));
        for (const json::Value& item : list) {
            const json::Object& o = json::asObject(item, "reminder history entry");
            ReminderHistoryEntry e;
            e.noteId = text(o, "noteId", {});
            e.title = text(o, "title", {});
            e.remindAtMs = number(o, "remindAtMs").value_or(0);
            e.actionAtMs = number(o, "actionAtMs").value_or(0);
            e.action = text(o, "action", QStringLiteral("dismissed"));
            e.newRemindAtMs = number(o, "newRemindAtMs");
            out.push_back(std::move(e));
        }
        return out;
    } catch (const std::exception& e) {
        if (error) *error = errorText(e);
        return std::nullopt;
    }
}

QString encode(const QList<ReminderHistoryEntry>& entries) {
    json::Array list;
    for (const ReminderHistoryEntry& e : entries) {
        json::Object o;
        o["noteId"] = json::str(e.noteId);
        o["title"] = json::str(e.title);
        o["remindAtMs"] = std::int64_t(e.remindAtMs);
        o["actionAtMs"] = std::int64_t(e.actionAtMs);
        o["action"] = json::str(e.action);
        if (e.newRemindAtMs) o["newRemindAtMs"] = std::int64_t(*e.newRemindAtMs);
        list.push_back(std::move(o));
    }
    return QString::fromUtf8(json::writeIndentedUtf8(list, 2));
}

QList<ReminderHistoryEntry> recent(const QList<ReminderHistoryEntry>& entries, int limit, const QString& noteId) {
    QList<ReminderHistoryEntry> out;
    if (limit <= 0) return out;
    for (const ReminderHistoryEntry& e : entries)
        if (noteId.isEmpty() || e.noteId == noteId) out.push_back(e);
    std::stable_sort(out.begin(), out.end(),
                     [](const ReminderHistoryEntry& a, const ReminderHistoryEntry& b) { return a.actionAtMs > b.actionAtMs; });
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace skerrow::reminder_history
