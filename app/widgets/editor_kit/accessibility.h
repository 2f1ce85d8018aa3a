#pragma once

// Screen readers see an editor view as one multi-line editable text: the blocks'
// texts joined by line feeds (a non-text block stands as its alt text, its
// plain text or nothing). Offsets in that text map to document positions, so a
// reader can read text and caret, select, move the caret and follow edits.

#include <QAccessibleWidget>
#include <QString>
#include <optional>
#include <vector>

#include "core/editor/model/position.h"

namespace skerrow::kit {

class Document;
class DocumentEditorView;

// The text a screen reader sees and the map between its offsets and positions.
class AccessibleText {
public:
    explicit AccessibleText(const Document& document);
    const QString& text() const { return text_; }
    int offsetOf(const DocumentPosition& position) const;  // -1 when the node is gone
    std::optional<DocumentPosition> positionAt(int offset) const;

private:
    const Document& document_;
    QString text_;
    std::vector<int> starts_;  // offset of each block's first character
};

// What changed between two versions of the text, as a reader is told it: the
// characters removed and inserted at one position (common ends left out).
struct AccessibleTextChange {
    int position = 0;
    QString removed;
    QString inserted;
    bool isEmpty() const { return removed.isEmpty() && inserted.isEmpty(); }
};
AccessibleTextChange accessibleTextChange(const QString& before, const QString& after);

// Tells a listening screen reader of the change (insert, remove or update event).
void announceTextChange(QObject* editor, const AccessibleTextChange& change);

class EditorAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit EditorAccessible(DocumentEditorView* view);

    // Installs the factory that gives editor views this interface (once per process).
    static void installFactory();

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    DocumentEditorView* view() const;
    const AccessibleText& model() const;
};

}  // namespace skerrow::kit
