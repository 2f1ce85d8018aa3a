#pragma once

// What a copy in the rich editor puts on the system clipboard: plain text only, one line
// per text block, each image and attachment card as its address with the display name
// ("att://<id>@@<name>"), so that a paste reads them back as attachments and never takes
// the editor's own copy for foreign HTML. Zero-width spaces never leave the editor.

#include "core/editor/model/document.h"

#include <QString>
#include <optional>
#include <vector>

namespace skerrow::paste {

// "att://..." or "attachment://..." with "@@" and the URI-encoded trimmed name; any other
// URL alone; the URL alone when the name is empty; nothing for an empty URL.
std::optional<QString> encodeInternalResourceClipboardText(const QString& displayName, const QString& url);

// The last path segment of a URL, else its host (the id of "att://<id>"), else nothing.
QString displayNameFromUrl(const QString& url);

// The plain text of a selection: text blocks one per line (empty ones between others as
// empty lines), images and attachment cards as their clipboard address, other blocks
// nothing; trailing white space removed. Nothing when empty or when an end's node is gone.
std::optional<QString> plainTextFromSelection(const kit::Document& document, const kit::DocumentSelection& selection);

// The selected blocks as nodes for the rich copy: text blocks cut to the selection, other
// blocks when held whole; the note's header and footer left out.
std::vector<kit::NodePtr> nodesForCopy(const kit::Document& document, const kit::DocumentSelection& selection);

}  // namespace skerrow::paste
