#pragma once

// Formulas in the rich editor: inline formulas (a placeholder object in the text; older
// notes also hold a marked U+FFFC or a source between two U+2066 sentinels) and math
// blocks (a paragraph whose text is the LaTeX). Every edit goes through the host's math
// dialog, in which the user may switch the formula between inline and block; leaving
// it in the other mode converts the formula. One per editor.

#include "core/editor/model/attributed_text.h"
#include "utils/app_api.h"

#include <QMetaObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow::rich {

class RichDocEditor;
struct MathEditResult;

class SKERROW_APP_API MathEditing {
public:
    static constexpr qint64 kOpenPauseMs = 100;    // after an insert from the panel
    static constexpr qint64 kMenuPauseMs = 50;     // after the menu's selection comes back
    static constexpr qint64 kDoubleClickMs = 400;
    static constexpr qint64 kAfterCloseMs = 600;   // no click detection after the dialog closed
    static constexpr qint64 kAfterKeyMs = 200;     // nor right after a key press

    explicit MathEditing(RichDocEditor& editor);
    ~MathEditing();
    MathEditing(const MathEditing&) = delete;
    MathEditing& operator=(const MathEditing&) = delete;

    // Inline: trimmed, "$$..$$", "$..$" and "\(..\)" unwrapped, line breaks made spaces;
    // empty gives " ". Line form: only the line breaks.
    static QString normalizeInlineSource(const QString& latex);
    static QString lineForm(const QString& latex);
    static kit::Placeholder placeholderFor(const QString& latex);

    // From the formula panel: inserts, then opens the new formula in the dialog.
    QCoro::Task<void> insertLatexFromToolbar(QString latex, bool asBlock);
    void insertMathInlineAtCaret(const QString& latex);
    void insertMathBlockNodeAtCaret(const QString& latex);
    // The context menu's formula entry (inline) and the insert commands: the dialog first,
    // then the insert in the mode it was left in.
    QCoro::Task<void> openFormulaEditorFromMenu(bool asBlock = false);
    QCoro::Task<std::optional<MathEditResult>> showMathEditDialog(QString latex, bool isBlock);

    // The keyboard's double press (F2): the formula the selection stands at opens in the
    // dialog, a math block the selection touches or an inline formula beside the caret.
    // False when there is none.
    bool openFormulaAtSelection();

    // Run on every selection change: the second click within 400 ms on a formula opens it.
    void checkInlineMathPlaceholderClick();
    QCoro::Task<void> onInlineMathPlaceholderTap(kit::Placeholder placeholder);
    QCoro::Task<void> onInlineMathTap(int offset, QString latex, QString nodeId);
    QCoro::Task<void> onBlockMathTap(QString latex, QString nodeId);

    void replaceInlineMathPlaceholderContent(int offset, const QString& latex, const QString& nodeId);
    void replaceInlineMathContent(int offset, const QString& latex, const QString& nodeId);
    void replaceBlockMathContent(const QString& latex, const QString& nodeId);
    void convertInlinePlaceholderToBlock(int offset, const QString& latex, const QString& nodeId);
    void convertInlineMathToBlock(int offset, const QString& latex, const QString& nodeId);
    void convertBlockMathToInline(const QString& latex, const QString& nodeId);
    void insertBlockMathAtIndex(int index, const QString& latex);

    bool placeholderDialogOpen() const { return placeholderDialogOpen_; }
    bool clickArmed() const { return armedAt_.has_value(); }

private:
    bool mounted() const;
    // Snapshot, draft and (after the frame) the caret; emitAfterCaret: the draft goes out
    // after the caret was placed.
    void finish(const QString& label, std::optional<std::pair<QString, int>> caret, bool emitAfterCaret = false);
    void insertBlockPair(int index, const QString& latex, const QString& label);

    RichDocEditor& editor_;
    QMetaObject::Connection selectionHook_;
    bool placeholderDialogOpen_ = false;
    std::optional<qint64> placeholderDialogClosedAt_;
    std::optional<qint64> armedAt_;
    QString armedNode_;
    int armedOffset_ = -1;
};

}  // namespace skerrow::rich
