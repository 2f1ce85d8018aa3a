#include "markdown/unlinked_mentions.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace skerrow::markdown {

namespace {

// Case folded one UTF-16 unit at a time, so offsets in the folded text are offsets in the text.
QString fold(const QString& s) {
    QString out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) out[i] = s[i].toLower();
    return out;
}

// Folded titles as a trie: one hash of edges (node, unit) -> node; a node ending a title holds
// the rank of the first candidate with that title.
class TitleTrie {
public:
    void add(const QString& folded, int rank) {
        int node = 0;
        for (const QChar c : folded) {
            const quint64 edge = (quint64(node) << 16) | c.unicode();
            auto it = edges_.constFind(edge);
            if (it == edges_.cend()) {
                ends_.push_back(-1);
                it = edges_.insert(edge, int(ends_.size()) - 1);
            }
            node = *it;
        }
        if (ends_[std::size_t(node)] < 0) ends_[std::size_t(node)] = rank;
    }
    int next(int node, QChar c) const { return edges_.value((quint64(node) << 16) | c.unicode(), -1); }
    int end(int node) const { return ends_[std::size_t(node)]; }

private:
    QHash<quint64, int> edges_;
    std::vector<int> ends_{-1};  // the root
};

struct Hit {
    int rank;
    qsizetype start, end;
};

// Accepted ranges, none overlapping another.
class Ranges {
public:
    bool overlaps(qsizetype s, qsizetype e) const {
        auto it = ranges_.lower_bound(e);  // first range starting at or after e cannot overlap
        if (it == ranges_.begin()) return false;
        --it;
        return it->second > s;
    }
    void add(qsizetype s, qsizetype e) { ranges_[s] = std::max(e, ranges_.count(s) ? ranges_[s] : e); }

private:
    std::map<qsizetype, qsizetype> ranges_;
};

}  // namespace

bool isMentionWordChar(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_') return true;
    return (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF);
}

std::vector<Mention> findUnlinkedMentions(const MentionQuery& q) {
    std::vector<Mention> out;
    if (q.text.isEmpty()) return out;
    std::vector<const MentionCandidate*> candidates;
    for (const MentionCandidate& n : q.notes) {
        if (n.title == q.currentTitle || n.title.size() < 2) continue;
        if (q.linkedTargets.contains(n.noteId.toLower()) || q.linkedTargets.contains(n.title.toLower())) continue;
        candidates.push_back(&n);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const MentionCandidate* a, const MentionCandidate* b) {
        if (a->title.size() != b->title.size()) return a->title.size() > b->title.size();
        return a->title < b->title;
    });
    TitleTrie trie;
    for (std::size_t i = 0; i < candidates.size(); ++i) trie.add(fold(candidates[i]->title), int(i));

    // Every occurrence of every title in one pass; each title's occurrences are taken left to
    // right without overlapping one another, as a search that goes on after each hit would.
    const QString text = fold(q.text);
    std::vector<Hit> hits;
    std::vector<qsizetype> lastEnd(candidates.size(), 0);
    for (qsizetype s = 0; s < text.size(); ++s) {
        int node = 0;
        for (qsizetype i = s; i < text.size(); ++i) {
            node = trie.next(node, text[i]);
            if (node < 0) break;
            const int rank = trie.end(node);
            if (rank < 0 || s < lastEnd[std::size_t(rank)]) continue;
            lastEnd[std::size_t(rank)] = i + 1;
            hits.push_back({rank, s, i + 1});
        }
    }
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.rank != b.rank ? a.rank < b.rank : a.start < b.start; });

    Ranges accepted;
    for (const auto& [a, b] : q.taken)
        if (a < b) accepted.add(a, b);
    QHash<QString, int> seen;
    for (const Hit& h : hits) {
        if (h.start > 0 && isMentionWordChar(q.text[h.start - 1])) continue;
        if (h.end < q.text.size() && isMentionWordChar(q.text[h.end])) continue;
        if (accepted.overlaps(h.start, h.end)) continue;
        accepted.add(h.start, h.end);
        const MentionCandidate& c = *candidates[std::size_t(h.rank)];
        Mention m;
        m.matchedText = q.text.mid(h.start, h.end - h.start);
        m.targetTitle = c.title;
        m.targetId = c.noteId;
        m.occurrence = seen[text.mid(h.start, h.end - h.start)]++;
        m.start = h.start;
        m.end = h.end;
        out.push_back(std::move(m));
    }
    return out;
}

QString mentionKey(const Mention& m) {
    return m.matchedText.toLower() + QLatin1Char(':') + QString::number(m.occurrence) + QLatin1Char(':') +
           m.targetTitle;
}

std::optional<Mention> confirmMention(const MentionQuery& current, const Mention& wanted) {
    const qsizetype length = wanted.end - wanted.start;
    if (wanted.start < 0 || length <= 0 || wanted.end > current.text.size()) return std::nullopt;
    if (current.text.mid(wanted.start, length).compare(wanted.matchedText, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    for (const Mention& m : findUnlinkedMentions(current))
        if (m.start == wanted.start && m.end == wanted.end && m.targetTitle == wanted.targetTitle &&
            m.occurrence == wanted.occurrence)
            return m;
    return std::nullopt;
}

}  // namespace skerrow::markdown
