#pragma once

// The export model as JSON, for tools and checks that compare it with the stored note.

#include <QJsonObject>

#include "export/models/export_document.h"

namespace skerrow {

// {"noteId", "metadata", "blocks": [{"id", "type", "level", "listNumber"?, "content": {"text",
// "spans"}, "data"}], "resources": [{"id", "mime", "width"?, "height"?, "bytes", "fileName"}],
// "decorations": count}. Resource bytes are given by their count only.
QJsonObject exportDocumentToJson(const ExportDocument& doc);

}  // namespace skerrow
