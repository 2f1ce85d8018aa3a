#pragma once

// The rich editor's keyboard: the key handler that sees every key press first while
// the editor has focus (undo and redo, format and block shortcuts, zoom, the clipboard
// keys, select-all, the special Enter of code blocks, diagrams and prefix lists,
// Escape) and the editor's own actions at the head of the kit's action chain (atomic
// deletion, smart Enter in headings and quotes, list and task indentation, image
// caption keys, task completion, and the filter that hands the handler's shortcuts to
// the window rather than to the kit's defaults). docs/rich_editor_keys.md is the map.

#include "core/editor/model/nodes.h"
#include "utils/app_api.h"
#include "widgets/editor_kit/keyboard.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace skerrow::rich {

class RichDocEditor;

// The collaborators of other parts of the editor that keys reach. A hook left empty
// leaves its key to the rest of the chain (and the window).
struct EditorKeyHooks {
    std::function<void(const QString& align)> setBlockAlign;  // "left", "center", "right"
    // Escape: true when it closed the selection toolbar, resp. disarmed the format painter.
    std::function<bool()> dismissSelectionToolbar, disarmFormatPainter;
    // Escape: true when it closed the AI suggestion panel (its job cancelled).
    std::function<bool()> dismissAiSuggestion;
    // The inline completion: shown, accept, dismiss, and the idle timer restarted on a key.
    std::function<bool()> ghostTextShown;
    std::function<void()> acceptGhostText, dismissGhostText, restartGhostTimer;
};

class SKERROW_APP_API EditorKeys {
public:
    static constexpr int kMaxTaskIndent = 99;

    explicit EditorKeys(RichDocEditor& editor) : editor_(editor) {}

    EditorKeyHooks& hooks() { return hooks_; }

    // The view's key handler: true when it took the press.
    bool onKeyEvent(QKeyEvent& event);
    // The editor's own actions, in chain order, ending with the pass filter; the kit's
    // defaults follow them.
    std::vector<kit::KeyboardAction> chainActions(std::vector<kit::KeyboardAction> overlayActions,
                                                  std::vector<kit::KeyboardAction> typedShortcuts);
    // The 18 key combinations the filter hands to the window.
    static const QList<QKeySequence>& passFilterShortcuts();

    // An embedded block (table cell, formula editor) has the keyboard: the clipboard,
    // undo and select-all keys are left to it.
    void setSuppressEditorCaret(bool on) { suppressEditorCaret_ = on; }
    bool suppressEditorCaret() const { return suppressEditorCaret_; }
    bool ctrlVPasteBusy() const { return ctrlVPasteBusy_; }

    // Enter in a line that starts with a text list prefix ("• ", "☐ ", "2) ", which goes on as
    // "3) "): true when it continued or ended the list.
    bool smartListEnter();
    // When the handler last saw a key press (clock milliseconds; none yet: nothing).
    std::optional<qint64> lastKeyDownMs() const { return lastKeyDownMs_; }

private:
    bool handleEnter();
    bool handleFormatShortcut(const QKeyEvent& e);
    void zoomTo(double size);
    void handleCtrlVPaste();
    void pasteAsPlainText();
    void clearInlineFormattingOnEmptyNewParagraph();
    bool caretInStructuralBlock() const;
    bool caretInsideMathSpan() const;

    kit::KeyResult atomicDeletion(const QKeyEvent& e);
    kit::KeyResult linkDeletionProtection(const QKeyEvent& e);
    // Left and Right step over the brackets of a link written out in a paragraph as a whole.
    kit::KeyResult linkNavigation(const QKeyEvent& e);
    kit::KeyResult smartHeadingQuoteEnter(const QKeyEvent& e);
    kit::KeyResult codeBlockEnterHalt(const QKeyEvent& e);
    kit::KeyResult imageCaptionTab(const QKeyEvent& e);
    kit::KeyResult taskTabIndent(const QKeyEvent& e);
    kit::KeyResult listTaskBackspace(const QKeyEvent& e);
    kit::KeyResult imageCaptionBackspace(const QKeyEvent& e);
    kit::KeyResult toggleTaskCompletion(const QKeyEvent& e);

    RichDocEditor& editor_;
    EditorKeyHooks hooks_;
    bool suppressEditorCaret_ = false;
    std::optional<qint64> lastKeyDownMs_;
    bool tabFromKeyboard_ = false;
    bool ctrlVPasteBusy_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The text with every U+200B removed and trimmed is empty.
SKERROW_APP_API bool isEffectivelyEmptyText(const QString& text);
// The offset after the last "\n" before offset (0 when none).
SKERROW_APP_API int lineStartOf(const QString& text, int offset);
// A rule, code, formula, diagram, canvas, drawing or attachment paragraph.
SKERROW_APP_API bool isAtomicParagraphNode(const kit::Node& node);
SKERROW_APP_API bool isHrNode(const kit::Node& node);
// Selects from the first to the last body position (the virtual header and footer left out).
SKERROW_APP_API void selectAllBody(RichDocEditor& editor);

}  // namespace skerrow::rich
