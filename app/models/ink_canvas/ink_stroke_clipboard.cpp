#include "models/ink_canvas/ink_stroke_clipboard.h"

#include <optional>

namespace skerrow {

namespace {
// QList shares its data on copy, so the held lists are read-only copies at no cost.
std::optional<QList<InkStroke>>& heldStrokes() {
    static std::optional<QList<InkStroke>> held;
    return held;
}
std::optional<QList<InkEntity>>& heldEntities() {
    static std::optional<QList<InkEntity>> held;
    return held;
}
}  // namespace

void InkStrokeClipboard::setMixed(QList<InkStroke> strokes, QList<InkEntity> entities) {
    heldStrokes() = strokes.isEmpty() ? std::nullopt : std::optional(std::move(strokes));
    heldEntities() = entities.isEmpty() ? std::nullopt : std::optional(std::move(entities));
}

QList<InkStroke> InkStrokeClipboard::strokes() { return heldStrokes().value_or(QList<InkStroke>()); }
QList<InkEntity> InkStrokeClipboard::entities() { return heldEntities().value_or(QList<InkEntity>()); }
bool InkStrokeClipboard::hasContent() { return heldStrokes().has_value() || heldEntities().has_value(); }
void InkStrokeClipboard::clear() { setMixed({}, {}); }

}  // namespace skerrow
