#pragma once

// Horizontal rules: a paragraph marked as a rule (RuleMeta), carrying "hr_line", or typed
// as three or more "-", "*" or "_" (and the kit's own rule nodes) drawn as a thin line
// with two caret stops, a selection tint and a close button while selected.

#include "utils/app_api.h"
#include "widgets/blocks/atom_block_component.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"

namespace skerrow::rich {

// Whether a paragraph counts as a rule.
SKERROW_APP_API bool isRuleParagraph(const kit::Node& node);
// The line's colour from the ink text ("#RRGGBB" or "#AARRGGBB"; anything else: fallback),
// at 30 % on a light ink and 55 % on a dark one.
SKERROW_APP_API QColor ruleLineColor(const QString& inkHex, const QColor& fallback);
// Space above and below the 24-pixel box.
SKERROW_APP_API double ruleSpacing(bool lined, double ruleUnit);

struct SKERROW_APP_API HrViewModel : kit::ViewModel {
    int textLength = 1;
    bool textual = true;  // a paragraph (text stops 0 and length); else a kit rule node
};

class SKERROW_APP_API HrComponent : public AtomBlockComponent {
public:
    HrComponent(const HrViewModel& vm, NoteBlockEnvironmentPtr env);
    void layout(double width) override;
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    QRectF caretRect(const kit::NodePosition& position) const override;
    bool handlePress(const QPointF& local) override;
    QRectF closeButtonRect() const;
    QColor lineColor() const { return line_; }
    double spacing() const { return spacing_; }

private:
    QRectF atomBox() const override;

    QString nodeId_;
    kit::StyleProps style_;
    NoteBlockEnvironmentPtr env_;
    QColor line_;
    double spacing_ = 10;
    mutable bool selected_ = false;  // as last painted: the close button answers only then
};

// Removes a rule paragraph, the caret first going to the start of the next block, else
// the end of the one before; a note that held only the rule gets an empty paragraph.
SKERROW_APP_API void deleteRuleNode(kit::Editor& editor, const QString& nodeId, const QString& newParagraphId);

class SKERROW_APP_API HrComponentBuilder : public kit::ComponentBuilder {
public:
    explicit HrComponentBuilder(NoteBlockEnvironmentPtr env) : env_(std::move(env)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext&, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext&, kit::ViewModel& vm) override;

private:
    NoteBlockEnvironmentPtr env_;
};

}  // namespace skerrow::rich
