#pragma once

// The shortcut sheet: every registered command with a keyboard shortcut, grouped
// by category, with a search filter and the Windows or macOS way of writing keys.
// It only displays; it runs nothing.

#include "core/commands/command_def.h"
#include "utils/app_api.h"

#include <QFrame>
#include <QSet>
#include <vector>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skerrow {

class ModalOverlay;

class SKERROW_APP_API ShortcutCheatsheetDialog : public QFrame {
    Q_OBJECT
public:
    explicit ShortcutCheatsheetDialog(QWidget* parent = nullptr);

    // The commands shown for a category under the current query and platform.
    std::vector<CommandDef> filteredCommands(CommandCategory category) const;
    static QString categoryLabel(CommandCategory category);
    static QString categoryIcon(CommandCategory category);
    static QString labelOf(const CommandDef& command);

    bool isMac() const { return mac_; }
    void setMac(bool mac);
    bool isExpanded(CommandCategory category) const { return !collapsed_.contains(int(category)); }
    void toggleCategory(CommandCategory category);
    QLineEdit* searchField() const { return search_; }
    QSize sizeHint() const override;

signals:
    void rebuilt();

private:
    void rebuildList();
    QWidget* buildRow(const CommandDef& command, QWidget* parent) const;

    QLineEdit* search_;
    QPushButton* winButton_;
    QPushButton* macButton_;
    QScrollArea* scroll_;
    QString query_;
    bool mac_ = false;
    QSet<int> collapsed_;
};

SKERROW_APP_API ModalOverlay* showShortcutCheatsheet(QWidget* host);

}  // namespace skerrow
