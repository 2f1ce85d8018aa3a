#pragma once

// Blocks that are not plain text, put in after the caret's block (handwriting canvas,
// whiteboard, diagram, fold, rule, table), and the operations through which embedded
// blocks edit their own node: a diagram's source, width, theme and other metadata, its
// copy, the focus coming back to the editor, and the blocks' menu registry. One per
// editor.

#include "core/editor/model/nodes.h"
#include "utils/app_api.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow {
class InkCanvasStates;
}

namespace skerrow::rich {

class RichDocEditor;

class SKERROW_APP_API EmbeddedBlocks {
public:
    // Opens a block's own menu at a screen position.
    using MenuOpener = std::function<void(QPointF screenPos)>;

    explicit EmbeddedBlocks(RichDocEditor& editor);
    ~EmbeddedBlocks();

    // The editor's drawing states: its ink blocks rebuilt (a restyle) find the state they had,
    // and another editor never reaches them.
    const std::shared_ptr<InkCanvasStates>& inkCanvasStates() const { return inkStates_; }

    void insertInkCanvasBlock();
    void insertCanvasBlock();
    void insertDiagramBlock();
    void insertFoldMarker();
    void insertHrBlock();
    void insertTable(int columns, int rows);

    // Diagram blocks; each does nothing unless the id names a paragraph.
    void onDiagramWidthChanged(const QString& nodeId, std::optional<double> width);
    void onDiagramDuplicate(const QString& nodeId);
    void onDiagramCodeChanged(const QString& nodeId, const QString& source);
    // An invalid value removes the key.
    void onDiagramMetadataChanged(const QString& nodeId, const QString& key, const QVariant& value);
    void onDiagramThemeChanged(const QString& nodeId, const QString& theme, std::optional<QString> accentColor = {},
                               std::optional<QVariantMap> layout = {});
    // An embedded block gives the editing back: the editor's caret shows again.
    void handleEmbeddedFocusReturn();
    // An embedded block edits its own text: the editor's caret hides, its selection goes.
    void enterEmbeddedEdit();
    // Removes a diagram block (no undo step of its own).
    void deleteDiagramBlock(const QString& nodeId);
    // What a block writes back before the document is flushed (none: forget it).
    void registerEmbeddedCommit(const QString& nodeId, std::function<void()> commit);
    // Every block writes its edits not yet in the document.
    void commitOpenEdits();
    // Without an opener the node's entry goes.
    void registerEmbeddedBlockMenu(const QString& nodeId, MenuOpener opener);
    const MenuOpener* menuOpener(const QString& nodeId) const;
    int registeredMenus() const { return int(menus_.size()); }
    void pinFromEmbeddedPointerDown() {}
    void cancelEmbeddedScrollPin();
    int scrollPinGeneration() const { return scrollPinGeneration_; }

    // The ink canvas settings of a new block (portrait: taller than wide).
    static QVariantMap newInkCanvasAttrs(const QString& paperStyle, const QString& lineStyle, const QString& lineColor,
                                         bool portrait);
    static const QString& defaultDiagramSource();
    // The note format's rule: seven U+2015 under "hr_line", marked as a rule (RuleMeta).
    static kit::NodePtr ruleParagraph(const QString& id);

private:
    // A block and its caret paragraph after the caret's block (or the last one), one batch.
    void insertBlockWithCaret(const QString& tag, QVariantMap metadata, const QString& text);
    // Replaces a diagram paragraph by one with the same id, text and changed metadata.
    void replaceDiagram(const QString& nodeId, const std::function<void(QVariantMap&)>& change,
                        std::optional<QString> text = {});

    RichDocEditor& editor_;
    QHash<QString, MenuOpener> menus_;
    QHash<QString, std::function<void()>> commits_;
    int scrollPinGeneration_ = 0;
    std::shared_ptr<InkCanvasStates> inkStates_;
};

}  // namespace skerrow::rich
