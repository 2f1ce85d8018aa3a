// The kit's components for its own node kinds, the base component queries and
// the two-pass builder protocol.

#include <QFileInfo>
#include <QImageReader>
#include <QPainterPath>
#include <QUrl>

#include "widgets/editor_kit/component.h"

namespace skerrow::kit {

namespace {

constexpr double kIndentStep = 24.0;
constexpr double kMarkerWidth = 26.0;

}  // namespace

// ---- BlockComponent defaults (a block with two caret stops) ----

NodePosition BlockComponent::positionAt(const QPointF& local) const {
    return BlockPosition{local.x() < size().width() / 2 ? BlockEdge::upstream : BlockEdge::downstream};
}

QRectF BlockComponent::caretRect(const NodePosition& position) const {
    const bool down = std::holds_alternative<BlockPosition>(position) &&
                      std::get<BlockPosition>(position).edge == BlockEdge::downstream;
    return QRectF(down ? size().width() - 2 : 0, 0, 2, size().height());
}

std::vector<QRectF> BlockComponent::selectionRects(const NodePosition& from, const NodePosition& to) const {
    if (from == to) return {};
    return {QRectF(QPointF(0, 0), size())};
}

std::optional<NodePosition> BlockComponent::moveLeft(const NodePosition& p, MoveUnit) const {
    if (const auto* b = std::get_if<BlockPosition>(&p); b && b->edge == BlockEdge::downstream)
        return BlockPosition{BlockEdge::upstream};
    return std::nullopt;
}

std::optional<NodePosition> BlockComponent::moveRight(const NodePosition& p, MoveUnit) const {
    if (const auto* b = std::get_if<BlockPosition>(&p); b && b->edge == BlockEdge::upstream)
        return BlockPosition{BlockEdge::downstream};
    return std::nullopt;
}

// ---- TextComponent ----

TextComponent::TextComponent(const TextViewModel& vm)
    : style_(vm.style),
      leadingWidth_(vm.leadingWidth),
      highlightWhenEmpty_(vm.highlightWhenEmpty),
      opacity_(vm.opacity) {
    TextBlockInput input;
    input.text = vm.text;
    input.baseStyle = vm.style.textStyle;
    input.styler = vm.styler ? vm.styler : InlineTextStyler(defaultInlineStyle);
    input.hidden = vm.hidden;
    input.insertions = vm.insertions;
    input.underlines = vm.underlines;
    input.placeholders = vm.placeholders;
    input.alignment = vm.style.textAlign;
    input.lineStep = vm.style.heightStep;
    text_.setInput(std::move(input));
}

void TextComponent::reuseLayoutOf(BlockComponent& previous) {
    if (auto* t = dynamic_cast<TextComponent*>(&previous)) text_.reuseLinesOf(std::move(t->text_));
}

void TextComponent::layout(double width) {
    const Padding& p = style_.padding;
    const double textWidth = std::max(20.0, width - p.l() - p.r() - leadingWidth_);
    text_.layout(textWidth);
    textOrigin_ = QPointF(p.l() + leadingWidth_, p.t());
    size_ = QSizeF(width, std::max(style_.minHeight, p.t() + text_.size().height() + p.b()));
    if (style_.heightStep > 0) size_.setHeight(std::ceil(size_.height() / style_.heightStep - 1e-6) * style_.heightStep);
}

int TextComponent::offsetOf(const NodePosition& p) const {
    if (const auto* t = std::get_if<TextPosition>(&p)) return std::clamp(t->offset, 0, text_.modelLength());
    return std::get<BlockPosition>(p).edge == BlockEdge::upstream ? 0 : text_.modelLength();
}

void TextComponent::paint(QPainter& painter, const PaintContext& context) const {
    painter.save();
    if (opacity_ < 1.0) painter.setOpacity(opacity_);
    const QRectF box(QPointF(0, 0), size_);
    const Padding& p = style_.padding;
    const QRectF content = box.adjusted(p.l() - 8, 0, -p.r() + 8, 0);
    if (style_.backgroundColor.isValid()) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(content, style_.borderRadius, style_.borderRadius);
        painter.fillPath(path, style_.backgroundColor);
    }
    if (style_.decoration == QLatin1String("quoteBar"))
        painter.fillRect(QRectF(p.l() - 18, p.t(), 4, size_.height() - p.t() - p.b()), QColor(0xc8, 0xc8, 0xc8));
    paintLeading(painter, QRectF(p.l(), p.t(), leadingWidth_, size_.height() - p.t() - p.b()));
    std::optional<std::pair<int, int>> range;
    if (context.selection) {
        range = std::make_pair(offsetOf(context.selection->first), offsetOf(context.selection->second));
        if (range->first > range->second) std::swap(range->first, range->second);
        if (range->first == range->second && text_.modelLength() == 0 && highlightWhenEmpty_ &&
            context.highlightEmptySelection && context.selection->first != context.selection->second) {
            const QRectF caret = text_.caretRect(0).translated(textOrigin_);
            painter.fillRect(QRectF(caret.left(), caret.top(), 8, caret.height()), context.selectionColor);
        }
    }
    text_.draw(painter, textOrigin_, range, context.selectionColor, context.exposed);
    if (range && context.selectionContinues && range->second >= text_.modelLength() &&
        !(text_.modelLength() == 0 && highlightWhenEmpty_)) {
        const QRectF end = text_.caretRect(text_.modelLength(), TextAffinity::upstream).translated(textOrigin_);
        painter.fillRect(QRectF(end.left(), end.top(), 6, end.height()), context.selectionColor);
    }
    painter.restore();
}

