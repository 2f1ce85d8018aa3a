#include "core/editor/model/attributed_text.h"

#include <QHash>
#include <algorithm>

namespace skerrow::kit {

namespace {

bool spanLess(const Span& a, const Span& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return Attribution::compare(a.attribution, b.attribution) < 0;
}

}  // namespace

AttributedText::AttributedText(const QString& text, std::vector<Span> spans) : text_(text) {
    for (const auto& s : spans) addAttribution(s.attribution, s.start, s.end);
}

QString AttributedText::plainText() const {
    if (placeholders_.empty()) return text_;
    QString out;
    out.reserve(text_.size());
    for (int i = 0; i < text_.size(); ++i)
        if (!placeholders_.contains(i)) out.append(text_.at(i));
    return out;
}

QString AttributedText::textInRange(int start, int endExclusive) const {
    start = std::clamp(start, 0, length());
    endExclusive = std::clamp(endExclusive, start, length());
    return text_.mid(start, endExclusive - start);
}

void AttributedText::clampRange(int& start, int& end) const {
    start = std::max(start, 0);
    end = std::min(end, length() - 1);
}

void AttributedText::normalize() { std::sort(spans_.begin(), spans_.end(), spanLess); }

bool AttributedText::addAttribution(const Attribution& a, int start, int end) {
    clampRange(start, end);
    if (!a.isValid() || start > end) return false;
    for (const auto& s : spans_)
        if (s.attribution.conflictsWith(a) && s.start <= end && s.end >= start) return false;
    int newStart = start, newEnd = end;
    std::erase_if(spans_, [&](const Span& s) {
        if (!s.attribution.canMergeWith(a)) return false;
        if (s.start > end + 1 || s.end < start - 1) return false;
        newStart = std::min(newStart, s.start);
        newEnd = std::max(newEnd, s.end);
        return true;
    });
    spans_.push_back({a, newStart, newEnd});
    normalize();
    return true;
}

void AttributedText::removeAttribution(const Attribution& a, int start, int end) {
    removeAttributionsWhere([&](const Attribution& x) { return x == a; }, start, end);
}

void AttributedText::removeAttributionsWhere(const AttributionPredicate& pred, int start, int end) {
    clampRange(start, end);
    if (start > end) return;
    std::vector<Span> out;
    out.reserve(spans_.size() + 1);
    for (const auto& s : spans_) {
        if (!pred(s.attribution) || s.end < start || s.start > end) {
            out.push_back(s);
            continue;
        }
        if (s.start < start) out.push_back({s.attribution, s.start, start - 1});
        if (s.end > end) out.push_back({s.attribution, end + 1, s.end});
    }
    spans_ = std::move(out);
    normalize();
}

AttributionSet AttributedText::attributionsAt(int offset) const {
    AttributionSet set;
    for (const auto& s : spans_) {
        if (s.start > offset) break;
        if (s.end >= offset) set.add(s.attribution);
    }
    return set;
}

bool AttributedText::hasAttributionAt(int offset, const Attribution& a) const {
    for (const auto& s : spans_) {
        if (s.start > offset) break;
        if (s.end >= offset && s.attribution == a) return true;
    }
    return false;
}

bool AttributedText::carries(const AttributionPredicate& pred, int start, int end) const {
    clampRange(start, end);
    if (start > end) return false;
    for (const auto& s : spans_)
        if (s.start <= end && s.end >= start && pred(s.attribution)) return true;
    return false;
}

bool AttributedText::coversFully(const Attribution& a, int start, int end) const {
    clampRange(start, end);
    if (start > end) return false;
    // Canonical spans of one attribution never touch, so one span must hold the range.
    for (const auto& s : spans_)
        if (s.attribution == a && s.start <= start && s.end >= end) return true;
    return false;
}

AttributionSet AttributedText::commonAttributions(int start, int end) const {
    AttributionSet out;
    clampRange(start, end);
    if (start > end) return out;
    for (const auto& s : spans_)
        if (s.start <= start && s.end >= end) out.add(s.attribution);
    return out;
}

std::vector<Span> AttributedText::spansWhere(const AttributionPredicate& pred) const {
    std::vector<Span> out;
    for (const auto& s : spans_)
        if (pred(s.attribution)) out.push_back(s);
    return out;
}

void AttributedText::setPlaceholder(int offset, const Placeholder& p) {
    if (offset < 0 || offset >= length() || text_.at(offset) != kPlaceholderChar) return;
    placeholders_[offset] = p;
}

void AttributedText::insertPlaceholder(int offset, const Placeholder& p) {
    offset = std::clamp(offset, 0, length());
    splice(offset, offset, QString(kPlaceholderChar));
    placeholders_[offset] = p;
}

AttributedText AttributedText::substring(int start, int endExclusive) const {
    start = std::clamp(start, 0, length());
    endExclusive = std::clamp(endExclusive, start, length());
    AttributedText out(text_.mid(start, endExclusive - start));
    for (const auto& s : spans_) {
        const int a = std::max(s.start, start), b = std::min(s.end, endExclusive - 1);
        if (a <= b) out.spans_.push_back({s.attribution, a - start, b - start});
    }
    out.normalize();
    for (auto it = placeholders_.lower_bound(start); it != placeholders_.end() && it->first < endExclusive; ++it)
        out.placeholders_[it->first - start] = it->second;
    return out;
}

std::pair<AttributedText, AttributedText> AttributedText::split(int offset) const {
    return {substring(0, offset), substring(offset, length())};
}

AttributedText AttributedText::concatenated(const AttributedText& other) const {
    AttributedText out = *this;
    out.replace(length(), length(), other);
    return out;
}

void AttributedText::splice(int start, int endExclusive, const QString& inserted) {
    start = std::clamp(start, 0, length());
    endExclusive = std::clamp(endExclusive, start, length());
    const int k = int(inserted.size());
    const int d = k - (endExclusive - start);
    const std::vector<Span> old = std::move(spans_);
    spans_.clear();
    text_.replace(start, endExclusive - start, inserted);
    const int last = length() - 1;

    std::map<int, Placeholder> moved;
    for (const auto& [at, p] : placeholders_) {
        if (at < start) moved[at] = p;
        else if (at >= endExclusive) moved[at + d] = p;
    }
    placeholders_ = std::move(moved);

    // Spans that take the new text come second, so that runs which do not
    // (wholly before or after) are never displaced by a conflicting neighbour.
    std::vector<Span> growing;
    for (const auto& s : old) {
        Span n = s;
        if (s.end < start) {
            // before the edit
        } else if (s.start >= endExclusive) {
            n.start += d;
            n.end += d;
        } else {
            n.start = s.start < start ? s.start : start;
            n.end = s.end < endExclusive ? start + k - 1 : s.end + d;
            n.start = std::max(n.start, 0);
            n.end = std::min(n.end, last);
            if (n.end >= n.start) growing.push_back(n);
            continue;
        }
        n.start = std::max(n.start, 0);
        n.end = std::min(n.end, last);
        if (n.end >= n.start) addAttribution(n.attribution, n.start, n.end);
    }
    for (const auto& n : growing) {
        if (addAttribution(n.attribution, n.start, n.end)) continue;
        // A conflicting run already holds part of the range: keep this run's own
        // characters outside the new text rather than lose them.
        if (n.start < start) addAttribution(n.attribution, n.start, std::min(n.end, start - 1));
        if (n.end >= start + k) addAttribution(n.attribution, std::max(n.start, start + k), n.end);
    }
}

void AttributedText::replace(int start, int endExclusive, const AttributedText& inserted) {
    start = std::clamp(start, 0, length());
    endExclusive = std::clamp(endExclusive, start, length());
    const int k = inserted.length();
    splice(start, endExclusive, inserted.text());
    if (k == 0) return;
    // The inserted text brings its own formatting; runs around it do not spread over it.
    removeAttributionsWhere([](const Attribution&) { return true; }, start, start + k - 1);
    for (const auto& s : inserted.spans_) addAttribution(s.attribution, s.start + start, s.end + start);
    for (const auto& [at, p] : inserted.placeholders_) placeholders_[at + start] = p;
}

std::size_t AttributedText::hash() const {
    std::size_t h = qHash(text_);
    for (const auto& s : spans_) {
        h = h * 31 + s.attribution.hash();
        h = h * 31 + std::size_t(s.start) * 131 + std::size_t(s.end);
    }
    for (const auto& [at, p] : placeholders_) h = h * 31 + qHash(p.kind) + std::size_t(at);
    return h;
}

}  // namespace skerrow::kit
