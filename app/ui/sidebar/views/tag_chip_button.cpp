#include "ui/sidebar/views/tag_chip_button.h"

#include "config/s.h"

#include <QPalette>

namespace skerrow::sidebar {

namespace {

QString rgba(QColor c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

TagChipButton::TagChipButton(const QString& tag, QColor color, bool active, QString suffix, QWidget* parent)
    : QToolButton(parent), tag_(tag) {
    setObjectName(QStringLiteral("tagChip_") + tag);
    setCheckable(true);
    setChecked(active);
    setAutoRaise(true);
    const QString text = (active ? QStringLiteral("● ") : QStringLiteral("○ ")) + tag +
                         (suffix.isEmpty() ? QString() : QStringLiteral("  ") + suffix);
    setText(text);
    setAccessibleName(suffix.isEmpty() ? tag : tag + QStringLiteral(", ") + suffix);
    setStyleSheet(active ? QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 10px;"
                                          " padding: 2px 8px; color: %3; font-weight: 600; }")
                               .arg(rgba(color, 0.2), rgba(color, 0.5), color.name())
                         : QStringLiteral("QToolButton { background: rgba(128,128,128,0.12); border: none;"
                                          " border-radius: 10px; padding: 2px 8px; color: %1; }"
                                          "QToolButton:hover { background: rgba(128,128,128,0.2); }")
                               .arg(rgba(palette().color(QPalette::WindowText), 0.7)));
}

FoldHeader::FoldHeader(const Look& look, bool open, QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setChecked(open);
    setFlat(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QString text = (open ? QStringLiteral("▾ ") : QStringLiteral("▸ "));
    if (!look.glyph.isEmpty()) text += look.glyph + QStringLiteral(" ");
    text += look.label + QStringLiteral("  (%1)").arg(look.count);
    if (look.total > 0) text += QStringLiteral("  · %1").arg(look.total);
    if (look.dot) text += QStringLiteral("  •");
    setText(text);
    QString name = look.label + QStringLiteral(", %1 %2").arg(look.count).arg(look.countUnit);
    if (look.total > 0) name += localized(QStringLiteral(", "), QStringLiteral("，")) + noteCountText(look.total);
    if (look.dot) name += localized(QStringLiteral(", has selected tags"), QStringLiteral("，含已选标签"));
    setAccessibleName(name);
    setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 4px 2px; font-weight: 700;"
                                 " color: %1; background: transparent; }"
                                 " QPushButton:hover { background: rgba(128,128,128,0.08); }")
                      .arg(look.color.name()));
}

}  // namespace skerrow::sidebar
