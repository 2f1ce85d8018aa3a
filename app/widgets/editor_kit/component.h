#pragma once

// View models and components. Building a block is two passes over the builder
// list: first each builder's view-model step in order until one returns a view
// model, then each builder's component step in order, with that view model,
// until one returns a component. A builder may adjust the view model in its
// component step and decline, so that a later builder makes the component.

#include <QColor>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/editor/model/document.h"
#include "widgets/editor_kit/stylesheet.h"
#include "widgets/editor_kit/text_block_layout.h"

namespace skerrow::kit {

class Editor;

// ---- view models ----

struct ViewModel {
    virtual ~ViewModel() = default;
    QString nodeId;
    NodePtr node;
    StyleProps style;  // resolved from the style sheet
    double opacity = 1.0;
};

struct TextViewModel : ViewModel {
    AttributedText text;
    QString blockType;
    InlineTextStyler styler = defaultInlineStyle;
    AttributionPredicate hidden;
    std::vector<DisplayInsertion> insertions;
    std::vector<TextUnderline> underlines;  // spelling marks and the like
    PlaceholderRenderer placeholders;
    bool highlightWhenEmpty = true;
    double leadingWidth = 0;  // room before the text for a marker (bullet, box)
};

struct ListItemViewModel : TextViewModel {
    ListType listType = ListType::unordered;
    int indent = 0;
    int ordinal = 1;
};

struct TaskViewModel : TextViewModel {
    bool completed = false;
    int indent = 0;
    std::function<void(bool completed)> onToggle;
};

struct ImageViewModel : ViewModel {
    QString url;
    QString altText;
    double width = 0;  // 0: natural size, capped to the block
    QString align;     // "left", "center", "right"
};

struct HorizontalRuleViewModel : ViewModel {};

// ---- components ----

enum class MoveUnit : quint8 { character, word, line };

struct PaintContext {
    // The selected part of this block, in its own positions, when any.
    std::optional<std::pair<NodePosition, NodePosition>> selection;
    QColor selectionColor;
    bool highlightEmptySelection = true;
    // The selection goes on into the next block: the end of this one shows selected.
    bool selectionContinues = false;
    // The part of the block that needs painting, in its own coordinates; invalid: all of it.
    // A long text block draws only the lines that meet it.
    QRectF exposed;
};

class BlockComponent {
public:
    virtual ~BlockComponent() = default;

    virtual void layout(double width) = 0;
    virtual QSizeF size() const = 0;
    // Empty height at the block's bottom that a hosted widget leaves uncovered (ruled snapping).
    virtual double trailingSpace() const { return 0; }
    virtual void paint(QPainter& painter, const PaintContext& context) const = 0;

    virtual NodePosition beginningPosition() const { return BlockPosition{BlockEdge::upstream}; }
    virtual NodePosition endPosition() const { return BlockPosition{BlockEdge::downstream}; }
    virtual NodePosition positionAt(const QPointF& local) const;
    virtual QRectF caretRect(const NodePosition& position) const;
    virtual std::vector<QRectF> selectionRects(const NodePosition& from, const NodePosition& to) const;
    // Moves inside the block; nullopt when the move leaves it.
    virtual std::optional<NodePosition> moveLeft(const NodePosition& p, MoveUnit unit) const;
    virtual std::optional<NodePosition> moveRight(const NodePosition& p, MoveUnit unit) const;
    virtual std::optional<NodePosition> moveUp(const NodePosition&, double) const { return std::nullopt; }
    virtual std::optional<NodePosition> moveDown(const NodePosition&, double) const { return std::nullopt; }
    // A position at the block's first/last line nearest x, for a caret arriving from above/below.
    virtual NodePosition beginningNearX(double) const { return beginningPosition(); }
    virtual NodePosition endNearX(double) const { return endPosition(); }
    virtual std::optional<Attribution> attributionAt(const QPointF&, const AttributionPredicate&) const {
        return std::nullopt;
    }
    // A press the block handles itself (a task's box); true when taken.
    virtual bool handlePress(const QPointF&) { return false; }
    // The second press of a double click, which the window system reports apart; true when taken.
    virtual bool handleDoublePress(const QPointF&) { return false; }
    // A widget the block hosts over its area; the view keeps it on the block.
    virtual QWidget* hostedWidget() const { return nullptr; }
    virtual const TextBlockLayout* textLayout() const { return nullptr; }
    // The component this one replaces (its block before an edit), before the first
    // layout: a long text block keeps the lines the edit did not touch.
    virtual void reuseLayoutOf(BlockComponent&) {}
};

// A block of text with padding, background, an optional marker area before the
// text, and the text laid out by TextBlockLayout.
class TextComponent : public BlockComponent {
public:
    explicit TextComponent(const TextViewModel& vm);

