#pragma once

// Small helpers the table block's widget files share.

#include <QAbstractScrollArea>
#include <QColor>
#include <QWidget>
#include <algorithm>

namespace skerrow::rich::table_support {

// The colour at that opacity (clamped to 0..1).
inline QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

// The nearest scroll area around a widget (the editor's view for a table in a note), or null.
inline QAbstractScrollArea* enclosingScrollArea(const QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
    return nullptr;
}

}  // namespace skerrow::rich::table_support
