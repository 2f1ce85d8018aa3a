#pragma once

// The editor's right-click menu. Its first entries are the clipboard's: Cut and Copy (with a
// selection), Paste and Paste Plain Text (when the clipboard offers something). It is drawn
// in the note's paper and ink colours and closes on any click outside it.

#include "utils/app_api.h"
#include <QColor>
#include <QPointer>
#include <QString>
#include <functional>

#include <QMenu>
class QAction;
class QWidget;

namespace skerrow::rich {

class SKERROW_APP_API EditorContextMenu {
public:
    struct Actions {
        std::function<void()> cut, copy, paste, pasteAsPlainText;
    };

    EditorContextMenu() = default;
    ~EditorContextMenu();

    // Opens the menu at a global position (kept inside the screen); a menu still open closes first.
    void show(QWidget* parent, const QPoint& globalPos, bool hasSelection, bool canPaste, const QColor& paper,
              const Actions& actions);
    void close();
    QMenu* menu() const { return menu_; }

    // Whether the system clipboard offers something to paste: text, an image or files.
    static bool clipboardCanPaste();

private:
    QPointer<QMenu> menu_;
};

}  // namespace skerrow::rich
