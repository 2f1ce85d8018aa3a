#pragma once

// The editor's right-click menu: the clipboard's entries (Cut, Copy, Paste, Paste Plain
// Text), the Format, Paragraph and Insert submenus, List Number on an ordered list item,
// and the note's own commands (find, print, export, history). It is drawn in the note's
// paper and ink colours, placed inside the window, and closes on any click outside it.
// The Format submenu holds the inline formats, a highlight and a text colour panel with
// the recent colours, and the font size presets. The AI Operations submenu hands its entry's
// id to the host, which asks its AI guard.

#include "utils/app_api.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <QMenu>
class QWidget;

namespace skerrow::rich {

// Where the main menu goes, in window coordinates: left at the pointer but 8 inside the
// right edge; downwards from the pointer, upwards when it does not fit below, else at the
// top limit; never taller than the room between the limits (then its entries scroll).
struct MenuPlacement {
    QRect rect;
    bool scrolls = false;
};
SKERROW_APP_API MenuPlacement placeContextMenu(QPoint pointer, QSize window, int width, int height, int topLimit,
                                               int bottomLimit);

class SKERROW_APP_API EditorContextMenu {
public:
    static constexpr int kWidth = 260;
    static constexpr int kRow = 38;
    static constexpr int kEdge = 8;

    // What the menu shows, read from the editor when it opens.
    struct Model {
        bool hasSelection = false;
        bool canPaste = false;
        // The heading level of the selection's paragraph (0: normal text); none elsewhere.
        std::optional<int> headingLevel;
        // Set on an ordered list item: whether it has a start number of its own.
        std::optional<bool> orderedItemHasStart;
        // On a task, when the host offers due dates: whether it has a due date already.
        std::optional<bool> taskHasReminder;
        std::optional<QString> activeHighlight, activeTextColor;  // six digits, no "#"
        std::optional<double> activeFontScale;
        QStringList recentHighlights, recentTextColors;
        // Host commands: an entry the host gave nothing for is offered disabled.
        bool canExport = false, canPrint = false, canShowHistory = false;
        // The AI Operations submenu is there only while an AI provider is configured; its
        // entries are disabled while nothing of the note may reach an AI service.
        bool aiAvailable = false;
        bool aiMaySend = false;
    };
    struct Actions {
        std::function<void()> cut, copy, paste, pasteAsPlainText;
        // "bold", "italic", "underline", "strike", "code", "clear".
        std::function<void(const QString&)> format;
        std::function<void(std::optional<QString>)> highlight, textColor;  // none: remove
        std::function<void(double)> fontSize;
        std::function<void(int)> heading;
        // "bullet", "ordered", "task", "quote", "fold", "align-left", "align-center",
        // "align-right", "align-justify".
        std::function<void(const QString&)> paragraph;
        // "link", "image", "inline-code", "hr", "table", "code-block", "attachment", "math",
        // "formula-editor", "diagram", "whiteboard", "drawing", "decorations".
        std::function<void(const QString&)> insert;
        std::function<bool(const QString&)> canInsert;  // an entry without its action is disabled
        std::function<void(std::optional<int>)> listStart;  // none: continue numbering
        std::function<void()> listStartDialog;
        std::function<void()> taskReminder;
        // "find", "print", "export", "history".
        std::function<void(const QString&)> note;
        // "continueWriting", "rewrite", "translate", "summarize", "explain", "custom",
        // "aiTemplate", "extractActionItems", "extractKeyPoints", "extractOutline",
        // "extractSummaryCard".
        std::function<void(const QString&)> ai;
    };

    EditorContextMenu() = default;
    ~EditorContextMenu();

    // Opens the menu for a pointer at globalPos inside window; a menu still open closes first.
    void show(QWidget* window, const QPoint& globalPos, const Model& model, const QColor& paper, const Actions& actions);
    void close();
    QMenu* menu() const { return menu_; }
    // The submenu of an entry ("format", "paragraph", "insert", "ai", "listNumber"), or null.
    QMenu* submenu(const QString& name) const;

    // Whether the system clipboard offers something to paste: text, an image or files.
    static bool clipboardCanPaste();

private:
    QPointer<QMenu> menu_;
};

}  // namespace skerrow::rich
