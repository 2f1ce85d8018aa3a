#pragma once

// The floating reminder panel: reminders that fired while the program runs, as up to three
// cards over the window's top right (newest first), each with View, Snooze, Done and ×, and a
// line counting the rest. The list belongs to the vault session (InAppReminderList); the panel
// only shows it and reports what was chosen. Cards read their relative time anew every 30 s on
// the clock facility. A card fades in (sliding down from above) and fades out in 300 ms, on the
// clock facility too, so tests move it by hand.

#include "utils/app_api.h"
#include "utils/clock.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace skerrow {

struct SKERROW_APP_API InAppReminderInfo {
    QString id;            // the standalone reminder's id, else the note id
    QString title;
    QString reminderType;  // "task", "standalone", otherwise a note reminder
    std::optional<QString> noteId;
    std::optional<QString> reminderId;
    qint64 shownAtMs = 0;
    qint64 remindAtMs = 0;  // the occurrence that fired
    bool isStandalone = false;
    friend bool operator==(const InAppReminderInfo&, const InAppReminderInfo&) = default;
};

enum class SnoozeDuration { min5, min15, min30, hour1, hour2, tomorrow };
// The snooze's time from now: the minutes or hours later, or 09:00 local time on the next day.
SKERROW_APP_API qint64 snoozeTarget(SnoozeDuration duration, qint64 nowMs);
// "Just now", "45s ago", "3 min ago", "1 hours ago", "2 days ago" (and in Chinese).
SKERROW_APP_API QString floatingRelativeTime(qint64 shownAtMs, qint64 nowMs);

struct FloatingCardPlace {
    int x = 0;
    int width = 0;
};
// Where the cards go in a window this wide: 340 wide 16 from the right from 600 up, else
// W - 32 held to 260..340 and centred.
SKERROW_APP_API FloatingCardPlace floatingCardPlace(int windowWidth);

// The session's fired reminders, newest first, one per id.
class SKERROW_APP_API InAppReminderList {
public:
    // A reminder already listed moves to the top with its new values.
    void add(InAppReminderInfo info);
    // Drops the first entry with that id; false when none has it.
    bool remove(const QString& id);
    void clear() { items_.clear(); }
    const QList<InAppReminderInfo>& items() const { return items_; }

private:
    QList<InAppReminderInfo> items_;
};

class ReminderFloatingCard;
class ShareFade;

class SKERROW_APP_API ReminderFloatingPanel : public QWidget {
    Q_OBJECT
public:
    // The action: "view", "complete" or "close".
    using Action = std::function<void(const InAppReminderInfo&, const QString& action)>;
    using Snooze = std::function<void(const InAppReminderInfo&, SnoozeDuration)>;
    ReminderFloatingPanel(QWidget* window, Action onAction, Snooze onSnooze);
    ~ReminderFloatingPanel() override;

    // Rebuilds from the list; hidden once it is empty and the last card has faded out.
    void setReminders(const QList<InAppReminderInfo>& reminders);
    // The cards of the list, leaving ones not counted.
    QList<ReminderFloatingCard*> cards() const { return cards_; }
    // Cards fading out, no longer acting.
    QList<ReminderFloatingCard*> leavingCards() const { return leaving_; }
    QLabel* overflowLine() const { return overflow_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void refreshTimes();
    void gone(ReminderFloatingCard* card);
    void hideWhenEmpty();

    Action onAction_;
    Snooze onSnooze_;
    QList<ReminderFloatingCard*> cards_;
    QList<ReminderFloatingCard*> leaving_;
    QLabel* overflow_ = nullptr;
    Timer refresh_;
};

// A card's slot: it carries the fade and the slide; its face is the drawn card.
class SKERROW_APP_API ReminderFloatingCard : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kFadeMs = 300;
    static constexpr qint64 kFadeDoneMs = kFadeMs + 16;  // its frames are 16 ms: the last may end after it
    static constexpr int kShadowRoom = 6;  // below the face, for its shadow

    ReminderFloatingCard(InAppReminderInfo info, ReminderFloatingPanel::Action onAction, ReminderFloatingPanel::Snooze onSnooze,
                         QWidget* parent);
    ~ReminderFloatingCard() override;
    const InAppReminderInfo& info() const { return info_; }
    void refreshTime();

    // Fades in from transparent, sliding down from 15 % of its height above (at once unseen).
    void appear();
    // Fades out, acting no more; gone runs when it is transparent.
    void leave(std::function<void()> gone);
    // 0 transparent .. 1 in place.
    double shown() const;
    bool leaving() const { return static_cast<bool>(gone_); }
    QFrame* face() const { return face_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    QLabel* titleLabel() const { return title_; }
    QLabel* subline() const { return subline_; }
    QPushButton* viewButton() const { return view_; }  // null without a note
    QPushButton* snoozeButton() const { return snooze_; }  // null for a task's alert
    QMenu* snoozeMenu() const { return menu_; }
    QPushButton* doneButton() const { return done_; }
    QToolButton* closeButton() const { return close_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyShown();
    void placeFace();

    InAppReminderInfo info_;
    QFrame* face_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    std::unique_ptr<ShareFade> fade_;
    std::function<void()> gone_;
    QLabel* title_ = nullptr;
    QLabel* subline_ = nullptr;
    QPushButton* view_ = nullptr;
    QPushButton* snooze_ = nullptr;
    QMenu* menu_ = nullptr;
    QPushButton* done_ = nullptr;
    QToolButton* close_ = nullptr;
};

}  // namespace skerrow
