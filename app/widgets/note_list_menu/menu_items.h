#pragma once

// The entries of the note menus by note state: the single-note and the
// multi-selection pop-ups and their more-actions lists, in display order.

#include "models/note_model.h"
#include "utils/app_api.h"

#include <QColor>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace skerrow {

struct NoteMenuEntry {
    QString id;  // empty for a divider
    QString label;
    QString icon;
    bool destructive = false;
    std::optional<QColor> iconColor;
    QString shortcut;  // shown only; the menus bind no keys
    bool enabled = true;  // off when no callback takes the entry
    bool isDivider() const { return id.isEmpty(); }
};

struct MoreMenuItem {
    QString id;
    QString label;
    QString icon;
    QString group;
    QString shortcut;
    bool enabled = true;  // off when no callback takes the entry
};

class SKERROW_APP_API NoteMenuItems {
public:
    static std::vector<NoteMenuEntry> buildSingleSelect(const NoteEntry& note, bool showOpenInNewWindow);
    static std::vector<NoteMenuEntry> buildMultiSelect(const std::vector<std::shared_ptr<NoteEntry>>& notes, int count);
    static std::vector<MoreMenuItem> buildSingleSelectMore();
    static std::vector<MoreMenuItem> buildMultiSelectMore(int count);
};

}  // namespace skerrow
