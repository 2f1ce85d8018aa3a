#pragma once

// The command palette: type a few letters, see the matching commands ranked, run
// one with Enter or a click. Recently run commands come first while nothing is typed.

#include "core/commands/command_def.h"
#include "utils/app_api.h"

#include <QFrame>
#include <QPointer>
#include <QPropertyAnimation>
#include <vector>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QLabel;
class QStackedWidget;

namespace skerrow {

class CommandRegistry;
class ModalOverlay;

class SKERROW_APP_API CommandPaletteDialog : public QFrame {
    Q_OBJECT
public:
    // The commands come from registry, which outlives the palette.
    explicit CommandPaletteDialog(CommandRegistry& registry, QWidget* parent = nullptr);

    CommandRegistry& registry() const { return registry_; }

    // The ranked results of the current search (all commands when it is empty).
    const std::vector<CommandDef>& results() const { return results_; }
    int selectedIndex() const { return selected_; }
    bool showsRecent() const { return showRecent_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    // The text shown instead of the list when nothing matches, or empty.
    QString emptyText() const;
    // The label shown for a command.
    static QString labelOf(const CommandDef& command);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadResults();
    void buildList();
    void select(int index);
    void executeCommand(const CommandDef& command);
    void onItemClicked(QListWidgetItem* item);

    CommandRegistry& registry_;
    QLineEdit* search_;
    QListWidget* list_;
    QLabel* empty_;
    QStackedWidget* stack_;
    std::vector<CommandDef> results_;
    int selected_ = 0;
    bool showRecent_ = true;
    QPointer<QPropertyAnimation> scroll_;
};

// Opens the palette of registry's commands over host's window; the overlay completes it (closed()).
SKERROW_APP_API ModalOverlay* showCommandPalette(QWidget* host, CommandRegistry& registry);

}  // namespace skerrow
