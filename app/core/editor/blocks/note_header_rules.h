#pragma once

// The note header's rules that need no widget: the generated date title, the space above
// the header on ruled lines, how many tags the metadata row shows, and the colour of a
// tag's dot.

#include "utils/app_api.h"

#include <QColor>
#include <QString>
#include <QStringList>

namespace skerrow {

// The title a new note gets from its creation time ("2024年3月5日 14:30", "Mar 5, 2024, 2:30 PM",
// "5 March 2024 14:30"), ignoring case and surrounding space.
SKERROW_APP_API bool looksLikeDefaultDateTitle(const QString& title);

// The header's top padding: the margin, in whole rule units and at least one when the unit
// is above 0.
SKERROW_APP_API double headerTopPadding(double topMargin, double ruleUnit);

// The tags the metadata row shows before its "+N" chip: all when expanded; else the first 3
// (2 in a narrow window), or 2 in the newspaper's compact list.
enum class TagListForm { ordinary, compact };
SKERROW_APP_API int shownTagCount(int tagCount, bool expanded, bool narrow, TagListForm form);

// A hash of the text that is the same in every run and on every machine.
SKERROW_APP_API quint32 stableTextHash(const QString& text);
// The dot of a tag: its style colour unless that is (nearly) grey (saturation below 0.15),
// else a hue from the name's stable hash at saturation 0.55 and lightness 0.65 (dark) or
// 0.45 (light).
SKERROW_APP_API QColor tagDotColor(const QString& name, const QColor& styleColor, bool dark);

}  // namespace skerrow
