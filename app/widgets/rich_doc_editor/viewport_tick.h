#pragma once

// A counter the rich editor raises on every scroll and every document change: embedded blocks
// that follow the viewport (a widget placed over the page, a canvas that redraws what shows)
// listen to its signal through the editor's controller.

#include "utils/app_api.h"

#include <QObject>

namespace skerrow::rich {

class SKERROW_APP_API ViewportTick : public QObject {
    Q_OBJECT

public:
    explicit ViewportTick(QObject* parent = nullptr) : QObject(parent) {}
    int value() const { return value_; }
    void raise() { emit changed(++value_); }

signals:
    void changed(int value);

private:
    int value_ = 0;
};

}  // namespace skerrow::rich
