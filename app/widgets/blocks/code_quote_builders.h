#pragma once

// Code blocks, quotes and italic spacing. The code block and quote builders wrap the
// kit's text component, so typing, selection and carets stay the kit's; they add the
// tinted surface with its language chip, and the quote's stripe. The italic spacing
// builder draws nothing: it gives the last letter of an italic run that more text
// follows a little letter spacing, in the view model's copy of the text only.

#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

namespace skerrow::rich {

// Display-only mark of an italic run's last letter; never stored.
inline const QString kItalicTrailing = QStringLiteral("_qv_italic_trailing");
// A copy of the text whose italic runs that end before its last character carry the
// mark on their last character; nothing for an empty text or one without italics.
SKERROW_APP_API std::optional<kit::AttributedText> addItalicBoundarySpacing(const kit::AttributedText& text);

class SKERROW_APP_API ItalicSpacingBuilder : public kit::ComponentBuilder {
public:
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;
};

// The surface's inner padding (left and right, top and bottom) for a rule unit.
SKERROW_APP_API QPointF codeBlockInnerPadding(bool lined, double ruleUnit);

class SKERROW_APP_API CodeBlockComponent : public kit::TextComponent {
public:
    CodeBlockComponent(const kit::TextViewModel& vm, QString language, QColor ink, QRectF surfaceInset);
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    const QString& language() const { return language_; }
    // The surface in the block's coordinates.
    QRectF surfaceRect() const;
    // The language chip: upper-case label, 8 below the surface's top and 10 in from its right;
    // painted only, so clicks and the caret go through it to the text.
    QRectF chipRect() const;
    QString chipLabel() const { return language_.toUpper(); }

private:
    QString language_;
    QColor ink_;
    QRectF inset_;  // left, top, right, bottom of the surface inside the block
};

class SKERROW_APP_API CodeBlockComponentBuilder : public kit::ComponentBuilder {
public:
    explicit CodeBlockComponentBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

class SKERROW_APP_API BlockquoteComponent : public kit::TextComponent {
public:
    BlockquoteComponent(const kit::TextViewModel& vm, QColor stripe);
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    QRectF stripeRect() const;

private:
    QColor stripe_;
};

class SKERROW_APP_API BlockquoteComponentBuilder : public kit::ComponentBuilder {
public:
    explicit BlockquoteComponentBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
