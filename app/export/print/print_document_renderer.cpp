#include "export/print/print_document_renderer.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "export/print/print_lists.h"
#include "export/print/print_text.h"
#include "export/typography/pdf_fonts.h"

#include <QFontDatabase>

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace skerrow::print {

namespace {

QString plainOf(const kit::Node& node) { return node.text() ? node.text()->text() : QString(); }

double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

std::shared_ptr<PrintBlock> newBlock(const kit::Node& node) {
    auto b = std::make_shared<PrintBlock>();
    b->id = node.id();
    return b;
}

// A text block: the text inset in a box, spacing above and below, cuts after each line.
std::shared_ptr<PrintBlock> textBlock(const kit::Node& node, std::shared_ptr<PrintText> text, double width, double above,
                                      double below, double insetLeft = 0) {
    auto b = newBlock(node);
    b->height = above + text->height() + below;
    b->box = QRectF(0, above, width, text->height());
    for (double bottom : text->lineBottoms()) b->breaks.push_back(above + bottom);
    b->painter = [text, above, insetLeft](QPainter& p) { text->draw(p, QPointF(insetLeft, above)); };
    return b;
}

// The colour emoji face ahead of the outline one, as on screen: page pictures draw it, and on a
// printer or PDF device its runs are drawn as pictures (PrintText::draw). The outline face stays
// behind it for what the colour face lacks.
QStringList withColourEmoji(QStringList families, const QStringList& installed) {
    const QString colour = QStringLiteral("Noto Color Emoji");
    if (!installed.contains(colour, Qt::CaseInsensitive) || families.contains(colour, Qt::CaseInsensitive)) return families;
    qsizetype at = families.size();
    for (const QString& outline : PdfFontService::emojiFamilies())
        if (const qsizetype i = families.indexOf(outline); i >= 0) at = std::min(at, i);
    families.insert(at, colour);
    return families;
}

}  // namespace

QString formulaKey(const QString& latex, bool display) { return (display ? QStringLiteral("D:") : QStringLiteral("T:")) + latex; }

PrintDocumentRenderer::PrintDocumentRenderer(PrintInputs inputs) : inputs_(std::move(inputs)) {
    // A CJK face first shapes digits after Latin letters into glyphs the PDF's text map cannot
    // name ("Para01" read back as "Para"): the Latin face goes first, as in the vector PDF export.
    static const QStringList installed = QFontDatabase::families();
    const PdfFontSet set = PdfFontService::buildFontSet(inputs_.fontFamily, inputs_.fontFamily, QStringLiteral("monospace"), installed);
    families_ = withColourEmoji(set.bodyFamilies, installed);
    monoFamilies_ = withColourEmoji(set.codeFamilies, installed);
}

double PrintDocumentRenderer::baseSize() const { return inputs_.fontSize.value_or(16.0); }
double PrintDocumentRenderer::baseLineHeight() const { return inputs_.lineHeight.value_or(1.6); }

QColor PrintDocumentRenderer::ink() const {
    if (inputs_.textColor) return *inputs_.textColor;
    if (inputs_.color) return *inputs_.color;
    return QColor::fromRgba(0xDD000000);
}

QColor PrintDocumentRenderer::inkAt(double opacity) const {
    QColor c = ink();
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

QFont PrintDocumentRenderer::monoFont(double size) const {
    QFont f = bodyFont(size);
    f.setFamilies(monoFamilies_);
    f.setStyleHint(QFont::Monospace);
    return f;
}

QFont PrintDocumentRenderer::bodyFont(double size) const {
    QFont f;
    if (!families_.isEmpty()) f.setFamilies(families_);
    else if (!inputs_.fontFamily.isEmpty()) f.setFamily(inputs_.fontFamily);
    f.setPixelSize(std::max(1, int(std::lround(size > 0 ? size : baseSize()))));
    f.setHintingPreference(QFont::PreferNoHinting);  // the same advances on screen and paper
    return f;
}

std::optional<int> detectHeadingLevel(const kit::Node& node) {
    if (const kit::AttributedText* t = node.text(); t && !t->isEmpty())
        for (int level = 1; level <= 6; ++level) {
            const QString id = QStringLiteral("h%1_body").arg(level);
            if (t->carries([&](const kit::Attribution& a) { return a.isNamed(id); })) return level;
        }
    const QVariant explicitLevel = node.metadataValue(rich::key::qvHeadingLevel);
    if (explicitLevel.typeId() == QMetaType::Int || explicitLevel.typeId() == QMetaType::LongLong) return explicitLevel.toInt();
    if (explicitLevel.typeId() == QMetaType::Double && std::isfinite(explicitLevel.toDouble()))
        return int(std::trunc(explicitLevel.toDouble()));
    const QString type = node.blockType().toLower();
    if (type.isEmpty()) return std::nullopt;
    for (int level = 1; level <= 6; ++level)
        if (type == QStringLiteral("header%1").arg(level)) return level;
    for (int level = 1; level <= 6; ++level)
        if (type.contains(QStringLiteral("header%1").arg(level)) || type.contains(QStringLiteral("h%1").arg(level)))
            return level;
    return std::nullopt;
}

bool isHorizontalRule(const kit::Node& node) {
    if (rich::qvBlockTypeOf(node) == QLatin1String("hr")) return true;
    const QString type = node.blockType();
    if (!type.isEmpty() && type.contains(QLatin1String("hr"))) return true;
    const kit::AttributedText* t = node.text();
    if (!t) return false;
    if (!t->isEmpty() && t->carries([](const kit::Attribution& a) { return a.isNamed(noteattr::hrLine); })) return true;
    QString text = t->text();
    if (text == QString(QChar(0x200B))) text.clear();
    static const QRegularExpression hr(QStringLiteral("^\\s*(?:-{3,}|\\*{3,}|_{3,})\\s*$"));
    return hr.match(text.trimmed()).hasMatch();
}

PrintBlockPtr PrintDocumentRenderer::gap(const kit::Node& node, double height) const {
    auto b = newBlock(node);
    b->height = height;
    b->box = QRectF(0, 0, 0, height);
    b->painter = [](QPainter&) {};
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildRule(const kit::Node& node, double width) const {
    auto b = newBlock(node);
    b->height = 21;
    b->box = QRectF(0, 10, width, 1);
    const QColor c = inkAt(luminance(ink()) < 0.35 ? 0.55 : 0.3);
    b->painter = [c, width](QPainter& p) { p.fillRect(QRectF(0, 10, width, 1), c); };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildHeading(const kit::Node& node, int level, double width) const {
    static const double sizes[] = {1.0, 2.0, 1.8, 1.6, 1.4, 1.2, 1.0};
    const int at = std::clamp(level, 0, 6);
    const double above = (level <= 2) ? 16 : (level <= 4 ? 12 : 8);
    const double below = (level <= 2) ? 12 : 8;
    QFont font = bodyFont(baseSize() * sizes[at]);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.25);
    TextStyle style{font, inkAt(0.94), baseLineHeight(), Qt::AlignLeft, false};
    auto text = std::make_shared<PrintText>(plainOf(node), style, width);
    return textBlock(node, text, width, above, below);
}

PrintBlockPtr PrintDocumentRenderer::buildQuote(const kit::Node& node, double width) const {
    TextStyle style{bodyFont(), ink(), baseLineHeight()};
    auto text = std::make_shared<PrintText>(*node.text(), style, std::max(1.0, width - 32), 0, inputs_.formulas);
    const double boxWidth = std::min(width, text->naturalWidth() + 32);
    const double h = text->height() + 16;
    auto b = newBlock(node);
    b->height = h + 8;
    b->box = QRectF(0, 0, boxWidth, h);
    for (double bottom : text->lineBottoms()) b->breaks.push_back(8 + bottom);
    const QColor fill = inkAt(0.035), bar = inkAt(0.34);
    b->painter = [text, boxWidth, h, fill, bar](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0, 0, boxWidth, h), 6, 6);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(8, 8, 3, std::max(0.0, h - 16)), 1.5, 1.5);
        p.restore();
        text->draw(p, QPointF(20, 8));
    };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildCode(const kit::Node& node, double width) const {
    QFont font = monoFont(baseSize() * 0.95);
    TextStyle style{font, ink(), 1.4};
    auto text = std::make_shared<PrintText>(*node.text(), style, std::max(1.0, width - 32), 0, inputs_.formulas);
    const QString language = rich::metaText(node, rich::key::language).trimmed().toUpper();
    const double h = text->height() + 24;
    auto b = newBlock(node);
    b->height = h + 16;
    b->box = QRectF(0, 8, width, h);
    for (double bottom : text->lineBottoms()) b->breaks.push_back(8 + 12 + bottom);
    const QColor fill = inkAt(0.1), border = inkAt(0.18), accent = inkAt(0.38), badgeInk = ink();
    QFont badgeFont = bodyFont(11);
    badgeFont.setWeight(QFont::DemiBold);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    b->painter = [=](QPainter& p) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0.5, 8.5, width - 1, h - 1);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRect(QRectF(8, 18, 3, std::max(0.0, h - 20)));
        if (!language.isEmpty()) {
            const QFontMetricsF fm(badgeFont);
            const QRectF badge(width - 10 - fm.horizontalAdvance(language) - 16, 16, fm.horizontalAdvance(language) + 16,
                               fm.height() + 8);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
            p.setFont(badgeFont);
            p.setPen(badgeInk);
            p.drawText(badge, Qt::AlignCenter, language);
        }
        p.restore();
        text->draw(p, QPointF(16, 20));
    };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::buildParagraph(const kit::Node& node, double width) const {
    if (isHorizontalRule(node)) return buildRule(node, width);
    if (rich::CodeBlockMeta::marks(node)) return buildCode(node, width);
    if (rich::MathBlockMeta::marks(node)) return buildMathBlock(node, width);
    if (rich::DiagramMeta::marks(node)) return buildDiagram(node, width);
    if (rich::AssetBlockMeta::marks(node)) return buildAsset(node, width);
    if (rich::InkCanvasMeta::marks(node)) return buildInk(node, width);
    if (rich::QuoteMeta::marks(node)) return buildQuote(node, width);
    if (const std::optional<int> level = detectHeadingLevel(node)) return buildHeading(node, *level, width);
    const kit::AttributedText& t = *node.text();
    if (t.isEmpty()) return gap(node, baseSize() * baseLineHeight());
    TextStyle style{bodyFont(), ink(), baseLineHeight()};
    auto text = std::make_shared<PrintText>(t, style, width, inputs_.firstLineIndent ? 2 * baseSize() : 0, inputs_.formulas);
    return textBlock(node, text, width, 0, 8);
}

