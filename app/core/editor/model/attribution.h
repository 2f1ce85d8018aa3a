#pragma once

// Attributions mark runs of text: named ones (bold, a block type) and ones that
// carry a value (a link's URL, a colour, a font scale). Two runs of one id join
// only when their attributions can merge; overlapping runs that cannot merge are
// a conflict, and adding one over the other is refused.

#include <QMetaType>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

namespace skerrow::kit {

enum class AttributionKind : quint8 {
    named,       // identified by its id alone
    link,        // id "link", payload the URL
    wikiLink,    // id "wiki_link", payload the target
    wikiSyntax,  // id "wiki_syntax", payload a stamp unique to the instance
    textColor,   // id "text_color", payload the colour text
    highlight,   // id "highlight", payload the colour text
    fontSize,    // id "font_size", scale a factor on the base size
    mathInline,  // id "math_inline", payload the LaTeX
    custom,      // a program's own: id and payload, equal when both are
};

class Attribution {
public:
    Attribution() = default;

    static Attribution named(const QString& id);
    static Attribution link(const QString& url);
    static Attribution wikiLink(const QString& target);
    static Attribution wikiSyntax();  // a fresh stamp: equal to itself and its copies only
    static Attribution wikiSyntaxWithStamp(const QString& stamp);
    static Attribution textColor(const QString& colour);
    static Attribution highlight(const QString& colour);
    static Attribution fontSize(double scale);
    static Attribution mathInline(const QString& latex);
    static Attribution custom(const QString& id, const QString& payload);

    AttributionKind kind() const { return kind_; }
    const QString& id() const { return id_; }
    const QString& payload() const { return payload_; }
    double scale() const { return scale_; }
    bool isNamed(const QString& id) const { return kind_ == AttributionKind::named && id_ == id; }
    bool isValid() const { return !id_.isEmpty(); }

    bool operator==(const Attribution& other) const;
    bool operator!=(const Attribution& other) const { return !(*this == other); }
    // Touching or overlapping runs join into one run only when this holds.
    bool canMergeWith(const Attribution& other) const { return *this == other; }
    // Runs of the same id that cannot merge may touch but never overlap.
    bool conflictsWith(const Attribution& other) const { return id_ == other.id_ && !canMergeWith(other); }
    // Whether text typed right after a run of it takes it on (bold does, a link does not).
    bool extendsWhenTyping() const;

    std::size_t hash() const;
    QString debugText() const;
    // A total order used wherever a deterministic order is needed (span lists, hashes).
    static int compare(const Attribution& a, const Attribution& b);

private:
    Attribution(AttributionKind kind, QString id, QString payload, double scale = 0.0)
        : kind_(kind), id_(std::move(id)), payload_(std::move(payload)), scale_(scale) {}

    AttributionKind kind_ = AttributionKind::named;
    QString id_;
    QString payload_;
    double scale_ = 0.0;
};

using AttributionPredicate = std::function<bool(const Attribution&)>;

// An ordered set: insertion order is kept, so that "the first one met wins" is
// deterministic; equal members are kept once.
class AttributionSet {
public:
    AttributionSet() = default;
    AttributionSet(std::initializer_list<Attribution> items);

    bool add(const Attribution& a);  // false when already present
    bool remove(const Attribution& a);
    void removeWhere(const AttributionPredicate& pred);
    void clear() { items_.clear(); }
    bool contains(const Attribution& a) const;
    bool containsNamed(const QString& id) const;
    bool containsWhere(const std::function<bool(const Attribution&)>& pred) const;
    const Attribution* firstWithId(const QString& id) const;
    bool isEmpty() const { return items_.empty(); }
    int size() const { return int(items_.size()); }
    // Same members, order ignored.
    bool sameMembers(const AttributionSet& other) const;
    bool operator==(const AttributionSet& other) const { return items_ == other.items_; }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    const std::vector<Attribution>& items() const { return items_; }

private:
    std::vector<Attribution> items_;
};

namespace attr {
// Named attributions the kit itself styles and toggles.
inline const QString bold = QStringLiteral("bold");
inline const QString italics = QStringLiteral("italics");
inline const QString underline = QStringLiteral("underline");
inline const QString strikethrough = QStringLiteral("strikethrough");
inline const QString superscript = QStringLiteral("superscript");
inline const QString subscript = QStringLiteral("subscript");
inline const QString inlineCode = QStringLiteral("inline_code");
}  // namespace attr

}  // namespace skerrow::kit

Q_DECLARE_METATYPE(skerrow::kit::Attribution)

template <>
struct std::hash<skerrow::kit::Attribution> {
    std::size_t operator()(const skerrow::kit::Attribution& a) const noexcept { return a.hash(); }
};
