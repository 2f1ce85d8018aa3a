#include "ui/editor_pane/pane_layout.h"

#include "core/editor/page_geometry.h"
#include "widgets/blocks/header_style.h"

namespace skerrow {

PaneAreas paneAreas(const PaneLayoutInputs& in) {
    PaneAreas a;
    a.modern = in.layoutMode == QLatin1String("modern");
    a.compact = in.windowWidth < page::kCompactBelow;
    a.narrow = in.windowWidth < page::kNarrowBelow;
    a.wide = in.windowWidth > page::kWideAbove;
    // The classic header bar hides itself in a window of 500 or less.
    a.header = !in.focusMode && !a.modern && in.windowWidth > page::kHeaderHiddenUpTo;
    a.toolbar = !in.focusMode && in.showMiniToolbar;
    a.statusRow = in.rich;
    a.statusBar = in.rich && in.showFooterStats;
    a.zoomControl = in.rich;
    a.floatingTitle = in.focusMode;
    a.miniHeader = a.modern && in.rich && !in.focusMode;
    a.linksStrip = !a.modern && in.rich;
    a.rightInset = in.rich && !a.narrow ? 16 : 0;
    return a;
}

int miniHeaderStyleHeight(HeaderStyle style) {
    switch (style) {
    case HeaderStyle::minimal: return 48;
    case HeaderStyle::magazine: return 120;
    case HeaderStyle::newspaper: return 100;
    case HeaderStyle::academic: return 180;
    case HeaderStyle::creative: return 100;
    case HeaderStyle::defaultStyle:
    case HeaderStyle::classic: return 72;
    }
    return 72;
}

double miniHeaderThreshold(HeaderStyle style, const QString& density, double viewWidth) {
    return rich::calculateHeaderTopMargin(rich::headerDensityFromId(density), style, viewWidth) + miniHeaderStyleHeight(style);
}

}  // namespace skerrow
