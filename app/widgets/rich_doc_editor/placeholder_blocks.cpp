#include "widgets/rich_doc_editor/placeholder_blocks.h"
#include "widgets/rich_doc_editor/typeset_math_renderer.h"
#include "widgets/rich_doc_editor/diagram_placeholder.h"

#include "config/s.h"
#include "core/canvas/board_file_export.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/table_node.h"
#include "widgets/blocks/math_inline.h"
#include "models/canvas_data.h"
#include "models/ink_canvas/ink_canvas_attrs.h"
#include "utils/color_utils.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace skerrow::rich {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);
constexpr int kPad = 10;
constexpr int kGap = 6;
constexpr int kCellPad = 6;
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextWrapAnywhere;

QString withoutZws(QString s) { return s.remove(kZeroWidthSpace); }

QString number(double v) { return QString::number(qint64(std::llround(v))); }

PlaceholderContent tableContent(const QVTableNode& t) {
    PlaceholderContent c;
    c.kind = PlaceholderKind::table;
    const QString size = QStringLiteral("%1 × %2").arg(t.colCount()).arg(t.rowCount());
    c.title = localizedOrEnglish(QStringLiteral("Table"), QStringLiteral("表格"));
    c.detail = size;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList row;
        for (int col = 0; col < t.colCount(); ++col) {
            QString cell = withoutZws(t.cellAt(r, col).plainText());
            if (!t.cellImage(r, col).isEmpty())
                cell += (cell.isEmpty() ? QString() : QStringLiteral(" ")) +
                        localizedOrEnglish(QStringLiteral("[picture]"), QStringLiteral("[图片]"));
            row << cell;
        }
        c.cells.push_back(std::move(row));
    }
    c.accessibleName = localizedOrEnglish(QStringLiteral("Table placeholder, ") + size, QStringLiteral("表格占位，") + size);
    c.accessibleDescription = localizedOrEnglish(QStringLiteral("%1 columns, %2 rows").arg(t.colCount()).arg(t.rowCount()),
                                                 QStringLiteral("%1 列，%2 行").arg(t.colCount()).arg(t.rowCount()));
    return c;
}

}  // namespace

bool isPlaceholderParagraph(const kit::Node& node) {
    if (node.kind() != kit::NodeKind::paragraph) return false;
    return MathBlockMeta::marks(node) || DiagramMeta::marks(node) || CanvasMeta::marks(node) || InkCanvasMeta::marks(node);
}

std::optional<PlaceholderContent> placeholderContentOf(const kit::Node& node) {
    if (const auto* table = dynamic_cast<const QVTableNode*>(&node)) return tableContent(*table);
    if (node.kind() != kit::NodeKind::paragraph || !node.text()) return std::nullopt;
    const QString text = withoutZws(node.text()->text());
    PlaceholderContent c;
    if (MathBlockMeta::marks(node)) {
        c.kind = PlaceholderKind::mathBlock;
        c.title = localizedOrEnglish(QStringLiteral("Formula"), QStringLiteral("公式"));
        c.source = text;
        c.accessibleName = localizedOrEnglish(QStringLiteral("Formula placeholder"), QStringLiteral("公式占位"));
        c.accessibleDescription = text;
        return c;
    }
    if (DiagramMeta::marks(node)) {
        const DiagramMeta meta = DiagramMeta::read(node);
        const QString language = meta.language.isEmpty() ? QStringLiteral("mermaid") : meta.language;
        c.kind = PlaceholderKind::diagram;
        c.title = localizedOrEnglish(QStringLiteral("Diagram"), QStringLiteral("图表"));
        c.detail = language;
        c.source = text;
        c.accessibleName = localizedOrEnglish(QStringLiteral("Diagram placeholder, ") + language, QStringLiteral("图表占位，") + language);
        c.accessibleDescription = text;
        return c;
    }
    if (CanvasMeta::marks(node)) {
        const std::optional<CanvasData> read = CanvasMeta::readBoard(node);
        c.kind = PlaceholderKind::whiteboard;
        c.title = localizedOrEnglish(QStringLiteral("Whiteboard"), QStringLiteral("白板"));
        if (!read) {
            c.detail = boardUnreadableMessage();
            c.accessibleName = c.title + QStringLiteral(", ") + c.detail;
            return c;
        }
        const CanvasData& board = *read;
        const auto cards = qsizetype(board.nodes.size()), links = qsizetype(board.edges.size());
        c.detail = localizedOrEnglish(QStringLiteral("%1 cards · %2 links").arg(cards).arg(links),
                                      QStringLiteral("%1 张卡片 · %2 条连线").arg(cards).arg(links));
        c.accessibleName = localizedOrEnglish(QStringLiteral("Whiteboard placeholder, %1 cards, %2 links").arg(cards).arg(links),
                                              QStringLiteral("白板占位，%1 张卡片，%2 条连线").arg(cards).arg(links));
        return c;
    }
    if (InkCanvasMeta::marks(node)) {
        const InkCanvasAttrs attrs = InkCanvasAttrs::fromJson(InkCanvasMeta::read(node).attrs);
        const QString size = number(attrs.width) + QStringLiteral(" × ") + number(attrs.height);
        c.kind = PlaceholderKind::drawing;
        c.title = localizedOrEnglish(QStringLiteral("Drawing"), QStringLiteral("绘图"));
        c.detail = localizedOrEnglish((attrs.strokeCount == 1 ? QStringLiteral("%1 · %2 stroke") : QStringLiteral("%1 · %2 strokes"))
                                          .arg(size)
                                          .arg(attrs.strokeCount),
                                      QStringLiteral("%1 · %2 笔").arg(size).arg(attrs.strokeCount));
        c.accessibleName = localizedOrEnglish(QStringLiteral("Drawing placeholder, ") + size, QStringLiteral("绘图占位，") + size);
        c.accessibleDescription = c.detail;
        return c;
    }
    return std::nullopt;
}

