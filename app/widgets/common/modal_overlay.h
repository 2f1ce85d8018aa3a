#pragma once

// A modal layer over a window: a dimming barrier covering the whole window with one
// panel on it. Clicks on the barrier close it (when allowed), key presses never
// leave it but the quit key (so the window's other command shortcuts stay quiet while
// it is open), and Tab keeps the focus inside it. It deletes itself after closing.

#include "utils/app_api.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace skerrow {

class SKERROW_APP_API ModalOverlay : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QColor barrier = QColor(0, 0, 0, 138);  // black at 54 %
        bool dismissOnBarrier = true;
        bool escapeCloses = true;
    };
    // Where the panel goes for a given overlay size; by default centred at its size hint.
    using Placement = std::function<QRect(const QSize& area, const QWidget& panel)>;

    // Takes ownership of panel and shows itself over host's window.
    ModalOverlay(QWidget* host, QWidget* panel, Options options);
    ModalOverlay(QWidget* host, QWidget* panel) : ModalOverlay(host, panel, Options{}) {}

    void setPlacement(Placement placement);
    // Places the panel again (its size hint changed).
    void updatePlacement();
    QWidget* panel() const { return panel_; }
    // Closes once: emits closed(), hides and deletes itself later.
    void dismiss();
    bool isDismissed() const { return dismissed_; }

    // The overlay that holds widget, if any.
    static ModalOverlay* of(const QWidget* widget);
    // A panel bounded by maxSize, inset by margins, filling the area when it is narrower
    // than fillBelowWidth.
    static Placement bounded(QSize maxSize, QMargins margins, int fillBelowWidth = 0);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void focusInPanel(QWidget* chosen);

    QPointer<QWidget> host_;
    QPointer<QWidget> before_;
    QWidget* panel_;
    Options options_;
    Placement placement_;
    bool dismissed_ = false;
};

}  // namespace skerrow
