#pragma once

// A table menu shown as an overlay of the editor: its entries as buttons (items, rows of small
// format buttons, section headers and dividers), in the note's paper colours. Up and Down
// (and Tab) walk the buttons, Enter or Space chooses, Escape or a click elsewhere closes it
// without a choice. It answers once: the chosen id, or nothing.

#include "core/table/table_menu.h"
#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <functional>
#include <optional>

class QAbstractButton;

namespace skerrow::rich {

class SKERROW_APP_API TableMenuPopup : public QFrame {
    Q_OBJECT
public:
    struct Colors {
        QColor background;
        QColor border;
        QColor ink;
        QColor hover;
    };
    TableMenuPopup(const std::vector<table::TableMenuEntry>& entries, Colors colors, QWidget* parent = nullptr);
    ~TableMenuPopup() override;

    // Called once, when the menu closes: the chosen id, or nothing.
    std::function<void(std::optional<QString>)> onClosed;
    // The button of an id (tests, the walk).
    QAbstractButton* buttonFor(const QString& id) const;
    // Closes with that id, as a click on its button does.
    void choose(const QString& id);
    void dismiss();
    bool isClosed() const { return done_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(std::optional<QString> id);
    std::vector<QAbstractButton*> buttons_;
    bool done_ = false;
};

}  // namespace skerrow::rich
