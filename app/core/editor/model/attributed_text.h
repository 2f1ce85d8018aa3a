#pragma once

// Text in UTF-16 units with attribution spans and inline placeholders. Spans are
// inclusive [start, end] ranges and are kept canonical: sorted, and runs of equal
// attributions that touch or overlap are joined, so two texts with the same
// formatting compare equal however they were built. An inline placeholder takes
// one character of the text, U+FFFC, at its offset.

#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "core/editor/model/attribution.h"

namespace skerrow::kit {

inline constexpr QChar kPlaceholderChar = QChar(0xFFFC);

struct Span {
    Attribution attribution;
    int start = 0;  // first covered offset
    int end = 0;    // last covered offset (inclusive)
    bool operator==(const Span&) const = default;
};

// An object shown inline at one offset: a formula, an indent marker. The kit
// keeps its kind and payload; what it looks like is the view's business.
struct Placeholder {
    QString kind;
    QString payload;
    bool operator==(const Placeholder&) const = default;
};


class AttributedText {
public:
    AttributedText() = default;
    explicit AttributedText(const QString& text) : text_(text) {}
    AttributedText(const QString& text, std::vector<Span> spans);

    const QString& text() const { return text_; }
    int length() const { return int(text_.size()); }
    bool isEmpty() const { return text_.isEmpty(); }
    // The text without the characters that stand for placeholders.
    QString plainText() const;
    QString textInRange(int start, int endExclusive) const;

    const std::vector<Span>& spans() const { return spans_; }
    const std::map<int, Placeholder>& placeholders() const { return placeholders_; }

    // Adds the attribution over [start, end] (inclusive; clamped to the text). Refused,
    // leaving the text as it was, when a conflicting span of the same id overlaps.
    bool addAttribution(const Attribution& a, int start, int end);
    // Removes the attribution from [start, end]; spans reaching outside are cut.
    void removeAttribution(const Attribution& a, int start, int end);
    void removeAttributionsWhere(const AttributionPredicate& pred, int start, int end);
    void clearAttributions() { spans_.clear(); }

    // Attributions on the character at offset, in span order.
    AttributionSet attributionsAt(int offset) const;
    bool hasAttributionAt(int offset, const Attribution& a) const;
    // Whether any character of [start, end] carries an attribution matching pred.
    bool carries(const AttributionPredicate& pred, int start, int end) const;
    bool carries(const AttributionPredicate& pred) const { return carries(pred, 0, length() - 1); }
    // Whether every character of [start, end] carries a.
    bool coversFully(const Attribution& a, int start, int end) const;
    // Attributions present on every character of [start, end].
    AttributionSet commonAttributions(int start, int end) const;
    std::vector<Span> spansWhere(const AttributionPredicate& pred) const;

    void setPlaceholder(int offset, const Placeholder& p);  // the character at offset must be U+FFFC
    // Inserts U+FFFC with the placeholder at offset, spans carried over.
    void insertPlaceholder(int offset, const Placeholder& p);

    // [start, endExclusive) with spans trimmed and placeholders moved.
    AttributedText substring(int start, int endExclusive) const;
    std::pair<AttributedText, AttributedText> split(int offset) const;
    // This text followed by other, both keeping their formatting.
    AttributedText concatenated(const AttributedText& other) const;

    // The one text edit: replaces [start, endExclusive) with inserted. Spans carry
    // over: a span around the edit grows with it, a span ending at the edit's start
    // or starting at its end does not take the new text, spans after move. Where two
    // conflicting runs would both take the new text, the earlier keeps it and the
    // later keeps its own characters: formatting outside the edit is never lost.
    void splice(int start, int endExclusive, const QString& inserted);
    // Same, inserting formatted text: its own spans and placeholders come along and
    // the old runs do not extend over it.
    void replace(int start, int endExclusive, const AttributedText& inserted);

    bool operator==(const AttributedText& other) const = default;
    std::size_t hash() const;

private:
    void normalize();
    void clampRange(int& start, int& end) const;

    QString text_;
    std::vector<Span> spans_;
    std::map<int, Placeholder> placeholders_;
};

}  // namespace skerrow::kit
