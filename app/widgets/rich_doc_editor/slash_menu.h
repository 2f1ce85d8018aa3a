#pragma once

// The slash menu: "/" typed at the start of a paragraph opens the insert menu by the
// caret; letters after it filter the items, the arrows move the mark, Enter or Tab (or a
// click) picks, Escape or Space closes. Picking removes the typed "/word" and then runs
// the pane's insert action for the item.

#include "utils/app_api.h"
#include "core/editor/model/composer.h"
#include "widgets/editor_kit/keyboard.h"
#include "widgets/insert_menu_overlay_list.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <optional>

namespace skerrow::kit {
class DocumentEditorView;
}

namespace skerrow::rich {

class RichDocEditor;

struct SlashMenuPlacement {
    int left = 0;
    int top = 0;
    int height = 0;  // the estimated height the placement used
    bool above = false;
};

// Where the menu goes for count items, in the coordinates of the window it is shown in:
// height (count x 40, 48..340) + 2; below the caret when the room below holds it (with 20 px
// to spare), else above when the room above does; with room on neither side, on the roomier
// side, shortened to that room (its rows scroll). The menu never leaves the window: left
// clamped into 10..(window width - 248 - 10), top into 10..(window height - height - 10).
SKERROW_APP_API SlashMenuPlacement placeSlashMenu(int count, double caretLeft, double caretTop, double caretBottom,
                                                  QSize window);
// The word after a "/" that is all the text before the caret ("^/(\w*)$", ASCII word letters).
SKERROW_APP_API std::optional<QString> slashQueryBefore(const QString& text, int caret);

class SKERROW_APP_API SlashMenu : public QObject {
    Q_OBJECT

public:
    explicit SlashMenu(RichDocEditor& editor);
    ~SlashMenu() override;

    bool isShown() const { return bool(list_); }
    const std::optional<QString>& query() const { return query_; }
    const std::optional<QString>& nodeId() const { return nodeId_; }
    int index() const { return index_; }
    // The ids of the items the menu lists now.
    QStringList itemIds() const;
    InsertMenuOverlayList* list() const { return list_; }
    const SlashMenuPlacement& placement() const { return placement_; }

    // On every selection change: shows, moves or hides the menu.
    void checkTrigger();
    // Closes the menu and forgets the query.
    void hide();
    // Removes the "/word" and runs the item's insert action after the next frame.
    void applySelection(const QString& id);
    // The chain's action for the open menu.
    kit::KeyResult handleKey(const QKeyEvent& event);

signals:
    // Shown, hidden, filtered or the mark moved.
    void changed();
    // An item was picked (before its action runs).
    void applied(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();
    void show();
    void removeList();

    RichDocEditor& editor_;
    QPointer<kit::DocumentEditorView> view_;
    kit::Composer* composer_ = nullptr;
    kit::Composer::ListenerId listener_ = 0;
    QPointer<InsertMenuOverlayList> list_;
    std::optional<QString> query_;
    std::optional<QString> nodeId_;
    int index_ = 0;
    SlashMenuPlacement placement_;
};

}  // namespace skerrow::rich