NodePosition TextComponent::positionAt(const QPointF& local) const {
    return TextPosition{text_.offsetAt(local - textOrigin_)};
}

QRectF TextComponent::caretRect(const NodePosition& position) const {
    TextAffinity affinity = TextAffinity::downstream;
    if (const auto* t = std::get_if<TextPosition>(&position)) affinity = t->affinity;
    return text_.caretRect(offsetOf(position), affinity).translated(textOrigin_);
}

std::vector<QRectF> TextComponent::selectionRects(const NodePosition& from, const NodePosition& to) const {
    int a = offsetOf(from), b = offsetOf(to);
    if (a > b) std::swap(a, b);
    auto rects = text_.selectionRects(a, b);
    for (auto& r : rects) r.translate(textOrigin_);
    return rects;
}

std::optional<NodePosition> TextComponent::moveLeft(const NodePosition& p, MoveUnit unit) const {
    const int o = offsetOf(p);
    std::optional<int> r;
    switch (unit) {
    case MoveUnit::character: r = text_.previousCharacter(o); break;
    case MoveUnit::word: r = text_.previousWord(o); break;
    case MoveUnit::line: r = text_.lineStart(o); break;
    }
    if (!r || (unit != MoveUnit::line && *r == o)) return std::nullopt;
    return TextPosition{*r};
}

std::optional<NodePosition> TextComponent::moveRight(const NodePosition& p, MoveUnit unit) const {
    const int o = offsetOf(p);
    std::optional<int> r;
    switch (unit) {
    case MoveUnit::character: r = text_.nextCharacter(o); break;
    case MoveUnit::word: r = text_.nextWord(o); break;
    case MoveUnit::line: return TextPosition{text_.lineEnd(o), TextAffinity::upstream};
    }
    if (!r || *r == o) return std::nullopt;
    return TextPosition{*r};
}

std::optional<NodePosition> TextComponent::moveUp(const NodePosition& p, double x) const {
    if (auto r = text_.lineAbove(offsetOf(p), x - textOrigin_.x())) return TextPosition{*r};
    return std::nullopt;
}

std::optional<NodePosition> TextComponent::moveDown(const NodePosition& p, double x) const {
    if (auto r = text_.lineBelow(offsetOf(p), x - textOrigin_.x())) return TextPosition{*r};
    return std::nullopt;
}

NodePosition TextComponent::beginningNearX(double x) const {
    return TextPosition{text_.offsetAt(QPointF(x - textOrigin_.x(), 1))};
}

NodePosition TextComponent::endNearX(double x) const {
    return TextPosition{text_.offsetAt(QPointF(x - textOrigin_.x(), text_.size().height() - 1))};
}

std::optional<Attribution> TextComponent::attributionAt(const QPointF& local, const AttributionPredicate& pred) const {
    return text_.attributionAt(local - textOrigin_, pred);
}

// ---- list items and tasks ----

ListItemComponent::ListItemComponent(const ListItemViewModel& vm)
    : TextComponent(vm), type_(vm.listType), indent_(vm.indent), ordinal_(vm.ordinal) {}

void ListItemComponent::paintLeading(QPainter& painter, const QRectF& area) const {
    const TextStyle& ts = style().textStyle;
    const QRectF marker(area.right() - kMarkerWidth, area.top(), kMarkerWidth - 6,
                        QFontMetricsF(ts.font()).height() * ts.lineHeight);
    painter.save();
    painter.setPen(ts.color);
    if (type_ == ListType::ordered) {
        painter.setFont(ts.font());
        painter.drawText(marker, Qt::AlignRight | Qt::AlignVCenter, QString::number(ordinal_) + QLatin1Char('.'));
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = 3.0;
        const QPointF c(marker.right() - 6, marker.center().y());
        if (indent_ % 2 == 0)
            painter.setBrush(ts.color);
        else
            painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, r, r);
    }
    painter.restore();
}

