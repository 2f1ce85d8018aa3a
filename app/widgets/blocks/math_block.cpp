#include "widgets/blocks/math_block.h"

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "models/document/draft_document.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "widgets/math_renderer.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>

namespace skerrow::rich {

namespace {

constexpr double kPromptIcon = 18;
constexpr double kPromptGap = 6;
constexpr double kPromptText = 13;
constexpr double kInnerPadding = 2;  // above and below the content

QString shownSource(const QString& stored) { return QString(stored).remove(QChar(0x200B)).trimmed(); }

QFont promptFont() {
    QFont f;
    f.setPixelSize(int(kPromptText));
    f.setItalic(true);
    return f;
}

QFont sourceFont(double pixelSize) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(6, int(std::lround(pixelSize * 0.9))));
    return f;
}

// Without the editor's renderer (a bare component in a test) the source shows in monospace.
QSizeF formulaSizeOf(const MathDrawing& math, const QString& latex, double pixelSize) {
    if (math.size) return math.size(latex, true, pixelSize);
    const QFontMetricsF fm(sourceFont(pixelSize));
    return QSizeF(fm.horizontalAdvance(latex), fm.height());
}

double relativeLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

}  // namespace

QColor mathHexColor(const QString& hex, const QColor& fallback) {
    if (hex.isEmpty()) return fallback;
    QString t = hex;
    t.remove(QLatin1Char('#'));
    if (t.size() == 6) t.prepend(QStringLiteral("FF"));
    bool ok = false;
    const quint64 v = t.toULongLong(&ok, 16);
    if (!ok || t.isEmpty()) return fallback;
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int((v >> 24) & 0xFF));
}

QString MathBlockComponent::promptText() { return localizedOrEnglish(QStringLiteral("Click to edit formula"), QStringLiteral("点击编辑公式")); }

MathBlockComponent::MathBlockComponent(const MathBlockViewModel& vm, NoteBlockEnvironmentPtr env)
    : nodeId_(vm.nodeId), latex_(vm.latex), length_(std::max(1, vm.textLength)), env_(std::move(env)) {
    ink_ = mathHexColor(env_->inkHex, env_->ink);
    const QColor paper = mathHexColor(env_->paperHex, env_->paper);
    frameAlpha_ = relativeLuminance(paper) >= 0.3 ? 0.24 : 0.4;
    // With the page's typography: half a rule unit at the sides, and above and below unless
    // the paper is ruled (the block then snaps to whole rule units).
    const double unit = env_->ruleUnit();
    padding_ = unit / 2;
    margin_ = env_->lined ? 0.0 : unit / 2;
}

void MathBlockComponent::layout(double width) {
    const QString source = shownSource(latex_);
    double contentHeight = 0;
    if (source.isEmpty()) {
        formula_ = QRectF();
        contentHeight = std::max(kPromptIcon, QFontMetricsF(promptFont()).height());
    } else if (const auto why = env_->math.unavailable ? env_->math.unavailable(source) : std::nullopt) {
        // No engine to typeset it: the source and the reason, wrapped to the column.
        unavailable_ = *why;
        const double inner = std::max(1.0, width - 2 * padding_);
        const QSizeF s = MathSourceAndReason::size(source, unavailable_, inner, formulaSize());
        formula_ = QRectF(padding_, margin_ + kInnerPadding, inner, s.height());
        contentHeight = s.height();
    } else {
        unavailable_.clear();
        const QSizeF s = formulaSizeOf(env_->math, source, formulaSize());
        const double inner = std::max(0.0, width - 2 * padding_);
        // Wider than the column: it starts at the left edge and is cut at the right.
        const double x = padding_ + std::max(0.0, (inner - s.width()) / 2);
        formula_ = QRectF(x, margin_ + kInnerPadding, s.width(), s.height());
        contentHeight = s.height();
    }
    const double height = margin_ * 2 + kInnerPadding * 2 + contentHeight;
    size_ = QSizeF(width, height);
}

bool MathBlockComponent::selected() const {
    if (!env_->composer) return false;
    const auto sel = env_->composer->selection();
    return sel && (sel->base.nodeId == nodeId_ || sel->extent.nodeId == nodeId_);
}

