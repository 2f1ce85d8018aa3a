#include "core/ink_canvas/ink_canvas_chrome.h"

#include "config/s.h"

#include <cmath>

namespace skerrow {

QString inkToolLabel(InkTool tool) {
    switch (tool) {
        case InkTool::pen:
            return localizedOrEnglish(QStringLiteral("Pen"), QStringLiteral("画笔"));
        case InkTool::highlighter:
            return localizedOrEnglish(QStringLiteral("Highlighter"), QStringLiteral("荧光笔"));
        case InkTool::eraserVector:
        case InkTool::eraserPixel:
            return localizedOrEnglish(QStringLiteral("Eraser"), QStringLiteral("橡皮"));
        case InkTool::pencil:
            return localizedOrEnglish(QStringLiteral("Pencil"), QStringLiteral("铅笔"));
        case InkTool::marker:
            return localizedOrEnglish(QStringLiteral("Marker"), QStringLiteral("马克笔"));
        case InkTool::select:
            return localizedOrEnglish(QStringLiteral("Select"), QStringLiteral("选择"));
        case InkTool::fill:
            return localizedOrEnglish(QStringLiteral("Fill"), QStringLiteral("填充"));
        case InkTool::text:
            return localizedOrEnglish(QStringLiteral("Text"), QStringLiteral("文字"));
        case InkTool::sticker:
            return localizedOrEnglish(QStringLiteral("Decoration"), QStringLiteral("装饰"));
    }
    return {};
}

QString inkStatusLine(const InkStatusLineInput& in) {
    QStringList parts{inkToolLabel(in.tool)};
    if (in.layerCount > 1)
        parts << QStringLiteral("L %1/%2").arg(in.activeLayerPosition < 1 ? 1 : in.activeLayerPosition).arg(in.layerCount);
    parts << QStringLiteral("%1×%2").arg(qint64(in.canvasSize.width())).arg(qint64(in.canvasSize.height()));
    const long percent = std::isfinite(in.zoom) ? std::lround(in.zoom * 100) : 100;
    if (percent != 100) parts << QStringLiteral("%1%").arg(percent);
    if (in.strokeCount == 0)
        parts << localizedOrEnglish(QStringLiteral("No strokes"), QStringLiteral("暂无笔迹"));
    else if (in.strokeCount == 1)
        parts << localizedOrEnglish(QStringLiteral("1 stroke"), QStringLiteral("1 笔"));
    else
        parts << QString::number(in.strokeCount) + localizedOrEnglish(QStringLiteral(" strokes"), QStringLiteral(" 笔"));
    return parts.join(QStringLiteral(" · "));
}

QString inkStatusLineTooltip(bool fullscreen) {
    return fullscreen ? localizedOrEnglish(QStringLiteral("Double-click or press Esc to exit"),
                                           QStringLiteral("双击或按 Esc 退出全屏"))
                      : localizedOrEnglish(QStringLiteral("Double-click to enter fullscreen"), QStringLiteral("双击进入全屏"));
}

QColor inkChromeColor(const QColor& paper, const QColor& ink) {
    const double a = 0.05;
    return QColor::fromRgbF(float(paper.redF() * (1 - a) + ink.redF() * a), float(paper.greenF() * (1 - a) + ink.greenF() * a),
                            float(paper.blueF() * (1 - a) + ink.blueF() * a));
}

}  // namespace skerrow
