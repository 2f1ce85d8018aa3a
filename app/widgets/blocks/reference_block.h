#pragma once

// Reference blocks: a paragraph that points at another note (or one block of it), drawn
// as a card with the target's title, a reference or embed badge, an optional block chip
// and, by its preview mode, a snippet or the whole text of the target, loaded through the
// host. The card has two caret stops, before and after it; a click opens the target.

#include "models/document/ref_declarations.h"
#include "widgets/blocks/atom_block_component.h"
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

class SKERROW_APP_API ReferenceCardComponent : public AtomBlockComponent {
public:
    ReferenceCardComponent(const kit::ViewModel& vm, RefCardData data, int textLength, NoteBlockEnvironmentPtr env);
    void layout(double width) override;
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    bool handlePress(const QPointF& local) override;

    const RefCardData& data() const { return data_; }
    bool loading() const { return loading_; }
    bool locked() const { return locked_; }
    const QString& previewText() const { return preview_.text(); }
    bool canOpen() const { return !data_.noteId.isEmpty(); }
    QRectF cardRect() const;

private:
    QRectF atomBox() const override { return cardRect(); }

    QString nodeId_;
    RefCardData data_;
    NoteBlockEnvironmentPtr env_;
    kit::StyleProps style_;
    bool loading_ = false;
    bool locked_ = false;
    CardText preview_;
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