PrintBlockPtr PrintDocumentRenderer::buildListItem(const kit::ListItemNode& node, double width,
                                                   std::optional<int> number) const {
    const double inset = node.indent() * 24.0;
    const double textX = inset + 28;
    TextStyle style{bodyFont(), ink(), baseLineHeight()};
    auto text = std::make_shared<PrintText>(node.attributedText(), style, std::max(1.0, width - textX), 0, inputs_.formulas);
    auto b = newBlock(node);
    const double line = baseSize() * baseLineHeight();
    std::shared_ptr<PrintText> numeral;
    if (node.listType() == kit::ListType::ordered) {
        QFont f = bodyFont();
        f.setWeight(QFont::Medium);
        b->marker = orderedListNumeral(number.value_or(1), node.indent(), inputs_.orderedListStyle);
        // On one line, ending 6 before the text: a wide numeral ("10." at 16 px is wider than
        // the 22 of the marker column) reaches left rather than wrapping its full stop.
        numeral = std::make_shared<PrintText>(b->marker, TextStyle{f, ink(), baseLineHeight(), Qt::AlignLeft}, 1e6);
    }
    const double h = std::max(text->height(), numeral ? numeral->height() : line);
    b->height = h + 4;
    b->box = QRectF(inset, 0, width - inset, h);
    for (double bottom : text->lineBottoms()) b->breaks.push_back(bottom);
    const QColor c = ink();
    const BulletShape shape = bulletShapeFor(node.indent());
    const double side = bulletSide(baseSize(), baseLineHeight());
    b->painter = [=](QPainter& p) {
        if (numeral) {
            numeral->draw(p, QPointF(textX - 6 - numeral->naturalWidth(), 0));
        } else {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r(textX - 6 - side, (line - side) / 2, side, side);
            const bool outline = shape == BulletShape::hollowCircle || shape == BulletShape::outlinedTriangle;
            p.setPen(outline ? QPen(c, 1.2) : QPen(Qt::NoPen));
            p.setBrush(outline ? QBrush(Qt::NoBrush) : QBrush(c));
            if (shape == BulletShape::filledCircle || shape == BulletShape::hollowCircle) p.drawEllipse(r);
            else if (shape == BulletShape::filledSquare) p.drawRect(r);
            else {
                QPainterPath path;
                path.moveTo(r.topLeft());
                path.lineTo(r.bottomLeft());
                path.lineTo(r.right(), r.center().y());
                path.closeSubpath();
                p.drawPath(path);
            }
            p.restore();
        }
        text->draw(p, QPointF(textX, 0));
    };
    return b;
}

