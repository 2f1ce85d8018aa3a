#include "widgets/blocks/code_quote_builders.h"

#include "core/editor/blocks/block_kinds.h"
#include "utils/color_utils.h"

#include <QPainterPath>

namespace skerrow::rich {

namespace {

constexpr double kItalicTrailingSpacing = 4.0;
constexpr double kCodeRadius = 10;

bool isParagraphView(const kit::ViewModel& vm) {
    return vm.node && vm.node->kind() == kit::NodeKind::paragraph && dynamic_cast<const kit::TextViewModel*>(&vm);
}

}  // namespace

// ---- italic spacing ----

std::optional<kit::AttributedText> addItalicBoundarySpacing(const kit::AttributedText& text) {
    const int length = text.length();
    if (length == 0) return std::nullopt;
    const kit::Attribution italics = kit::Attribution::named(kit::attr::italics);
    std::vector<int> runEnds;
    for (const kit::Span& s : text.spans())
        if (s.attribution == italics) runEnds.push_back(s.end);
    if (runEnds.empty()) return std::nullopt;
    kit::AttributedText out = text;
    const kit::Attribution mark = kit::Attribution::named(kItalicTrailing);
    for (int end : runEnds)
        if (end >= 0 && end < length - 1) out.addAttribution(mark, end, end);
    return out;
}

std::unique_ptr<kit::BlockComponent> ItalicSpacingBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    if (!isParagraphView(vm)) return nullptr;
    auto& text = static_cast<kit::TextViewModel&>(vm);
    auto spaced = addItalicBoundarySpacing(text.text);
    if (!spaced || *spaced == text.text) return nullptr;
    text.text = std::move(*spaced);
    kit::InlineTextStyler inner = text.styler ? text.styler : kit::InlineTextStyler(kit::defaultInlineStyle);
    const kit::Attribution mark = kit::Attribution::named(kItalicTrailing);
    text.styler = [inner, mark](const kit::AttributionSet& set, const kit::TextStyle& base) {
        kit::TextStyle s = inner(set, base);
        if (set.contains(mark)) s.letterSpacing = kItalicTrailingSpacing;
        return s;
    };
    return nullptr;
}

// ---- code blocks ----

QPointF codeBlockInnerPadding(bool lined, double ruleUnit) {
    return QPointF(0.6 * ruleUnit, lined ? ruleUnit : 1.5 * ruleUnit);
}

std::unique_ptr<kit::BlockComponent> CodeBlockComponentBuilder::createComponent(const kit::BuildContext&,
                                                                               kit::ViewModel& vm) {
    if (!isParagraphView(vm) || !CodeBlockMeta::marks(*vm.node)) return nullptr;
    auto& text = static_cast<kit::TextViewModel&>(vm);
    const QPointF inner = codeBlockInnerPadding(env_->lined, env_->ruleUnit());
    // The surface spans the text column; the text sits inside it.
    kit::Padding& p = text.style.padding;
    const QRectF inset(p.l(), 0, p.r(), 0);
    p.left = p.l() + inner.x();
    p.right = p.r() + inner.x();
    p.top = inner.y();
    p.bottom = inner.y();
    text.style.textStyle.monospace = true;
    if (env_->lined) text.style.heightStep = env_->ruleUnit();
    const QColor ink = env_->ink;
    return std::make_unique<CodeBlockComponent>(text, CodeBlockMeta::read(*vm.node).language, ink, inset);
}

CodeBlockComponent::CodeBlockComponent(const kit::TextViewModel& vm, QString language, QColor ink, QRectF inset)
    : kit::TextComponent(vm), language_(std::move(language)), ink_(std::move(ink)), inset_(inset) {}

QRectF CodeBlockComponent::surfaceRect() const {
    return QRectF(inset_.left(), inset_.top(), size().width() - inset_.left() - inset_.width(),
                  size().height() - inset_.top() - inset_.height());
}

QRectF CodeBlockComponent::chipRect() const {
    if (language_.isEmpty()) return {};
    QFont f(style().textStyle.fontFamily);
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    const double w = QFontMetricsF(f).horizontalAdvance(chipLabel()) + 16;
    const QRectF s = surfaceRect();
    return QRectF(s.right() - 10 - w, s.top() + 8, w, 11 + 8);
}

void CodeBlockComponent::paint(QPainter& painter, const kit::PaintContext& context) const {
    const QRectF s = surfaceRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(s, kCodeRadius, kCodeRadius);
    painter.fillPath(clip, withOpacity(ink_, 0.1));
    painter.setPen(QPen(withOpacity(ink_, 0.2), 1));
    painter.drawRoundedRect(s.adjusted(0.5, 0.5, -0.5, -0.5), kCodeRadius, kCodeRadius);
    if (const QRectF chip = chipRect(); chip.isValid()) {
        painter.setBrush(withOpacity(ink_, 0.1));
        painter.setPen(QPen(withOpacity(ink_, 0.18), 1));
        painter.drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        QFont f(style().textStyle.fontFamily);
        f.setPixelSize(11);
        f.setWeight(QFont::DemiBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        painter.setFont(f);
        painter.setPen(ink_);
        painter.drawText(chip, Qt::AlignCenter, chipLabel());
    }
    painter.restore();
    kit::TextComponent::paint(painter, context);
}

// ---- quotes ----

std::unique_ptr<kit::BlockComponent> BlockquoteComponentBuilder::createComponent(const kit::BuildContext&,
                                                                                kit::ViewModel& vm) {
    if (!isParagraphView(vm) || vm.node->blockType() != kit::blocktype::blockquote) return nullptr;
    auto& text = static_cast<kit::TextViewModel&>(vm);
    text.style.decoration.clear();  // the stripe below replaces the kit's bar
    return std::make_unique<BlockquoteComponent>(text, withOpacity(env_->ink, 0.34));
}

BlockquoteComponent::BlockquoteComponent(const kit::TextViewModel& vm, QColor stripe)
    : kit::TextComponent(vm), stripe_(std::move(stripe)) {}

QRectF BlockquoteComponent::stripeRect() const {
    // 8 from the quote's top and bottom; at the left edge of its tint when it has one, else 8
    // from its left edge (where the kit's bar stood).
    const double left = style().backgroundColor.isValid() ? std::max(0.0, style().padding.l() - 8)
                                                          : std::max(0.0, style().padding.l() - 24) + 8;
    return QRectF(left, 8, 3, std::max(0.0, size().height() - 16));
}

void BlockquoteComponent::paint(QPainter& painter, const kit::PaintContext& context) const {
    kit::TextComponent::paint(painter, context);
    painter.fillRect(stripeRect(), stripe_);
}

}  // namespace skerrow::rich
