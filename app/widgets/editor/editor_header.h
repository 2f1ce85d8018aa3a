#pragma once

// The classic layout's header bar above the page: the note's title field and its controls:
// the creation date, tags, pin and note password switches, the source mode's preview switch,
// printing and the count of incoming links. The pane owns what the title field commits; the
// bar only shows the state it is handed and calls back.

#include "utils/app_api.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QToolButton;

namespace skerrow {

class SKERROW_APP_API EditorHeader : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(QWidget* anchor)> pickDate;
        std::function<void(QWidget* anchor)> editTags;
        std::function<void()> togglePin, toggleLock, print;
        // The preview's new state (source mode).
        std::function<void(bool shown)> togglePreview;
    };
    struct State {
        std::optional<qint64> createdMs;
        QStringList tags;
        bool pinned = false;
        bool hasNotePassword = false;
        bool lockAvailable = true;  // a note of the vault
        bool rich = true;
        bool previewShown = false;
    };

    explicit EditorHeader(QWidget* parent = nullptr);

    void setActions(Actions actions) { actions_ = std::move(actions); }
    void setState(const State& state);
    void setInk(const QColor& ink);
    const State& state() const { return state_; }

    QLineEdit* titleField() const { return title_; }
    QToolButton* dateButton() const { return date_; }
    QToolButton* tagsButton() const { return tags_; }
    QToolButton* pinButton() const { return pin_; }
    QToolButton* lockButton() const { return lock_; }
    QToolButton* previewButton() const { return preview_; }
    QToolButton* printButton() const { return print_; }
    QToolButton* backlinkButton() const { return backlinks_; }

protected:
    // A language change retranslates the texts in place.
    void changeEvent(QEvent* event) override;

private:
    void applyTexts();

    Actions actions_;
    State state_;
    QColor ink_ = QColor(0x55, 0x55, 0x55);
    QLineEdit* title_ = nullptr;
    QToolButton* date_ = nullptr;
    QToolButton* tags_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* lock_ = nullptr;
    QToolButton* preview_ = nullptr;
    QToolButton* print_ = nullptr;
    QToolButton* backlinks_ = nullptr;
};

}  // namespace skerrow