PrintBlockPtr PrintDocumentRenderer::measure(const kit::NodePtr& node, double width, std::optional<int> number) const {
    switch (node->kind()) {
        case kit::NodeKind::listItem: return buildListItem(static_cast<const kit::ListItemNode&>(*node), width, number);
        case kit::NodeKind::paragraph: return buildParagraph(*node, width);
        case kit::NodeKind::task: return buildTask(static_cast<const kit::TaskNode&>(*node), width);
        case kit::NodeKind::image: return buildImage(static_cast<const kit::ImageNode&>(*node), width);
        case kit::NodeKind::block:
            if (dynamic_cast<const QVTableNode*>(node.get())) return buildTable(*node, width);
            return gap(*node, 8);
        case kit::NodeKind::horizontalRule: return gap(*node, 8);
    }
    return gap(*node, 8);
}

void PrintDocumentRenderer::layout(const std::vector<kit::NodePtr>& nodes, double width) {
    width_ = width;
    slices_.clear();
    const QHash<int, int> counted = orderedListNumbers(nodes);
    double y = 0;
    for (int i = 0; i < int(nodes.size()); ++i) {
        const auto given = inputs_.orderedListNumbers.constFind(i);
        const std::optional<int> number =
            given != inputs_.orderedListNumbers.constEnd() ? std::optional<int>(*given) : std::optional<int>(counted.value(i, 1));
        PrintBlockPtr block = measure(nodes[std::size_t(i)], width, number);
        slices_.push_back({block, 0, block->height, y});
        y += block->height;
    }
}

