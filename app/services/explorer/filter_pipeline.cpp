#include "services/explorer/filter_pipeline.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace skerrow::explorer {

namespace {

constexpr qint64 kDayMs = 86'400'000;
constexpr qint64 kUnnumberedPin = 1'048'576;

qint64 updatedOf(const NoteEntry& e) { return e.meta.updatedMs.value_or(0); }

bool containsAny(const QString& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.contains(QString::fromUtf8(w))) return true;
    return false;
}

// Whether "title tags,joined" in lower case holds the (trimmed) query. The title alone is
// tried first; a trimmed query never ends in the blank, so without tags nothing else can match.
bool titleOrTagsHold(const NoteEntry& e, const QString& query, const TagNames& names) {
    if (e.meta.title.toLower().contains(query)) return true;
    const QStringList tags = entryTags(e, names);
    if (tags.isEmpty()) return false;
    return (e.meta.title + QLatin1Char(' ') + tags.join(QLatin1Char(','))).toLower().contains(query);
}

bool bodyLoaded(const NoteEntry& e) { return !e.masked; }

}  // namespace

QString normalizeQuery(const QString& text) { return text.trimmed().toLower(); }

QString entryId(const NoteEntry& entry) { return entry.id(); }

QStringList entryTags(const NoteEntry& entry, const TagNames& names) {
    if (!entry.meta.tagsV2) return entry.meta.legacyTags();
    return entry.meta.tags(names);
}

int countOccurrences(const QString& text, const QString& query) {
    if (query.isEmpty()) return 0;
    const QString lower = text.toLower();
    int count = 0;
    qsizetype from = 0;
    while ((from = lower.indexOf(query, from)) >= 0) {
        ++count;
        from += query.size();
    }
    return count;
}

bool matchesKeyword(const NoteEntry& entry, const QString& query, const SearchHits& hits, const TagNames& names) {
    if (titleOrTagsHold(entry, query, names)) return true;
    if (!hits.isEmpty() && hits.contains(entryId(entry))) return true;
    return bodyLoaded(entry) && entry.text.toLower().contains(query);
}

double searchScore(const NoteEntry& entry, const QString& query, const SearchHits& hits, const SearchWeights& w,
                   const TagNames& names) {
    double score = w.title * countOccurrences(entry.meta.title, query);
    score += w.tag * countOccurrences(entryTags(entry, names).join(QLatin1Char(',')), query);
    if (const auto hit = hits.isEmpty() ? hits.constEnd() : hits.constFind(entryId(entry)); hit != hits.constEnd()) {
        if (hit->contentMatch) score += w.body;
    } else if (bodyLoaded(entry)) {
        score += w.body * countOccurrences(entry.text, query);
    }
    if (entry.meta.pinned) score += w.pin;
    return score;
}

