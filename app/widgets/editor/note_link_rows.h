#pragma once

// The note's link lines as one row of buttons each: "Linked from:" (the notes linking here)
// and "Links to:" (the notes this one links to). A missing note shows struck through and opens
// nothing. The classic layout's links strip and the modern layout's footer both draw them.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"

#include <QColor>
#include <functional>
#include <vector>

class QWidget;

namespace skerrow {

// A widget holding both rows (an empty list has no row), in the ink's colour.
SKERROW_APP_API QWidget* buildNoteLinkRows(QWidget* parent, const QColor& ink, const std::vector<BacklinkEntry>& incoming,
                                           const std::vector<BacklinkEntry>& outgoing,
                                           const std::function<void(const BacklinkEntry&)>& open);

// "3 backlinks" / "3 个反向链接".
SKERROW_APP_API QString noteBacklinkCountText(int count);

}  // namespace skerrow
