#include "widgets/blocks/embed_block.h"

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "utils/color_utils.h"
#include "widgets/blocks/block_icons.h"
#include "widgets/blocks/embed_content_loads.h"

#include <QPainterPath>
#include <QTimer>

namespace skerrow::rich {

namespace {

constexpr double kBodyPad = 12;
constexpr int kExcerptLength = 300;

QFont fontOf(const QString& family, double px, int weight = QFont::Normal, bool italic = false) {
    QFont f(family);
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

}  // namespace

QString embedExcerpt(const QString& text) {
    return text.size() > kExcerptLength ? text.left(kExcerptLength) + QStringLiteral("...") : text;
}

EmbedCardComponent::EmbedCardComponent(const kit::ViewModel& vm, QString target, NoteBlockEnvironmentPtr env)
    : AtomBlockComponent(vm.node && vm.node->text() ? vm.node->text()->length() : 0, Caret::onEdge),
      nodeId_(vm.nodeId),
      target_(std::move(target)),
      env_(std::move(env)),
      style_(vm.style) {
    const QColor paper = paperFromHex(env_->paperHex);
    dark_ = relativeLuminance(paper) < 0.5;
    title_ = target_;
    QString text;
    QFont font = fontOf(env_->fontFamily, 12, QFont::Normal, true);
    double factor = 1.2;
    int maxLines = 0;
    if (env_->embedLoads) {
        const auto& state = env_->embedLoads->request(target_, nodeId_, *env_);
        if (state.loading) {
            body_ = Body::loading;
            text = localizedOrEnglish(QStringLiteral("Loading..."), QStringLiteral("加载中..."));
        } else if (!state.error.isEmpty()) {
            body_ = Body::failed;
            text = localizedOrEnglish(QStringLiteral("Load failed: "), QStringLiteral("加载失败: ")) + state.error;
            font.setItalic(false);
        } else if (!state.content) {
            body_ = Body::notFound;
            text = localizedOrEnglish(QStringLiteral("Note not found: "), QStringLiteral("未找到笔记: ")) + target_;
        } else if (state.content->locked) {
            body_ = Body::locked;
            text = localizedOrEnglish(QStringLiteral("Note is encrypted, click to view"), QStringLiteral("笔记已加密，点击查看"));
        } else {
            body_ = Body::text;
            text = embedExcerpt(state.content->content);
            font = fontOf(env_->fontFamily, 13);
            factor = 1.5;
            maxLines = 8;
        }
        if (state.content && !state.content->title.isEmpty()) title_ = state.content->title;
    } else {
        body_ = Body::notFound;
        text = localizedOrEnglish(QStringLiteral("Note not found: "), QStringLiteral("未找到笔记: ")) + target_;
    }
    text_ = CardText(text, font, factor, maxLines);
}

QRectF EmbedCardComponent::cardRect() const {
    const double m = env_->cardMargin();
    return QRectF(style_.padding.l(), m, size_.width() - style_.padding.l() - style_.padding.r(), size_.height() - 2 * m);
}

void EmbedCardComponent::layout(double width) {
    const double inner = width - style_.padding.l() - style_.padding.r() - 2 * kBodyPad;
    headerHeight_ = std::max(30.0, QFontMetricsF(fontOf(env_->fontFamily, 12, QFont::Medium)).height() + 14);
    const bool iconLead = body_ == Body::loading || body_ == Body::locked;
    const double textH = text_.layout(inner - (iconLead ? 22 : 0));
    const double h = headerHeight_ + 1 + kBodyPad + std::max(textH, iconLead ? 14.0 : 0.0) + kBodyPad;
    size_ = QSizeF(width, h + 2 * env_->cardMargin());
}

bool EmbedCardComponent::handlePress(const QPointF& local) {
    if (!cardRect().contains(local) || !env_->hooks.onLinkActivated) return false;
    // The whole target, anchor included; a locked note opens the same way.
    QTimer::singleShot(0, [open = env_->hooks.onLinkActivated, target = target_] { open(target); });
    return false;
}

void EmbedCardComponent::paint(QPainter& painter, const kit::PaintContext& context) const {
    const QColor base = dark_ ? QColor(Qt::white) : QColor(Qt::black);
    const QColor border = withOpacity(base, dark_ ? 0.24 : 0.12);
    const QColor text = withOpacity(base, dark_ ? 0.70 : 0.87);
    const QColor tint = withOpacity(base, dark_ ? 0.05 : 0.02);
    const QRectF card = cardRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, over(tint, env_->paper));
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
    if (context.selection && atEnd(context.selection->first) != atEnd(context.selection->second))
        painter.fillPath(path, context.selectionColor);

    // Header: icon, title, open mark; a rule under it.
    const double hy = card.top();
    const bool lockedNote = body_ == Body::locked;
    paintBlockIcon(painter, lockedNote ? BlockIcon::lock : BlockIcon::link,
                   QRectF(card.left() + kBodyPad, hy + (headerHeight_ - 14) / 2, 14, 14), withOpacity(text, 0.6));
    const QFont titleFont = fontOf(env_->fontFamily, 12, QFont::Medium);
    painter.setFont(titleFont);
    painter.setPen(QVcomputeAdaptiveLinkColor(env_->ink, env_->paper));
    const QRectF titleRect(card.left() + kBodyPad + 22, hy, card.width() - 2 * kBodyPad - 22 - 20, headerHeight_);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(titleFont).elidedText(body_ == Body::loading ? target_ : title_, Qt::ElideRight, titleRect.width()));
    paintBlockIcon(painter, BlockIcon::openInNew, QRectF(card.right() - kBodyPad - 12, hy + (headerHeight_ - 12) / 2, 12, 12),
                   withOpacity(text, 0.4));
    painter.fillRect(QRectF(card.left(), hy + headerHeight_, card.width(), 1), border);

    // Body.
    double x = card.left() + kBodyPad;
    const double y = hy + headerHeight_ + 1 + kBodyPad;
    if (body_ == Body::loading) {
        painter.setPen(QPen(withOpacity(text, 0.4), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(x + 1, y + 1, 12, 12), 90 * 16, 270 * 16);
        x += 22;
    } else if (lockedNote) {
        paintBlockIcon(painter, BlockIcon::lock, QRectF(x, y, 14, 14), withOpacity(text, 0.5));
        x += 22;
    }
    QColor bodyColor = withOpacity(text, 0.5);
    if (body_ == Body::failed) bodyColor = QColor(0xFFE57373);
    if (body_ == Body::text) bodyColor = text;
    text_.draw(painter, QPointF(x, y), bodyColor);
    painter.restore();
}

std::unique_ptr<kit::BlockComponent> EmbedBlockBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    if (!vm.node || vm.node->kind() != kit::NodeKind::paragraph) return nullptr;
    const auto embed = EmbedMeta::read(*vm.node);
    if (!embed) return nullptr;
    return std::make_unique<EmbedCardComponent>(vm, embed->target, env_);
}

}  // namespace skerrow::rich
