#pragma once

// An export document from a note's Markdown, for a note without a block document: a line
// reader of headings, lists, tasks, quotes, rules and fenced code; inline Markdown stays as
// written.

#include <optional>

#include "export/export_context.h"
#include "export/models/export_document.h"

namespace skerrow::exporting {

// Title "Untitled", now, no tags without a record.
ExportMetadata metadataFromRecord(const std::optional<ExportNoteRecord>& record);
// A fence never closed still keeps its lines: they end the document as a code block.
ExportDocument exportDocumentFromMarkdown(const QString& markdown, const QString& noteId,
                                          const std::optional<ExportNoteRecord>& record);

}  // namespace skerrow::exporting
