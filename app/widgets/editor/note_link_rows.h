#pragma once

// The note's links. One entry row (buildNoteLinkRow): a dot, the title, the target block's chip,
// "Not Created" for a missing note and, going out, a go-to icon; the footer and the link panels
// list them. The classic links strip draws the compact form, a row of buttons per direction
// (buildNoteLinkRows). A missing note shows struck through and opens nothing.

#include "core/editor/blocks/note_header_footer.h"
#include "utils/app_api.h"

#include <QColor>
#include <QLayout>
#include <functional>
#include <vector>

class QPushButton;
class QWidget;

namespace skerrow {

// A widget holding both rows (an empty list has no row), in the ink's colour.
SKERROW_APP_API QWidget* buildNoteLinkRows(QWidget* parent, const QColor& ink,
                                           const std::vector<BacklinkEntry>& incoming,
                                           const std::vector<BacklinkEntry>& outgoing,
                                           const std::function<void(const BacklinkEntry&)>& open);

enum class LinkDirection { incoming, outgoing };

struct LinkRowColors {
    QColor ink;     // titles and chips
    QColor subtle;  // the dot of a present note
};

// "Untitled" / "无标题" for an empty title.
SKERROW_APP_API QString linkRowTitle(const BacklinkEntry& entry);
// The block id whole up to 8 characters, else its first 8 and "…".
SKERROW_APP_API QString linkRowBlockChip(const QString& blockId);
// Which rows end in the go-to icon (a target for a block link): the footer's outgoing rows,
// missing or not; the panels' rows that open a note, either way.
enum class LinkRowTrailing { outgoing, openable };
SKERROW_APP_API bool linkRowHasTrailingIcon(const BacklinkEntry& entry, LinkDirection direction,
                                            LinkRowTrailing trailing);
// Up to the first three tag names joined by " · "; empty for none.
SKERROW_APP_API QString linkRowTagsLine(const QStringList& tags);

// One entry as a flat button (disabled when the note is missing); a press calls open. Tags,
// when given, go on a line below the title.
SKERROW_APP_API QPushButton* buildNoteLinkRow(QWidget* parent, const BacklinkEntry& entry, LinkDirection direction,
                                              const LinkRowColors& colors,
                                              const std::function<void(const BacklinkEntry&)>& open,
                                              LinkRowTrailing trailing = LinkRowTrailing::outgoing,
                                              const QStringList& tags = {});

// An incoming link's context as rich text, escaped: its first occurrence of the title (case
// ignored) semi-bold on the tint; plain when it has none or the title is empty.
SKERROW_APP_API QString linkContextHtml(const QString& context, const QString& title, const QColor& tint);

// Empties a list of link rows for a rebuild. A row of the old list may be the one whose click
// asked for the rebuild, so the rows are hidden and unnamed now and deleted on the next turn.
SKERROW_APP_API void discardLinkRows(QLayout* list);

// "3 backlinks" / "3 个反向链接".
SKERROW_APP_API QString noteBacklinkCountText(int count);

}  // namespace skerrow
