#pragma once

// What the vault dialogs share: the card they are drawn on, a body that scrolls only when the
// window is too low (on the card's own background), and showing one over a window.

#include "utils/app_api.h"

#include <QMargins>
#include <QScrollArea>
#include <QSize>
#include <functional>

#include <qcoro/qcorotask.h>

class QFrame;
class QLabel;
class QWidget;

namespace skerrow::vault_dialog {

// A card-styled frame (the panels' look).
SKERROW_APP_API void makeCard(QFrame* frame, const QString& objectName);

// A scroll area that asks for its body's whole height, so it scrolls only when the window
// cannot give that; its viewport shows the card through.
class SKERROW_APP_API FittingScroll final : public QScrollArea {
public:
    explicit FittingScroll(QWidget* body, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Places a panel at most maxWidth wide, side margins wide (narrow below 600), vertical margins
// vertical, at its wanted height when that fits; fills the window below fillBelow (0: never).
SKERROW_APP_API std::function<QRect(const QSize&, const QWidget&)> placement(int maxWidth, int wide, int narrow,
                                                                               int vertical, int fillBelow = 0);

// Shows panel over host's window with that placement and waits until it closes.
SKERROW_APP_API QCoro::Task<void> show(QWidget* host, QWidget* panel, bool dismissible,
                                       std::function<QRect(const QSize&, const QWidget&)> place);

// A muted (dimmed) label.
SKERROW_APP_API QLabel* muted(const QString& text, QWidget* parent);

}  // namespace skerrow::vault_dialog
