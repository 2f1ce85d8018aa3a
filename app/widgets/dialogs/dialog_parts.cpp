#include "widgets/dialogs/dialog_parts.h"

#include "widgets/common/theme_roles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace skerrow::dialog_parts {

QFrame* panelFrame(int width) {
    auto* frame = new QFrame;
    frame->setProperty("card", true);
    frame->setObjectName(QStringLiteral("dialogPanel"));
    frame->setAutoFillBackground(true);
    frame->setMinimumWidth(width);
    frame->setMaximumWidth(width);
    return frame;
}

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

TitleRow titleRow(const QString& iconName, const TileLook& look, const QString& text, QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* tile = new QLabel(parent);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(iconFontIcon(iconName, look.icon, look.iconSize).pixmap(look.iconSize, look.iconSize));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(look.tile.name(QColor::HexArgb)).arg(look.radius));
    row->addWidget(tile);
    if (look.gap > 0) row->addSpacing(look.gap);
    QLabel* title = titleLabel(text, parent);
    row->addWidget(title, 1);
    return {row, title};
}

QPushButton* button(const QString& text, bool filled, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    // Enter presses the button that has the keyboard, as Space does.
    b->setAutoDefault(true);
    if (filled) {
        b->setDefault(true);
        // A filled button draws no focus frame of its own: the ring shows where the keyboard is.
        // Disabled, it turns a translucent grey with grey text: a pale brand fill with white text
        // read as pressable, and translucency keeps it grey over the light and the dark theme.
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 6px; "
                           "padding: 4px 16px; } QPushButton:focus { border: 2px solid %2; } "
                           "QPushButton:disabled { background: rgba(128, 128, 128, 56); "
                           "color: rgba(128, 128, 128, 230); border-color: transparent; }")
                .arg(kBrand.name(), kBrand.darker(180).name()));
    }
    return b;
}

QLineEdit* passwordField(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    e->setPlaceholderText(name);
    e->setAccessibleName(name);
    e->setMinimumHeight(34);
    return e;
}

}  // namespace skerrow::dialog_parts
