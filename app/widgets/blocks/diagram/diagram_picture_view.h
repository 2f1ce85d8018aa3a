#pragma once

// The live picture of the split view: the image at its natural size, narrowed to the view's
// width (never enlarged), zoomed by Ctrl+wheel
// (0.5 to 4) about the pointer and panned by dragging; or, without an image, a message.

#include "utils/app_api.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace skerrow::rich {

class SKERROW_APP_API DiagramPictureView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 4.0;

    explicit DiagramPictureView(QWidget* parent = nullptr);
    void setImage(const QImage& image, QSizeF logicalSize, const QColor& ink);
    void setMessage(const QString& message, const QColor& ink);
    void setBusy(bool busy);
    double zoom() const { return zoom_; }
    QPointF pan() const { return pan_; }
    bool showsImage() const { return !image_.isNull(); }
    // Where the image is drawn at the current zoom and pan.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QRectF fittedRect() const;

    QImage image_;
    QSizeF logical_;
    QString message_;
    QColor ink_ = Qt::black;
    bool busy_ = false;
    double zoom_ = 1.0;
    QPointF pan_;
    std::optional<QPointF> dragFrom_;
};

}  // namespace skerrow::rich
