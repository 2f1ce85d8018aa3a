#include "widgets/blocks/reference_block.h"

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "utils/color_utils.h"
#include "widgets/blocks/block_icons.h"
#include "widgets/blocks/embed_content_loads.h"

#include <QPainterPath>
#include <QTimer>

namespace skerrow::rich {

namespace {

constexpr double kPad = 12;
constexpr int kSnippetLength = 150;

QFont fontOf(const QString& family, double px, int weight = QFont::Normal, bool italic = false) {
    QFont f(family);
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), 1.0f);
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

}  // namespace

RefCardData RefCardData::read(const kit::Node& node) {
    RefCardData d;
    d.title = metaText(node, QStringLiteral("target_title"));
    if (d.title.isEmpty() && !node.metadata().contains(QStringLiteral("target_title")))
        d.title = localizedOrEnglish(QStringLiteral("Unknown reference"), QStringLiteral("未知引用"));
    d.noteId = metaText(node, QStringLiteral("target_note_id"));
    d.blockId = metaText(node, QStringLiteral("target_block_id"));
    d.mode = refModeFromName(metaText(node, QStringLiteral("ref_mode"))).value_or(RefMode::reference);
    d.preview = refPreviewFromName(metaText(node, QStringLiteral("ref_preview"))).value_or(RefPreview::snippet);
    return d;
}

QString referenceSnippet(const QString& text) {
    return text.size() > kSnippetLength ? text.left(kSnippetLength) + QStringLiteral("...") : text;
}

QString referencePreviewText(const std::optional<EmbedContent>& content, RefPreview preview) {
    if (!content || content->locked || preview == RefPreview::title) return {};
    return preview == RefPreview::full ? content->content : referenceSnippet(content->content);
}

QColor referenceInk(const QColor& paper) {
    return relativeLuminance(paper) >= 0.5 ? mix(paper, QColor(0xFF1F2937), 0.5) : mix(paper, QColor(0xFFE5E7EB), 0.65);
}

ReferenceCardComponent::ReferenceCardComponent(const kit::ViewModel& vm, RefCardData data, int textLength,
                                               NoteBlockEnvironmentPtr env)
    : AtomBlockComponent(textLength, Caret::onEdge),
      nodeId_(vm.nodeId),
      data_(std::move(data)),
      env_(std::move(env)),
      style_(vm.style) {
    std::optional<EmbedContent> content;
    if (data_.preview != RefPreview::title && env_->embedLoads) {
        const auto& state = env_->embedLoads->request(data_.title, nodeId_, *env_);
        loading_ = state.loading;
        content = state.content;
    }
    locked_ = content && content->locked;
    const int maxLines = data_.preview == RefPreview::full ? 0 : 8;
    preview_ = CardText(referencePreviewText(content, data_.preview), fontOf(env_->fontFamily, 12), 1.4, maxLines);
}

QRectF ReferenceCardComponent::cardRect() const {
    const double m = env_->cardMargin();
    return QRectF(style_.padding.l(), m, size_.width() - style_.padding.l() - style_.padding.r(), size_.height() - 2 * m);
}

void ReferenceCardComponent::layout(double width) {
    const double inner = width - style_.padding.l() - style_.padding.r() - 2 * kPad;
    const QFontMetricsF title(fontOf(env_->fontFamily, 14, QFont::Medium));
    const QFontMetricsF badge(fontOf(env_->fontFamily, 10));
    headerHeight_ = std::max(24.0, title.height() + 2 + badge.height());
    double h = kPad + headerHeight_;
    if (locked_) {
        h += 8 + 28;
    } else if (!preview_.text().isEmpty()) {
        h += 8 + 16 + preview_.layout(inner - 2 - 16);
    }
    h += kPad;
    h += 2 * env_->cardMargin();
    size_ = QSizeF(width, h);
}

bool ReferenceCardComponent::handlePress(const QPointF& local) {
    // The caret still goes before or after the card; the target opens after the click.
    if (!canOpen() || !cardRect().contains(local) || !env_->hooks.onLinkActivated) return false;
    QTimer::singleShot(0, [open = env_->hooks.onLinkActivated, title = data_.title] { open(title); });
    return false;
}

