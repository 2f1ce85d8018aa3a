#pragma once

// Strokes and other entities copied from an ink selection, for pasting into the
// same or another ink canvas of this process. Apart from the system clipboard;
// lives until the process ends. UI thread only.

#include "models/ink_canvas/ink_entity.h"

#include <QList>

namespace skerrow {

class InkStrokeClipboard {
public:
    // Replaces both held lists at once.
    static void setMixed(QList<InkStroke> strokes, QList<InkEntity> entities);
    static QList<InkStroke> strokes();
    static QList<InkEntity> entities();
    static bool hasContent();
    static void clear();  // tests start from an empty clipboard

private:
    InkStrokeClipboard() = delete;
};

}  // namespace skerrow
