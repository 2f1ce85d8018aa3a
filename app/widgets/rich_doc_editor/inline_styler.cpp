#include "widgets/rich_doc_editor/inline_styler.h"

#include <algorithm>

namespace skerrow::rich {

TitleDigests::TitleDigests(const QSet<QString>& lowered) {
    digests_.reserve(std::size_t(lowered.size()));
    for (const QString& t : lowered) insert(t);
    seal();
}

void TitleDigests::seal() {
    std::sort(digests_.begin(), digests_.end());
    digests_.erase(std::unique(digests_.begin(), digests_.end()), digests_.end());
    digests_.shrink_to_fit();
}

bool TitleDigests::contains(const QString& lowered) const {
    return std::binary_search(digests_.begin(), digests_.end(), digestOf(lowered));
}

quint64 TitleDigests::digestOf(const QString& text) {
    // FNV-1a over the UTF-16 units: the same digest in every process and on every run.
    quint64 h = 0xcbf29ce484222325ull;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 0x100000001b3ull;
    }
    return h;
}

std::shared_ptr<const TitleDigests> lowerCaseTitles(const QSet<QString>& titles) {
    auto out = std::make_shared<TitleDigests>();
    for (const QString& t : titles) out->insert(t.toLower());
    out->seal();
    return out;
}

kit::InlineTextStyler noteInlineStyler(kit::InlineTextStyler inner, QColor plainInk,
                                       std::shared_ptr<const TitleDigests> lowerTitles, QColor linkColor) {
    if (!inner) inner = kit::defaultInlineStyle;
    return [inner = std::move(inner), plainInk, lowerTitles = std::move(lowerTitles), linkColor](
               const kit::AttributionSet& attrs, const kit::TextStyle& base) {
        kit::TextStyle style = inner(attrs, base);
        const auto kindIs = [&](kit::AttributionKind k) {
            return attrs.containsWhere([k](const kit::Attribution& a) { return a.kind() == k; });
        };
        const bool ownColour = kindIs(kit::AttributionKind::textColor);
        const bool link = kindIs(kit::AttributionKind::link) || kindIs(kit::AttributionKind::wikiLink);
        if (style.color.alpha() != 0 && !ownColour && !link) style.color = plainInk;
        if (link && !ownColour && linkColor.isValid()) style.color = linkColor;
        if (attrs.containsNamed(kit::attr::inlineCode) && !kindIs(kit::AttributionKind::highlight)) {
            // Inline code on a tint of the ink, so it reads on dark paper as on light.
            style.background = plainInk;
            style.background.setAlphaF(0.12);
        }
        if (!lowerTitles || ownColour) return style;
        for (const kit::Attribution& a : attrs) {
            if (a.kind() != kit::AttributionKind::wikiLink) continue;
            QString target = a.payload().toLower();
            // "Title#Heading" names a heading of the note "Title"; a target that starts with "#" is looked up whole.
            if (const qsizetype hash = target.indexOf(QLatin1Char('#')); hash > 0) target = target.left(hash);
            if (lowerTitles->contains(target)) continue;
            if (style.color.isValid()) style.color.setAlphaF(style.color.alphaF() * 0.65);
            else style.color = QColor(plainInk.red(), plainInk.green(), plainInk.blue(), 153);
        }
        return style;
    };
}

}  // namespace skerrow::rich
