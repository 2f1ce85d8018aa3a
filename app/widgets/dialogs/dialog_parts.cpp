#include "widgets/dialogs/dialog_parts.h"

#include <QFrame>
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

QPushButton* button(const QString& text, bool filled, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    // Enter presses the button that has the keyboard, as Space does.
    b->setAutoDefault(true);
    if (filled) {
        b->setDefault(true);
        // A filled button draws no focus frame of its own: the ring shows where the keyboard is.
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1; border-radius: 6px; "
                           "padding: 4px 16px; } QPushButton:focus { border: 2px solid %3; } "
                           "QPushButton:disabled { background: %2; border-color: %2; }")
                .arg(kBrand.name(), kBrand.lighter(140).name(), kBrand.darker(180).name()));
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
