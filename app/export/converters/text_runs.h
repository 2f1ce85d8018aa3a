#pragma once

// The text of a block as an export run: stored styles mapped to export spans and clamped to the
// text, inline Markdown parsed where no style survives, and raw link syntax around a styled
// link label removed with every span moved to the shortened text.

#include <optional>
#include <vector>

#include "export/models/export_document.h"
#include "models/document/format_text.h"

namespace skerrow::exporting {

// One stored span as an export span; nothing for an unknown kind or an end before its start.
std::optional<ExportSpan> convertSpan(const doc::FormatSpan& span);
// Stored spans in order, each converted and clamped to a text of textLength UTF-16 units;
// spans left empty are dropped.
QList<ExportSpan> convertSpans(const std::vector<doc::FormatSpan>& spans, qsizetype textLength);
// Spans cut to [0, textLength - 1]; those left with nothing to cover are dropped.
QList<ExportSpan> clampSpans(const QList<ExportSpan>& spans, qsizetype textLength);
// The text without its inline Markdown markers and the spans they made; nothing when the text
// holds no markup or no marker pairs up.
std::optional<ExportTextRun> parseInlineMarkdown(const QString& text);
// "[label](address)" reduced to "label" where a link span covers the label; nothing when no
// link qualifies.
std::optional<ExportTextRun> stripRawLinkSyntax(const ExportTextRun& run);
// All the rules above, as a block's styled text.
ExportTextRun parseTextRun(const doc::FormatText& text);

}  // namespace skerrow::exporting
