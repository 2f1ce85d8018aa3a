#pragma once

// The entries of the editor's AI menu, by item id: the note-wide actions, the selection
// actions (only with a selection), three switches showing their state, the assistant and
// the knowledge organizer.

#include "utils/app_api.h"

#include <QList>
#include <QString>

class QMenu;

namespace skerrow {

struct AiPopoverItem {
    QString id;
    QString label;
    bool checkable = false;
    bool checked = false;
    bool dividerBefore = false;
};

SKERROW_APP_API QList<AiPopoverItem> buildAiPopoverItems(bool ghostTextOn, bool hasSelection, bool ragOn, bool tagAssistantOn);
// Fills a menu with the entries; each action's data is its id.
SKERROW_APP_API void fillAiPopoverMenu(QMenu& menu, const QList<AiPopoverItem>& items);

}  // namespace skerrow
