#pragma once

// Pieces shared by the conflict manager and compare dialogs.

#include "ui/sync/conflict_versions.h"

#include <QString>
#include <optional>

class QFrame;
class QLabel;
class QWidget;

namespace skerrow::conflict_ui {

// "Modified: <time>\nSize: <size>", or "—" without a file.
QString factsText(const std::optional<ConflictFileFacts>& facts);
// A tinted box with the version's label and its facts, named for screen readers.
QFrame* versionBox(bool local, const std::optional<ConflictFileFacts>& facts, QWidget* parent);
// The message line at the foot of a dialog; flash shows a text in it for a few seconds.
QLabel* snackLabel(QWidget* parent);
void flash(QLabel* snack, const QString& text);

}  // namespace skerrow::conflict_ui
