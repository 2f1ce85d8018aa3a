#pragma once

// The quick tag popover: the note's tags and the vault's, each a switch, with a search field
// that filters them and creates a new tag on Enter when none is named so. Every change hands
// the complete new list to the apply callback. It closes on Escape or a press outside.

#include "utils/app_api.h"

#include <QFrame>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API TagQuickPopover : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        QStringList current;  // the note's tags, in order
        QStringList known;    // every tag of the vault
        QString paperColorHex;
        std::function<void(const QStringList& tags)> apply;
        // None: no tag centre button.
        std::function<void()> openTagCentre;
    };

    // Shown under the anchor (kept inside its window).
    static TagQuickPopover* showAt(QWidget* anchor, Inputs inputs);
    // Shown at a screen position (a menu's), kept inside the window of host.
    static TagQuickPopover* showAtPoint(QWidget* host, QPoint globalPos, Inputs inputs);
    explicit TagQuickPopover(Inputs inputs, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    // The rows shown for the search, in order: the note's tags first, then the others.
    std::vector<QAbstractButton*> rows() const;
    QStringList selected() const { return in_.current; }
    QToolButton* tagCentreButton() const { return centre_; }

protected:
    // A language change retranslates the texts in place; the search as typed stays.
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void retranslate();
    void rebuild();
    void toggle(const QString& name);
    void submit();

    Inputs in_;
    QLineEdit* search_ = nullptr;
    QWidget* list_ = nullptr;
    QToolButton* centre_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
};

}  // namespace skerrow
