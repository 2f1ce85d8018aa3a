#include "theme/app_style.h"

#include <QPainter>
#include <QStyleOption>

namespace skerrow {

// No base given: the platform's own style, as the application had before.
AppStyle::AppStyle() = default;

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool check = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
    if ((!check && element != PE_IndicatorRadioButton) || !option) return;
    // A light window keeps the base style's edge, which reads well there.
    if (option->palette.color(QPalette::Window).lightnessF() >= 0.5) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The theme's outline is translucent; an opaque mix of text into window reads on any paper.
    const QColor window = option->palette.color(QPalette::Window);
    const QColor text = option->palette.color(QPalette::WindowText);
    constexpr float ink = 0.45f;
    QPen pen(QColor::fromRgbF(window.redF() + (text.redF() - window.redF()) * ink,
                              window.greenF() + (text.greenF() - window.greenF()) * ink,
                              window.blueF() + (text.blueF() - window.blueF()) * ink));
    pen.setWidthF(1.0);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QRectF edge = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (check)
        painter->drawRoundedRect(edge, 2, 2);
    else
        painter->drawEllipse(edge);
    painter->restore();
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    QSize hint = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The base style draws an instant menu's arrow in the button's corner over a tight text.
    if (type == CT_ToolButton)
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option))
            if ((tool->features & QStyleOptionToolButton::HasMenu) && !(tool->features & QStyleOptionToolButton::MenuButtonPopup) &&
                !tool->text.isEmpty() && tool->toolButtonStyle != Qt::ToolButtonIconOnly)
                // Centred text moves by half of what is added: clear of the arrow by some 2 px.
                hint.rwidth() += pixelMetric(PM_MenuButtonIndicator, option, widget) + 4;
    return hint;
}

}  // namespace skerrow
