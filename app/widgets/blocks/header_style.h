#pragma once

// The note header's style vocabulary beside the header node: densities, how the metadata
// line shows, the space above the header, and the small preview cards the page settings
// show for each style.

#include "core/editor/blocks/header_presets.h"
#include "utils/app_api.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace skerrow::rich {

enum class HeaderDensity { compact, comfortable, expanded };

// "compact", "comfortable", "expanded"; comfortable for an empty or unknown name.
SKERROW_APP_API HeaderDensity headerDensityFromId(const QString& id);
SKERROW_APP_API QString headerDensityId(HeaderDensity density);
// The style's row of the header preset table.
SKERROW_APP_API MetaDisplayMode metaDisplayModeOf(HeaderStyle style);
// Space above the header: base (24, 40, 60) x width factor (0.8 below 600, 1.2 above 1200)
// x the style's factor.
SKERROW_APP_API double calculateHeaderTopMargin(HeaderDensity density, HeaderStyle style, double viewWidth);
SKERROW_APP_API double headerStyleTopMarginFactor(HeaderStyle style);

// Which sketch a style's preview card draws (creative shares the default's).
enum class HeaderPreviewKind { defaultCard, minimal, classic, magazine, newspaper, academic };
SKERROW_APP_API HeaderPreviewKind headerPreviewKind(HeaderStyle style);
// Paints the preview card of a style into a box of the given size at the painter's origin.
SKERROW_APP_API void paintHeaderStylePreview(QPainter& painter, const QColor& ink, const QColor& fill, HeaderStyle style,
                                             QSizeF size);

}  // namespace skerrow::rich
