#include "core/ink_canvas/ink_svg_exporter.h"

#include "core/ink_canvas/ink_entity_painters.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace skerrow {
namespace {

QString colorHex(quint32 argb) {
    return QStringLiteral("#%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

bool writable(const InkStroke& s) {
    return s.tool != InkTool::eraserVector && s.tool != InkTool::eraserPixel && s.points.size() >= 2;
}

void writeStrokePath(QXmlStreamWriter& xml, const InkStroke& stroke) {
    QString d;
    d.reserve(qsizetype(stroke.points.size()) * 16);
    for (std::size_t i = 0; i < stroke.points.size(); ++i) {
        d += i == 0 ? QStringLiteral("M") : QStringLiteral(" L");
        d += InkSvgExporter::formatNumber(stroke.points[i].x);
        d += QLatin1Char(' ');
        d += InkSvgExporter::formatNumber(stroke.points[i].y);
    }
    xml.writeEmptyElement(QStringLiteral("path"));
    xml.writeAttribute(QStringLiteral("d"), d);
    xml.writeAttribute(QStringLiteral("stroke"), colorHex(stroke.color));
    xml.writeAttribute(QStringLiteral("stroke-width"), InkSvgExporter::formatNumber(stroke.width));
    xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
    xml.writeAttribute(QStringLiteral("stroke-linecap"), QStringLiteral("round"));
    xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("round"));
    const double opacity = inkToolOpacity(stroke.tool);
    if (opacity < 1) xml.writeAttribute(QStringLiteral("opacity"), QString::number(opacity, 'f', 2));
}

}  // namespace

QString InkSvgExporter::formatNumber(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0");
    if (v == std::trunc(v)) return QString::number(v, 'f', 0);
    return QString::number(v, 'f', 2);
}

QString InkSvgExporter::exportToSvg(const InkCanvasAttrs& attrs, const QList<InkStroke>& strokes) {
    const auto& layers = attrs.layers;
    std::optional<QSet<int>> visibleIds;
    if (!layers.isEmpty() && !std::all_of(layers.begin(), layers.end(), [](const auto& l) { return l.visible; })) {
        visibleIds.emplace();
        for (const auto& l : layers)
            if (l.visible) visibleIds->insert(l.id);
    }
    std::optional<QHash<int, double>> opacityIndex;
    if (!layers.isEmpty() && std::any_of(layers.begin(), layers.end(), [](const auto& l) { return l.opacity < 1; })) {
        opacityIndex.emplace();
        for (const auto& l : layers) opacityIndex->insert(l.id, l.opacity);
    }

    QString out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(false);
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.w3.org/2000/svg"));
    const QString w = formatNumber(attrs.width), h = formatNumber(attrs.height);
    xml.writeAttribute(QStringLiteral("width"), w);
    xml.writeAttribute(QStringLiteral("height"), h);
    xml.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %2").arg(w, h));
    if (layers.isEmpty() || !opacityIndex) {
        for (const InkStroke& s : strokes)
            if (writable(s) && (!visibleIds || visibleIds->contains(s.layerId))) writeStrokePath(xml, s);
    } else {
        for (const auto& layer : layers) {
            if (visibleIds && !visibleIds->contains(layer.id)) continue;
            const double opacity = opacityIndex->value(layer.id, 1.0);
            if (opacity < 1) {
                xml.writeStartElement(QStringLiteral("g"));
                xml.writeAttribute(QStringLiteral("opacity"), QString::number(opacity, 'f', 2));
                xml.writeCharacters(QString());  // "<g ...></g>" even for an empty layer
            }
            for (const InkStroke& s : strokes)
                if (s.layerId == layer.id && writable(s)) writeStrokePath(xml, s);
            if (opacity < 1) xml.writeEndElement();
        }
    }
    // The root is closed explicitly: an empty root must still get its end tag.
    xml.writeCharacters(QString());
    xml.writeEndElement();
    return out;
}

}  // namespace skerrow
