#include "widgets/blocks/hr_builder.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/color_utils.h"
#include "widgets/blocks/block_icons.h"

#include <QRegularExpression>

namespace skerrow::rich {

namespace {

constexpr double kBoxHeight = 24;
constexpr double kCloseSide = 22;  // icon 14 and 4 of padding

}  // namespace

bool isRuleParagraph(const kit::Node& node) {
    if (node.kind() != kit::NodeKind::paragraph || !node.text()) return false;
    if (RuleMeta::marks(node)) return true;
    // What is typed in code, formulas and diagrams, and a file's name, is literal: a code
    // block holding "---" stays a code block that can be typed on.
    if (CodeBlockMeta::marks(node) || MathBlockMeta::marks(node) || DiagramMeta::marks(node) || AssetBlockMeta::marks(node))
        return false;
    const kit::AttributedText& text = *node.text();
    QString t = text.text();
    if (t == QString(QChar(0x200B))) t.clear();
    if (t.isEmpty()) return false;
    const kit::Attribution hr = kit::Attribution::named(noteattr::hrLine);
    for (const auto& span : text.spans())
        if (span.attribution == hr && span.start < t.size() && span.end >= 0) return true;
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*(?:-{3,}|\*{3,}|_{3,})\s*$)"));
    return pattern.match(t.trimmed()).hasMatch();
}

QColor ruleLineColor(const QString& inkHex, const QColor& fallback) {
    QColor c = fallback;
    QString hex = inkHex.trimmed();
    if (!hex.isEmpty()) {
        if (hex.startsWith(QLatin1Char('#'))) hex.remove(0, 1);
        if (hex.size() == 6) hex.prepend(QStringLiteral("FF"));
        bool ok = false;
        const uint argb = hex.toUInt(&ok, 16);
        if (ok && hex.size() == 8) c = QColor::fromRgba(argb);
    }
    return withOpacity(c, relativeLuminance(c) >= 0.35 ? 0.30 : 0.55);
}

double ruleSpacing(bool lined, double ruleUnit) { return std::max(0.0, ((lined ? 1 : 2) * ruleUnit - kBoxHeight) / 2); }

std::unique_ptr<kit::ViewModel> HrComponentBuilder::createViewModel(const kit::BuildContext& context,
                                                                   const kit::NodePtr& node) {
    const bool kitRule = node->kind() == kit::NodeKind::horizontalRule;
    if (!kitRule && !isRuleParagraph(*node)) return nullptr;
    auto vm = std::make_unique<HrViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->textual = !kitRule;
    vm->textLength = kitRule ? 1 : std::max(1, node->text()->length());
    return vm;
}

std::unique_ptr<kit::BlockComponent> HrComponentBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    auto* hr = dynamic_cast<HrViewModel*>(&vm);
    if (!hr) return nullptr;
    return std::make_unique<HrComponent>(*hr, env_);
}

HrComponent::HrComponent(const HrViewModel& vm, NoteBlockEnvironmentPtr env)
    : AtomBlockComponent(vm.textual ? vm.textLength : -1, Caret::onEdge),
      nodeId_(vm.nodeId),
      style_(vm.style),
      env_(std::move(env)) {
    line_ = ruleLineColor(env_->inkHex, env_->ink);
    spacing_ = ruleSpacing(env_->lined, env_->ruleUnit());
}

void HrComponent::layout(double width) { size_ = QSizeF(width, spacing_ * 2 + kBoxHeight); }

QRectF HrComponent::caretRect(const kit::NodePosition& position) const {
    const double x = atEnd(position) ? size_.width() - style_.padding.r() : style_.padding.l();
    return QRectF(x, 0, 1, size_.height());
}

QRectF HrComponent::atomBox() const {
    return QRectF(style_.padding.l(), spacing_, size_.width() - style_.padding.l() - style_.padding.r(), kBoxHeight);
}

QRectF HrComponent::closeButtonRect() const {
    return QRectF(size_.width() - style_.padding.r() - 2 - kCloseSide, spacing_, kCloseSide, kCloseSide);
}

bool HrComponent::handlePress(const QPointF& local) {
    if (!selected_ || !closeButtonRect().contains(local) || !env_->deleteRule) return false;
    env_->deleteRule(nodeId_);
    return true;
}

void HrComponent::paint(QPainter& painter, const kit::PaintContext& context) const {
    selected_ = context.selection.has_value();
    const QRectF box = atomBox();
    painter.save();
    if (selected_) painter.fillRect(box, withOpacity(line_, 0.18));
    const double y = std::floor(box.center().y()) + 0.5;
    painter.setPen(QPen(line_, 1));
    painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
    if (selected_) {
        const QRectF icon = closeButtonRect().adjusted(4, 4, -4, -4);
        paintBlockIcon(painter, BlockIcon::close, icon, withOpacity(line_, 0.8));
    }
    painter.restore();
}

void deleteRuleNode(kit::Editor& editor, const QString& nodeId, const QString& newParagraphId) {
    const kit::Document& doc = editor.document();
    const int index = doc.indexOf(nodeId);
    if (index < 0) return;
    editor.runAsOneChange([&] {
        std::optional<kit::DocumentPosition> caret;
        if (index + 1 < doc.nodeCount()) {
            caret = doc.beginningOf(doc.nodeAt(index + 1));
        } else if (index > 0) {
            caret = doc.endOf(doc.nodeAt(index - 1));
        } else {
            editor.execute(kit::InsertNodeRequest{index + 1, kit::ParagraphNode::create(newParagraphId, {})});
            caret = kit::DocumentPosition::text(newParagraphId, 0);
        }
        editor.execute(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(*caret)});
        editor.execute(kit::DeleteNodeRequest{nodeId});
    });
}

}  // namespace skerrow::rich
