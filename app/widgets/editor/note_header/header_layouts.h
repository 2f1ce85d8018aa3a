#pragma once

// The note header's layout for each style: which parts stand in which order, the title's and
// subtitle's sizes as ratios of the body font size, their weights and the rules between.
// One function per layout; the header arranges its widgets by what the chosen one says.

#include "core/editor/blocks/header_presets.h"
#include "utils/app_api.h"

#include <QFont>
#include <QString>
#include <optional>
#include <vector>

namespace skerrow {

enum class HeaderPart { cover, compactMeta, title, titleActions, rule, shortRule, doubleRule, subtitle, author, meta, centredMeta, abstractBox };

struct HeaderLayout {
    std::vector<HeaderPart> parts;  // top to bottom
    double titleScale = 2.0;
    QFont::Weight titleWeight = QFont::DemiBold;
    double titleLetterSpacing = 0;
    bool titleCentredByDefault = false;
    bool columnCentred = false;
    double subtitleScale = 1.0;
    bool subtitleItalic = false;
    QFont::Weight subtitleWeight = QFont::Normal;
    bool coverCard = false;  // the cover in card form (rounded) rather than full width
};

SKERROW_APP_API HeaderLayout defaultHeaderLayout();
SKERROW_APP_API HeaderLayout classicHeaderLayout();
SKERROW_APP_API HeaderLayout magazineHeaderLayout();
SKERROW_APP_API HeaderLayout newspaperHeaderLayout();
SKERROW_APP_API HeaderLayout academicHeaderLayout();
// The style's layout (minimal and creative take the default's), its optional parts kept only
// where the style's preset supports them.
SKERROW_APP_API HeaderLayout headerLayoutOf(HeaderStyle style);

// The title's alignment: the note's own ("left", "center", "right"), else the layout's default.
SKERROW_APP_API Qt::Alignment headerTitleAlignment(const HeaderLayout& layout, const std::optional<QString>& titleAlign);

}  // namespace skerrow
