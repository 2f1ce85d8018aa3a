#pragma once

// The things a user can insert into a note: one table that the slash menu of the rich
// editor and the pane's Insert drop-down both show, the filter of the slash menu, and
// the bundle of insert actions the pane hands the editor (one callback per item id).

#include "utils/app_api.h"

#include <QIcon>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class QColor;
class QMenu;

namespace skerrow {

struct SKERROW_APP_API InsertMenuItem {
    const char* id;
    const char* icon;  // the glyph drawn as the item's icon
    const char* english;
    const char* chinese;
    bool dividerAfter;

    // The label in the current language.
    QString label() const;
    bool operator==(const InsertMenuItem& other) const { return QLatin1String(id) == QLatin1String(other.id); }
};

SKERROW_APP_API extern const std::array<InsertMenuItem, 14> kInsertMenuItems;

// The items, in table order, whose label (current language) or id contains the trimmed,
// lower-cased query; all of them for an empty query.
SKERROW_APP_API std::vector<InsertMenuItem> filterInsertMenuItems(const QString& query);

// The item's glyph as an icon of the given size in the given colour.
SKERROW_APP_API QIcon insertMenuIcon(const InsertMenuItem& item, const QColor& color, int size = 18);

// One callback per insert id; an empty one leaves its item without an action.
struct SKERROW_APP_API InsertMenuActions {
    std::function<void()> link, image, codeInline, hr, table, fenceCode, quote, fold, attach, math, diagram, canvas,
        inkCanvas, decoration;

    // The callback for an id (exact, case-sensitive), or an empty one.
    std::function<void()> forId(const QString& id) const;
    // Sets the callback of an id; false for an id that is no item's.
    bool set(const QString& id, std::function<void()> action);

private:
    template <typename Self>
    static auto* slotOf(Self& self, const QString& id);
};

// Fills a menu with every item (icon, label, a separator after each group) dispatching
// through the actions: the pane's Insert drop-down. The icons take the menu's text colour.
SKERROW_APP_API void populateInsertMenu(QMenu& menu, const InsertMenuActions& actions);

}  // namespace skerrow
