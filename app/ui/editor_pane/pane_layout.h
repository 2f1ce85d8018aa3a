#pragma once

// Which areas the editor pane shows, from its five inputs: the editing mode, the layout
// style ("modern" keeps the title inside the page; any other value is classic, with a header
// bar), focus mode, the window's and the pane's widths, and the settings that switch the
// toolbar and the status figures. Read again on every resize and every change.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"

#include <QString>

namespace skerrow {

struct PaneLayoutInputs {
    bool rich = true;
    QString layoutMode = QStringLiteral("modern");
    bool focusMode = false;
    bool showMiniToolbar = true;
    bool showFooterStats = true;
    double windowWidth = 1200;
    double paneWidth = 1200;
};

struct PaneAreas {
    bool modern = true;
    bool header = false;         // the classic header bar
    bool toolbar = false;
    bool statusRow = false;      // rich mode: the row under the page
    bool statusBar = false;      // the word count and percentage in that row
    bool zoomControl = false;
    bool floatingTitle = false;  // focus mode's title chip
    bool miniHeader = false;     // modern, rich, not focus: the compact header may show when scrolled
    bool linksStrip = false;     // classic, rich: the note's links under the page
    bool compact = false;        // window under 360: status and zoom compact, no popover
    bool narrow = false;         // window under 600: smaller status row, no right inset
    bool wide = false;           // window above 900: the outline is a column
    int rightInset = 0;          // rich page: 16 from 600 up
    bool operator==(const PaneAreas&) const = default;
};

SKERROW_APP_API PaneAreas paneAreas(const PaneLayoutInputs& in);

// How far the page scrolls before the compact header shows: the header's top margin for
// the density, style and width, plus the header's height for its style.
SKERROW_APP_API double miniHeaderThreshold(HeaderStyle style, const QString& density, double viewWidth);
SKERROW_APP_API int miniHeaderStyleHeight(HeaderStyle style);

}  // namespace skerrow
