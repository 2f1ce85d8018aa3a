#include "services/agent_api/routes/reminder_routes.h"

#include "core/ai/agent_api/agent_api_gates.h"
#include "core/ai/agent_api/input_sanitizer.h"
#include "services/agent_api/routes/route_common.h"
#include "utils/clock.h"
#include "utils/encoding.h"

#include <limits>

namespace skerrow {

using agentapi::answer;
using agentapi::failure;
using agentapi::parseTimeMs;

namespace {

json::Object notReady() { return failure(QStringLiteral("Reminder store not ready"), 503); }

bool isReady(const AgentApiReminderStore& store) { return store.vault && store.vault->remindersReady(); }

// The title of a listed note, nothing for an id no listed note has.
std::optional<QString> listedTitle(const AiVault& vault, const QString& noteId) {
    if (!vault.noteUpdatedAt(noteId)) return std::nullopt;
    return vault.storedTitle(noteId);
}

void tellChanged(const AgentApiReminderStore& store) {
    if (store.changed) store.changed();
}

// Each offset is one alert the schedule arms at every unlock: the list is capped.
QList<int> alertMinutes(const json::Array& list) {
    if (list.size() > std::size_t(agentapi::kMaxAlertsBefore))
        throw agentapi::tooMany("alertsBefore", qsizetype(list.size()), agentapi::kMaxAlertsBefore);
    QList<int> out;
    for (const json::Value& v : list) {
        const std::optional<double> n = json::numberValue(v);
        if (!n) throw TypeError(QStringLiteral("alertsBefore must be a list of numbers"));
        // A number past the integers' range has no minute count (the cast was undefined).
        if (!(*n >= double(std::numeric_limits<int>::min()) && *n <= double(std::numeric_limits<int>::max())))
            throw AgentApiRequestError(400, QStringLiteral("alertsBefore must be a list of whole minutes"));
        out << int(*n);
    }
    return out;
}

const char* statusName(ReminderStatus s) {
    switch (s) {
        case ReminderStatus::active: return "active";
        case ReminderStatus::completed: return "completed";
        case ReminderStatus::dismissed: return "dismissed";
    }
    return "active";
}

json::Value textOrNull(const std::optional<QString>& text) {
    return text ? json::Value(json::str(*text)) : json::Value(nullptr);
}

}  // namespace

json::Object AgentApiReminderRoutes::toJson(const StandaloneReminder& r) {
    json::Object o;
    o["id"] = json::str(r.id);
    o["title"] = json::str(r.title);
    o["description"] = textOrNull(r.description);
    o["startAt"] = json::str(agentapi::localIsoMs(r.startAtMs));
    if (r.endAtMs) o["endAt"] = json::str(agentapi::localIsoMs(*r.endAtMs));
    o["isAllDay"] = r.isAllDay;
    json::Array alerts;
    for (int m : r.alertsBefore) alerts.emplace_back(std::int64_t(m));
    o["alertsBefore"] = std::move(alerts);
    o["linkedNoteId"] = textOrNull(r.linkedNoteId);
    o["linkedNoteTitle"] = textOrNull(r.linkedNoteTitleSnapshot);
    o["status"] = statusName(r.status);
    o["color"] = textOrNull(r.color);
    o["createdMs"] = std::int64_t(r.createdAtMs);
    o["updatedMs"] = std::int64_t(r.updatedAtMs);
    return o;
}

void AgentApiReminderRoutes::registerOn(AgentApiServer& server) {
    server_ = &server;
    const std::shared_ptr<AgentApiReminderRoutes> self = shared_from_this();
    auto bind = [this, self](auto member) {
        return controller_.gated([self, member](std::shared_ptr<HttpResponder> r, AgentApiParams p) {
            return ((*self).*member)(std::move(r), std::move(p));
        });
    };
    server.setHandler(AgentApiSlot::listReminders, bind(&AgentApiReminderRoutes::listReminders));
    server.setHandler(AgentApiSlot::createReminder, bind(&AgentApiReminderRoutes::createReminder));
    server.setHandler(AgentApiSlot::updateReminder, bind(&AgentApiReminderRoutes::updateReminder));
    server.setHandler(AgentApiSlot::deleteReminder, bind(&AgentApiReminderRoutes::deleteReminder));
}

QCoro::Task<json::Object> AgentApiReminderRoutes::listReminders(std::shared_ptr<HttpResponder>, AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkReadPermission()) co_return *refused;
    json::Array items;
    if (isReady(store_))
        for (const StandaloneReminder& r : store_.vault->reminders()) items.emplace_back(toJson(r));
    const auto count = std::int64_t(items.size());
    co_return json::Object{{"reminders", std::move(items)}, {"count", count}};
}

