#include "services/explorer/navigation_state.h"

#include "config/s.h"
#include "config/settings_service.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <algorithm>

namespace skerrow::explorer {

namespace {

const QString kTag = QStringLiteral("NavPrefs");

std::string_view key(const char* k) { return std::string_view(k); }

}  // namespace

ListMode defaultModeFor(NavDimension d) {
    switch (d) {
    case NavDimension::all: return ListMode::titles;
    case NavDimension::time: return ListMode::calendar;
    case NavDimension::tags: return ListMode::tagTree;
    case NavDimension::topics: return ListMode::topicBoard;
    }
    return ListMode::titles;
}

std::vector<ListMode> allowedModesFor(NavDimension d) {
    switch (d) {
    case NavDimension::all: return {ListMode::titles, ListMode::cardGrid, ListMode::dateTree};
    case NavDimension::time: return {ListMode::calendar, ListMode::agenda};
    case NavDimension::tags: return {};
    case NavDimension::topics: return {ListMode::topicBoard, ListMode::topicTimeline};
    }
    return {};
}

NavDimension dimensionFor(ActivityItem a) {
    switch (a) {
    case ActivityItem::calendar: return NavDimension::time;
    case ActivityItem::tags: return NavDimension::tags;
    case ActivityItem::topics: return NavDimension::topics;
    case ActivityItem::library:
    case ActivityItem::graph:
    case ActivityItem::more: return NavDimension::all;
    }
    return NavDimension::all;
}

QString listModeLabel(ListMode mode) {
    switch (mode) {
    case ListMode::flat: return localized(QStringLiteral("Flat"), QStringLiteral("平铺"));
    case ListMode::cardGrid: return localized(QStringLiteral("Cards"), QStringLiteral("卡片"));
    case ListMode::dateTree: return localized(QStringLiteral("Date Tree"), QStringLiteral("日期树"));
    case ListMode::tagTree: return localized(QStringLiteral("Tag Tree"), QStringLiteral("标签树"));
    case ListMode::calendar: return localized(QStringLiteral("Calendar"), QStringLiteral("日历"));
    case ListMode::titles: return localized(QStringLiteral("Titles"), QStringLiteral("标列"));
    case ListMode::topicBoard: return localized(QStringLiteral("Topic Board"), QStringLiteral("主题看板"));
    case ListMode::topicTimeline: return localized(QStringLiteral("Topic Timeline"), QStringLiteral("主题时间线"));
    case ListMode::agenda: return localized(QStringLiteral("Agenda"), QStringLiteral("日程"));
    }
    return localized(QStringLiteral("List"), QStringLiteral("列表"));
}

bool switchToDimension(NavState& s, NavDimension d) {
    if (s.dimension == d) return false;
    s.dimension = d;
    const auto it = s.modeByDimension.find(d);
    s.listMode = it != s.modeByDimension.end() ? it->second : defaultModeFor(d);
    return true;
}

bool switchToListMode(NavState& s, ListMode m) {
    if (s.listMode == m) return false;
    s.listMode = m;
    s.modeByDimension[s.dimension] = m;
    return true;
}

json::Object navPrefsRecord(const NavState& s) {
    json::Object o;
    o["lastDimension"] = json::str(enumName(s.dimension));
    o["lastActivity"] = json::str(enumName(s.activity));
    json::Object views;
    for (const auto& [d, m] : s.modeByDimension) views[enumName(d).toStdString()] = json::str(enumName(m));
    o["viewPrefs"] = std::move(views);
    if (s.focusStackCollapsedSet) o["focusStackCollapsed"] = s.focusStackCollapsed;
    o["quickFilterExpanded"] = s.quickFilterExpanded;
    if (s.lastWelcomePanelDate) o["lastWelcomePanelDate"] = json::str(*s.lastWelcomePanelDate);
    o["searchBarHidden"] = s.searchBarHidden;
    o["sidebarCollapsed"] = s.sidebarCollapsed;
    o["sidebarWidth"] = s.sidebarWidth;
    o["toolboxOpen"] = s.toolboxOpen;
    o["toolboxTab"] = std::int64_t(s.toolboxTab);
    if (!s.toolboxSwipeHintPending) o["toolboxSwipeHintShown"] = true;
    return o;
}

RestoreResult restoreNavPrefs(NavState& s, const json::Object& r, const RestoreContext& context) {
    RestoreResult result;
    try {
        const std::optional<QString> activity = json::optString(r, key("lastActivity"));
        const std::optional<QString> dimension = json::optString(r, key("lastDimension"));
        if (activity) {
            ActivityItem a = enumFromName<ActivityItem>(*activity).value_or(ActivityItem::library);
            if (a == ActivityItem::graph || a == ActivityItem::more) a = ActivityItem::library;
            s.activity = a;
        } else if (dimension) {
            if (*dimension == QLatin1String("time")) s.activity = ActivityItem::calendar;
            else if (*dimension == QLatin1String("tags")) s.activity = ActivityItem::tags;
            else if (*dimension == QLatin1String("topics")) s.activity = ActivityItem::topics;
            else s.activity = ActivityItem::library;
        }
        // The activity decides the dimension, whatever the record says.
        s.dimension = dimensionFor(s.activity);

        if (const auto it = r.find("viewPrefs"); it != r.end() && !it->value().is_null()) {
            const json::Object& views = json::asObject(it->value(), "viewPrefs");
            for (const auto& member : views) {
                const NavDimension d =
                    enumFromName<NavDimension>(json::toQString(member.key())).value_or(NavDimension::all);
                if (!member.value().is_string()) throw TypeError(QStringLiteral("viewPrefs: a mode name is not text"));
                s.modeByDimension[d] =
                    enumFromName<ListMode>(json::toQString(member.value().get_string())).value_or(defaultModeFor(d));
            }
        }
        const auto mode = s.modeByDimension.find(s.dimension);
        s.listMode = mode != s.modeByDimension.end() ? mode->second : defaultModeFor(s.dimension);

        if (const auto v = json::optBool(r, key("focusStackCollapsed"))) {
            s.focusStackCollapsed = *v;
            s.focusStackCollapsedSet = true;
        }
        if (const auto v = json::optBool(r, key("quickFilterExpanded"))) s.quickFilterExpanded = *v;

        s.lastWelcomePanelDate = json::optString(r, key("lastWelcomePanelDate"));
        if (context.welcomePanelEnabled) {
            if (s.lastWelcomePanelDate != context.today && !s.focusStackCollapsedSet) {
                s.welcomeVisible = true;
                s.lastWelcomePanelDate = context.today;
                result.save = true;
                result.startWelcomeAutoCollapse = true;
            }
            result.startCrossDayCheck = true;
        }
        if (const auto v = json::optBool(r, key("searchBarHidden"))) s.searchBarHidden = *v;
        if (const auto v = json::optDouble(r, key("sidebarWidth"))) s.sidebarWidth = std::clamp(*v, 240.0, 800.0);
        if (const auto v = json::optBool(r, key("sidebarCollapsed"))) {
            s.sidebarCollapsed = *v;
            s.sidebarStateRestored = true;
        }
        if (const auto v = json::optIntTruncating(r, key("toolboxTab"))) {
            s.toolboxTab = int(std::clamp<std::int64_t>(*v, 0, 4));
            result.toolboxLastTab = s.toolboxTab;
        }
        // Remembered open until a pane says otherwise: a save before the reopen keeps it.
        if (json::optBool(r, key("toolboxOpen")).value_or(false)) s.toolboxOpen = s.reopenToolboxPending = true;
        const auto shown = r.find("toolboxSwipeHintShown");
        if (shown == r.end() || !(shown->value().is_bool() && shown->value().get_bool())) s.toolboxSwipeHintPending = true;
    } catch (const AppError& e) {
        log::info(kTag, QStringLiteral("Restoring stopped at a value of the wrong type: ") + e.message());
    }
    return result;
}

std::optional<json::Object> NavPrefsStore::load() {
    try {
        const json::Object section = SettingsService::instance().loadUiAndEditor();
        const auto it = section.find("navPrefs");
        if (it == section.end() || !it->value().is_object()) return std::nullopt;
        return it->value().get_object();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Reading the navigation preferences"), e);
        return std::nullopt;
    }
}

QCoro::Task<void> NavPrefsStore::save(json::Object record) {
    json::Object values;
    values["navPrefs"] = std::move(record);
    try {
        co_await SettingsService::instance().saveUiAndEditor(std::move(values));
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("Saving the navigation preferences"), e);
    }
}

}  // namespace skerrow::explorer
