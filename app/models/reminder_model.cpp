#include "models/reminder_model.h"

#include "utils/errors.h"
#include "utils/number_cast.h"

namespace skerrow {

namespace {

QString sourceName(ReminderSource s) { return s == ReminderSource::linkedNote ? "linkedNote" : "standalone"; }

QString statusName(ReminderStatus s) {
    switch (s) {
        case ReminderStatus::completed: return QStringLiteral("completed");
        case ReminderStatus::dismissed: return QStringLiteral("dismissed");
        case ReminderStatus::active: break;
    }
    return QStringLiteral("active");
}

ReminderSource sourceFrom(const std::optional<QString>& name) {
    return name == QStringLiteral("linkedNote") ? ReminderSource::linkedNote : ReminderSource::standalone;
}

ReminderStatus statusFrom(const std::optional<QString>& name) {
    if (name == QStringLiteral("completed")) return ReminderStatus::completed;
    if (name == QStringLiteral("dismissed")) return ReminderStatus::dismissed;
    return ReminderStatus::active;
}

void putOpt(json::Object& o, std::string_view key, const std::optional<QString>& v) {
    if (v) o[key] = json::str(*v);
}
void putOpt(json::Object& o, std::string_view key, const std::optional<qint64>& v) {
    if (v) o[key] = *v;
}
std::optional<qint64> optMs(const json::Object& o, std::string_view key) {
    const auto v = json::optIntTruncating(o, key);
    return v ? std::optional<qint64>(qint64(*v)) : std::nullopt;
}

}  // namespace

json::Object OccurrenceException::toJson() const {
    json::Object o;
    o["occurrence_start"] = occurrenceStartMs;
    o["action"] = json::str(action);
    o["action_at"] = actionAtMs;
    putOpt(o, "rescheduled_to", rescheduledToMs);
    putOpt(o, "snoozed_until", snoozedUntilMs);
    return o;
}

OccurrenceException OccurrenceException::fromJson(const json::Object& json) {
    OccurrenceException e;
    e.occurrenceStartMs = json::getIntTruncating(json, "occurrence_start");
    e.action = json::getString(json, "action");
    e.actionAtMs = json::getIntTruncating(json, "action_at");
    e.rescheduledToMs = optMs(json, "rescheduled_to");
    e.snoozedUntilMs = optMs(json, "snoozed_until");
    return e;
}

json::Object StandaloneReminder::toJson() const {
    json::Object o;
    o["id"] = json::str(id);
    o["title"] = json::str(title);
    putOpt(o, "description", description);
    o["start_at"] = startAtMs;
    putOpt(o, "end_at", endAtMs);
    o["is_all_day"] = isAllDay;
    json::Array alerts;
    for (int a : alertsBefore) alerts.emplace_back(a);
    o["alerts_before"] = std::move(alerts);
    putOpt(o, "recurring_pattern", recurringPattern);
    putOpt(o, "recurring_days", recurringDays);
    putOpt(o, "recurring_end", recurringEndMs);
    putOpt(o, "linked_note_id", linkedNoteId);
    putOpt(o, "linked_note_title_snapshot", linkedNoteTitleSnapshot);
    o["source"] = json::str(sourceName(source));
    o["status"] = json::str(statusName(status));
    putOpt(o, "completed_at", completedAtMs);
    putOpt(o, "dismissed_at", dismissedAtMs);
    if (!exceptions.isEmpty()) {
        json::Array list;
        for (const OccurrenceException& e : exceptions) list.emplace_back(e.toJson());
        o["exceptions"] = std::move(list);
    }
    putOpt(o, "color", color);
    o["created_at"] = createdAtMs;
    o["updated_at"] = updatedAtMs;
    return o;
}

StandaloneReminder StandaloneReminder::copyWith(const ReminderChanges& c) const {
    StandaloneReminder r = *this;
    if (c.title) r.title = *c.title;
    if (c.description) r.description = c.description;
    if (c.startAtMs) r.startAtMs = *c.startAtMs;
    if (c.isAllDay) r.isAllDay = *c.isAllDay;
    if (c.alertsBefore) r.alertsBefore = *c.alertsBefore;
    if (c.recurringPattern) r.recurringPattern = c.recurringPattern;
    if (c.recurringDays) r.recurringDays = c.recurringDays;
    if (c.recurringEndMs) r.recurringEndMs = c.recurringEndMs;
    if (c.status) r.status = *c.status;
    if (c.dismissedMs) r.dismissedAtMs = c.dismissedMs;
    if (c.clearDismissedMs) r.dismissedAtMs.reset();
    if (c.clearCompletedMs) r.completedAtMs.reset();
    if (c.exceptions) r.exceptions = *c.exceptions;
    if (c.color) r.color = c.color;
    if (c.updatedMs) r.updatedAtMs = *c.updatedMs;
    return r;
}

StandaloneReminder StandaloneReminder::fromJson(const json::Object& json) {
    StandaloneReminder r;
    r.id = json::getString(json, "id");
    r.title = json::stringOr(json, "title", QString());
    r.description = json::optString(json, "description");
    r.startAtMs = json::getIntTruncating(json, "start_at");
    r.endAtMs = optMs(json, "end_at");
    r.isAllDay = json::optBool(json, "is_all_day").value_or(false);
    const auto refuse = [](const char* what) {
        throw FormatError(QStringLiteral("A reminder holds more %1 than it may").arg(QLatin1String(what)));
    };
    if (const json::Array* alerts = json::optArray(json, "alerts_before")) {
        // Counted before anything is held: a list of thousands is refused, never built.
        if (alerts->size() > std::size_t(kMaxAlertOffsets)) refuse("alert offsets");
        r.alertsBefore.clear();
        for (const json::Value& v : *alerts) {
            const auto n = json::numberValue(v);
            const std::optional<int> minutes = n ? truncatedTo<int>(*n) : std::nullopt;
            if (!minutes) throw TypeError(QStringLiteral("\"alerts_before\" must hold numbers of minutes"));
            r.alertsBefore.push_back(*minutes);
        }
    }
    r.recurringPattern = json::optString(json, "recurring_pattern");
    r.recurringDays = json::optString(json, "recurring_days");
    r.recurringEndMs = optMs(json, "recurring_end");
    r.linkedNoteId = json::optString(json, "linked_note_id");
    r.linkedNoteTitleSnapshot = json::optString(json, "linked_note_title_snapshot");
    r.source = sourceFrom(json::optString(json, "source"));
    r.status = statusFrom(json::optString(json, "status"));
    r.completedAtMs = optMs(json, "completed_at");
    r.dismissedAtMs = optMs(json, "dismissed_at");
    if (const json::Array* list = json::optArray(json, "exceptions")) {
        if (list->size() > std::size_t(kMaxExceptions)) refuse("exceptions");
        for (const json::Value& v : *list) r.exceptions.push_back(OccurrenceException::fromJson(json::asObject(v, "exception")));
    }
    r.color = json::optString(json, "color");
    r.createdAtMs = json::getIntTruncating(json, "created_at");
    r.updatedAtMs = json::getIntTruncating(json, "updated_at");
    if (const std::optional<QString> over = r.capExceeded()) throw FormatError(*over);
    return r;
}

std::optional<QString> StandaloneReminder::capExceeded() const {
    if (alertsBefore.size() > kMaxAlertOffsets)
        return QStringLiteral("A reminder may have at most %1 alerts").arg(kMaxAlertOffsets);
    for (const int m : alertsBefore)
        if (m > kMaxAlertOffsetMinutes)
            return QStringLiteral("An alert may come at most %1 minutes early").arg(kMaxAlertOffsetMinutes);
    if (exceptions.size() > kMaxExceptions)
        return QStringLiteral("A reminder may have at most %1 exceptions").arg(kMaxExceptions);
    if (title.size() > kMaxTitleChars)
        return QStringLiteral("A reminder title may have at most %1 characters").arg(kMaxTitleChars);
    return std::nullopt;
}

}  // namespace skerrow
