#pragma once

// Reference blocks: a paragraph that points at another note (or one block of it), drawn
// as a card with the target's title, a reference or embed badge, an optional block chip
// and, by its preview mode, a snippet or the whole text of the target, loaded through the
// host. The card has two caret stops, before and after it; a click opens the target.

#include "models/document/ref_declarations.h"
#include "widgets/blocks/card_text.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

namespace skerrow::rich {

using skerrow::RefMode;
using skerrow::RefPreview;

struct SKERROW_APP_API RefCardData {
    QString title;         // "target_title", else "Unknown reference" / "未知引用"
    QString noteId;        // empty: the card cannot be opened
    QString blockId;       // empty: no chip
    RefMode mode = RefMode::reference;        // "embed" exactly, else reference
    RefPreview preview = RefPreview::snippet;  // by name; unknown: snippet
    static RefCardData read(const kit::Node& node);
};

// The first 150 code units and "..." for a longer text.
SKERROW_APP_API QString referenceSnippet(const QString& text);
// What a card shows of loaded content by its preview mode (none while locked or for titles).
SKERROW_APP_API QString referencePreviewText(const std::optional<EmbedContent>& content, RefPreview preview);
// The card's ink from the paper: a dark grey over light paper, a light grey over dark.
SKERROW_APP_API QColor referenceInk(const QColor& paper);

class SKERROW_APP_API ReferenceCardComponent : public kit::BlockComponent {
public:
    ReferenceCardComponent(const kit::ViewModel& vm, RefCardData data, int textLength, NoteBlockEnvironmentPtr env);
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
    bool handlePress(const QPointF& local) override;

    const RefCardData& data() const { return data_; }
    bool loading() const { return loading_; }
    bool locked() const { return locked_; }
    const QString& previewText() const { return preview_.text(); }
    bool canOpen() const { return !data_.noteId.isEmpty(); }
    QRectF cardRect() const;

private:
    bool atEnd(const kit::NodePosition& p) const;

    QString nodeId_;
    RefCardData data_;
    int length_;
    NoteBlockEnvironmentPtr env_;
    kit::StyleProps style_;
    bool loading_ = false;
    bool locked_ = false;
    CardText preview_;
    QSizeF size_;
    double headerHeight_ = 0;
};

class SKERROW_APP_API ReferenceBlockBuilder : public kit::ComponentBuilder {
public:
    explicit ReferenceBlockBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
