#include "widgets/reminders/reminder_floating_panel.h"

#include "config/s.h"
#include "widgets/common/theme_roles.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

constexpr int kShown = 3;
constexpr int kTop = 16;
constexpr int kGap = 8;

QString kindText(const QString& type) {
    if (type == QLatin1String("task")) return tr2("Task Reminder", "任务提醒");
    if (type == QLatin1String("standalone")) return tr2("Reminder", "独立提醒");
    return tr2("Note Reminder", "笔记提醒");
}

QPushButton* chip(QWidget* parent, const QString& icon, const QString& label) {
    auto* b = new QPushButton(icon + QStringLiteral(" ") + label, parent);
    b->setAccessibleName(label);
    b->setAutoDefault(true);
    const UiColors colors = UiColors::of(*parent);
    QColor fill = colors.primary;
    fill.setAlpha(40);
    b->setStyleSheet(QStringLiteral("QPushButton{background:rgba(%1,%2,%3,%4);border:none;border-radius:8px;padding:4px 8px;"
                                    "font-size:12px;font-weight:500;}QPushButton:focus{border:2px solid %5;}")
                         .arg(fill.red())
                         .arg(fill.green())
                         .arg(fill.blue())
                         .arg(fill.alpha())
                         .arg(colors.primary.name()));
    return b;
}

}  // namespace

qint64 snoozeTarget(SnoozeDuration duration, qint64 nowMs) {
    constexpr qint64 minute = 60'000;
    switch (duration) {
    case SnoozeDuration::min5: return nowMs + 5 * minute;
    case SnoozeDuration::min15: return nowMs + 15 * minute;
    case SnoozeDuration::min30: return nowMs + 30 * minute;
    case SnoozeDuration::hour1: return nowMs + 60 * minute;
    case SnoozeDuration::hour2: return nowMs + 120 * minute;
    case SnoozeDuration::tomorrow: break;
    }
    // The next calendar day at 09:00: 24 hours ahead would skip a day after a 23-hour night
    // and land on today after a 25-hour one.
    const QDate day = QDateTime::fromMSecsSinceEpoch(nowMs).date().addDays(1);
    return QDateTime(day, QTime(9, 0)).toMSecsSinceEpoch();
}

QString floatingRelativeTime(qint64 shownAtMs, qint64 nowMs) {
    const qint64 seconds = (nowMs - shownAtMs) / 1000;
    if (seconds < 30) return tr2("Just now", "刚刚");
    if (seconds < 60) return localized(QStringLiteral("%1s ago"), QStringLiteral("%1秒前")).arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60) return localized(QStringLiteral("%1 min ago"), QStringLiteral("%1分钟前")).arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return hours == 1 ? tr2("1 hour ago", "1小时前") : localized(QStringLiteral("%1 hours ago"), QStringLiteral("%1小时前")).arg(hours);
    const qint64 days = hours / 24;
    return days == 1 ? tr2("1 day ago", "1天前") : localized(QStringLiteral("%1 days ago"), QStringLiteral("%1天前")).arg(days);
}

FloatingCardPlace floatingCardPlace(int windowWidth) {
    if (windowWidth >= 600) return {windowWidth - 16 - 340, 340};
    const int width = std::clamp(windowWidth - 32, 260, 340);
    return {(windowWidth - width) / 2, width};
}

void InAppReminderList::add(InAppReminderInfo info) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const InAppReminderInfo& i) { return i.id == info.id; }),
                 items_.end());
    items_.prepend(std::move(info));
}

bool InAppReminderList::remove(const QString& id) {
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const InAppReminderInfo& i) { return i.id == id; });
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
}