// ---- the card --------------------------------------------------------------------------------

PlaceholderCard::PlaceholderCard(PlaceholderContent content, QColor ink, QColor paper, double fontSize, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), paper_(paper.isValid() ? paper : QColor(Qt::white)),
      fontSize_(std::clamp(fontSize, 8.0, 64.0)) {
    // The note's ink, unless it would not stand out on the paper.
    ink_ = ink.isValid() && contrastRatio(ink, paper_) >= 3.0 ? ink : QVgetHighContrastInkColor(paper_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(content_.accessibleName);
    setAccessibleDescription(content_.accessibleDescription);
    setObjectName(QStringLiteral("blockPlaceholder"));
}

QColor PlaceholderCard::cardColor() const {
    // A faint tint of the ink over the paper tells the card from the page.
    const double a = 0.05;
    return QColor::fromRgbF(float(paper_.redF() * (1 - a) + ink_.redF() * a), float(paper_.greenF() * (1 - a) + ink_.greenF() * a),
                            float(paper_.blueF() * (1 - a) + ink_.blueF() * a));
}

void PlaceholderCard::setSelected(bool selected, const QColor& tint) {
    if (selected == selected_ && tint == tint_) return;
    selected_ = selected;
    tint_ = tint;
    update();
}

QFont PlaceholderCard::titleFont() const {
    QFont f = font();
    f.setPixelSize(std::max(9, int(std::lround(fontSize_ * 0.8))));
    f.setBold(true);
    return f;
}

QFont PlaceholderCard::bodyFont() const {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(9, int(std::lround(fontSize_ * 0.85))));
    return f;
}

QFont PlaceholderCard::cellFont() const {
    QFont f = font();
    f.setBold(false);
    f.setPixelSize(std::max(9, int(std::lround(fontSize_ * 0.85))));
    return f;
}

std::vector<int> PlaceholderCard::rowHeights(int innerWidth) const {
    std::vector<int> out;
    const int cols = content_.cells.empty() ? 0 : int(content_.cells.front().size());
    if (cols == 0) return out;
    const QFontMetrics fm(cellFont());
    const int cellWidth = std::max(8, innerWidth / cols - 2 * kCellPad);
    for (const QStringList& row : content_.cells) {
        int h = fm.height();
        for (const QString& cell : row) h = std::max(h, fm.boundingRect(QRect(0, 0, cellWidth, 100000), kTextFlags, cell).height());
        out.push_back(h + 2 * kCellPad);
    }
    return out;
}

int PlaceholderCard::heightForWidth(int width) const {
    const int inner = std::max(40, width - 2 * kPad);
    int h = kPad + QFontMetrics(titleFont()).height();
    if (!content_.cells.empty()) {
        h += kGap;
        for (int r : rowHeights(inner)) h += r;
    }
    if (!content_.source.isEmpty())
        h += kGap + QFontMetrics(bodyFont()).boundingRect(QRect(0, 0, inner, 1000000), kTextFlags, content_.source).height();
    if (!content_.notes.isEmpty())
        h += kGap + QFontMetrics(cellFont()).boundingRect(QRect(0, 0, inner, 1000000), kTextFlags, content_.notes.join(QLatin1Char('\n'))).height();
    return h + kPad;
}

