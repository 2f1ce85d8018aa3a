#include "core/editor/blocks/note_header_rules.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace skerrow {

bool looksLikeDefaultDateTitle(const QString& title) {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:\\d{4}\\s*年\\s*\\d{1,2}\\s*月\\s*\\d{1,2}\\s*日|(?:[A-Za-z]{3,9}\\s+\\d{1,2},?\\s+\\d{4}|"
                       "\\d{1,2}\\s+[A-Za-z]{3,9}\\s+\\d{4}))\\s*,?\\s*\\d{1,2}:\\d{2}\\s*(?:AM|PM)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(title.trimmed()).hasMatch();
}

double headerTopPadding(double topMargin, double ruleUnit) {
    if (ruleUnit <= 0) return topMargin;
    return std::max(std::ceil(topMargin / ruleUnit), 1.0) * ruleUnit;
}

int shownTagCount(int tagCount, bool expanded, bool narrow, TagListForm form) {
    if (expanded) return tagCount;
    const int cap = form == TagListForm::compact ? 2 : narrow ? 2 : 3;
    return std::min(tagCount, cap);
}

quint32 stableTextHash(const QString& text) {
    // FNV-1a over the UTF-16 code units.
    quint32 h = 2166136261u;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

QColor tagDotColor(const QString& name, const QColor& styleColor, bool dark) {
    if (styleColor.isValid() && styleColor.hslSaturationF() >= 0.15f) return styleColor;
    const int hue = int(stableTextHash(name) % 360u);
    return QColor::fromHslF(float(hue) / 360.0f, 0.55f, dark ? 0.65f : 0.45f, 1.0f);
}

}  // namespace skerrow
