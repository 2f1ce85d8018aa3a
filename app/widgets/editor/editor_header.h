#pragma once

// The classic layout's header bar above the page. Left: the title (a read form that a tap turns
// into the edit field), the count of notes linking here and the first tags. Right: the lock
// badge, the creation date, the pin (shown while pinned or hovered) and the "more" menu. The
// pane owns every action and the title's commit; the bar keeps only its hover flag.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QLineEdit;
class QMenu;
class QToolButton;

namespace skerrow {

class SKERROW_APP_API EditorHeader : public QWidget {
    Q_OBJECT
public:
    // Window widths up to this one show no bar.
    static constexpr int kHiddenUpTo = 500;
    static constexpr int kTitleFadeMs = 160;

    struct Actions {
        std::function<void()> titleTapped;
        std::function<void(QWidget* anchor)> pickDate;
        std::function<void(QWidget* anchor)> editTags;
        std::function<void()> togglePin, toggleLock, print, showBacklinks;
        // The preview's new state (source mode).
        std::function<void(bool shown)> togglePreview;
    };
    struct State {
        QString title;
        bool editingTitle = false;
        std::optional<qint64> createdMs;
        qint64 updatedMs = 0;
        QStringList tags;
        QList<QColor> tagColors;  // by index of tags; missing: the ink
        bool pinned = false;
        bool hasNotePassword = false;
        bool lockAvailable = true;  // a note of the vault
        bool rich = true;
        bool previewShown = false;
        int inDegree = 0;
        double windowWidth = 1200;
    };
    struct MenuEntry {
        QString value;  // "pin", "lock", "print", "preview"; empty: a divider
        QString text;
    };

    explicit EditorHeader(QWidget* parent = nullptr);

    void setActions(Actions actions) { actions_ = std::move(actions); }
    void setState(const State& state);
    void setInk(const QColor& ink);
    const State& state() const { return state_; }

    // The "more" menu's entries for a state, in order.
    static QList<MenuEntry> menuEntries(const State& state);
    // "MM/dd/yyyy" of the creation time, or of the updated time when there is none.
    static QString dateText(const State& state);
    // True when the bar shows nothing (a window of 500 or less).
    bool collapsed() const { return state_.windowWidth <= kHiddenUpTo; }
    bool hovered() const { return hovered_; }

    QLineEdit* titleField() const { return title_; }
    QToolButton* readTitle() const { return read_; }
    QToolButton* dateButton() const { return date_; }
    QToolButton* addTagButton() const { return addTag_; }
    QList<QToolButton*> tagChips() const { return chips_; }
    QToolButton* moreTagsChip() const { return moreTags_; }
    QToolButton* pinButton() const { return pin_; }
    QToolButton* lockButton() const { return lock_; }
    QToolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return menu_; }
    QToolButton* backlinkButton() const { return backlinks_; }
    QWidget* rightGroup() const { return right_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // A language change retranslates the texts in place.
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTexts();
    void rebuildTags();
    void rebuildMenu();
    void setHovered(bool on);
    void beginEdit();
    void startTitleFade(bool editing);
    void applyTitleFade();

    Actions actions_;
    State state_;
    QColor ink_ = QColor(0x55, 0x55, 0x55);
    bool hovered_ = false;
    QWidget* content_ = nullptr;
    QWidget* titleArea_ = nullptr;
    QLineEdit* title_ = nullptr;
    QToolButton* read_ = nullptr;
    QGraphicsOpacityEffect* editFade_ = nullptr;
    QGraphicsOpacityEffect* readFade_ = nullptr;
    double editShown_ = 0;  // 0 reading, 1 editing
    double fadeFrom_ = 0;
    qint64 fadeStartMs_ = 0;
    Timer fade_;
    QToolButton* backlinks_ = nullptr;
    QWidget* tagsBox_ = nullptr;
    QToolButton* addTag_ = nullptr;
    QList<QToolButton*> chips_;
    QToolButton* moreTags_ = nullptr;
    QWidget* right_ = nullptr;
    QToolButton* lock_ = nullptr;  // the badge, shown only with a note password
    QToolButton* date_ = nullptr;
    QToolButton* pin_ = nullptr;
    QToolButton* more_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace skerrow
