#pragma once

// The explorer's list body: which body the sidebar shows for the list mode and
// dimension, and the rows of the flat, titles and search-section bodies as one
// flat sequence of items (headers, the pinned card, note rows) that one list view
// shows with a delegate.

#include "services/explorer/explorer_types.h"
#include "services/explorer/filter_pipeline.h"

#include "utils/app_api.h"
#include "utils/boxed_string.h"

#include <QSet>
#include <QString>
#include <map>
#include <vector>

namespace skerrow::sidebar {

enum class Body {
    vaultGate,
    calendar,
    dateTree,
    agenda,
    tagUsage,
    tagFacet,
    tagTree,
    topicBoard,
    topicTimeline,
    titles,
    cardGrid,
    flat,
};

// First match wins: no vault, calendar, date tree, agenda, the tags dimension by its
// sub-view, tag tree, topic board and timeline (topics dimension only), titles, card grid, flat.
SKERROW_APP_API Body chooseBody(bool vaultOpen, explorer::ListMode mode, explorer::NavDimension dimension,
                explorer::TagSubView tagSubView);
// The body a list view draws now: bodies not built yet show the flat list.
SKERROW_APP_API Body shownBody(Body body);

enum class ItemKind : quint8 {
    titleRow,       // one line: kind icon, title, marks, time
    noteRow,        // badge, title, time or score, tags, snippet
    dayHeader,      // a day of the flat list, folding its notes
    sectionHeader,  // "Keyword search (3)" / "Semantic search (AI) (2)"
    pinnedHeader,   // the pinned card's header with its fold button
    pinnedFooter,   // "Expand More (N)" / "Fold Up"
    pinnedEnd,      // the card's closing gap
    emptyState,     // key "": "No pinned notes"; key "noMatch": a search found nothing
};

// One a row of a list that may show every note of a vault: the flags and count sit before the
// note, and the key, which only headers have, is boxed (32 bytes a row, 56 before).
struct ListItem {
    ItemKind kind = ItemKind::titleRow;
    bool expanded = false;  // day or pinned card state
    bool inPinnedCard = false;
    int count = 0;          // notes under a header; pinned total
    explorer::Entry note;   // rows
    BoxedString key;        // day key; section "keyword"/"semantic"
};

struct PinnedCardState {
    bool collapsed = false;
    bool expanded = false;
};

struct BodyInput {
    Body body = Body::flat;
    explorer::NavDimension dimension = explorer::NavDimension::all;
    explorer::EntryList shown;     // flat: filtered order; titles: ranked order
    explorer::EntryList pinned;    // most recently updated first
    bool pinnedOnly = false;
    QString query;                 // trimmed, lower-cased
    bool semanticSections = false; // embedding search available with hits
    QSet<QString> keywordHitIds;
    PinnedCardState pinnedCard;
    std::map<QString, bool>* dayExpanded = nullptr;  // new day keys are added collapsed
};

SKERROW_APP_API std::vector<ListItem> buildItems(const BodyInput& input);
// What an empty-state item says, in the current language.
SKERROW_APP_API QString emptyStateText(const ListItem& item);

}  // namespace skerrow::sidebar
