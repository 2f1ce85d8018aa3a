#pragma once

// Two optional presentations of body paragraphs, each switched on by a note setting: a
// drop cap (the first letter of the note's first content paragraph three lines tall
// beside it) and a first-line indent of twice the font size. Both leave the document
// alone: the cap's letter is hidden in the displayed copy of the text only, and the indent
// is a display-only insertion.

#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

namespace skerrow::rich {

inline const QString kDropCapHidden = QStringLiteral("qv_drop_cap_hidden");

// A paragraph node with no block type or a "paragraph" one.
SKERROW_APP_API bool isPlainBodyParagraph(const kit::Node& node);
// Text not empty and some of it under "h1_body" .. "h6_body".
SKERROW_APP_API bool isHeadingStyled(const kit::Node& node);
// The first plain body paragraph with text that is not a heading; empty when none.
SKERROW_APP_API QString firstContentParagraphId(const kit::Document& document);

struct SKERROW_APP_API DropCapGeometry {
    double capFontSize = 0;  // font size x 3.2
    QSizeF box;              // cap font size x 0.85 + 8 wide, font size x 1.6 x 3 high
};
SKERROW_APP_API DropCapGeometry dropCapGeometry(double fontSize);

class SKERROW_APP_API DropCapComponent : public kit::TextComponent {
public:
    DropCapComponent(const kit::TextViewModel& vm, QString letter, QFont capFont, QColor color, DropCapGeometry geometry);
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    const QString& letter() const { return letter_; }
    QRectF capRect() const;

protected:
    void paintLeading(QPainter& painter, const QRectF& area) const override;

private:
    QString letter_;
    QFont capFont_;
    QColor color_;
    DropCapGeometry geometry_;
    mutable bool selectedFromStart_ = false;
    QColor selectionColor_;
};

class SKERROW_APP_API DropCapParagraphBuilder : public kit::ComponentBuilder {
public:
    explicit DropCapParagraphBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
    // The first content paragraph, found again when the number of nodes changes.
    QString firstId_;
    int cachedCount_ = -1;
};

class SKERROW_APP_API FirstLineIndentParagraphBuilder : public kit::ComponentBuilder {
public:
    explicit FirstLineIndentParagraphBuilder(double indent) : indent_(indent) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

private:
    double indent_;
};

}  // namespace skerrow::rich
