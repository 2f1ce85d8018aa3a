#pragma once

// How the editor pane drives the rich editor it shows: undo and redo, block inserts,
// scrolls and the published undo state. Bound to one editor at a time; every entry
// point is a no-op without one, and a failure inside is logged, never thrown at
// the pane.

#include "utils/app_api.h"
#include "widgets/rich_doc_editor/snapshot_history.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace skerrow::rich {

class RichDocEditor;

class SKERROW_APP_API WysController : public QObject {
    Q_OBJECT

public:
    explicit WysController(QObject* parent = nullptr) : QObject(parent) {}

    void attach(RichDocEditor* editor);
    // Forgets the editor only when it is the one bound.
    void detach(RichDocEditor* editor);
    RichDocEditor* editor() const { return editor_; }

    // Runs op on the bound editor; false when none is bound or op failed (logged).
    bool safeExecute(const std::function<void(RichDocEditor&)>& op, const char* what = "operation");

    bool undo();
    bool redo();
    bool canUndo() const { return state_.canUndo; }
    bool canRedo() const { return state_.canRedo; }
    void syncHistoryState(WysUndoState state);

    bool insertHorizontalRule();
    bool insertImage(const QString& url, const QString& alt = {});
    bool scrollToBlock(const QString& nodeId);
    bool scrollToHeading(int index);
    bool scrollToTask(int index);
    QString markdown() const;

signals:
    void undoStateChanged(bool canUndo, bool canRedo);

private:
    QPointer<RichDocEditor> editor_;
    WysUndoState state_;
};

}  // namespace skerrow::rich
