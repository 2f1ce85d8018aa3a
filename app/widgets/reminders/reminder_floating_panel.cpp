#include "widgets/reminders/reminder_floating_panel.h"

#include "config/s.h"
#include "widgets/common/card_title.h"
#include "widgets/common/share_fade.h"
#include "widgets/common/theme_roles.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

double easeOut(double t) { return 1.0 - (1.0 - t) * (1.0 - t) * (1.0 - t); }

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
    : QWidget(parent), info_(std::move(info)) {
    setObjectName(QStringLiteral("reminderFloatingSlot"));
    face_ = new QFrame(this);
    face_->setObjectName(QStringLiteral("reminderFloatingCard"));
    face_->setProperty("card", true);
    face_->setAutoFillBackground(true);
    const UiColors colors = UiColors::of(*this);
    face_->setStyleSheet(QStringLiteral("QFrame#reminderFloatingCard{background:%1;border-radius:12px;margin:0px;}").arg(colors.surface.name()));
    auto* shadow = new QGraphicsDropShadowEffect(face_);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 60));
    face_->setGraphicsEffect(shadow);
    // Enabled only while fading: a slot at full opacity draws straight, its face's shadow whole.
    opacity_ = new QGraphicsOpacityEffect(this);
    opacity_->setEnabled(false);
    setGraphicsEffect(opacity_);
    fade_ = std::make_unique<ShareFade>(1.0, kFadeMs, easeOut, [this] { return isVisible(); }, [this] { applyShown(); });
    const QString title = info_.title.trimmed().isEmpty() ? tr2("Untitled Reminder", "未命名提醒") : info_.title;
    face_->setAccessibleName(title);

    auto* v = new QVBoxLayout(face_);
    v->setContentsMargins(14, 12, 8, 10);
    v->setSpacing(4);
    auto* head = new QHBoxLayout;
    auto* bell = new QLabel(QStringLiteral("🔔"), face_);
    bell->setStyleSheet(QStringLiteral("color:%1;").arg(colors.primary.name()));
    head->addWidget(bell, 0, Qt::AlignTop);
    head->addSpacing(8);
    title_ = makeCardTitle(face_);
    // At most two lines, the rest cut with an ellipsis.
    const QFontMetrics fm(title_->font());
    QString shown = title;
    const int lineWidth = 340 - 14 - 8 - 28 - 30;
    if (fm.horizontalAdvance(title) > 2 * lineWidth) shown = fm.elidedText(title, Qt::ElideRight, 2 * lineWidth - fm.averageCharWidth() * 4);
    title_->setText(shown);
    title_->setToolTip(title);
    head->addWidget(title_, 1);
    close_ = new QToolButton(face_);
    close_->setText(QStringLiteral("×"));
    close_->setAutoRaise(true);
    close_->setFixedSize(28, 28);
    close_->setAccessibleName(tr2("Close", "关闭"));
    close_->setToolTip(close_->accessibleName());
    head->addWidget(close_, 0, Qt::AlignTop);
    v->addLayout(head);

    subline_ = new QLabel(face_);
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
        view_ = chip(face_, QStringLiteral("↗"), tr2("View", "查看"));
        connect(view_, &QPushButton::clicked, this, [onAction, this] { onAction(info_, QStringLiteral("view")); });
        actions->addWidget(view_);
    }
    // A task's alert has no reminder of its own to move: snoozing would overwrite the note's.
    if (me.reminderType != QLatin1String("task")) {
        snooze_ = chip(face_, QStringLiteral("⏰"), tr2("Snooze", "延后") + QStringLiteral(" ▾"));
        snooze_->setAccessibleName(tr2("Snooze", "延后"));
        snooze_->setToolTip(tr2("Snooze reminder", "延后提醒"));
        menu_ = new QMenu(face_);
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
    done_ = chip(face_, QStringLiteral("✓"), tr2("Done", "完成"));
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
    face_->setAccessibleDescription(text);
}

ReminderFloatingCard::~ReminderFloatingCard() = default;

QSize ReminderFloatingCard::sizeHint() const {
    const QSize face = face_->sizeHint();
    return {face.width(), face.height() + kShadowRoom};
}

int ReminderFloatingCard::heightForWidth(int width) const {
    const int face = face_->hasHeightForWidth() ? face_->heightForWidth(width) : face_->sizeHint().height();
    return face + kShadowRoom;
}

bool ReminderFloatingCard::event(QEvent* event) {
    // The face's layout asks its parent to measure again; the slot passes that on.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeFace();
    }
    return QWidget::event(event);
}

void ReminderFloatingCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFace();
}

