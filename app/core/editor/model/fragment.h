#pragma once

// A fragment: a run of nodes cut out of a document (the first and last may be
// parts of text blocks), as copy, cut and drag carry it. Within the program it
// travels as nodes; between windows and programs under the kit's own MIME type
// as JSON. Reading that JSON is defensive: any program may put bytes under the
// type.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "core/editor/model/document.h"

namespace skerrow::kit {

inline const QString kFragmentMimeType = QStringLiteral("application/x-skerrow-kit-fragment");

// The selected content as nodes: text blocks cut to the range, a non-text block only
// when the range holds it whole. Empty for a collapsed selection.
std::vector<NodePtr> selectionToFragment(const Document& document, const DocumentSelection& selection);

// Plain text as a fragment: one block per line; the lines take the kind of the block
// they go into (a list item's type and indent, a task, else a paragraph).
std::vector<NodePtr> plainTextFragment(const QString& text, const NodePtr& like);

// JSON form: {"version": 1, "nodes": [...]}. A program block is written as a
// paragraph of its plain text (only the program that made it can read it back).
QByteArray fragmentToJson(const std::vector<NodePtr>& nodes);
// nullopt for anything malformed, oversized or of another version.
std::optional<std::vector<NodePtr>> fragmentFromJson(const QByteArray& json);

inline constexpr int kMaxFragmentNodes = 200'000;

}  // namespace skerrow::kit