double PrintDocumentRenderer::height() const { return slices_.empty() ? 0 : slices_.back().y + slices_.back().height(); }

QHash<QString, QRectF> PrintDocumentRenderer::rectsOf(const std::vector<PrintSlice>& slices) {
    QHash<QString, QRectF> out;
    for (const PrintSlice& s : slices) {
        if (s.block->id.isEmpty()) continue;
        QRectF r = s.block->box.intersected(QRectF(-1e6, s.from, 2e6, s.height()));
        if (r.isNull()) r = QRectF(s.block->box.x(), s.from, s.block->box.width(), 0);
        out.insert(s.block->key(), r.translated(0, s.y - s.from));
    }
    return out;
}

QHash<QString, QRectF> PrintDocumentRenderer::blockRects() const { return rectsOf(slices_); }

void PrintDocumentRenderer::paintSlices(QPainter& painter, QPointF origin, const std::vector<PrintSlice>& slices, double width) {
    for (const PrintSlice& s : slices) {
        painter.save();
        painter.translate(origin.x(), origin.y() + s.y);
        const bool cut = s.from > 0 || s.to < s.block->height;
        // A cut part shows only its own lines; a whole block may reach past its edge (a shadow).
        if (cut) painter.setClipRect(QRectF(-2, 0, width + 4, s.height()), Qt::IntersectClip);
        painter.translate(0, -s.from);
        s.block->painter(painter);
        painter.restore();
    }
}

void PrintDocumentRenderer::paint(QPainter& painter, QPointF origin) const { paintSlices(painter, origin, slices_, width_); }

}  // namespace skerrow::print
