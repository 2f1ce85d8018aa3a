#include "export/print/print_header.h"

#include "export/print/print_text.h"

#include <QPainter>

namespace skerrow::print {

namespace {

// One piece of the header: a painter for its height, stacked top to bottom.
struct Piece {
    double height = 0;
    std::function<void(QPainter&, double y)> paint;
};

}  // namespace

QString printMetaLine(const QStringList& tags, const QDate& updated) {
    QStringList parts;
    if (!tags.isEmpty()) parts << tags.join(QStringLiteral(", "));
    if (updated.isValid()) parts << updated.toString(QStringLiteral("yyyy-MM-dd"));
    return parts.join(QStringLiteral("  |  "));
}

PrintBlockPtr buildPrintHeader(const PrintHeaderInfo& info, const PrintDocumentRenderer& renderer, double width) {
    if (info.title.trimmed().isEmpty()) return nullptr;
    const double f = renderer.inputs().fontSize.value_or(14);
    const QColor ink = renderer.ink();
    auto font = [&](double scale, int weight = QFont::Normal, bool italic = false) {
        QFont font = renderer.bodyFont(f * scale);
        font.setWeight(QFont::Weight(weight));
        font.setItalic(italic);
        return font;
    };
    std::vector<Piece> pieces;
    auto gap = [&](double h) { pieces.push_back({h, [](QPainter&, double) {}}); };
    auto text = [&](const QString& t, const QFont& fnt, QColor color, double lineHeight, Qt::Alignment align) {
        if (t.isEmpty()) return;
        auto laid = std::make_shared<PrintText>(t, TextStyle{fnt, color, lineHeight, align}, width);
        pieces.push_back({laid->height(), [laid](QPainter& p, double y) { laid->draw(p, QPointF(0, y)); }});
    };
    auto rule = [&](double thickness, QColor color) {
        pieces.push_back({thickness, [=](QPainter& p, double y) { p.fillRect(QRectF(0, y, width, thickness), color); }});
    };
    auto cover = [&](double height) {
        if (!info.hasCover) return;
        const QImage image = info.cover;
        pieces.push_back({height, [=](QPainter& p, double y) {
                              if (image.isNull()) return;
                              const QRectF band(0, y, width, height);
                              const QSizeF scaled = QSizeF(image.size()).scaled(band.size(), Qt::KeepAspectRatioByExpanding);
                              p.save();
                              p.setClipRect(band, Qt::IntersectClip);
                              p.setRenderHint(QPainter::SmoothPixmapTransform);
                              p.drawImage(QRectF(band.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
                              p.restore();
                          }});
        gap(height == 160 ? 10 : 12);
    };
    const QString meta = printMetaLine(info.tags, info.updated);
    const QColor grey(0x75, 0x75, 0x75), dark(0x42, 0x42, 0x42), mid(0x61, 0x61, 0x61), light(0xBD, 0xBD, 0xBD);
    const QColor strong = QColor::fromRgba(0xDD000000);
    auto metaLine = [&](Qt::Alignment align, bool compact) {
        if (meta.isEmpty()) return false;
        text(meta, font(compact ? 0.7 : 0.75), grey, 1.4, align);
        return true;
    };
    const QString preset = info.presetId;
    if (preset == QLatin1String("minimal")) {
        text(info.title, font(1.5, QFont::Bold), ink, 1.3, Qt::AlignLeft);
    } else if (preset == QLatin1String("classic")) {
        text(info.title, font(1.5, QFont::Bold), ink, 1.3, Qt::AlignHCenter);
        if (!meta.isEmpty()) gap(8);
        metaLine(Qt::AlignHCenter, false);
    } else if (preset == QLatin1String("academic")) {
        text(info.title, font(1.625, QFont::DemiBold), ink, 1.3, Qt::AlignHCenter);
        if (!info.subtitle.isEmpty()) {
            gap(6);
            text(info.subtitle, font(0.875), dark, 1.4, Qt::AlignHCenter);
        }
        if (!info.authorLine.isEmpty()) {
            gap(10);
            text(info.authorLine, font(0.875), ink, 1.4, Qt::AlignHCenter);
        }
        gap(10);
        metaLine(Qt::AlignHCenter, false);
        if (!info.abstractText.isEmpty()) {
            gap(14);
            auto label = std::make_shared<PrintText>(QStringLiteral("Abstract"), TextStyle{font(0.75, QFont::Bold), ink, 1.4}, width - 48);
            auto body = std::make_shared<PrintText>(info.abstractText, TextStyle{font(0.75), ink, 1.5}, width - 48);
            const double h = 0.5 + 10 + label->height() + 4 + body->height() + 10 + 0.5;
            pieces.push_back({h, [=](QPainter& p, double y) {
                                  p.fillRect(QRectF(0, y, width, 0.5), light);
                                  label->draw(p, QPointF(24, y + 10.5));
                                  body->draw(p, QPointF(24, y + 10.5 + label->height() + 4));
                                  p.fillRect(QRectF(0, y + h - 0.5, width, 0.5), light);
                              }});
        }
    } else if (preset == QLatin1String("newspaper")) {
        cover(160);
        rule(0.5, strong);
        gap(6);
        if (metaLine(Qt::AlignHCenter, true)) gap(8);
        QFont title = font(1.75, QFont::ExtraBold);
        title.setFamilies(QStringList{QStringLiteral("Georgia")} + title.families());
        title.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
        text(info.title, title, ink, 1.2, Qt::AlignHCenter);
        if (!info.subtitle.isEmpty()) {
            gap(8);
            text(info.subtitle, font(0.9375, QFont::Medium), mid, 1.4, Qt::AlignHCenter);
        }
        gap(10);
        rule(1.5, strong);
        gap(2);
        rule(0.5, strong);
    } else if (preset == QLatin1String("magazine")) {
        cover(200);
        text(info.title, font(2, QFont::Bold), ink, 1.2, Qt::AlignLeft);
        if (!info.subtitle.isEmpty()) {
            gap(8);
            text(info.subtitle, font(1, QFont::Normal, true), mid, 1.4, Qt::AlignLeft);
        }
        gap(12);
        pieces.push_back({3, [=](QPainter& p, double y) { p.fillRect(QRectF(0, y, 60, 3), strong); }});
        gap(8);
        metaLine(Qt::AlignLeft, false);
    } else {
        text(info.title, font(1.5, QFont::Bold), ink, 1.3, Qt::AlignLeft);
        gap(8);
        if (metaLine(Qt::AlignLeft, false)) gap(8);
        rule(0.5, light);
    }
    auto block = std::make_shared<PrintBlock>();
    double y = 0;
    for (const Piece& piece : pieces) y += piece.height;
    block->height = y;
    block->box = QRectF(0, 0, width, y);
    block->painter = [pieces](QPainter& p) {
        double top = 0;
        for (const Piece& piece : pieces) {
            piece.paint(p, top);
            top += piece.height;
        }
    };
    return block;
}

}  // namespace skerrow::print