void ReferenceCardComponent::paint(QPainter& painter, const kit::PaintContext& context) const {
    const QColor ink = referenceInk(paperFromHex(env_->paperHex));
    const bool embed = data_.mode == RefMode::embed;
    const QRectF card = cardRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, over(withOpacity(ink, embed ? 0.08 : 0.04), env_->paper));
    painter.setPen(QPen(withOpacity(ink, embed ? 0.25 : 0.15), 1));
    painter.drawPath(path);
    if (context.selection && atEnd(context.selection->first) != atEnd(context.selection->second))
        painter.fillPath(path, context.selectionColor);

    double x = card.left() + kPad;
    const double top = card.top() + kPad;
    if (embed) {
        painter.fillRect(QRectF(x, top + (headerHeight_ - 24) / 2, 3, 24), withOpacity(ink, 0.4));
        x += 3 + 10;
    }
    paintBlockIcon(painter, embed ? BlockIcon::book : BlockIcon::link, QRectF(x, top + (headerHeight_ - 18) / 2, 18, 18),
                   withOpacity(ink, 0.6));
    x += 18 + 10;
    const double right = card.right() - kPad - 18;
    const QFont titleFont = fontOf(env_->fontFamily, 14, QFont::Medium);
    const QFontMetricsF tm(titleFont);
    const QFont badgeFont = fontOf(env_->fontFamily, 10);
    double titleRight = right - 8;
    QString chip;
    double chipW = 0;
    QFont chipFont(QStringLiteral("DejaVu Sans Mono"));
    chipFont.setPixelSize(10);
    if (!data_.blockId.isEmpty()) {
        chip = QLatin1Char('#') + data_.blockId;
        chipW = QFontMetricsF(chipFont).horizontalAdvance(chip) + 8;
    }
    const double titleW = std::min(tm.horizontalAdvance(data_.title), titleRight - x - (chipW > 0 ? chipW + 6 : 0));
    painter.setFont(titleFont);
    painter.setPen(ink);
    painter.drawText(QRectF(x, top, std::max(0.0, titleW), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     tm.elidedText(data_.title, Qt::ElideRight, std::max(0.0, titleW)));
    if (chipW > 0) {
        const QRectF c(x + titleW + 6, top + 2, chipW, tm.height() - 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(ink, 0.1));
        painter.drawRoundedRect(c, 4, 4);
        painter.setFont(chipFont);
        painter.setPen(withOpacity(ink, 0.5));
        painter.drawText(c, Qt::AlignCenter, chip);
    }
    const QString badge = embed ? localizedOrEnglish(QStringLiteral("Embed"), QStringLiteral("嵌入"))
                                : localizedOrEnglish(QStringLiteral("Reference"), QStringLiteral("引用"));
    painter.setFont(badgeFont);
    const QFontMetricsF bm(badgeFont);
    const QRectF badgeRect(x, top + tm.height() + 2, bm.horizontalAdvance(badge) + 8, bm.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(ink, 0.1));
    painter.drawRoundedRect(badgeRect, 3, 3);
    painter.setPen(withOpacity(ink, 0.6));
    painter.drawText(badgeRect, Qt::AlignCenter, badge);
    const QRectF end(right, top + (headerHeight_ - 14) / 2, 14, 14);
    if (loading_) {
        painter.setPen(QPen(withOpacity(ink, 0.6), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(end.adjusted(1, 1, -1, -1), 90 * 16, 270 * 16);
    } else if (canOpen()) {
        paintBlockIcon(painter, BlockIcon::openInNew, end, withOpacity(ink, 0.6));
    }

    const double below = top + headerHeight_ + 8;
    const double left = card.left() + kPad;
    const double width = card.width() - 2 * kPad;
    if (locked_) {
        const QRectF notice(left, below, width, 28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(ink, 0.05));
        painter.drawRoundedRect(notice, 6, 6);
        paintBlockIcon(painter, BlockIcon::lock, QRectF(left + 8, below + 7, 14, 14), withOpacity(ink, 0.4));
        painter.setFont(fontOf(env_->fontFamily, 12, QFont::Normal, true));
        painter.setPen(withOpacity(ink, 0.5));
        painter.drawText(notice.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         localizedOrEnglish(QStringLiteral("Content is encrypted"), QStringLiteral("内容已加密")));
    } else if (!preview_.text().isEmpty()) {
        const QRectF box(left, below, width, preview_.height() + 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(ink, 0.03));
        painter.drawRoundedRect(box, 4, 4);
        painter.fillRect(QRectF(left, below, 2, box.height()), withOpacity(ink, 0.2));
        preview_.draw(painter, QPointF(left + 2 + 8, below + 8), withOpacity(ink, 0.7));
    }
    painter.restore();
}

std::unique_ptr<kit::BlockComponent> ReferenceBlockBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    if (!vm.node || vm.node->kind() != kit::NodeKind::paragraph || !RefBlockMeta::marks(*vm.node)) return nullptr;
    const int length = vm.node->text() ? vm.node->text()->length() : 0;
    return std::make_unique<ReferenceCardComponent>(vm, RefCardData::read(*vm.node), length, env_);
}

}  // namespace skerrow::rich