void PlaceholderCard::setContent(PlaceholderContent content) {
    content_ = std::move(content);
    setAccessibleName(content_.accessibleName);
    setAccessibleDescription(content_.accessibleDescription);
    updateGeometry();
    update();
}

int PlaceholderCard::titleHeight() const { return QFontMetrics(titleFont()).height(); }

int PlaceholderCard::paintFrame(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 6, 6);
    p.fillPath(outline, cardColor());
    if (selected_ && tint_.isValid()) p.fillPath(outline, tint_);
    p.setPen(QPen(withOpacity(ink_, 0.35), 1, Qt::DashLine));
    p.drawPath(outline);
    const int inner = std::max(40, width() - 2 * kPad);
    const QFontMetrics tm(titleFont());
    p.setFont(titleFont());
    p.setPen(withOpacity(ink_, 0.75));
    QString title = content_.title;
    if (!content_.detail.isEmpty()) title += QStringLiteral(" · ") + content_.detail;
    p.drawText(QRect(kPad, kPad, inner, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(title, Qt::ElideRight, inner));
    return kPad + tm.height();
}

void PlaceholderCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int inner = std::max(40, width() - 2 * kPad);
    int y = paintFrame(p);

    if (!content_.cells.empty()) {
        y += kGap;
        const int cols = int(content_.cells.front().size());
        const std::vector<int> heights = rowHeights(inner);
        const int colWidth = inner / std::max(1, cols);
        const int gridWidth = colWidth * cols;
        int total = 0;
        for (int h : heights) total += h;
        p.setPen(QPen(withOpacity(ink_, 0.3), 1));
        p.drawRect(QRectF(kPad + 0.5, y + 0.5, gridWidth - 1, total - 1));
        p.setFont(cellFont());
        int rowTop = y;
        for (std::size_t r = 0; r < content_.cells.size(); ++r) {
            if (r > 0) {
                p.setPen(QPen(withOpacity(ink_, 0.3), 1));
                p.drawLine(QPointF(kPad, rowTop + 0.5), QPointF(kPad + gridWidth, rowTop + 0.5));
            }
            for (int col = 0; col < cols; ++col) {
                const int x = kPad + col * colWidth;
                if (r == 0 && col > 0) {
                    p.setPen(QPen(withOpacity(ink_, 0.3), 1));
                    p.drawLine(QPointF(x + 0.5, y), QPointF(x + 0.5, y + total));
                }
                p.setPen(ink_);
                p.drawText(QRect(x + kCellPad, rowTop + kCellPad, colWidth - 2 * kCellPad, heights[r] - 2 * kCellPad),
                           kTextFlags | Qt::AlignLeft | Qt::AlignTop, content_.cells[r].value(col));
            }
            rowTop += heights[r];
        }
        y += total;
    }
    if (!content_.source.isEmpty()) {
        y += kGap;
        p.setFont(bodyFont());
        p.setPen(ink_);
        const QRect area(kPad, y, inner, std::max(0, height() - y - kPad + 1));
        p.drawText(area, kTextFlags | Qt::AlignLeft | Qt::AlignTop, content_.source);
        y += QFontMetrics(bodyFont()).boundingRect(QRect(0, 0, inner, 1000000), kTextFlags, content_.source).height();
    }
    if (!content_.notes.isEmpty()) {
        y += kGap;
        p.setFont(cellFont());
        p.setPen(withOpacity(ink_, 0.7));
        p.drawText(QRect(kPad, y, inner, std::max(0, height() - y - kPad + 1)), kTextFlags | Qt::AlignLeft | Qt::AlignTop,
                   content_.notes.join(QLatin1Char('\n')));
    }
}

// ---- the component ---------------------------------------------------------------------------

PlaceholderComponent::PlaceholderComponent(const PlaceholderViewModel& vm, NoteBlockEnvironmentPtr env)
    : AtomBlockComponent(vm.textLength, Caret::outside), style_(vm.style) {
    if (vm.content.kind == PlaceholderKind::diagram && env && env->diagrams && vm.node)
        card_ = new DiagramPlaceholderCard(vm.content, *vm.node, env);
    else
        card_ = new PlaceholderCard(vm.content, env ? env->ink : QColor(), env ? env->paper : QColor(),
                                    env ? env->fontSize : 16.0);
}

