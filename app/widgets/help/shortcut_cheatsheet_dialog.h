#pragma once

// The shortcut sheet: every registered command with a keyboard shortcut, grouped
// by category, with a search filter and the Windows or macOS way of writing keys.
// It only displays; it runs nothing.

#include "core/commands/command_def.h"
#include "utils/app_api.h"

#include <QFrame>
#include <QSet>
#include <QString>
#include <vector>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skerrow {

class CommandRegistry;
class ModalOverlay;

// A key that belongs to no command (F6 moves between the window's regions).
struct WindowKey {
    QString keys;   // as the sheet writes them ("F6", "Shift+F6")
    QString label;  // in the current language
};

class SKERROW_APP_API ShortcutCheatsheetDialog : public QFrame {
    Q_OBJECT
public:
    // The commands come from registry, which outlives the sheet.
    explicit ShortcutCheatsheetDialog(CommandRegistry& registry, QWidget* parent = nullptr);

    // The commands shown for a category under the current query and platform.
    std::vector<CommandDef> filteredCommands(CommandCategory category) const;
    // The window's own keys (windowKeys) that the query matches.
    std::vector<WindowKey> filteredWindowKeys() const;
    static QString categoryLabel(CommandCategory category);
    static QString categoryIcon(CommandCategory category);
    static QString labelOf(const CommandDef& command);

    bool isMac() const { return mac_; }
    // Whether the Win / Mac switch is offered: on Windows and macOS; elsewhere the sheet
    // writes this platform's keys only.
    static bool platformToggleShown();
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
    QWidget* buildRow(const QString& keys, const QString& label, QWidget* parent) const;
    QFrame* sectionBox(QWidget* parent) const;

    CommandRegistry& registry_;
    QLineEdit* search_;
    QPushButton* winButton_;
    QPushButton* macButton_;
    QScrollArea* scroll_;
    QString query_;
    bool mac_ = false;
    QSet<int> collapsed_;
};

SKERROW_APP_API ModalOverlay* showShortcutCheatsheet(QWidget* host, CommandRegistry& registry);

// The shared key table's keys that belong to no command, written in the Windows or macOS form.
SKERROW_APP_API std::vector<WindowKey> windowKeys(const CommandRegistry& registry, bool isMac = false);
// What the editors' accessible description says: Tab indents there, F6 leaves.
SKERROW_APP_API QString regionKeysHint();

}  // namespace skerrow
