#pragma once

// A round colour button: filled with its colour, with a ring in the theme's
// primary colour and a check mark (black on light fills, white on dark) when
// marked. Without a colour it shows an empty ring with a "no" sign.

#include "utils/app_api.h"

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace skerrow {

class SKERROW_APP_API ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(std::optional<QColor> color, int diameter, double ringWidth, QWidget* parent = nullptr);

    void setColor(std::optional<QColor> color);
    const std::optional<QColor>& color() const { return color_; }
    void setMarked(bool marked);
    bool isMarked() const { return marked_; }
    // Whether a marked swatch also draws the check mark.
    void setShowsCheck(bool shows) { showsCheck_ = shows; }
    QSize sizeHint() const override { return {diameter_ + 6, diameter_ + 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<QColor> color_;
    int diameter_;
    double ringWidth_;
    bool marked_ = false;
    bool showsCheck_ = true;
};

}  // namespace skerrow