ReminderFloatingCard::ReminderFloatingCard(InAppReminderInfo info, ReminderFloatingPanel::Action onAction,
                                           ReminderFloatingPanel::Snooze onSnooze, QWidget* parent)
    : QFrame(parent), info_(std::move(info)) {
    setObjectName(QStringLiteral("reminderFloatingCard"));
    setProperty("card", true);
    setAutoFillBackground(true);
    const UiColors colors = UiColors::of(*this);
    setStyleSheet(QStringLiteral("QFrame#reminderFloatingCard{background:%1;border-radius:12px;}").arg(colors.surface.name()));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    const QString title = info_.title.trimmed().isEmpty() ? tr2("Untitled Reminder", "未命名提醒") : info_.title;
    setAccessibleName(title);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 8, 10);
    v->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* bell = new QLabel(QStringLiteral("🔔"), this);
    bell->setStyleSheet(QStringLiteral("color:%1;").arg(colors.primary.name()));
    head->addWidget(bell, 0, Qt::AlignTop);
    head->addSpacing(8);
    title_ = new QLabel(this);
    title_->setWordWrap(true);
    QFont tf = title_->font();
    tf.setWeight(QFont::DemiBold);
    title_->setFont(tf);
    // At most two lines, the rest cut with an ellipsis.
    const QFontMetrics fm(tf);
    QString shown = title;
    const int lineWidth = 340 - 14 - 8 - 28 - 30;
    if (fm.horizontalAdvance(title) > 2 * lineWidth) shown = fm.elidedText(title, Qt::ElideRight, 2 * lineWidth - fm.averageCharWidth() * 4);
    title_->setText(shown);
    title_->setToolTip(title);
    head->addWidget(title_, 1);
    close_ = new QToolButton(this);
    close_->setText(QStringLiteral("×"));
    close_->setAutoRaise(true);
    close_->setFixedSize(28, 28);
    close_->setAccessibleName(tr2("Close", "关闭"));
    close_->setToolTip(close_->accessibleName());
    head->addWidget(close_, 0, Qt::AlignTop);
    v->addLayout(head);

    subline_ = new QLabel(this);
    subline_->setObjectName(QStringLiteral("reminderFloatingSubline"));
    QPalette muted = subline_->palette();
    muted.setColor(QPalette::WindowText, colors.onSurface.lighter(150));
    subline_->setPalette(muted);
    v->addWidget(subline_);
    v->addSpacing(6);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    const InAppReminderInfo& me = info_;
    if (me.noteId && !me.noteId->isEmpty()) {
        view_ = chip(this, QStringLiteral("↗"), tr2("View", "查看"));
        connect(view_, &QPushButton::clicked, this, [onAction, this] { onAction(info_, QStringLiteral("view")); });
        actions->addWidget(view_);
    }
    // A task's alert has no reminder of its own to move: snoozing would overwrite the note's.
    if (me.reminderType != QLatin1String("task")) {
        snooze_ = chip(this, QStringLiteral("⏰"), tr2("Snooze", "延后") + QStringLiteral(" ▾"));
        snooze_->setAccessibleName(tr2("Snooze", "延后"));
        snooze_->setToolTip(tr2("Snooze reminder", "延后提醒"));
        menu_ = new QMenu(this);
        const std::pair<SnoozeDuration, QString> choices[] = {
            {SnoozeDuration::min5, tr2("In 5 minutes", "5 分钟后")},     {SnoozeDuration::min15, tr2("In 15 minutes", "15 分钟后")},
            {SnoozeDuration::min30, tr2("In 30 minutes", "30 分钟后")},  {SnoozeDuration::hour1, tr2("In 1 hour", "1 小时后")},
            {SnoozeDuration::hour2, tr2("In 2 hours", "2 小时后")},      {SnoozeDuration::tomorrow, tr2("Tomorrow 9:00 AM", "明早 9:00")},
        };
        for (const auto& [duration, label] : choices) {
            QAction* a = menu_->addAction(label);
            const SnoozeDuration d = duration;
            connect(a, &QAction::triggered, this, [onSnooze, this, d] { onSnooze(info_, d); });
        }
        connect(snooze_, &QPushButton::clicked, this, [this] { menu_->popup(snooze_->mapToGlobal(QPoint(0, snooze_->height()))); });
        actions->addWidget(snooze_);
    }
    done_ = chip(this, QStringLiteral("✓"), tr2("Done", "完成"));
    connect(done_, &QPushButton::clicked, this, [onAction, this] { onAction(info_, QStringLiteral("complete")); });
    actions->addWidget(done_);
    actions->addStretch(1);
    v->addLayout(actions);
    connect(close_, &QToolButton::clicked, this, [onAction, this] { onAction(info_, QStringLiteral("close")); });
    refreshTime();
}

