#pragma once

// Input-method composition for the editor view: the composing (preedit) text shown
// at the caret as a display-only insertion with the input method's formats, never in
// the model; commits and replacement ranges relative to the caret; and how a
// composition ends: softly (undo, Enter, deletions: the text goes), kept as typed text
// (a click, focus moving on inside the window: what the user sees stays), or with the
// block a program edit took away.

#include <QInputMethodEvent>
#include <QRectF>
#include <QString>
#include <optional>

#include "core/editor/model/editor.h"

namespace skerrow::kit {

class DocumentEditorView;

struct ComposingRegion {
    DocumentPosition at;  // where the composing text sits in the model
    QString text;
    int cursor = 0;  // caret inside the composing text
};

class InputComposition {
public:
    explicit InputComposition(DocumentEditorView& view) : view_(view) {}

    const std::optional<ComposingRegion>& region() const { return region_; }
    bool isActive() const { return region_.has_value(); }

    // The input method's event: its commit (with any replacement range), then the new
    // composing text.
    void handleEvent(QInputMethodEvent& event);
    // Ends without keeping the composing text; caret and selection stay. The input
    // method drops its own composing text too.
    void breakSoftly();
    // Keeps the composing text as typed text, as the toolkit's own text widgets do on a
    // click: the input method is asked to commit it, and when it does not (none is
    // running, or it keeps quiet), the editor types the text itself.
    void commit();
    // The document changed: a program edit may have taken or shortened the composing block.
    void documentChanged(const DocumentChangeLog& log);
    // A user's caret move away from the composing text ends it softly.
    void selectionChanged(const SelectionChange& change);
    // The caret inside the composing text (document coordinates), when composing in that node.
    std::optional<QRectF> caretRect(const QString& caretNodeId) const;

private:
    void show(const DocumentPosition& at, const QString& text, int cursor,
              const QList<QInputMethodEvent::Attribute>& attributes);
    void end();
    void commitText(const DocumentSelection& selection, const QString& commit, int replacementStart,
                    int replacementLength);
    void revalidate();
    // A caret in text to compose at: a caret on a block's edge gets a new empty paragraph there.
    std::optional<DocumentPosition> textCaret();
    // Repaint, scroll range, caret and the input method's view of the editor.
    void refreshView();

    DocumentEditorView& view_;
    std::optional<ComposingRegion> region_;
};

}  // namespace skerrow::kit
