#pragma once

// The vocabulary of the note list and its navigation: list modes, dimensions,
// activities, sort keys, focus filters and sub-views, in their stored order.
// Each value's stored name is its identifier; the text form is "<Type>.<name>".

#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace skerrow::explorer {

enum class ListMode { flat, dateTree, tagTree, calendar, titles, topicBoard, topicTimeline, agenda, cardGrid };
enum class NavDimension { all, time, tags, topics };
enum class ActivityItem { library, calendar, tags, topics, graph, more };
enum class NoteSortBy { updated, created, title, remindAt, fileSize };
enum class FocusFilter { none, today, recent7, pinned };
enum class ExplorerSubView { main, filter };
enum class TagSubView { hierarchy, facet, usage };
enum class SaveStatus { idle, saved, error };
enum class SectionType { recent, hot, recommended };

template <typename E>
struct EnumNames;

#define SKERROW_ENUM_NAMES(E, TYPE, ...)                                                 \
    template <>                                                                          \
    struct EnumNames<E> {                                                                \
        static constexpr std::string_view type = TYPE;                                   \
        static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__});   \
    };

SKERROW_ENUM_NAMES(ListMode, "ListMode", "flat", "dateTree", "tagTree", "calendar", "titles", "topicBoard",
                   "topicTimeline", "agenda", "cardGrid")
SKERROW_ENUM_NAMES(NavDimension, "NavDimension", "all", "time", "tags", "topics")
SKERROW_ENUM_NAMES(ActivityItem, "ActivityItem", "library", "calendar", "tags", "topics", "graph", "more")
SKERROW_ENUM_NAMES(NoteSortBy, "NoteSortBy", "updated", "created", "title", "remindAt", "fileSize")
SKERROW_ENUM_NAMES(FocusFilter, "FocusFilter", "none", "today", "recent7", "pinned")
SKERROW_ENUM_NAMES(ExplorerSubView, "ExplorerSubView", "main", "filter")
SKERROW_ENUM_NAMES(TagSubView, "TagSubView", "hierarchy", "facet", "usage")
SKERROW_ENUM_NAMES(SaveStatus, "SaveStatus", "idle", "saved", "error")
SKERROW_ENUM_NAMES(SectionType, "_SectionType", "recent", "hot", "recommended")

#undef SKERROW_ENUM_NAMES

// The stored name ("titles").
template <typename E>
QString enumName(E value) {
    const auto& names = EnumNames<E>::names;
    const auto i = std::size_t(value);
    return i < names.size() ? QString::fromLatin1(names[i].data(), qsizetype(names[i].size())) : QString();
}

// "ListMode.titles".
template <typename E>
QString enumText(E value) {
    return QString::fromLatin1(EnumNames<E>::type.data(), qsizetype(EnumNames<E>::type.size())) + QLatin1Char('.') +
           enumName(value);
}

// The value of that exact name; nothing for any other text.
template <typename E>
std::optional<E> enumFromName(const QString& name) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i].data(), qsizetype(names[i].size()))) return E(i);
    return std::nullopt;
}

}  // namespace skerrow::explorer
