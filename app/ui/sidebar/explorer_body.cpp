#include "ui/sidebar/explorer_body.h"

#include "config/s.h"
#include "ui/sidebar/note_row_text.h"

#include <algorithm>

namespace skerrow::sidebar {

using explorer::ListMode;
using explorer::NavDimension;
using explorer::TagSubView;

Body chooseBody(bool vaultOpen, ListMode mode, NavDimension dimension, TagSubView tagSubView) {
    if (!vaultOpen) return Body::vaultGate;
    if (mode == ListMode::calendar) return Body::calendar;
    if (mode == ListMode::dateTree) return Body::dateTree;
    if (mode == ListMode::agenda) return Body::agenda;
    if (dimension == NavDimension::tags) {
        switch (tagSubView) {
        case TagSubView::usage:
            return Body::tagUsage;
        case TagSubView::facet:
            return Body::tagFacet;
        case TagSubView::hierarchy:
            return Body::tagTree;
        }
    }
    if (mode == ListMode::tagTree) return Body::tagTree;
    if (mode == ListMode::topicBoard && dimension == NavDimension::topics) return Body::topicBoard;
    if (mode == ListMode::topicTimeline && dimension == NavDimension::topics) return Body::topicTimeline;
    if (mode == ListMode::titles) return Body::titles;
    if (mode == ListMode::cardGrid) return Body::cardGrid;
    return Body::flat;
}

Body shownBody(Body body) {
    switch (body) {
    case Body::vaultGate:
    case Body::titles:
    case Body::cardGrid:
    case Body::flat:
    case Body::tagTree:
    case Body::tagFacet:
    case Body::tagUsage:
    case Body::calendar:
    case Body::agenda:
    case Body::dateTree:
    case Body::topicBoard:
    case Body::topicTimeline:
        return body;
    default:
        return Body::flat;
    }
}

namespace {

void appendSections(std::vector<ListItem>& out, const BodyInput& in) {
    explorer::EntryList keyword, semantic;
    for (const explorer::Entry& n : in.shown) (in.keywordHitIds.contains(n->id()) ? keyword : semantic).push_back(n);
    const auto section = [&](const QString& key, const explorer::EntryList& notes) {
        if (notes.empty()) return;
        ListItem h;
        h.kind = ItemKind::sectionHeader;
        h.key = key;
        h.count = int(notes.size());
        out.push_back(h);
        for (const explorer::Entry& n : notes) out.push_back({.kind = ItemKind::titleRow, .note = n});
    };
    section(QStringLiteral("keyword"), keyword);
    section(QStringLiteral("semantic"), semantic);
}

void appendPinnedCard(std::vector<ListItem>& out, const BodyInput& in) {
    const int total = int(in.pinned.size());
    ListItem header;
    header.kind = ItemKind::pinnedHeader;
    header.count = total;
    header.expanded = in.pinnedCard.expanded;
    header.inPinnedCard = true;
    header.key = in.pinnedCard.collapsed ? QStringLiteral("collapsed") : QString();
    out.push_back(header);
    if (!in.pinnedCard.collapsed) {
        const int shown = (in.pinnedCard.expanded || total <= 1) ? total : 1;
        for (int i = 0; i < shown; ++i)
            out.push_back({.kind = ItemKind::noteRow, .inPinnedCard = true, .note = in.pinned[std::size_t(i)]});
    }
    const bool more = !in.pinnedCard.collapsed && total > 1;
    ListItem end;
    end.kind = more ? ItemKind::pinnedFooter : ItemKind::pinnedEnd;
    end.count = total;
    end.expanded = in.pinnedCard.expanded;
    end.inPinnedCard = true;
    out.push_back(end);
}

}  // namespace

std::vector<ListItem> buildItems(const BodyInput& in) {
    std::vector<ListItem> out;
    const Body body = shownBody(in.body);
    if (body == Body::vaultGate || body == Body::cardGrid || body == Body::agenda) return out;
    // A search that finds nothing says so rather than leaving the list blank.
    if (!in.query.isEmpty() && in.shown.empty() && in.pinned.empty()) {
        out.push_back({.kind = ItemKind::emptyState, .key = QStringLiteral("noMatch")});
        return out;
    }
    if (!in.query.isEmpty() && in.semanticSections) {
        appendSections(out, in);
        return out;
    }
    if (body == Body::titles) {
        out.reserve(out.size() + in.shown.size());
        for (const explorer::Entry& n : in.shown) out.push_back({.kind = ItemKind::titleRow, .note = n});
        return out;
    }
    // Flat: the pinned card, then the unpinned notes by day, newest day first.
    if (in.pinnedOnly) {
        if (in.pinned.empty())
            out.push_back({.kind = ItemKind::emptyState});
        else
            appendPinnedCard(out, in);
        return out;
    }
    if (!in.pinned.empty()) appendPinnedCard(out, in);
    std::map<QString, explorer::EntryList, std::greater<>> days;
    for (const explorer::Entry& n : in.shown)
        if (!n->meta.pinned) days[dayKeyOf(*n)].push_back(n);
    for (auto& [key, notes] : days) {
        bool expanded = false;
        if (in.dayExpanded) {
            auto [it, added] = in.dayExpanded->try_emplace(key, false);
            expanded = it->second;
        }
        ListItem h;
        h.kind = ItemKind::dayHeader;
        h.key = key;
        h.count = int(notes.size());
        h.expanded = expanded;
        out.push_back(h);
        if (expanded)
            for (const explorer::Entry& n : notes) out.push_back({.kind = ItemKind::noteRow, .note = n});
    }
    return out;
}

QString emptyStateText(const ListItem& item) {
    if (item.key.get() == QLatin1String("noMatch"))
        return localized(QStringLiteral("No matching notes"), QStringLiteral("没有匹配的笔记"));
    return localized(QStringLiteral("No pinned notes"), QStringLiteral("暂无置顶笔记"));
}

}  // namespace skerrow::sidebar
