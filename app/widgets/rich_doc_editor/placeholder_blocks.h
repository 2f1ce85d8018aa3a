#pragma once

// Plain stand-ins for the block kinds whose own components are still to come: a table as a
// read-only grid of its cells, a diagram's code in monospace (formulas have their own
// component now; their content here serves a formula marked only in plain text), a
// drawing and a whiteboard by their size. Each is read-only, selected and deleted as a
// whole, and leaves its node untouched, so that nothing a note stores is ever left
// invisible and all of it is saved as it was read. Each builder stands last in its kind's
// slot: a full component put there before it wins. Inline formulas show their source too.

#include "utils/app_api.h"
#include "core/editor/model/editor.h"
#include "widgets/blocks/atom_block_component.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/component.h"
#include "widgets/rich_doc_editor/editor_builders.h"
#include "widgets/rich_doc_editor/inline_formula.h"

#include <QPointer>
#include <QWidget>

namespace skerrow::rich {

enum class PlaceholderKind : quint8 { table, mathBlock, diagram, whiteboard, drawing };

// What a placeholder shows of its block.
struct SKERROW_APP_API PlaceholderContent {
    PlaceholderKind kind = PlaceholderKind::table;
    QString title;    // "Table", "Formula", "Diagram", "Whiteboard", "Drawing"
    QString detail;   // "3 × 2", "mermaid", "2000 × 1500 · 12 strokes"; may be empty
    QString source;   // monospace text: the formula, the diagram's code
    std::vector<QStringList> cells;  // the table's rows
    QString accessibleName;          // "Table placeholder, 3 × 2"
    QString accessibleDescription;   // "3 columns, 2 rows", or the source
    QStringList notes;               // lines under the source (a diagram's diagnostics)
};

// The content of a node's placeholder; nothing when the node is none of the kinds.
SKERROW_APP_API std::optional<PlaceholderContent> placeholderContentOf(const kit::Node& node);

// The card a placeholder hosts over its block: paints the content in the note's ink on a
// tint of its paper, whatever style sheet the application has; mouse events go through to
// the editor, which places the caret at the card's edges.
class SKERROW_APP_API PlaceholderCard : public QWidget {
    Q_OBJECT

public:
    PlaceholderCard(PlaceholderContent content, QColor ink, QColor paper, double fontSize, QWidget* parent = nullptr);
    const PlaceholderContent& content() const { return content_; }
    QColor inkColor() const { return ink_; }
    QColor cardColor() const;
    void setSelected(bool selected, const QColor& tint);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Shows other content (a diagram's render answer) in place of the first.
    void setContent(PlaceholderContent content);
    // The card's rounded face, title line and selection tint; answers the title's bottom.
    int paintFrame(QPainter& p) const;
    int titleHeight() const;

private:
    QFont titleFont() const;
    QFont bodyFont() const;
    QFont cellFont() const;
    // Per row of the grid: its height at the given inner width.
    std::vector<int> rowHeights(int innerWidth) const;

    PlaceholderContent content_;
    QColor ink_;
    QColor paper_;
    double fontSize_;
    bool selected_ = false;
    QColor tint_;
};

struct SKERROW_APP_API PlaceholderViewModel : kit::ViewModel {
    PlaceholderContent content;
    int textLength = 0;  // the paragraph's length (its caret stops 0 and length); -1: a block node
};

// Two caret stops at the card's edges, the whole card selected between them.
class SKERROW_APP_API PlaceholderComponent : public AtomBlockComponent {
public:
    PlaceholderComponent(const PlaceholderViewModel& vm, NoteBlockEnvironmentPtr env);
    ~PlaceholderComponent() override;
    void layout(double width) override;
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    QWidget* hostedWidget() const override { return card_; }
    PlaceholderCard* card() const { return card_; }

private:
    QRectF atomBox() const override { return paddedBox(size_, style_); }

    kit::StyleProps style_;
    QPointer<PlaceholderCard> card_;
};

class SKERROW_APP_API PlaceholderBlockBuilder : public kit::ComponentBuilder {
public:
    PlaceholderBlockBuilder(PlaceholderKind kind, NoteBlockEnvironmentPtr env) : kind_(kind), env_(std::move(env)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;

private:
    PlaceholderKind kind_;
    NoteBlockEnvironmentPtr env_;
};

// The placeholder builders, each after whatever its slot holds already.
SKERROW_APP_API void addPlaceholderBuilders(SlotBuilders& bySlot, const NoteBlockEnvironmentPtr& env);

// Whether a paragraph shows as a placeholder: text typed at its caret stops is not taken
// into it (its stored block would not keep the text).
SKERROW_APP_API bool isPlaceholderParagraph(const kit::Node& node);
// The editor's handler for text typed or pasted at such a paragraph: a new paragraph before
// it (at its first stop) or after it holds the text; Enter makes an empty one there; typing
// over the selected block takes its place. Nothing for any other request.
SKERROW_APP_API std::optional<kit::EditCommand> placeholderTextCommand(const kit::EditRequest& request,
                                                                       const kit::EditContext& context);

}  // namespace skerrow::rich
