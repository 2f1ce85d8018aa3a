#pragma once

// Zooms one child: the child is laid out in a space larger or smaller by the inverse
// of the scale and painted scaled, so text reflows to the zoomed width instead of
// being magnified. Pointer events reach the child through the same scale.

#include "utils/app_api.h"

#include <QGraphicsView>
#include <QPointer>

class QGraphicsProxyWidget;

namespace skerrow {

// An observable scale factor (1 means no zoom).
class SKERROW_APP_API ScaleValue : public QObject {
    Q_OBJECT
public:
    explicit ScaleValue(double value = 1.0, QObject* parent = nullptr) : QObject(parent), value_(value) {}
    double value() const { return value_; }
    void setValue(double value) {
        value_ = value;
        emit changed();
    }

signals:
    void changed();

private:
    double value_;
};

class SKERROW_APP_API ScaledLayoutBox : public QGraphicsView {
    Q_OBJECT
public:
    ScaledLayoutBox(QWidget* child, ScaleValue* scale, QWidget* parent = nullptr);

    // Follows another scale (the old one no longer causes layouts).
    void setScaleListenable(ScaleValue* scale);
    double scale() const { return scale_; }
    QWidget* child() const { return child_; }
    // How many times the child has been laid out (tests).
    int layoutCount() const { return layouts_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onScaleChanged();
    void layoutChild();

    QWidget* child_;
    QGraphicsProxyWidget* proxy_;
    QPointer<ScaleValue> listenable_;
    QMetaObject::Connection connection_;
    double scale_ = 1.0;
    int layouts_ = 0;
};

}  // namespace skerrow