void ReminderFloatingCard::refreshTime() {
    const QString text = floatingRelativeTime(info_.shownAtMs, Clock::current().nowMs()) + QStringLiteral(" · ") + kindText(info_.reminderType);
    subline_->setText(text);
    subline_->setAccessibleName(text);
    setAccessibleDescription(text);
}

ReminderFloatingPanel::ReminderFloatingPanel(QWidget* window, Action onAction, Snooze onSnooze)
    : QWidget(window), onAction_(std::move(onAction)), onSnooze_(std::move(onSnooze)) {
    setObjectName(QStringLiteral("reminderFloatingPanel"));
    setAccessibleName(tr2("Reminders", "提醒"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(kGap);
    overflow_ = new QLabel(this);
    overflow_->setObjectName(QStringLiteral("reminderFloatingOverflow"));
    overflow_->setAlignment(Qt::AlignHCenter);
    overflow_->setContentsMargins(0, 6, 0, 6);
    QFont f = overflow_->font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    overflow_->setFont(f);
    v->addWidget(overflow_);
    window->installEventFilter(this);
    hide();
}

void ReminderFloatingPanel::setReminders(const QList<InAppReminderInfo>& reminders) {
    auto* v = static_cast<QVBoxLayout*>(layout());
    const QList<InAppReminderInfo> shown = reminders.mid(0, kShown);
    // A card whose reminder is still shown stays (keyed by id); the others go.
    QList<ReminderFloatingCard*> kept;
    for (ReminderFloatingCard* c : std::as_const(cards_)) {
        const bool stays = std::any_of(shown.begin(), shown.end(), [&](const InAppReminderInfo& i) { return i == c->info(); });
        if (stays) {
            kept << c;
        } else {
            v->removeWidget(c);
            c->hide();
            c->deleteLater();
        }
    }
    cards_.clear();
    for (int i = 0; i < shown.size(); ++i) {
        auto it = std::find_if(kept.begin(), kept.end(), [&](ReminderFloatingCard* c) { return c->info() == shown[i]; });
        ReminderFloatingCard* card = it != kept.end() ? *it : new ReminderFloatingCard(shown[i], onAction_, onSnooze_, this);
        v->removeWidget(card);
        v->insertWidget(i, card);
        card->show();
        cards_ << card;
    }
    const qsizetype more = reminders.size() - kShown;
    overflow_->setVisible(more > 0);
    if (more > 0) overflow_->setText(localized(QStringLiteral("+%1 more reminders"), QStringLiteral("还有 %1 条提醒")).arg(more));
    if (cards_.isEmpty()) {
        refresh_.stop();
        hide();
        return;
    }
    if (!refresh_.isActive()) refresh_.startPeriodic(30'000, [this] { refreshTimes(); });
    show();
    raise();
    place();
}

void ReminderFloatingPanel::refreshTimes() {
    for (ReminderFloatingCard* c : std::as_const(cards_)) c->refreshTime();
}

void ReminderFloatingPanel::place() {
    QWidget* window = parentWidget();
    if (!window) return;
    const FloatingCardPlace p = floatingCardPlace(window->width());
    setFixedWidth(p.width);
    adjustSize();
    move(p.x, kTop);
}

bool ReminderFloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace skerrow
