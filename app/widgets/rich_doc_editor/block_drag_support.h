#pragma once

// Block moves and drags over one rich editor: the move context the move engine works
// through, the layout provider the drag controller and the gutter read, the controller
// itself and the gutter strip over the left inset of the body.

#include "core/editor/block_drag_controller.h"
#include "core/editor/block_move_engine.h"
#include "utils/app_api.h"
#include "widgets/block_drag_gutter_strip.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace skerrow::kit {
class DocumentEditorView;
}

namespace skerrow::rich {

class RichDocEditor;

class SKERROW_APP_API RichBlockMoveContext final : public BlockMoveContext {
public:
    static constexpr double kVisibleMargin = 48;
    static constexpr qint64 kScrollMs = 150;

    explicit RichBlockMoveContext(RichDocEditor& editor) : editor_(editor) {}
    kit::Document& document() override;
    int virtualHeaderOffset() const override;
    std::optional<kit::DocumentSelection> getCurrentSelection() const override;
    void setSelection(const kit::DocumentSelection& selection) override;
    void pushHistorySnapshot(bool force, const QString& tag) override;
    void invalidateCaches() override;
    void markDirtyAndSerialize(const QString& reason) override;
    // After the next frame: scrolls a block lying within 48 px of the viewport's edges or
    // beyond them just inside that margin.
    void ensureNodeVisible(const QString& nodeId) override;
    void refreshUI() override;
    void blocksMoved(const std::vector<QString>& ids, int from, int to) override {
        if (onMoved) onMoved(ids, from, to);
    }
    std::function<void(const std::vector<QString>&, int, int)> onMoved;

private:
    RichDocEditor& editor_;
};

class SKERROW_APP_API RichBlockDragLayout final : public BlockDragLayoutProvider {
public:
    explicit RichBlockDragLayout(RichDocEditor& editor) : editor_(editor) {}
    double contentLeftOffset() const override;
    double contentAreaWidth() const override;
    std::optional<QRectF> getEditorGlobalRect() const override;
    std::optional<QRectF> getNodeGlobalRect(const QString& nodeId) const override;
    std::optional<BlockDragHit> hitTestNodeAtGlobalY(double globalY) const override;
    std::vector<QString> getBodyNodeIds() const override;
    QString getNodeTypeName(const QString& nodeId) const override;
    QString getNodePreviewText(const QString& nodeId) const override;
    std::optional<double> scrollOffset() const override;
    double maxScrollExtent() const override;
    void jumpScrollTo(double offset) override;

private:
    kit::DocumentEditorView* view() const;
    RichDocEditor& editor_;
};

class SKERROW_APP_API BlockDragSupport : public QObject {
    Q_OBJECT

public:
    static constexpr int kGutterMinWidth = 1;

    explicit BlockDragSupport(RichDocEditor& editor);
    ~BlockDragSupport() override;

    RichBlockMoveContext& moveContext() { return moves_; }
    RichBlockDragLayout& layout() { return layout_; }
    BlockDragController& controller() { return *controller_; }
    // The strip over the body's left inset; none while that inset is 0 wide.
    BlockDragGutterStrip* gutter() const { return gutter_; }
    // Places the strip over the current view's left inset again.
    void placeGutter();

signals:
    // A run of blocks moved (ids, the document index of its first block before and after).
    void moved(const QStringList& ids, int from, int to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachView();

    RichDocEditor& editor_;
    RichBlockMoveContext moves_;
    RichBlockDragLayout layout_;
    std::unique_ptr<BlockDragController> controller_;
    QPointer<BlockDragGutterStrip> gutter_;
    QPointer<kit::DocumentEditorView> view_;
    bool handedToPane_ = false;
};

}  // namespace skerrow::rich
