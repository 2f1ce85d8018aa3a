#include "services/index_record.h"

#include "utils/errors.h"

#include <charconv>
#include <cmath>

namespace skerrow {

namespace {

TypeError typeError(std::string_view key, const char* expected) {
    return TypeError(QStringLiteral("Index record member \"%1\" must be %2")
                         .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QLatin1String(expected)));
}

// The text form of a list element as older writers stored it (numbers as decimal text).
QString textOf(const json::Value& v) {
    switch (v.kind()) {
    case boost::json::kind::string:
        return json::toQString(v.get_string());
    case boost::json::kind::int64:
        return QString::number(v.get_int64());
    case boost::json::kind::uint64:
        return QString::number(v.get_uint64());
    case boost::json::kind::double_: {
        const double d = v.get_double();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d)) + QStringLiteral(".0");
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, d);
        return QString::fromLatin1(buf, qsizetype(res.ptr - buf));
    }
    case boost::json::kind::bool_:
        return v.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case boost::json::kind::null:
        return QStringLiteral("null");
    default:
        return json::write(v);
    }
}

QStringList textList(const json::Object& o, std::string_view key) {
    const json::Array* a = json::optArray(o, key);
    QStringList out;
    if (!a) return out;
    out.reserve(qsizetype(a->size()));
    for (const auto& e : *a) out.push_back(textOf(e));
    return out;
}

bool literalTrue(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    return it != o.end() && it->value().is_bool() && it->value().get_bool();
}

std::optional<qint64> optNumber(const json::Object& o, std::string_view key) {
    return json::optIntTruncating(o, key);
}

qint64 requiredNumber(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->value().is_number()) throw typeError(key, "a number");
    return json::getIntTruncating(o, key);
}

QString requiredText(const json::Object& o, std::string_view key) {
    auto it = o.find(key);
    if (it == o.end() || !it->value().is_string()) throw typeError(key, "a string");
    return json::toQString(it->value().get_string());
}

void putOptInt(json::Object& o, std::string_view key, const std::optional<qint64>& v) {
    if (v) o.emplace(key, *v);
}

void putOptText(json::Object& o, std::string_view key, const std::optional<QString>& v) {
    if (v) o.emplace(key, json::str(*v));
}

}  // namespace

const json::Object* IndexRecord::wrap(std::string_view name) const {
    auto it = wraps.find(name);
    if (it == wraps.end() || !it->value().is_object()) return nullptr;
    return &it->value().get_object();
}

json::Object IndexRecord::toJson() const {
    json::Object o;
    o.reserve(24);
    o.emplace("id", json::str(id));
    o.emplace("kind", json::str(kind));
    o.emplace("title", json::str(title));
    if (!aliases.isEmpty()) o.emplace("aliases", json::strArray(aliases));
    o.emplace("tags", json::strArray(tags));
    o.emplace("pinned", pinned);
    o.emplace("hidden", hidden);
    o.emplace("has_np", hasWrap("np") ? true : hasNp);
    if (npHint && !npHint->isEmpty()) o.emplace("np_hint", json::str(*npHint));
    o.emplace("created", created);
    o.emplace("updated", updated);
    o.emplace("wraps", wraps);
    o.emplace("trashed", trashed);
    putOptInt(o, "due_date", dueDateMs);
    putOptInt(o, "reminder_minutes", reminderMinutesBefore);
    putOptInt(o, "remind_at", remindAtMs);
    putOptInt(o, "remind_fired", remindFiredMs);
    putOptText(o, "recurring_pattern", recurringPattern);
    putOptInt(o, "recurring_end", recurringEndMs);
    putOptText(o, "recurring_days", recurringDays);
    putOptText(o, "task_status", taskStatus);
    putOptText(o, "task_priority", taskPriority);
    putOptInt(o, "title_updated", titleUpdatedMs);
    return o;
}

IndexRecord IndexRecord::fromJson(const json::Object& o) {
    IndexRecord r;
    r.id = requiredText(o, "id");
    r.kind = json::optString(o, "kind").value_or(QStringLiteral("note"));
    r.title = requiredText(o, "title");
    r.aliases = textList(o, "aliases");
    r.tags = textList(o, "tags");
    r.pinned = literalTrue(o, "pinned");
    r.hidden = literalTrue(o, "hidden");
    r.npHint = json::optString(o, "np_hint");
    r.created = requiredNumber(o, "created");
    r.updated = requiredNumber(o, "updated");
    if (const json::Object* w = json::optObject(o, "wraps")) {
        for (const auto& m : *w)
            if (!m.value().is_object()) throw typeError(m.key(), "an object");
        r.wraps = *w;
    }
    r.hasNp = literalTrue(o, "has_np") || r.hasWrap("np");
    r.trashed = literalTrue(o, "trashed");
    r.dueDateMs = optNumber(o, "due_date");
    r.reminderMinutesBefore = optNumber(o, "reminder_minutes");
    r.remindAtMs = optNumber(o, "remind_at");
    r.remindFiredMs = optNumber(o, "remind_fired");
    r.recurringPattern = json::optString(o, "recurring_pattern");
    r.recurringEndMs = optNumber(o, "recurring_end");
    r.recurringDays = json::optString(o, "recurring_days");
    r.taskStatus = json::optString(o, "task_status");
    r.taskPriority = json::optString(o, "task_priority");
    r.titleUpdatedMs = optNumber(o, "title_updated");
    return r;
}

}  // namespace skerrow
