#pragma once

// Embed blocks: a paragraph whose "embedTarget" names another note (a title, optionally
// "#" and a block anchor), drawn read-only as a card with the target's title and the
// first part of its text, loaded through the host; load failures and missing notes are
// said on the card. A click opens the target, anchor included.

#include "widgets/blocks/atom_block_component.h"
#include "widgets/blocks/card_text.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

namespace skerrow::rich {

// The first 300 code units and "..." for a longer text.
SKERROW_APP_API QString embedExcerpt(const QString& text);

class SKERROW_APP_API EmbedCardComponent : public AtomBlockComponent {
public:
    enum class Body { loading, failed, notFound, text, locked };

    EmbedCardComponent(const kit::ViewModel& vm, QString target, NoteBlockEnvironmentPtr env);
    void layout(double width) override;
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    bool handlePress(const QPointF& local) override;

    Body body() const { return body_; }
    const QString& title() const { return title_; }
    const QString& bodyText() const { return text_.text(); }
    bool dark() const { return dark_; }
    QRectF cardRect() const;

private:
    QRectF atomBox() const override { return cardRect(); }

    QString nodeId_;
    QString target_;
    NoteBlockEnvironmentPtr env_;
    kit::StyleProps style_;
    Body body_ = Body::loading;
    QString title_;
    bool dark_ = false;
    CardText text_;
    double headerHeight_ = 0;
};

class SKERROW_APP_API EmbedBlockBuilder : public kit::ComponentBuilder {
public:
    explicit EmbedBlockBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
