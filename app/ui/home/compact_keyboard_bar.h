#pragma once

// The narrow layout's formatting row that rides on the on-screen keyboard for the current
// note's editor: heading, lists, quote, insert, (in landscape) undo, redo and find, more,
// and Hide Keyboard; its heading, insert and more sheets come up from the window's bottom.
// It keeps no state of its own: the page gives the pane, the paper and the orientation.

#include "utils/app_api.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

class QToolButton;

namespace skerrow {

class EditorPane;
class ModalOverlay;

// Which bar the bottom slot holds: nothing in a wide window or under the chat panel, the
// whiteboard bar while a board is in canvas mode, else the keyboard bar while a keyboard is up.
enum class CompactBottomBar { none, keyboard, canvas };
SKERROW_APP_API CompactBottomBar compactBottomBar(bool compact, bool chatPanelOpen, bool canvasMode, int keyboardInset);

class SKERROW_APP_API CompactKeyboardBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 42;
    static constexpr qint64 kTileDelayMs = 250;

    struct SheetItem {
        QString icon;
        QString label;
        std::function<void()> action;
    };

    explicit CompactKeyboardBar(QWidget* parent = nullptr);

    // The pane the buttons act on (none: all but Hide Keyboard disabled), the paper colour
    // and whether the window is wider than high; the row is built afresh.
    void setTarget(EditorPane* pane, QColor paper, bool landscape);
    void retranslate();
    // Sits across its parent's width on top of a keyboard this high (follows the parent's size).
    void setKeyboardInset(int inset);
    int keyboardInset() const { return inset_; }
    EditorPane* target() const;
    QColor ink() const;
    // "heading", "bullet", "ordered", "task", "quote", "insert", "undo", "redo", "find", "more",
    // "hideKeyboard"; null when not shown.
    QToolButton* button(const QString& name) const;

    // The sheets over the window; each returns its overlay (null without a pane).
    ModalOverlay* showHeadingSheet();
    ModalOverlay* showInsertSheet();
    ModalOverlay* showMoreSheet();
    ModalOverlay* showGridSheet(const std::vector<SheetItem>& items, const QString& name);

    std::vector<SheetItem> insertItems() const;
    std::vector<SheetItem> moreItems() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void place();
    ModalOverlay* openSheet(QWidget* panel);

    QPointer<EditorPane> pane_;
    QColor paper_;
    bool landscape_ = false;
    int inset_ = 0;
    QWidget* row_ = nullptr;
    std::map<QString, QToolButton*> buttons_;
};

}  // namespace skerrow
