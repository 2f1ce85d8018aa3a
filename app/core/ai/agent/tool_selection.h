#pragma once

// Which actions a turn offers the AI: every safe one, and the rest by keywords of the user's
// text and by the context (a note open, text selected).

#include "core/actions/action_registry.h"

#include <QList>
#include <QString>

namespace skerrow {

QList<ActionDefPtr> defaultToolSelectionPolicy(const QList<ActionDefPtr>& actions, const WorkspaceContext& context,
                                               const QString& userText);

}  // namespace skerrow