void MathBlockComponent::paint(QPainter& painter, const kit::PaintContext& context) const {
    painter.save();
    const QRectF box(0, margin_, size_.width(), size_.height() - 2 * margin_);
    const QString source = shownSource(latex_);
    if (source.isEmpty()) {
        const QFont font = promptFont();
        const QString text = promptText();
        const QFontMetricsF fm(font);
        const double w = kPromptIcon + kPromptGap + fm.horizontalAdvance(text);
        const double x = (size_.width() - w) / 2;
        const double cy = box.center().y();
        QFont icon = font;
        icon.setItalic(true);
        icon.setPixelSize(int(kPromptIcon));
        painter.setFont(icon);
        painter.setPen(withOpacity(ink_, 0.3));
        painter.drawText(QRectF(x, cy - kPromptIcon / 2, kPromptIcon, kPromptIcon), Qt::AlignCenter, QStringLiteral("ƒ"));
        painter.setFont(font);
        painter.setPen(withOpacity(ink_, 0.4));
        painter.drawText(QRectF(x + kPromptIcon + kPromptGap, cy - fm.height() / 2, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
    } else {
        painter.setClipRect(QRectF(QPointF(0, 0), size_));
        if (!unavailable_.isEmpty()) {
            MathSourceAndReason::paint(painter, formula_, source, unavailable_, formulaSize(), ink_);
        } else if (env_->math.paint) {
            env_->math.paint(painter, formula_.topLeft(), source, true, formulaSize(), ink_);
        } else {
            painter.setFont(sourceFont(formulaSize()));
            painter.setPen(ink_);
            painter.drawText(formula_, Qt::AlignCenter | Qt::TextDontClip, source);
        }
        painter.setClipping(false);
    }
    if (selected() || (!env_->composer && context.selection)) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        frame.addRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        painter.fillPath(frame, withOpacity(ink_, 0.3 * frameAlpha_));
        painter.setPen(QPen(withOpacity(ink_, 0.8 * frameAlpha_), 1.5));
        painter.drawPath(frame);
    }
    painter.restore();
}

int MathBlockComponent::clamp(const kit::NodePosition& p, int length) {
    const auto* t = std::get_if<kit::TextPosition>(&p);
    return t ? std::clamp(t->offset, 0, length) : 0;
}

kit::NodePosition MathBlockComponent::positionAt(const QPointF& local) const {
    if (size_.isEmpty()) return kit::TextPosition{0};
    return local.x() >= size_.width() / 2 ? endPosition() : beginningPosition();
}

QRectF MathBlockComponent::caretRect(const kit::NodePosition& position) const {
    if (size_.isEmpty()) return {};
    const double x = clamp(position, length_) > 0 ? size_.width() : 0;
    return QRectF(x, 0, 1, size_.height());
}

std::vector<QRectF> MathBlockComponent::selectionRects(const kit::NodePosition&, const kit::NodePosition&) const {
    if (size_.isEmpty()) return {};
    return {QRectF(QPointF(0, 0), size_)};
}

std::optional<kit::NodePosition> MathBlockComponent::moveLeft(const kit::NodePosition& p, kit::MoveUnit) const {
    if (clamp(p, length_) > 0) return beginningPosition();
    return std::nullopt;
}

std::optional<kit::NodePosition> MathBlockComponent::moveRight(const kit::NodePosition& p, kit::MoveUnit) const {
    if (clamp(p, length_) == 0) return endPosition();
    return std::nullopt;
}

bool MathBlockComponent::handlePress(const QPointF& local) {
    const qint64 now = Clock::current().nowMs();
    qint64 dummy = 0;
    qint64& last = env_->mathBlocks ? env_->mathBlocks->lastPressMs[nodeId_] : dummy;
    if (now - last <= kDoublePressMs) {
        // A third press right after does not open it again.
        last = 0;
        if (env_->openMathEditor) env_->openMathEditor(nodeId_, latex_);
        return true;
    }
    last = now;
    if (!env_->composer) return false;
    const int offset = local.x() >= size_.width() / 2 ? length_ : 0;
    env_->composer->setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(nodeId_, offset)),
                                 kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
    return true;
}

std::unique_ptr<kit::ViewModel> MathBlockComponentBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    if (node->kind() != kit::NodeKind::paragraph) return nullptr;
    if (node->blockType() != doc::block::mathBlock) {
        if (env_->mathBlocks) env_->mathBlocks->nodeIds.erase(node->id());
        return nullptr;
    }
    if (MathBlockState* state = env_->mathBlocks.get(); state && state->nodeIds.insert(node->id()).second) {
        // A block seen for the first time: ids of blocks deleted meanwhile go now.
        std::erase_if(state->nodeIds, [&context](const QString& id) { return !context.document.nodeById(id); });
        std::erase_if(state->lastPressMs, [state](const auto& entry) { return !state->nodeIds.count(entry.first); });
    }
    auto vm = std::make_unique<MathBlockViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->latex = node->text() ? node->text()->text() : QString();
    vm->textLength = std::max(1, int(vm->latex.size()));
    return vm;
}

std::unique_ptr<kit::BlockComponent> MathBlockComponentBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    auto* m = dynamic_cast<MathBlockViewModel*>(&vm);
    if (!m || (env_->mathBlocks && !env_->mathBlocks->nodeIds.count(m->nodeId))) return nullptr;
    return std::make_unique<MathBlockComponent>(*m, env_);
}

}  // namespace skerrow::rich