    void layout(double width) override;
    QSizeF size() const override { return size_; }
    void paint(QPainter& painter, const PaintContext& context) const override;
    NodePosition beginningPosition() const override { return TextPosition{0}; }
    NodePosition endPosition() const override { return TextPosition{text_.modelLength()}; }
    NodePosition positionAt(const QPointF& local) const override;
    QRectF caretRect(const NodePosition& position) const override;
    std::vector<QRectF> selectionRects(const NodePosition& from, const NodePosition& to) const override;
    std::optional<NodePosition> moveLeft(const NodePosition& p, MoveUnit unit) const override;
    std::optional<NodePosition> moveRight(const NodePosition& p, MoveUnit unit) const override;
    std::optional<NodePosition> moveUp(const NodePosition& p, double x) const override;
    std::optional<NodePosition> moveDown(const NodePosition& p, double x) const override;
    NodePosition beginningNearX(double x) const override;
    NodePosition endNearX(double x) const override;
    std::optional<Attribution> attributionAt(const QPointF& local, const AttributionPredicate& pred) const override;
    const TextBlockLayout* textLayout() const override { return &text_; }
    void reuseLayoutOf(BlockComponent& previous) override;

protected:
    // The marker before the text (bullet, number, box), in local coordinates.
    virtual void paintLeading(QPainter&, const QRectF& /*area*/) const {}
    QPointF textOrigin() const { return textOrigin_; }
    const StyleProps& style() const { return style_; }

private:
    int offsetOf(const NodePosition& p) const;

    StyleProps style_;
    double leadingWidth_;
    bool highlightWhenEmpty_;
    double opacity_;
    TextBlockLayout text_;
    QPointF textOrigin_;
    QSizeF size_;
};

class ListItemComponent : public TextComponent {
public:
    explicit ListItemComponent(const ListItemViewModel& vm);

protected:
    void paintLeading(QPainter& painter, const QRectF& area) const override;

private:
    ListType type_;
    int indent_;
    int ordinal_;
};

class TaskComponent : public TextComponent {
public:
    explicit TaskComponent(const TaskViewModel& vm);
    bool handlePress(const QPointF& local) override;
    QRectF boxRect() const;

protected:
    void paintLeading(QPainter& painter, const QRectF& area) const override;

private:
    bool completed_;
    std::function<void(bool)> onToggle_;
};

// A non-text block: one caret stop on each side, selected as a whole.
class AtomicComponent : public BlockComponent {
public:
    explicit AtomicComponent(const StyleProps& style) : style_(style) {}
    QSizeF size() const override { return size_; }
    NodePosition positionAt(const QPointF& local) const override;
    QRectF caretRect(const NodePosition& position) const override;
    std::vector<QRectF> selectionRects(const NodePosition& from, const NodePosition& to) const override;

protected:
    void paintSelection(QPainter& painter, const PaintContext& context) const;
    StyleProps style_;
    QSizeF size_;
};

class ImageComponent : public AtomicComponent {
public:
    explicit ImageComponent(const ImageViewModel& vm);
    void layout(double width) override;
    void paint(QPainter& painter, const PaintContext& context) const override;

private:
    QString alt_;
    double requestedWidth_;
    QString align_;
    QImage image_;
    QRectF imageRect_;
};

class HorizontalRuleComponent : public AtomicComponent {
public:
    explicit HorizontalRuleComponent(const HorizontalRuleViewModel& vm) : AtomicComponent(vm.style) {}
    void layout(double width) override;
    void paint(QPainter& painter, const PaintContext& context) const override;
};

// A block that hosts a program's widget; the widget alone sizes the block. An owned
// widget goes with the component (a rebuild makes a new one); a widget kept by key
// (BuildContext::widgetForKey) outlives rebuilds and keeps its state.
class HostedWidgetComponent : public AtomicComponent {
public:
    HostedWidgetComponent(const StyleProps& style, QWidget* widget, bool owned = true)
        : AtomicComponent(style), widget_(widget), owned_(owned) {}
    ~HostedWidgetComponent() override;
    void layout(double width) override;
    void paint(QPainter& painter, const PaintContext& context) const override { paintSelection(painter, context); }
    QWidget* hostedWidget() const override { return widget_; }

private:
    QPointer<QWidget> widget_;
    bool owned_;
};

// ---- builders ----

struct BuildContext {
    const Document& document;
    const StyleSheet& styleSheet;
    // Number shown by an ordered list item (1-based, counted at its indent).
    std::function<int(const QString& nodeId)> ordinalOf;
    // Edit requests raised by components (a task's box).
    std::function<void(const QString& nodeId, bool completed)> setTaskCompleted;
    // Display-only insertions for a node (the composing IME text).
    std::function<std::vector<DisplayInsertion>(const QString& nodeId)> insertionsFor;
    // A widget kept across rebuilds under a key ("canvas_" + id): made once by make, then
    // the same widget is handed back; the layout owns it.
    std::function<QWidget*(const QString& key, const std::function<QWidget*()>& make)> widgetForKey;
};

class ComponentBuilder {
public:
    virtual ~ComponentBuilder() = default;
    virtual std::unique_ptr<ViewModel> createViewModel(const BuildContext&, const NodePtr&) { return nullptr; }
    virtual std::unique_ptr<BlockComponent> createComponent(const BuildContext&, ViewModel&) { return nullptr; }
};

// View models and components of every built-in node kind.
class DefaultComponentBuilder : public ComponentBuilder {
public:
    std::unique_ptr<ViewModel> createViewModel(const BuildContext& context, const NodePtr& node) override;
    std::unique_ptr<BlockComponent> createComponent(const BuildContext& context, ViewModel& vm) override;
};

using BuilderList = std::vector<std::shared_ptr<ComponentBuilder>>;

// The two-pass protocol; nullptr only when no builder answers either step.
std::unique_ptr<BlockComponent> buildComponent(const BuilderList& builders, const BuildContext& context,
                                               const NodePtr& node);

}  // namespace skerrow::kit
