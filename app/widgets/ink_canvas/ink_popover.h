#pragma once

// The drawing's popup card: the colour, width, layers, pen and nib menus open in it at the
// press, kept 8 units inside the window, on the paper's colour with a thin ink border. It lies
// over the whole window (a press outside the card closes it, as Escape does), its first control
// takes the keyboard, Tab stays inside it, and closing gives the keyboard back to where it was.

#include "utils/app_api.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class QFrame;

namespace skerrow {

class SKERROW_APP_API InkPopover : public QWidget {
    Q_OBJECT
public:
    InkPopover(const QColor& paper, QWidget* owner, const QString& accessibleName);

    QColor paper() const { return paper_; }
    // The paper's high-contrast ink: every text and border of the card.
    QColor ink() const { return ink_; }
    // The widget it was opened for (the block's focus rules look for it).
    QWidget* owner() const { return owner_; }
    QFrame* card() const { return card_; }
    // The card's one child; the card takes its size.
    void setContent(QWidget* content);
    // Shows the card with its top-left corner at a global point, moved inside the window.
    void popupAt(QPoint globalPos);
    // Where popupAt puts a card of this size (global), for tests.
    static QPoint placeInside(QPoint wanted, QSize size, const QRect& window);
    static constexpr int kInset = 8;
    // The popover a widget lies in, if any.
    static InkPopover* around(QWidget* widget);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> owner_;
    QPointer<QWidget> returnFocus_;
    QFrame* card_ = nullptr;
    QColor paper_;
    QColor ink_;
    bool closing_ = false;
};

// The ink colour of a paper at an alpha, as a style sheet's "rgba(...)".
QString inkCss(const QColor& ink, double alpha);

}  // namespace skerrow
