#pragma once

// The diagram block in the editor: a paragraph marked as a diagram, read into the values its
// surface starts from, and shown by a surface kept by key across builds ("diagram_" + id).
// What is read from the node is held to what the choosers offer: numbers that are not finite
// are absent, widths and layout values clamped to their ranges, accents only "#RGB" or
// "#RRGGBB" (options arrive by sync and import as well as from our own controls).

#include "utils/app_api.h"
#include "widgets/blocks/diagram/diagram_editor_callbacks.h"
#include "widgets/blocks/diagram/diagram_fullscreen_types.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/blocks/atom_block_component.h"
#include "widgets/editor_kit/component.h"

#include <QHash>
#include <QPointer>

namespace skerrow::rich {

class DiagramSurface;

// The chooser ranges.
inline constexpr double kMinDiagramWidth = 80;
inline constexpr double kMaxDiagramWidth = 2000;

struct SKERROW_APP_API DiagramBlockValues {
    QString code;      // the node's text as stored (U+200B kept)
    QString language;  // "mermaid" when none is stored
    QString theme;     // the block's own theme, else the default
    std::optional<QString> accentColor;  // "#RRGGBB", upper case
    DiagramLayoutValues layout;
    std::optional<double> displayWidth;  // 80..2000
    std::optional<int> renderWidth;      // 400..4000
    QString align = QStringLiteral("center");
    bool operator==(const DiagramBlockValues&) const = default;

    // The values of a diagram paragraph; defaultTheme stands for a block without one.
    static DiagramBlockValues read(const kit::Node& node, const QString& defaultTheme);
};

// "#RGB" or "#RRGGBB" (the "#" may be missing, any case) as "#RRGGBB"; none otherwise.
SKERROW_APP_API std::optional<QString> normalizedAccent(const QString& text);
// Whether the builder claims the node: a paragraph whose "blockType" is the diagram kind.
SKERROW_APP_API bool isDiagramBlockNode(const kit::Node& node);

// What the toolbar's tools are opened through (the pickers and the fullscreen editor). One
// set for the process; empty hooks leave their buttons without effect.
SKERROW_APP_API void setDiagramSurfaceHooks(DiagramSurfaceHooks hooks);
SKERROW_APP_API const DiagramSurfaceHooks& diagramSurfaceHooks();

// Builds the diagram blocks of one editor build; its caches are per builder (a build makes a
// new one), keyed by node id. Each block's editor callbacks come from `editor` when it is made
// (none: the block changes nothing).
class SKERROW_APP_API DiagramBlockBuilder : public kit::ComponentBuilder {
public:
    explicit DiagramBlockBuilder(NoteBlockEnvironmentPtr env, std::function<DiagramEditorCallbacks()> editor = {})
        : env_(std::move(env)), editor_(std::move(editor)) {}
    std::unique_ptr<kit::ViewModel> createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) override;
    std::unique_ptr<kit::BlockComponent> createComponent(const kit::BuildContext& context, kit::ViewModel& vm) override;
    const QHash<QString, DiagramBlockValues>& cached() const { return values_; }

private:
    NoteBlockEnvironmentPtr env_;
    std::function<DiagramEditorCallbacks()> editor_;
    QHash<QString, DiagramBlockValues> values_;
};

// The block: two caret stops at its edges (the paragraph's offsets 0 and its length), the
// whole block selected between them; the surface lies over it.
class SKERROW_APP_API DiagramBlockComponent : public AtomBlockComponent {
public:
    DiagramBlockComponent(const kit::StyleProps& style, int textLength, DiagramSurface* surface);
    void layout(double width) override;
    void paint(QPainter& painter, const kit::PaintContext& context) const override;
    QWidget* hostedWidget() const override;
    DiagramSurface* surface() const;

private:
    QRectF atomBox() const override { return paddedBox(size_, style_); }

    kit::StyleProps style_;
    QPointer<QWidget> surface_;
};

}  // namespace skerrow::rich
