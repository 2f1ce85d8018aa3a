#pragma once

#include <QProxyStyle>

namespace skerrow {

// The application's style: the platform's own, except that check and radio indicators get an
// edge in the theme's outline colour. The base style draws their edge a shade darker than the
// window, which on a dark window is all but invisible. A tool button that opens its menu at
// once is made wide enough for the corner arrow to stand clear of its text.
class AppStyle : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();  // over the platform's own style
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
};

}  // namespace skerrow
