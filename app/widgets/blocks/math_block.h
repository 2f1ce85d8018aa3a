#pragma once

// Math blocks: a paragraph marked "math_block" whose text is the LaTeX of one display formula,
// drawn centred in the text column (or a prompt while it is empty). The caret stands before
// it (offset 0) or after it (the text's length); a press puts it on the nearer side, a second
// press within 400 ms on the clock opens the formula in the math dialog. A frame marks the
// block while the selection touches it.
//
// Which node ids are math blocks is kept per editor (MathBlockState, held by the editor's
// block state): a second window on the same note keeps its own, and ids go with the
// document they were seen in.

#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

#include <map>
#include <set>

namespace skerrow::rich {

// One editor's math blocks: the ids its builders have seen as math blocks, and the time of the
// last primary press on each (a block's component is made again on every layout).
struct SKERROW_APP_API MathBlockState {
    std::set<QString> nodeIds;
    std::map<QString, qint64> lastPressMs;
    void clear() {
        nodeIds.clear();
        lastPressMs.clear();
    }
};

// The colour of "#RRGGBB" or "AARRGGBB" (every "#" dropped, 6 digits made opaque); the fallback
// for an empty text or one that is not hexadecimal. Three digits are not expanded.
SKERROW_APP_API QColor mathHexColor(const QString& hex, const QColor& fallback);

struct SKERROW_APP_API MathBlockViewModel : kit::ViewModel {
    QString latex;       // the node's text
    int textLength = 1;  // at least 1
    bool operator==(const MathBlockViewModel& o) const {
        return nodeId == o.nodeId && latex == o.latex && textLength == o.textLength;
    }
};

class SKERROW_APP_API MathBlockComponent : public kit::BlockComponent {
public:
    static constexpr qint64 kDoublePressMs = 399;  // a second press at most this long after the first

    MathBlockComponent(const MathBlockViewModel& vm, NoteBlockEnvironmentPtr env);
    void layout(double width) override;
    QSizeF size() const override { return size_; }
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    kit::NodePosition beginningPosition() const override { return kit::TextPosition{0}; }
    kit::NodePosition endPosition() const override { return kit::TextPosition{length_}; }
    kit::NodePosition positionAt(const QPointF& local) const override;
    QRectF caretRect(const kit::NodePosition& position) const override;
    std::vector<QRectF> selectionRects(const kit::NodePosition& from, const kit::NodePosition& to) const override;
    std::optional<kit::NodePosition> moveLeft(const kit::NodePosition& p, kit::MoveUnit unit) const override;
    std::optional<kit::NodePosition> moveRight(const kit::NodePosition& p, kit::MoveUnit unit) const override;
    // A primary press: the caret to the nearer side, or the dialog on a second press.
    bool handlePress(const QPointF& local) override;
    bool handleDoublePress(const QPointF& local) override { return handlePress(local); }

    QString latex() const { return latex_; }
    // Whether the editor's selection has its base or extent in this block.
    bool selected() const;
    // The selection frame's fill and border alphas (ink at 0.3 and 0.8 of 0.24 on light
    // paper, of 0.4 on dark).
    double frameAlpha() const { return frameAlpha_; }
    QColor ink() const { return ink_; }
    // The formula's box inside the block; empty while the prompt shows.
    QRectF formulaRect() const { return formula_; }
    static QString promptText();

private:
    static int clamp(const kit::NodePosition& p, int length);
    double formulaSize() const { return env_->fontSize * 1.2; }

    QString nodeId_;
    QString latex_;  // as stored
    int length_;
    NoteBlockEnvironmentPtr env_;
    QColor ink_;
    double frameAlpha_ = 0.24;
    double margin_ = 4;  // above and below
    double padding_ = 2;  // left and right
    QSizeF size_;
    QRectF formula_;
    QString unavailable_;  // the renderer cannot start: the source and this reason show, wrapped
};

class SKERROW_APP_API MathBlockComponentBuilder : public kit::ComponentBuilder {
public:
    explicit MathBlockComponentBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    // A paragraph whose "blockType" is the named "math_block" (the plain "qvBlockType" alone
    // does not count); any other paragraph's id leaves the editor's set.
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext&, const kit::NodePtr& node) override;
    // Only for a math view model of an id in the editor's set.
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