PlaceholderComponent::~PlaceholderComponent() {
    if (card_) {
        card_->hide();
        card_->deleteLater();
    }
}

void PlaceholderComponent::layout(double width) {
    const double inner = width - style_.padding.l() - style_.padding.r();
    const double h = card_ ? card_->heightForWidth(int(inner)) : 40;
    size_ = QSizeF(width, std::max(style_.minHeight, style_.padding.t() + h + style_.padding.b()));
}

void PlaceholderComponent::paint(QPainter&, const kit::PaintContext& context) const {
    if (card_) card_->setSelected(selectedIn(context), context.selectionColor);
}

// ---- the builders ----------------------------------------------------------------------------

std::unique_ptr<kit::ViewModel> PlaceholderBlockBuilder::createViewModel(const kit::BuildContext& context,
                                                                        const kit::NodePtr& node) {
    std::optional<PlaceholderContent> content = placeholderContentOf(*node);
    if (!content || content->kind != kind_) return nullptr;
    auto vm = std::make_unique<PlaceholderViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    vm->content = std::move(*content);
    vm->textLength = node->text() ? node->text()->length() : -1;
    return vm;
}

std::unique_ptr<kit::BlockComponent> PlaceholderBlockBuilder::createComponent(const kit::BuildContext&, kit::ViewModel& vm) {
    auto* p = dynamic_cast<PlaceholderViewModel*>(&vm);
    if (!p || p->content.kind != kind_) return nullptr;
    return std::make_unique<PlaceholderComponent>(*p, env_);
}

void addPlaceholderBuilders(SlotBuilders& bySlot, const NoteBlockEnvironmentPtr& env) {
    const std::pair<BuilderSlot, PlaceholderKind> kinds[] = {
        {BuilderSlot::table, PlaceholderKind::table},     {BuilderSlot::diagram, PlaceholderKind::diagram},
        {BuilderSlot::canvas, PlaceholderKind::whiteboard}, {BuilderSlot::inkCanvas, PlaceholderKind::drawing},
    };
    for (const auto& [slot, kind] : kinds) bySlot[slot].push_back(std::make_shared<PlaceholderBlockBuilder>(kind, env));
}

std::optional<kit::EditCommand> placeholderTextCommand(const kit::EditRequest& request, const kit::EditContext& context) {
    kit::NodePtr node;
    kit::AttributedText typed;
    QString newId;
    bool before = false, replace = false, empty = false;
    if (const auto* insert = std::get_if<kit::InsertTextRequest>(&request)) {
        if (insert->text.isEmpty() || !insert->position.isText()) return std::nullopt;
        node = context.document.nodeById(insert->position.nodeId);
        typed = kit::AttributedText(insert->text);
        before = insert->position.offset() == 0;
    } else if (const auto* r = std::get_if<kit::ReplaceSelectionRequest>(&request)) {
        if (r->selection.base.nodeId != r->selection.extent.nodeId || !r->selection.extent.isText()) return std::nullopt;
        node = context.document.nodeById(r->selection.extent.nodeId);
        typed = r->text;
        replace = !r->selection.isCollapsed();
        before = r->selection.extent.offset() == 0;
    } else if (const auto* split = std::get_if<kit::SplitBlockRequest>(&request)) {
        // Enter makes an empty paragraph beside the block rather than a second one of its kind.
        if (!split->position.isText()) return std::nullopt;
        node = context.document.nodeById(split->position.nodeId);
        before = split->position.offset() == 0;
        newId = split->newNodeId;
        empty = true;
    } else {
        return std::nullopt;
    }
    if (!node || !isPlaceholderParagraph(*node) || (typed.isEmpty() && !empty)) return std::nullopt;
    const QString id = node->id();
    return [id, typed, before, replace, newId](kit::EditContext& c) {
        const kit::NodePtr p = kit::ParagraphNode::create(newId.isEmpty() ? kit::newNodeId() : newId, typed);
        if (replace) {
            c.document.insertNode(c.document.indexOf(id), p);
            c.document.deleteNode(id);
        } else if (before) {
            c.document.insertNode(c.document.indexOf(id), p);
        } else {
            c.document.insertNodeAfter(id, p);
        }
        c.composer.setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(p->id(), typed.length())),
                                kit::SelectionChangeType::insertContent);
    };
}


}  // namespace skerrow::rich
