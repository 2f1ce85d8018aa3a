#include "widgets/editor/note_header/header_layouts.h"

#include <algorithm>

namespace skerrow {

using P = HeaderPart;

HeaderLayout defaultHeaderLayout() {
    HeaderLayout l;
    l.parts = {P::title, P::meta};
    return l;
}

HeaderLayout classicHeaderLayout() {
    HeaderLayout l;
    l.parts = {P::title, P::rule, P::meta};
    return l;
}

HeaderLayout magazineHeaderLayout() {
    HeaderLayout l;
    l.parts = {P::cover, P::title, P::subtitle, P::shortRule, P::meta};
    l.titleScale = 2.0;
    l.titleWeight = QFont::Bold;
    l.subtitleScale = 1.0;
    l.subtitleItalic = true;
    l.coverCard = true;
    return l;
}

HeaderLayout newspaperHeaderLayout() {
    HeaderLayout l;
    l.parts = {P::cover, P::compactMeta, P::title, P::subtitle, P::doubleRule};
    l.titleScale = 1.75;
    l.titleWeight = QFont::ExtraBold;
    l.titleLetterSpacing = -0.5;
    l.subtitleScale = 0.9375;
    l.subtitleWeight = QFont::Medium;
    return l;
}

HeaderLayout academicHeaderLayout() {
    HeaderLayout l;
    l.parts = {P::title, P::titleActions, P::subtitle, P::author, P::centredMeta, P::abstractBox};
    l.titleScale = 1.625;
    l.titleWeight = QFont::DemiBold;
    l.titleCentredByDefault = true;
    l.columnCentred = true;
    l.subtitleScale = 0.875;
    return l;
}

HeaderLayout headerLayoutOf(HeaderStyle style) {
    HeaderLayout l;
    switch (style) {
    case HeaderStyle::classic: l = classicHeaderLayout(); break;
    case HeaderStyle::magazine: l = magazineHeaderLayout(); break;
    case HeaderStyle::newspaper: l = newspaperHeaderLayout(); break;
    case HeaderStyle::academic: l = academicHeaderLayout(); break;
    case HeaderStyle::defaultStyle:
    case HeaderStyle::minimal:
    case HeaderStyle::creative: l = defaultHeaderLayout(); break;
    }
    const HeaderStyleMeta& meta = HeaderPresetRegistry::getMeta(style);
    std::erase_if(l.parts, [&meta](HeaderPart p) {
        return (p == P::cover && !meta.supportsCoverImage) || (p == P::subtitle && !meta.supportsSubtitle) ||
               (p == P::author && !meta.supportsAuthorLine) || (p == P::abstractBox && !meta.supportsAbstract);
    });
    return l;
}

Qt::Alignment headerTitleAlignment(const HeaderLayout& layout, const std::optional<QString>& titleAlign) {
    const QString a = titleAlign.value_or(QString());
    if (a == QLatin1String("center")) return Qt::AlignHCenter;
    if (a == QLatin1String("right")) return Qt::AlignRight;
    if (a == QLatin1String("left")) return Qt::AlignLeft;
    return layout.titleCentredByDefault ? Qt::AlignHCenter : Qt::AlignLeft;
}

}  // namespace skerrow