NoteKind effectiveKind(const NoteEntry& entry, const QString& todayWord, const TagNames& names) {
    if (entry.meta.kind != NoteKind::note) return entry.meta.kind;
    const QString title = entry.meta.title.trimmed();
    QStringList tags = entryTags(entry, names);
    for (QString& t : tags) t = t.toLower();
    const QString a = title.toLower() + QLatin1Char(' ') + tags.join(QLatin1Char(' '));
    const QString b = entry.text.toLower();

    static const QRegularExpression checkbox(QStringLiteral("^\\s*[-*]\\s*\\[[ xX]\\]"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression dated(QStringLiteral("^\\s*\\d{4}([-/年])\\d{1,2}([-/月]\\d{1,2}([日号])?)?"));

    QString firstLine;
    for (const QStringView line : QStringView(b).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            firstLine = line.trimmed().toString();
            break;
        }
    }
    int checkboxes = 0;
    for (auto it = checkbox.globalMatch(b); it.hasNext() && checkboxes < 2; it.next()) ++checkboxes;

    const bool taskWords = containsAny(a, {"todo", "待办", "任务", "task", "to-do", "计划", "next step", "下一步", "安排"}) ||
                           containsAny(b, {"todo:", "tasks:", "待办事项", "行动项"});
    if (checkboxes >= 2 || taskWords) return NoteKind::task;
    const bool journalWords =
        containsAny(a, {"日记", "日志", "journal", "diary", "周报", "日报", "weekly", "daily"}) ||
        (!todayWord.isEmpty() && firstLine.contains(todayWord)) ||
        containsAny(firstLine, {"今日", "本周", "这周", "周报", "日报", "总结"});
    if (dated.match(title).hasMatch() || journalWords) return NoteKind::journal;
    if (containsAny(a, {"meeting", "会议", "会话", "讨论", "分享会", "研讨", "面谈", "standup", "sync", "retro", "review",
                        "kick-off", "评审", "复盘"}))
        return NoteKind::meeting;
    if (containsAny(a, {"project", "项目", "里程碑", "milestone", "roadmap", "路线图", "需求", "requirement", "spec", "规格",
                        "方案", "proposal"}))
        return NoteKind::project;
    if (containsAny(a, {"reference", "参考", "资料", "文档", "doc", "wiki", "知识库", "教程", "tutorial", "指南", "guide",
                        "手册", "manual"}))
        return NoteKind::reference;
    return NoteKind::note;
}

EntryList baseFiltered(const EntryList& notes, const QString& query, const SearchHits& hits,
                       const ListFilters& f, const TagNames& names) {
    EntryList out;
    out.reserve(notes.size());
    for (const Entry& e : notes) {
        if (f.pinnedOnly && !e->meta.pinned) continue;
        if (f.dateRange) {
            const qint64 ms = e->meta.createdMs ? *e->meta.createdMs : updatedOf(*e);
            const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
            if (t < f.dateRange->start || t > f.dateRange->end) continue;
        }
        if (f.lockedFilter && *f.lockedFilter != e->meta.hasNp) continue;
        if (!query.isEmpty() && !matchesKeyword(*e, query, hits, names)) continue;
        out.push_back(e);
    }
    return out;
}

EntryList semanticMerged(const EntryList& notes, const QString& query, const SearchHits& hits,
                         const std::vector<SemanticHit>& semantic, QSet<QString>* keywordIds, const TagNames& names) {
    QHash<QString, Entry> byId;
    byId.reserve(qsizetype(notes.size()));
    for (const Entry& e : notes) byId.insert(entryId(*e), e);
    QSet<QString> taken;
    if (keywordIds) keywordIds->clear();
    EntryList out;
    if (!query.isEmpty()) {
        for (const Entry& e : notes) {
            if (!matchesKeyword(*e, query, hits, names)) continue;
            const QString id = entryId(*e);
            if (taken.contains(id)) continue;
            taken.insert(id);
            out.push_back(e);
            if (keywordIds) keywordIds->insert(id);
        }
    }
    for (const auto& [id, score] : semantic) {
        if (taken.contains(id)) continue;
        taken.insert(id);
        if (const auto it = byId.constFind(id); it != byId.constEnd()) out.push_back(*it);
    }
    return out;
}

bool passesFocus(const NoteEntry& e, FocusFilter focus, const QDateTime& now) {
    switch (focus) {
    case FocusFilter::none: return true;
    case FocusFilter::pinned: return e.meta.pinned;
    case FocusFilter::today:
        return QDateTime::fromMSecsSinceEpoch(updatedOf(e)).date() == now.date();
    case FocusFilter::recent7: {
        const QDateTime updated = QDateTime::fromMSecsSinceEpoch(updatedOf(e));
        const qint64 days = (now.toMSecsSinceEpoch() - updated.toMSecsSinceEpoch()) / kDayMs;
        return days >= 0 && days <= 6 && updated.date() != now.date();
    }
    }
    return true;
}

bool passesTaskFilters(const NoteEntry& e, const ListFilters& f) {
    if (f.taskStatusFilter) {
        if (e.meta.kind != NoteKind::task) return false;
        if (e.meta.taskStatus.value_or(QStringLiteral("pending")) != *f.taskStatusFilter) return false;
    }
    if (f.taskPriorityFilter) {
        if (e.meta.kind != NoteKind::task) return false;
        if (!e.meta.taskPriority || *e.meta.taskPriority != *f.taskPriorityFilter) return false;
    }
    return true;
}

EntryList displayPipeline(const EntryList& filtered, const ListFilters& f, const QDateTime& now,
                          const KindOf& kindOf) {
    EntryList out;
    out.reserve(filtered.size());
    for (const Entry& e : filtered) {
        if (!f.showHidden && e->meta.hidden) continue;
        if (!passesFocus(*e, f.focus, now)) continue;
        if (f.kindFilter && kindOf(*e) != *f.kindFilter) continue;
        if (!passesTaskFilters(*e, f)) continue;
        if (f.pinnedOnly && !e->meta.pinned) continue;
        out.push_back(e);
    }
    return out;
}

namespace {

template <typename T>
int cmp(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

int compareBySort(const NoteEntry& a, const NoteEntry& b, NoteSortBy sortBy, const SizeOf& sizeOf) {
    switch (sortBy) {
    case NoteSortBy::updated: return cmp(updatedOf(b), updatedOf(a));
    case NoteSortBy::created:
        return cmp(b.meta.createdMs.value_or(updatedOf(b)), a.meta.createdMs.value_or(updatedOf(a)));
    case NoteSortBy::title: return a.meta.title.toLower().compare(b.meta.title.toLower());
    case NoteSortBy::remindAt:
        if (a.meta.remindAtMs && b.meta.remindAtMs) return cmp(*a.meta.remindAtMs, *b.meta.remindAtMs);
        if (a.meta.remindAtMs) return -1;
        if (b.meta.remindAtMs) return 1;
        return cmp(updatedOf(b), updatedOf(a));
    case NoteSortBy::fileSize: {
        if (!sizeOf) return 0;
        return cmp(sizeOf(b), sizeOf(a));
    }
    }
    return 0;
}

void sortScanOrder(EntryList& notes, const PinNumberOf& pinNumber) {
    std::stable_sort(notes.begin(), notes.end(), [&](const Entry& a, const Entry& b) {
        if (a->meta.pinned != b->meta.pinned) return a->meta.pinned;
        if (a->meta.pinned) return pinNumber(*a).value_or(kUnnumberedPin) < pinNumber(*b).value_or(kUnnumberedPin);
        return updatedOf(*a) > updatedOf(*b);
    });
}

void sortForTitles(EntryList& notes, const QString& query, const SearchHits& hits, const SearchWeights& weights,
                   NoteSortBy sortBy, const TagNames& names, const SizeOf& sizeOf) {
    // Keys once per note: a score, a title or a file size per comparison would cost
    // n log n string folds or file reads.
    struct Keyed {
        Entry entry;
        double score = 0;
        qint64 size = 0;
        QString title;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(notes.size());
    for (Entry& e : notes) {
        Keyed k{e};
        if (!query.isEmpty()) k.score = searchScore(*e, query, hits, weights, names);
        if (sortBy == NoteSortBy::fileSize && sizeOf) k.size = sizeOf(*e);
        if (sortBy == NoteSortBy::title) k.title = e->meta.title.toLower();
        keyed.push_back(std::move(k));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (!query.isEmpty() && a.score != b.score) return a.score > b.score;
        if (a.entry->meta.pinned != b.entry->meta.pinned) return a.entry->meta.pinned;
        switch (sortBy) {
        case NoteSortBy::title: return a.title.compare(b.title) < 0;
        case NoteSortBy::fileSize: return a.size > b.size;
        default: return compareBySort(*a.entry, *b.entry, sortBy) < 0;
        }
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) notes[i] = std::move(keyed[i].entry);
}

int activeFilterCount(const ListFilters& f) {
    int n = 0;
    if (!f.tagFilter.isEmpty()) ++n;
    if (f.kindFilter) ++n;
    if (f.dateRange) ++n;
    if (f.pinnedOnly || f.showHidden || f.lockedFilter) ++n;
    if (f.taskPriorityFilter) ++n;
    if (f.taskStatusFilter) ++n;
    return n;
}

void clearFilters(ListFilters& f) {
    const FocusFilter focus = f.focus;
    f = ListFilters{};
    f.focus = focus;
}

}  // namespace skerrow::explorer
