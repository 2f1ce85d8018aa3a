#include "widgets/blocks/paragraph_presentations.h"

#include "core/editor/blocks/text_style_attributions.h"
#include "widgets/blocks/own_block_kind.h"

#include <QPainter>

namespace skerrow::rich {

namespace {

bool isParagraphTextView(const kit::ViewModel& vm) {
    return vm.node && vm.node->kind() == kit::NodeKind::paragraph && dynamic_cast<const kit::TextViewModel*>(&vm) &&
           !dynamic_cast<const kit::ListItemViewModel*>(&vm) && !dynamic_cast<const kit::TaskViewModel*>(&vm);
}

}  // namespace

bool isPlainBodyParagraph(const kit::Node& node) {
    if (node.kind() != kit::NodeKind::paragraph) return false;
    const QString type = node.blockType();
    if (ownBlockKindOf(node)) return false;
    if (node.metadata().contains(QStringLiteral("qvHeadingLevel"))) return false;
    return type.isEmpty() || type.toLower().contains(QLatin1String("paragraph"));
}

bool isHeadingStyled(const kit::Node& node) {
    if (!node.text() || node.text()->isEmpty()) return false;
    for (const kit::Span& s : node.text()->spans())
        for (int level = 1; level <= 6; ++level)
            if (s.attribution.isNamed(noteattr::headingBody(level))) return true;
    return false;
}

QString firstContentParagraphId(const kit::Document& document) {
    for (const kit::NodePtr& n : document.nodes()) {
        if (!isPlainBodyParagraph(*n) || !n->text()) continue;
        if (n->text()->text().trimmed().remove(QChar(0x200B)).isEmpty()) continue;
        if (isHeadingStyled(*n)) continue;
        return n->id();
    }
    return {};
}

DropCapGeometry dropCapGeometry(double fontSize) {
    DropCapGeometry g;
    g.capFontSize = fontSize * 3.2;
    g.box = QSizeF(g.capFontSize * 0.85 + 8, fontSize * 1.6 * 3);
    return g;
}

DropCapComponent::DropCapComponent(const kit::TextViewModel& vm, QString letter, QFont capFont, QColor color,
                                   DropCapGeometry geometry)
    : kit::TextComponent(vm), letter_(std::move(letter)), capFont_(std::move(capFont)), color_(std::move(color)),
      geometry_(geometry), selectionColor_(vm.style.selectionColor) {}

QRectF DropCapComponent::capRect() const {
    return QRectF(QPointF(textOrigin().x() - geometry_.box.width(), textOrigin().y()), geometry_.box);
}

void DropCapComponent::paint(QPainter& painter, const kit::PaintContext& context) const {
    // A selection that starts at the paragraph's start takes the cap along.
    selectedFromStart_ = false;
    if (context.selection && context.selection->first != context.selection->second) {
        const auto* a = std::get_if<kit::TextPosition>(&context.selection->first);
        const auto* b = std::get_if<kit::TextPosition>(&context.selection->second);
        selectedFromStart_ = (a && a->offset == 0) || (b && b->offset == 0);
    }
    kit::TextComponent::paint(painter, context);
}

void DropCapComponent::paintLeading(QPainter& painter, const QRectF&) const {
    const QRectF box = capRect();
    painter.save();
    if (selectedFromStart_) painter.fillRect(box, selectionColor_);
    painter.setFont(capFont_);
    painter.setPen(color_);
    const QFontMetricsF fm(capFont_);
    painter.drawText(QPointF(box.left(), box.top() + fm.ascent() * 0.92), letter_);
    painter.restore();
}

std::unique_ptr<kit::BlockComponent> DropCapParagraphBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    if (!env_->dropCap || !isParagraphTextView(vm) || !isPlainBodyParagraph(*vm.node)) return nullptr;
    if (cachedCount_ != context.document.nodeCount()) {
        cachedCount_ = context.document.nodeCount();
        firstId_ = firstContentParagraphId(context.document);
    }
    if (firstId_ != vm.nodeId) return nullptr;
    auto& text = static_cast<kit::TextViewModel&>(vm);
    const QString plain = text.text.text();
    if (plain.trimmed().isEmpty()) return nullptr;
    const DropCapGeometry g = dropCapGeometry(env_->fontSize);
    kit::TextStyle run = text.styler ? text.styler(text.text.attributionsAt(0), text.style.textStyle) : text.style.textStyle;
    QFont cap(env_->fontFamily.isEmpty() ? run.fontFamily : env_->fontFamily);
    cap.setPixelSize(int(g.capFontSize + 0.5));
    cap.setWeight(run.weight != QFont::Normal ? QFont::Weight(run.weight) : QFont::DemiBold);
    cap.setItalic(run.italic);
    cap.setLetterSpacing(QFont::AbsoluteSpacing, -1.0);
    // The letter is the cap's; in the text it is hidden, in the displayed copy only.
    text.text.addAttribution(kit::Attribution::named(kDropCapHidden), 0, 0);
    auto inner = text.hidden;
    text.hidden = [inner](const kit::Attribution& a) { return a.isNamed(kDropCapHidden) || (inner && inner(a)); };
    text.leadingWidth += g.box.width();
    text.style.minHeight = std::max(text.style.minHeight, text.style.padding.t() + g.box.height() + text.style.padding.b());
    text.style.padding.bottom = text.style.padding.b() + 8;
    return std::make_unique<DropCapComponent>(text, plain.left(1), cap, env_->ink, g);
}

std::unique_ptr<kit::BlockComponent> FirstLineIndentParagraphBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    if (indent_ <= 0 || !isParagraphTextView(vm) || !isPlainBodyParagraph(*vm.node) || isHeadingStyled(*vm.node)) return nullptr;
    auto& text = static_cast<kit::TextViewModel&>(vm);
    // A display-only space as wide as the indent before the first character.
    kit::DisplayInsertion indent;
    indent.modelOffset = 0;
    indent.text = QStringLiteral(" ");
    indent.underline = false;
    QFont f = text.style.textStyle.font();
    const double space = QFontMetricsF(f).horizontalAdvance(QLatin1Char(' '));
    QTextCharFormat fmt;
    f.setLetterSpacing(QFont::AbsoluteSpacing, indent_ - space);
    fmt.setFont(f, QTextCharFormat::FontPropertiesSpecifiedOnly);
    fmt.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    fmt.setFontLetterSpacing(indent_ - space);
    indent.formats.append(QTextLayout::FormatRange{0, 1, fmt});
    text.insertions.insert(text.insertions.begin(), indent);
    return std::make_unique<kit::TextComponent>(text);
}

}  // namespace skerrow::rich