TaskComponent::TaskComponent(const TaskViewModel& vm)
    : TextComponent(vm), completed_(vm.completed), onToggle_(vm.onToggle) {}

QRectF TaskComponent::boxRect() const {
    const TextStyle& ts = style().textStyle;
    const double lineH = QFontMetricsF(ts.font()).height() * ts.lineHeight;
    const double side = 14;
    return QRectF(textOrigin().x() - kMarkerWidth + 2, textOrigin().y() + (lineH - side) / 2, side, side);
}

bool TaskComponent::handlePress(const QPointF& local) {
    if (!boxRect().adjusted(-4, -4, 4, 4).contains(local) || !onToggle_) return false;
    onToggle_(!completed_);
    return true;
}

void TaskComponent::paintLeading(QPainter& painter, const QRectF&) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = boxRect();
    painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.5));
    painter.setBrush(completed_ ? QColor(0x20, 0x60, 0xe0) : QColor(Qt::white));
    painter.drawRoundedRect(box, 3, 3);
    if (completed_) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPolyline(QPolygonF{box.topLeft() + QPointF(3, 7), box.topLeft() + QPointF(6, 10),
                                       box.topLeft() + QPointF(11, 4)});
    }
    painter.restore();
}

// ---- atomic blocks ----

NodePosition AtomicComponent::positionAt(const QPointF& local) const { return BlockComponent::positionAt(local); }

QRectF AtomicComponent::caretRect(const NodePosition& position) const {
    const bool down = std::holds_alternative<BlockPosition>(position) &&
                      std::get<BlockPosition>(position).edge == BlockEdge::downstream;
    const double x = down ? size_.width() - style_.padding.r() : style_.padding.l() - 4;
    return QRectF(x, style_.padding.t(), 2, std::max(4.0, size_.height() - style_.padding.t() - style_.padding.b()));
}

std::vector<QRectF> AtomicComponent::selectionRects(const NodePosition& from, const NodePosition& to) const {
    if (from == to) return {};
    return {QRectF(style_.padding.l(), style_.padding.t(), size_.width() - style_.padding.l() - style_.padding.r(),
                   size_.height() - style_.padding.t() - style_.padding.b())};
}

void AtomicComponent::paintSelection(QPainter& painter, const PaintContext& context) const {
    if (!context.selection || context.selection->first == context.selection->second) return;
    for (const QRectF& r : selectionRects(context.selection->first, context.selection->second))
        painter.fillRect(r, context.selectionColor);
}

ImageComponent::ImageComponent(const ImageViewModel& vm)
    : AtomicComponent(vm.style), alt_(vm.altText), requestedWidth_(vm.width), align_(vm.align) {
    const QUrl url(vm.url);
    const QString path = url.isLocalFile() ? url.toLocalFile() : (url.scheme().isEmpty() ? vm.url : QString());
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // A hostile or huge file must not take the process's memory.
        reader.setAllocationLimit(256);
        if (reader.size().isValid() && reader.size().width() * qint64(reader.size().height()) <= 40'000'000)
            image_ = reader.read();
    }
}

void ImageComponent::layout(double width) {
    const Padding& p = style_.padding;
    const double avail = std::max(20.0, width - p.l() - p.r());
    QSizeF natural = image_.isNull() ? QSizeF(avail, 120) : QSizeF(image_.size());
    double w = requestedWidth_ > 0 ? requestedWidth_ : natural.width();
    w = std::min(w, avail);
    const double h = natural.width() > 0 ? natural.height() * w / natural.width() : 120;
    double x = p.l();
    if (align_ == QLatin1String("center")) x = p.l() + (avail - w) / 2;
    if (align_ == QLatin1String("right")) x = p.l() + avail - w;
    imageRect_ = QRectF(x, p.t(), w, h);
    size_ = QSizeF(width, std::max(style_.minHeight, p.t() + h + p.b()));
}

void ImageComponent::paint(QPainter& painter, const PaintContext& context) const {
    if (image_.isNull()) {
        painter.save();
        painter.setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 1, Qt::DashLine));
        painter.drawRect(imageRect_.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setPen(QColor(0x77, 0x77, 0x77));
        painter.drawText(imageRect_, Qt::AlignCenter | Qt::TextWordWrap, alt_.isEmpty() ? QStringLiteral("🖼") : alt_);
        painter.restore();
    } else {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(imageRect_, image_);
        painter.restore();
    }
    paintSelection(painter, context);
}

void HorizontalRuleComponent::layout(double width) {
    size_ = QSizeF(width, std::max(style_.minHeight, style_.padding.t() + 9 + style_.padding.b()));
}

void HorizontalRuleComponent::paint(QPainter& painter, const PaintContext& context) const {
    const double y = std::floor(size_.height() / 2) + 0.5;
    painter.save();
    painter.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1));
    painter.drawLine(QPointF(style_.padding.l(), y), QPointF(size_.width() - style_.padding.r(), y));
    painter.restore();
    paintSelection(painter, context);
}

