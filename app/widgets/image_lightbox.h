#pragma once

// The full-window picture viewer: the picture on black at 95 %, fitted to the window and turned
// by quarter turns, panned by dragging and zoomed by the wheel between 0.1 and 5 times. A close
// button at the top right, Rotate Left and Rotate Right in a pill at the bottom; a click that
// does not drag, or Escape, closes it. Every opening starts unturned at zoom 1.

#include "utils/app_api.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

class QToolButton;

namespace skerrow {

class SKERROW_APP_API ImageLightbox : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 5.0;

    // Opens over the window of any widget; the viewer deletes itself when closed.
    static ImageLightbox* open(const QImage& image, QWidget* over);
    ImageLightbox(QImage image, QWidget* window);

    int quarterTurns() const { return turns_; }  // clockwise, 0..3
    double scale() const { return scale_; }
    QPointF pan() const { return pan_; }
    void rotateLeft();
    void rotateRight();
    // The picture's rectangle on the viewer as it is drawn now.
    QRectF imageRect() const;
    QToolButton* closeButton() const { return close_; }
    QToolButton* rotateLeftButton() const { return left_; }
    QToolButton* rotateRightButton() const { return right_; }
    QWidget* pill() const { return pill_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* button(const QString& glyph, const QString& name, int size, QWidget* parent);
    void place();
    QRectF fitted() const;

    QImage image_;
    QWidget* pill_ = nullptr;
    QToolButton* left_ = nullptr;
    QToolButton* right_ = nullptr;
    QToolButton* close_ = nullptr;
    double scale_ = 1;
    int turns_ = 0;
    QPointF pan_;
    QPointF pressAt_;
    QPointF panAtPress_;
    bool pressed_ = false;
    bool dragged_ = false;
};

}  // namespace skerrow
