#include "core/editor/model/attribution.h"

#include <QDateTime>
#include <QHash>
#include <atomic>
#include <cmath>

namespace skerrow::kit {

Attribution Attribution::named(const QString& id) { return {AttributionKind::named, id, {}}; }
Attribution Attribution::link(const QString& url) { return {AttributionKind::link, QStringLiteral("link"), url}; }
Attribution Attribution::wikiLink(const QString& target) {
    return {AttributionKind::wikiLink, QStringLiteral("wiki_link"), target};
}
Attribution Attribution::wikiSyntax() {
    // Microseconds since the epoch and a process-wide counter: unique per instance made.
    static std::atomic<quint64> counter{0};
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + QLatin1Char('_') +
                          QString::number(++counter);
    return wikiSyntaxWithStamp(stamp);
}
Attribution Attribution::wikiSyntaxWithStamp(const QString& stamp) {
    return {AttributionKind::wikiSyntax, QStringLiteral("wiki_syntax"), stamp};
}
Attribution Attribution::textColor(const QString& colour) {
    return {AttributionKind::textColor, QStringLiteral("text_color"), colour};
}
Attribution Attribution::highlight(const QString& colour) {
    return {AttributionKind::highlight, QStringLiteral("highlight"), colour};
}
Attribution Attribution::fontSize(double scale) {
    return {AttributionKind::fontSize, QStringLiteral("font_size"), {}, scale};
}
Attribution Attribution::mathInline(const QString& latex) {
    return {AttributionKind::mathInline, QStringLiteral("math_inline"), latex};
}
Attribution Attribution::custom(const QString& id, const QString& payload) {
    return {AttributionKind::custom, id, payload};
}

bool Attribution::operator==(const Attribution& o) const {
    if (kind_ != o.kind_ || id_ != o.id_) return false;
    if (kind_ == AttributionKind::fontSize) return scale_ == o.scale_;  // NaN equals nothing
    return payload_ == o.payload_;
}

bool Attribution::extendsWhenTyping() const {
    switch (kind_) {
    case AttributionKind::named:
    case AttributionKind::textColor:
    case AttributionKind::highlight:
    case AttributionKind::fontSize:
        return true;
    default:
        return false;
    }
}

std::size_t Attribution::hash() const {
    std::size_t h = qHash(id_);
    if (kind_ == AttributionKind::fontSize)
        h ^= qHash(scale_) + 0x9e3779b9 + (h << 6) + (h >> 2);
    else
        h ^= qHash(payload_) + 0x9e3779b9 + (h << 6) + (h >> 2);
    return h ^ (std::size_t(kind_) << 1);
}

QString Attribution::debugText() const {
    switch (kind_) {
    case AttributionKind::named: return QStringLiteral("NamedAttribution(%1)").arg(id_);
    case AttributionKind::link: return QStringLiteral("LinkAttribution(%1)").arg(payload_);
    case AttributionKind::wikiLink: return QStringLiteral("WikiLinkAttribution(%1)").arg(payload_);
    case AttributionKind::wikiSyntax: return QStringLiteral("WikiSyntaxAttribution(%1)").arg(payload_);
    case AttributionKind::textColor: return QStringLiteral("TextColorAttribution(%1)").arg(payload_);
    case AttributionKind::highlight: return QStringLiteral("HighlightAttribution(%1)").arg(payload_);
    case AttributionKind::fontSize: return QStringLiteral("FontSizeAttribution(%1)").arg(scale_);
    case AttributionKind::mathInline: return QStringLiteral("MathInlineAttribution(%1)").arg(payload_);
    case AttributionKind::custom: return QStringLiteral("%1(%2)").arg(id_, payload_);
    }
    return id_;
}

int Attribution::compare(const Attribution& a, const Attribution& b) {
    if (a.kind_ != b.kind_) return a.kind_ < b.kind_ ? -1 : 1;
    if (int c = QString::compare(a.id_, b.id_); c != 0) return c < 0 ? -1 : 1;
    if (a.kind_ == AttributionKind::fontSize) {
        if (a.scale_ == b.scale_ || (std::isnan(a.scale_) && std::isnan(b.scale_))) return 0;
        if (std::isnan(a.scale_)) return 1;
        if (std::isnan(b.scale_)) return -1;
        return a.scale_ < b.scale_ ? -1 : 1;
    }
    int c = QString::compare(a.payload_, b.payload_);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

AttributionSet::AttributionSet(std::initializer_list<Attribution> items) {
    for (const auto& a : items) add(a);
}

bool AttributionSet::add(const Attribution& a) {
    if (contains(a)) return false;
    items_.push_back(a);
    return true;
}

bool AttributionSet::remove(const Attribution& a) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (*it == a) {
            items_.erase(it);
            return true;
        }
    }
    return false;
}

void AttributionSet::removeWhere(const std::function<bool(const Attribution&)>& pred) {
    std::erase_if(items_, pred);
}

bool AttributionSet::contains(const Attribution& a) const {
    for (const auto& x : items_)
        if (x == a) return true;
    return false;
}

bool AttributionSet::containsNamed(const QString& id) const {
    for (const auto& x : items_)
        if (x.isNamed(id)) return true;
    return false;
}

bool AttributionSet::containsWhere(const std::function<bool(const Attribution&)>& pred) const {
    for (const auto& x : items_)
        if (pred(x)) return true;
    return false;
}

const Attribution* AttributionSet::firstWithId(const QString& id) const {
    for (const auto& x : items_)
        if (x.id() == id) return &x;
    return nullptr;
}

bool AttributionSet::sameMembers(const AttributionSet& other) const {
    if (items_.size() != other.items_.size()) return false;
    for (const auto& x : items_)
        if (!other.contains(x)) return false;
    return true;
}

}  // namespace skerrow::kit