void ReminderFloatingCard::placeFace() {
    const int faceHeight = height() - kShadowRoom;
    const int slide = int(std::lround(0.15 * faceHeight * (1.0 - fade_->value())));
    face_->setGeometry(0, -slide, width(), faceHeight);
}

double ReminderFloatingCard::shown() const { return fade_->value(); }

void ReminderFloatingCard::appear() {
    fade_->land();
    // Unseen, the move lands at once on 1.
    if (isVisible()) {
        fade_ = std::make_unique<ShareFade>(0.0, kFadeMs, easeOut, [this] { return isVisible(); }, [this] { applyShown(); });
        applyShown();
    }
    fade_->moveTo(1.0);
}

void ReminderFloatingCard::leave(std::function<void()> gone) {
    if (gone_) return;
    gone_ = std::move(gone);
    setEnabled(false);  // a second click on a leaving card would act twice
    fade_->moveTo(0.0);
}

void ReminderFloatingCard::applyShown() {
    const double v = fade_->value();
    opacity_->setOpacity(v);
    opacity_->setEnabled(v < 1.0);
    placeFace();
    if (gone_ && v <= 0.0 && fade_->target() <= 0.0) {
        // Once: the owner frees this card later.
        std::function<void()> gone = std::move(gone_);
        gone_ = [] {};
        gone();
    }
}

ReminderFloatingPanel::ReminderFloatingPanel(QWidget* window, Action onAction, Snooze onSnooze)
    : QWidget(window), onAction_(std::move(onAction)), onSnooze_(std::move(onSnooze)) {
    setObjectName(QStringLiteral("reminderFloatingPanel"));
    setAccessibleName(tr2("Reminders", "提醒"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(kGap - ReminderFloatingCard::kShadowRoom);  // the slots hold their shadow's room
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

ReminderFloatingPanel::~ReminderFloatingPanel() = default;

void ReminderFloatingPanel::setReminders(const QList<InAppReminderInfo>& reminders) {
    auto* v = static_cast<QVBoxLayout*>(layout());
    const QList<InAppReminderInfo> shown = reminders.mid(0, kShown);
    // A card whose reminder is still shown stays (keyed by id); the others fade out where they
    // stand and go once transparent.
    QList<ReminderFloatingCard*> kept;
    for (ReminderFloatingCard* c : std::as_const(cards_)) {
        const bool stays = std::any_of(shown.begin(), shown.end(), [&](const InAppReminderInfo& i) { return i == c->info(); });
        if (stays) {
            kept << c;
        } else {
            leaving_ << c;
            c->leave([this, c] { gone(c); });
        }
    }
    cards_.clear();
    QList<ReminderFloatingCard*> fresh;
    for (int i = 0; i < shown.size(); ++i) {
        auto it = std::find_if(kept.begin(), kept.end(), [&](ReminderFloatingCard* c) { return c->info() == shown[i]; });
        ReminderFloatingCard* card = it != kept.end() ? *it : nullptr;
        if (!card) {
            card = new ReminderFloatingCard(shown[i], onAction_, onSnooze_, this);
            fresh << card;
        }
        cards_ << card;
    }
    // Layout order: the list's cards first, in order, each leaving card just after the place it
    // held, so that nothing jumps while it fades.
    QList<QWidget*> order;
    for (ReminderFloatingCard* c : std::as_const(cards_)) order << c;
    for (ReminderFloatingCard* c : std::as_const(leaving_)) {
        const int at = v->indexOf(c);
        order.insert(std::clamp<qsizetype>(at < 0 ? order.size() : at, 0, order.size()), c);
    }
    for (QWidget* w : std::as_const(order)) v->removeWidget(w);
    for (int i = 0; i < order.size(); ++i) {
        v->insertWidget(i, order[i]);
        order[i]->show();
    }
    const qsizetype more = reminders.size() - kShown;
    overflow_->setVisible(more > 0);
    if (more > 0) overflow_->setText(localized(QStringLiteral("+%1 more reminders"), QStringLiteral("还有 %1 条提醒")).arg(more));
    if (cards_.isEmpty()) {
        refresh_.stop();
        hideWhenEmpty();
        return;
    }
    if (!refresh_.isActive()) refresh_.startPeriodic(30'000, [this] { refreshTimes(); });
    show();
    raise();
    place();
    for (ReminderFloatingCard* c : std::as_const(fresh)) c->appear();
}

void ReminderFloatingPanel::gone(ReminderFloatingCard* card) {
    leaving_.removeAll(card);
    layout()->removeWidget(card);
    card->hide();
    card->deleteLater();
    hideWhenEmpty();
    if (isVisible()) place();
}

void ReminderFloatingPanel::hideWhenEmpty() {
    if (cards_.isEmpty() && leaving_.isEmpty()) hide();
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
