// Decorations of a note as pictures floating over the first page of a Word document.

#include <QHash>
#include <QPointF>
#include <cmath>
#include <numbers>

#include "export/renderers/docx_renderer.h"
#include "export/renderers/markdown_renderer.h"

namespace skerrow {

QString docxDecorationLabel(const Decoration& d) {
    switch (d.kind) {
        case DecorationKind::sticker:
            return QStringLiteral("Sticker: ") + d.resourceId;
        case DecorationKind::tape:
            return QStringLiteral("Tape: ") + d.resourceId;
        case DecorationKind::stamp:
            return QStringLiteral("Stamp: ") + d.resourceId;
        case DecorationKind::stickyNote: {
            QString text;
            if (d.extras) {
                const auto it = d.extras->find("text");
                if (it != d.extras->end() && it->value().is_string()) text = json::toQString(it->value().get_string());
            }
            if (text.isEmpty()) return QStringLiteral("Sticky note");
            if (text.size() > 40) text = text.left(40) + QChar(0x2026);
            return QStringLiteral("Sticky note: ") + text;
        }
    }
    return {};
}

QList<DocxDecoration> prepareDocxDecorations(const QList<QVariantMap>& maps, double fontScale,
                                             const DecorationPictureSource& pictures) {
    QList<Decoration> read;
    QHash<QString, QPointF> positions;
    for (const QVariantMap& m : maps) {
        const std::optional<Decoration> d = readExportDecoration(m);
        if (!d) continue;
        read << *d;
        const QVariant pos = m.value(QStringLiteral("_export_doc_pos"));
        if (m.value(QStringLiteral("id")).typeId() == QMetaType::QString && pos.typeId() == QMetaType::QVariantMap) {
            const QVariantMap p = pos.toMap();
            const QVariant x = p.value(QStringLiteral("x"));
            const QVariant y = p.value(QStringLiteral("y"));
            bool okX = false, okY = false;
            const double xv = x.toDouble(&okX);
            const double yv = y.toDouble(&okY);
            if (okX && okY && x.typeId() != QMetaType::QString && y.typeId() != QMetaType::QString)
                positions.insert(d->id, QPointF(xv, yv));
        }
    }
    QList<DocxDecoration> out;
    if (read.isEmpty()) return out;
    PdfDecorationImageCache cache(pictures);
    cache.preRender(read, QStringLiteral("#FFFFFF"), fontScale);
    for (const Decoration& d : read) {
        const DecorationImageEntry* e = cache.entry(d.id);
        if (!e) continue;
        QPointF at;
        if (positions.contains(d.id)) at = positions.value(d.id);
        else if (d.anchor.rel == AnchorRelation::free) at = QPointF(d.anchor.dx, d.anchor.dy);
        else continue;
        DocxDecoration x;
        x.id = d.id;
        x.label = docxDecorationLabel(d);
        x.png = e->png;
        x.width = e->size.width();
        x.height = e->size.height();
        x.rotation = e->rotation;
        x.x = at.x() - (e->size.width() - e->baseSize.width()) / 2;
        x.y = at.y() - (e->size.height() - e->baseSize.height()) / 2 - 45;
        out << x;
    }
    return out;
}

namespace {

// The label as an attribute value; the apostrophe may stand in a double-quoted attribute.
QString labelEsc(const QString& text) {
    QString e = DocxRenderer::esc(text);
    e.replace(QLatin1String("&apos;"), QLatin1String("'"));
    return e;
}

}  // namespace

QString anchorDrawingXml(qint64 cx, qint64 cy, qint64 x, qint64 y, int drawingId, const QString& name,
                         double rotation, const QString& relId) {
    constexpr qint64 kTurn = 21600000;
    qint64 rot = std::lround(rotation * 180.0 / std::numbers::pi * 60000.0);
    rot %= kTurn;
    if (rot < 0) rot += kTurn;
    const QString id = QString::number(drawingId);
    const QString label = labelEsc(name);
    return QStringLiteral("<w:drawing>\n<wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
                          "relativeHeight=\"") +
           id +
           QStringLiteral("\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">\n"
                          "<wp:simplePos x=\"0\" y=\"0\"/>\n<wp:positionH relativeFrom=\"page\">\n<wp:posOffset>") +
           QString::number(x) +
           QStringLiteral("</wp:posOffset>\n</wp:positionH>\n<wp:positionV relativeFrom=\"page\">\n<wp:posOffset>") +
           QString::number(y) + QStringLiteral("</wp:posOffset>\n</wp:positionV>\n<wp:extent cx=\"") +
           QString::number(cx) + QStringLiteral("\" cy=\"") + QString::number(cy) +
           QStringLiteral("\"/>\n<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>\n<wp:wrapNone/>\n<wp:docPr id=\"") + id +
           QStringLiteral("\" name=\"") + label +
           QStringLiteral("\"/>\n<wp:cNvGraphicFramePr/>\n"
                          "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">\n"
                          "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">\n"
                          "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">\n"
                          "<pic:nvPicPr>\n<pic:cNvPr id=\"") +
           id + QStringLiteral("\" name=\"") + label +
           QStringLiteral("\"/>\n<pic:cNvPicPr/>\n</pic:nvPicPr>\n<pic:blipFill>\n<a:blip r:embed=\"") + relId +
           QStringLiteral("\"/>\n<a:stretch>\n<a:fillRect/>\n</a:stretch>\n</pic:blipFill>\n<pic:spPr>\n<a:xfrm") +
           (rot != 0 ? QStringLiteral(" rot=\"") + QString::number(rot) + u'"' : QString()) +
           QStringLiteral(">\n<a:off x=\"0\" y=\"0\"/>\n<a:ext cx=\"") + QString::number(cx) + QStringLiteral("\" cy=\"") +
           QString::number(cy) +
           QStringLiteral("\"/>\n</a:xfrm>\n<a:prstGeom prst=\"rect\">\n<a:avLst/>\n</a:prstGeom>\n</pic:spPr>\n"
                          "</pic:pic>\n</a:graphicData>\n</a:graphic>\n</wp:anchor>\n</w:drawing>\n");
}

}  // namespace skerrow
