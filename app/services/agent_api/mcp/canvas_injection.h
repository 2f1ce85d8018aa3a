#pragma once

// A finished board from an outside client made safe and placed into a note's primary document:
// the note id's form, the cleaning of addresses, and the block pair appended.

#include "utils/json.h"

#include <QString>
#include <QStringList>

namespace skerrow {

// Letters, digits, "_" and "-", 1 to 128 of them.
bool isValidInjectCanvasNoteId(const QString& id);

// Replaces the node and edge lists by cleaned copies (the caller's objects stay as they were).
// A web embed whose address is not http or https is a StateError; any other node's "url" is
// dropped (only the note's own files are shown), an image keeps only resource ids the note
// holds, and texts stay as written (a board draws them as text).
void sanitizeInjectedCanvasInPlace(json::Object& canvas, const QStringList& noteResources);

struct CanvasInjection {
    QString blockId;
    int replacedCount = 0;
};

// mode "replace_canvases" first removes every canvas block; then the canvas block
// "b_canvas_<us>" and an empty paragraph "b_canvas_trail_<us>" go to the end of the document.
CanvasInjection injectCanvasIntoPrimaryJson(const QString& mode, const json::Object& canvas, json::Object& primary,
                                            qint64 nowUs, qint64 nowMs);

// The error type's name as clients are told it ("StateError", "TypeError", ...).
QString injectErrorTypeName(const std::exception& e);

}  // namespace skerrow
