#pragma once

// The pieces every modal panel is made of, so that the panels look alike: the card frame,
// the bold title, the buttons (one filled), the password field.

#include "utils/app_api.h"

#include <QColor>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace skerrow::dialog_parts {

inline const QColor kBrand(0x5B, 0x75, 0x53);

// A card of that fixed width, for a ModalOverlay.
SKERROW_APP_API QFrame* panelFrame(int width);
SKERROW_APP_API QLabel* titleLabel(const QString& text, QWidget* parent);
// A panel's head: an icon on a tinted square tile, then the title.
struct TitleRow {
    QHBoxLayout* layout;
    QLabel* title;
};
struct TileLook {
    QColor icon;
    QColor tile;
    int iconSize = 22;
    int radius = 8;
    int gap = 0;  // between the tile and the title
};
SKERROW_APP_API TitleRow titleRow(const QString& iconName, const TileLook& look, const QString& text, QWidget* parent);
// Enter presses the button that has the keyboard; a filled one is also the default.
SKERROW_APP_API QPushButton* button(const QString& text, bool filled, QWidget* parent);
SKERROW_APP_API QLineEdit* passwordField(const QString& name, QWidget* parent);

}  // namespace skerrow::dialog_parts