QCoro::Task<json::Object> AgentApiReminderRoutes::createReminder(std::shared_ptr<HttpResponder> request,
                                                                 AgentApiParams) {
    if (std::optional<json::Object> refused = controller_.checkCreatePermission()) co_return *refused;
    json::Object body;
    try {
        body = co_await AgentApiGates::readBody(request);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    json::Object created = co_await createFromBody(std::move(body));
    co_return created;
}

QCoro::Task<json::Object> AgentApiReminderRoutes::createFromBody(json::Object body) {
    if (!isReady(store_)) co_return notReady();
    StandaloneReminder r;
    try {
        const std::optional<QString> start = json::optString(body, "startAt");
        if (!start) co_return failure(QStringLiteral("startAt is required"), 400);
        const std::optional<qint64> startMs = parseTimeMs(*start);
        if (!startMs) co_return failure(QStringLiteral("Invalid startAt format"), 400);
        const qint64 now = Clock::current().nowMs();
        r.id = uuidV4();
        r.title = InputSanitizer::sanitizeTitle(json::optString(body, "title").value_or(QString()));
        r.description = json::optString(body, "description");
        r.startAtMs = *startMs;
        if (auto end = json::optString(body, "endAt")) r.endAtMs = parseTimeMs(*end);
        r.isAllDay = json::optBool(body, "isAllDay").value_or(false);
        if (const json::Array* alerts = json::optArray(body, "alertsBefore")) r.alertsBefore = alertMinutes(*alerts);
        r.linkedNoteId = json::optString(body, "linkedNoteId");
        if (r.linkedNoteId) {
            r.source = ReminderSource::linkedNote;
            r.linkedNoteTitleSnapshot = listedTitle(*store_.vault, *r.linkedNoteId);
        }
        r.color = json::optString(body, "color");
        r.createdAtMs = now;
        r.updatedAtMs = now;
        co_await store_.vault->createReminder(r);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    tellChanged(store_);
    agentapi::audit(server_, QStringLiteral("POST"), QStringLiteral("/reminders"), 201, {},
                         QStringLiteral("create_reminder"));
    co_return answer(json::Object{{"id", json::str(r.id)}, {"title", json::str(r.title)},
                                  {"createdMs", std::int64_t(r.createdAtMs)}},
                     201);
}

QCoro::Task<json::Object> AgentApiReminderRoutes::updateReminder(std::shared_ptr<HttpResponder> request,
                                                                 AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkModifyPermission()) co_return *refused;
    if (!isReady(store_)) co_return notReady();
    const QString id = params.value(QStringLiteral("id"));
    std::optional<StandaloneReminder> found = store_.vault->reminder(id);
    if (!found) co_return failure(QStringLiteral("Reminder not found"), 404);
    StandaloneReminder r = *found;
    try {
        const json::Object body = co_await AgentApiGates::readBody(request);
        const qint64 now = Clock::current().nowMs();
        // Every member is read before the save: a wrong type leaves the file as it was.
        if (auto t = json::optString(body, "title")) r.title = InputSanitizer::sanitizeTitle(*t);
        if (auto d = json::optString(body, "description")) r.description = *d;
        if (auto s = json::optString(body, "startAt"))
            if (auto ms = parseTimeMs(*s)) r.startAtMs = *ms;
        if (auto e = json::optString(body, "endAt")) r.endAtMs = parseTimeMs(*e);
        if (auto a = json::optBool(body, "isAllDay")) r.isAllDay = *a;
        if (const json::Array* alerts = json::optArray(body, "alertsBefore")) r.alertsBefore = alertMinutes(*alerts);
        if (auto c = json::optString(body, "color")) r.color = *c;
        if (auto s = json::optString(body, "status")) {
            if (*s == QLatin1String("completed")) {
                r.status = ReminderStatus::completed;
                r.completedAtMs = now;
            } else if (*s == QLatin1String("dismissed")) {
                r.status = ReminderStatus::dismissed;
                r.dismissedAtMs = now;
            } else if (*s == QLatin1String("active")) {
                r.status = ReminderStatus::active;
            }
        }
        r.updatedAtMs = now;
        co_await store_.vault->updateReminder(r);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    tellChanged(store_);
    agentapi::audit(server_, QStringLiteral("PATCH"), QStringLiteral("/reminders/") + id, 200, {},
                         QStringLiteral("update_reminder"));
    co_return json::Object{{"ok", true}};
}

QCoro::Task<json::Object> AgentApiReminderRoutes::deleteReminder(std::shared_ptr<HttpResponder>,
                                                                 AgentApiParams params) {
    if (std::optional<json::Object> refused = controller_.checkDeletePermission()) co_return *refused;
    if (!isReady(store_)) co_return notReady();
    const QString id = params.value(QStringLiteral("id"));
    if (!store_.vault->reminder(id)) co_return failure(QStringLiteral("Reminder not found"), 404);
    try {
        co_await store_.vault->removeReminder(id);
    } catch (const std::exception& e) {
        co_return agentapi::serviceFailure(e);
    }
    tellChanged(store_);
    agentapi::audit(server_, QStringLiteral("DELETE"), QStringLiteral("/reminders/") + id, 200, {},
                         QStringLiteral("delete_reminder"));
    co_return json::Object{{"ok", true}};
}

QCoro::Task<void> agentApiApplyNoteReminder(AgentApiReminderStore store, QString noteId, QString noteTitle,
                                            json::Value reminder) {
    if (!reminder.is_object() || !isReady(store)) co_return;
    const json::Object& o = reminder.as_object();
    const std::optional<QString> at = json::optString(o, "at");
    const std::optional<qint64> atMs = at ? parseTimeMs(*at) : std::nullopt;
    if (!atMs) co_return;
    const qint64 now = Clock::current().nowMs();
    const std::optional<QString> recurring = json::optString(o, "recurring");
    const std::optional<QString> days = json::optString(o, "recurringDays");
    const std::optional<QString> endText = json::optString(o, "recurringEnd");
    const std::optional<qint64> endMs = endText ? parseTimeMs(*endText) : std::nullopt;
    const QList<StandaloneReminder> linked = store.vault->reminders();
    for (const StandaloneReminder& existing : linked) {
        if (existing.linkedNoteId != noteId) continue;
        StandaloneReminder r = existing;
        r.startAtMs = *atMs;
        r.updatedAtMs = now;
        if (recurring) {
            r.recurringPattern = recurring;
            r.recurringDays = days;
            r.recurringEndMs = endMs;
        }
        co_await store.vault->updateReminder(r);
        tellChanged(store);
        co_return;
    }
    StandaloneReminder r;
    r.id = uuidV4();
    r.title = noteTitle;
    r.startAtMs = *atMs;
    r.isAllDay = false;
    r.alertsBefore = {0};
    r.recurringPattern = recurring;
    r.recurringDays = days;
    r.recurringEndMs = endMs;
    r.linkedNoteId = noteId;
    r.linkedNoteTitleSnapshot = noteTitle;
    r.source = ReminderSource::linkedNote;
    r.status = ReminderStatus::active;
    r.createdAtMs = now;
    r.updatedAtMs = now;
    co_await store.vault->createReminder(r);
    tellChanged(store);
}

QCoro::Task<void> agentApiClearNoteReminders(AgentApiReminderStore store, QString noteId) {
    if (!isReady(store)) co_return;
    bool any = false;
    const QList<StandaloneReminder> all = store.vault->reminders();
    for (const StandaloneReminder& r : all) {
        if (r.linkedNoteId != noteId) continue;
        co_await store.vault->removeReminder(r.id);
        any = true;
    }
    if (any) tellChanged(store);
}

}  // namespace skerrow
