#pragma once

// What the note's block builders are made with: the note's look (ink, paper, font,
// ruled paper), the editor objects of the current build and the host's callbacks.
// The editor makes a fresh environment, and fresh builders, on every build and every
// change of look, so every pointer here is the current build's.

#include "utils/app_api.h"
#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/blocks/list_numbering.h"
#include "core/editor/model/editor.h"
#include "widgets/common/block_questions.h"
#include "widgets/editor_kit/component.h"

#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow::diagram {
class DiagramRenderService;
}

namespace skerrow::rich {

class TableEditHost;

// Content of a note shown by a reference or embed card.
struct SKERROW_APP_API EmbedContent {
    QString title;
    QString content;
    bool locked = false;
};

// The host's side of the note's blocks (the pane's callbacks; none in a bare editor).
struct SKERROW_APP_API NoteBlockHooks {
    // Decrypted bytes of an "att://", "attachment://" or "qv://asset/" address, or nothing.
    std::function<QCoro::Task<std::optional<QByteArray>>(QString url)> onImageResolve;
    // Stores a file as an attachment of the note; its "att://" address or nothing.
    std::function<QCoro::Task<std::optional<QString>>(QString path)> onImportAttachment;
    // Opens an attachment: its address, display name and MIME type.
    std::function<QCoro::Task<void>(QString url, QString displayName, QVariant mime)> onOpenAttachment;
    // The content of the note of a title (a "#" anchor is the host's to drop), or nothing.
    std::function<QCoro::Task<std::optional<EmbedContent>>(QString target)> onGetEmbedContent;
    // A wiki-link target or address activated by a card.
    std::function<void(QString target)> onLinkActivated;
    // Messages at the bottom of the window (the pane's snack bar): a short one for ms, and a
    // failure that stays longer. Blocks have no bar of their own.
    std::function<void(QString text, int ms)> showSnack;
    std::function<void(QString text)> showToast;
};

// The editor's way of drawing a formula: its size and its painting at a pixel size.
struct SKERROW_APP_API MathDrawing {
    std::function<QSizeF(const QString& latex, bool display, double pixelSize)> size;
    std::function<void(QPainter& painter, const QPointF& topLeft, const QString& latex, bool display, double pixelSize,
                       const QColor& ink)>
        paint;
    // Why no formula can be typeset at all (see MathRenderer::unavailable); none: drawn as usual.
    std::function<std::optional<QString>(const QString& latex)> unavailable;
};

struct SKERROW_APP_API NoteBlockEnvironment {
    QColor ink = Qt::black;
    QColor paper = Qt::white;
    QString inkHex;    // as configured (may be empty)
    QString paperHex;  // as configured (may be empty)
    QString fontFamily;
    QString noteId;  // the note the blocks are in (empty in a bare editor)
    double fontSize = 16;
    double lineHeight = 1.5;
    bool lined = false;
    double measuredLine = 0;  // the editor's measured line pitch; 0: from font size and line height
    QColor selectionColor = QColor(0x9c, 0xc4, 0xff, 0xa0);
    OrderedListHierarchyStyle listStyle = OrderedListHierarchyStyle::simple;
    ListBreakBehavior listBreak = ListBreakBehavior::headingOnly;
    bool dropCap = false;
    bool firstLineIndent = false;

    // The current build's objects (null in tests that only paint).
    kit::Editor* editor = nullptr;
    kit::Composer* composer = nullptr;
    class RichDocEditor* richEditor = nullptr;  // the editor the blocks edit through
    // The same editor as a widget (what a block's questions are shown over) and its toast, a
    // short message over it in the given page colour; null and none in a bare build.
    QWidget* editorWidget = nullptr;
    std::function<void(const QString& message, const QColor& paper)> editorToast;
    // The host's questions and pickers; none: each question answered no, no picker shown.
    std::shared_ptr<BlockQuestions> questions;
    DocumentSideTables* side = nullptr;
    TableEditHost* tableHost = nullptr;  // the editor's table edit host
    NoteBlockHooks hooks;
    // Deletes a rule paragraph, moving the caret first.
    std::function<void(const QString& nodeId)> deleteRule;
    // The task's own reminder control: asks the task's due date and lead again.
    std::function<void(const QString& nodeId)> setTaskReminder;
    // Hides or shows the editor's caret while a block's own field has the keyboard.
    std::function<void(bool)> suppressCaret;
    // Collapsed selection at a block's edge (ignored while the caret is suppressed).
    std::function<void(const QString& nodeId, bool downstream)> anchorSelection;
    // Builds a block again after the current event: its content arrived after it was drawn.
    std::function<void(const QString& nodeId)> refreshBlock;
    // An undo step before a program edit of a block (its tag).
    std::function<void(const QString& tag)> snapshot;
    // Formulas drawn by the editor's math renderer (none in tests that only paint: the
    // source is shown), the editor's math blocks, and the dialog for one of them.
    MathDrawing math;
    std::shared_ptr<struct MathBlockState> mathBlocks;
    std::function<void(const QString& nodeId, const QString& latex)> openMathEditor;
    // The process's diagram renderer (none: diagrams show their source) and the theme of
    // diagrams that name none.
    diagram::DiagramRenderService* diagrams = nullptr;
    QString diagramTheme;
    // Content of other notes and image bytes loaded for this editor's document.
    std::shared_ptr<class EmbedContentLoads> embedLoads;
    std::shared_ptr<class ImageLoads> imageLoads;

    // The measured line of the paper: what ruled paper steps by.
    double ruleUnit() const;
    // Space above and below a card: half a rule unit on plain paper, none on ruled paper.
    double cardMargin() const { return lined ? 0.0 : ruleUnit() / 2; }
    // A height rounded up to whole rule units on ruled paper (the table still sizes itself so;
    // every other block is snapped by the builders' component step).
    double snapToRule(double height) const;
    // Heading font size for levels 1 to 6.
    double headingSize(int level) const;
};

using NoteBlockEnvironmentPtr = std::shared_ptr<const NoteBlockEnvironment>;

// The typography above the note's blocks: one per build and per change of look (a change of
// the paper colour too: the editor installs its builders again).
using EditorTypography = NoteBlockEnvironment;

// The component itself without a typography, off ruled paper, with no rule unit, for a text
// block (its lines already take whole rows) or one snapped already; else the component in a
// snapper of the rule unit.
SKERROW_APP_API std::unique_ptr<kit::BlockComponent> snapBlockToRuleUnit(const EditorTypography* typography,
                                                                         std::unique_ptr<kit::BlockComponent> block);

}  // namespace skerrow::rich
