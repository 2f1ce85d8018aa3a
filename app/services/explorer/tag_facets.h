#pragma once

// What the tags dimension's category and frequent views and the tag card of the filter panel
// show, as pure functions of the listed notes and the tag services: tag counts in the order
// tags are first met, the notes the tag filter selects, facet groups by domain or by semantic
// colour family, the recent, frequent and suggested sections, a note's age text, and the tag
// card's six chips with the rest that the all-tags sheet searches.

#include "core/tags/tag_domain.h"
#include "core/tags/tag_style.h"
#include "services/explorer/filter_pipeline.h"
#include "utils/ordered_map.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace skerrow {
class TagServiceV2;
struct TaggedNote;
}

namespace skerrow::explorer {

// Each takes the notes' tags named by names (the listed vault's tags).
// Notes per tag over the notes in order (each note's tags in order), date-filter labels skipped.
OrderedMap<qint64> countListedTags(const EntryList& notes, const TagNames& names);
// The notes carrying at least one selected tag (compared in lower case), newest first.
EntryList tagFilterResults(const EntryList& notes, const QSet<QString>& selected, const TagNames& names);
// The notes as the insight engine reads them.
QList<TaggedNote> taggedNotes(const EntryList& notes, const TagNames& names);

// ---- category view ----
struct FacetGroup {
    QString id;     // the domain id, the family's name, or "uncategorized"
    QString label;  // in the current language (a domain's own label)
    char32_t icon = 0;  // a domain's icon; 0 for a family (the view picks a glyph by id)
    QColor color;
    QStringList tags;  // by character code
    qint64 total = 0;  // the sum of the tags' note counts
};
// The eight semantic colours that stand for a domain family.
bool isDomainSemantic(SemanticColor color);
// Families in display order (work, learning, creative, personal, health, finance, travel,
// social), then the tags without one under "Uncategorized"; styleOf gives every tag a style.
QList<FacetGroup> groupBySemanticColor(const OrderedMap<qint64>& counts,
                                       const std::function<TagStyle(const QString&)>& styleOf, Brightness brightness);
// One group per domain (sort order) holding its listed tags, then the listed tags of no domain.
QList<FacetGroup> groupByDomains(const OrderedMap<qint64>& counts, const QList<TagDomain>& domains,
                                 Brightness brightness);
QString familyLabel(const QString& id);

// ---- frequent view ----
enum class UsageSection { recent, hot, recommended };
struct UsageLists {
    QStringList recent;     // the 15 most recently used that are listed, recent first
    QStringList hot;        // the 15 most used that are listed, most used first
    QStringList suggested;  // listed tags outside the 20 recent and 20 most used, by note count
    bool empty() const { return recent.isEmpty() && hot.isEmpty() && suggested.isEmpty(); }
};
UsageLists usageLists(const OrderedMap<qint64>& counts, const TagServiceV2& service);
// "5m", "3h", "2d", "1w", "4mo", else "yy/MM" (whole units cut towards zero).
QString relativeAge(const QDateTime& time, const QDateTime& now);
// The notes of a tag (lower case), newest first.
EntryList notesOfTag(const EntryList& notes, const QString& tag, const TagNames& names);

// ---- tag card of the filter panel ----
// The six most used of allTags (ties by character code), then the rest in allTags' order.
struct TagCardTags {
    QStringList chips;
    QStringList rest;
};
TagCardTags tagCardTags(const QStringList& allTags, const QHash<QString, int>& freq);
// The rest whose lower case holds the trimmed, lower-cased text (all of it for a blank text).
QStringList matchingTags(const QStringList& rest, const QString& text);

}  // namespace skerrow::explorer