HostedWidgetComponent::~HostedWidgetComponent() {
    if (owned_ && widget_) {
        widget_->hide();
        widget_->deleteLater();
    }
}

void HostedWidgetComponent::layout(double width) {
    double h = 40;
    if (widget_) {
        const double inner = width - style_.padding.l() - style_.padding.r();
        h = widget_->hasHeightForWidth() ? widget_->heightForWidth(int(inner)) : widget_->sizeHint().height();
        h = std::max(h, double(widget_->minimumHeight()));
    }
    size_ = QSizeF(width, std::max(style_.minHeight, style_.padding.t() + h + style_.padding.b()));
}

// ---- builders ----

std::unique_ptr<ViewModel> DefaultComponentBuilder::createViewModel(const BuildContext& context, const NodePtr& node) {
    auto fillText = [&](TextViewModel& vm, const TextNode& t) {
        vm.text = t.attributedText();
        vm.blockType = node->blockType();
        vm.styler = context.styleSheet.inlineStyler;
        vm.highlightWhenEmpty = context.styleSheet.highlightEmptyBlocksWhenSelected;
        if (context.insertionsFor) vm.insertions = context.insertionsFor(node->id());
    };
    std::unique_ptr<ViewModel> out;
    switch (node->kind()) {
    case NodeKind::paragraph: {
        auto vm = std::make_unique<TextViewModel>();
        fillText(*vm, static_cast<const TextNode&>(*node));
        vm->leadingWidth = node->indent() * kIndentStep;
        out = std::move(vm);
        break;
    }
    case NodeKind::listItem: {
        auto vm = std::make_unique<ListItemViewModel>();
        const auto& li = static_cast<const ListItemNode&>(*node);
        fillText(*vm, li);
        vm->listType = li.listType();
        vm->indent = li.indent();
        vm->ordinal = context.ordinalOf ? context.ordinalOf(node->id()) : 1;
        vm->leadingWidth = li.indent() * kIndentStep + kMarkerWidth;
        out = std::move(vm);
        break;
    }
    case NodeKind::task: {
        auto vm = std::make_unique<TaskViewModel>();
        const auto& t = static_cast<const TaskNode&>(*node);
        fillText(*vm, t);
        vm->completed = t.isCompleted();
        vm->indent = t.indent();
        vm->leadingWidth = t.indent() * kIndentStep + kMarkerWidth;
        if (context.setTaskCompleted) {
            const QString id = node->id();
            auto set = context.setTaskCompleted;
            vm->onToggle = [id, set](bool completed) { set(id, completed); };
        }
        out = std::move(vm);
        break;
    }
    case NodeKind::image: {
        auto vm = std::make_unique<ImageViewModel>();
        const auto& img = static_cast<const ImageNode&>(*node);
        vm->url = img.imageUrl();
        vm->altText = img.altText();
        vm->width = img.metadataValue(QStringLiteral("width")).toDouble();
        vm->align = img.metadataValue(QStringLiteral("align")).toString();
        out = std::move(vm);
        break;
    }
    case NodeKind::horizontalRule:
        out = std::make_unique<HorizontalRuleViewModel>();
        break;
    case NodeKind::block:
        return nullptr;
    }
    out->nodeId = node->id();
    out->node = node;
    out->style = context.styleSheet.resolve(context.document, *node);
    return out;
}

std::unique_ptr<BlockComponent> DefaultComponentBuilder::createComponent(const BuildContext&, ViewModel& vm) {
    if (auto* t = dynamic_cast<TaskViewModel*>(&vm)) return std::make_unique<TaskComponent>(*t);
    if (auto* l = dynamic_cast<ListItemViewModel*>(&vm)) return std::make_unique<ListItemComponent>(*l);
    if (auto* p = dynamic_cast<TextViewModel*>(&vm)) return std::make_unique<TextComponent>(*p);
    if (auto* i = dynamic_cast<ImageViewModel*>(&vm)) return std::make_unique<ImageComponent>(*i);
    if (auto* r = dynamic_cast<HorizontalRuleViewModel*>(&vm)) return std::make_unique<HorizontalRuleComponent>(*r);
    return nullptr;
}

std::unique_ptr<BlockComponent> buildComponent(const BuilderList& builders, const BuildContext& context,
                                               const NodePtr& node) {
    std::unique_ptr<ViewModel> vm;
    for (const auto& b : builders)
        if ((vm = b->createViewModel(context, node))) break;
    if (!vm) return nullptr;
    for (const auto& b : builders)
        if (auto c = b->createComponent(context, *vm)) return c;
    return nullptr;
}

}  // namespace skerrow::kit
