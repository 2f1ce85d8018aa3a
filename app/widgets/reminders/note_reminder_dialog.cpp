#include "widgets/reminders/note_reminder_dialog.h"

#include "config/s.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/dialog_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

struct Pattern {
    const char* value;
    const char* en;
    const char* zh;
};
constexpr Pattern kPatterns[] = {
    {"", "None", "不重复"},          {"daily", "Daily", "每天"},       {"weekdays", "Weekdays", "工作日"},
    {"weekly", "Weekly", "每周"},     {"biweekly", "Biweekly", "双周"}, {"monthly", "Monthly", "每月"},
    {"yearly", "Yearly", "每年"},     {"lunar_yearly", "Lunar Year", "农历年"}, {"custom", "Custom", "自定义"},
};

bool chineseShown() { return localizedOrEnglish(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh"); }

// Calendar days between two dates, never shifted by a daylight-saving change.
qint64 dayDistance(const QDate& from, const QDate& to) { return to.toJulianDay() - from.toJulianDay(); }

// A choice's seven weekday numbers from the stored text ("1, 3,x" gives 1 and 3).
std::set<int> parseDays(const std::optional<QString>& text) {
    std::set<int> days;
    if (!text) return days;
    for (const QString& piece : text->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = piece.trimmed().toInt(&ok);
        if (ok) days.insert(n);
    }
    return days;
}

}  // namespace

QStringList noteReminderPatterns(bool withLunar) {
    QStringList out;
    for (const Pattern& p : kPatterns)
        if (withLunar || QLatin1String(p.value) != QLatin1String("lunar_yearly")) out << QString::fromLatin1(p.value);
    return out;
}

QString reminderTimeSummary(const QDateTime& at, const QDate& today, bool chinese) {
    const auto pick = [chinese](const char* en, const char* zh) { return QString::fromUtf8(chinese ? zh : en); };
    const QDate d = at.date();
    const qint64 distance = dayDistance(today, d);
    QString date;
    if (distance == 0) date = pick("Today", "今天");
    else if (distance == 1) date = pick("Tomorrow", "明天");
    else if (distance == 2) date = pick("Day after tomorrow", "后天");
    else if (distance == -1) date = pick("Yesterday", "昨天");
    else if (distance >= 3 && distance <= 6) {
        static const char* en[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        static const char* zh[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
        date = pick(en[d.dayOfWeek() - 1], zh[d.dayOfWeek() - 1]);
    } else if (d.year() == today.year())
        date = chinese ? QStringLiteral("%1月%2日").arg(d.month()).arg(d.day()) : QStringLiteral("%1/%2").arg(d.month()).arg(d.day());
    else
        date = chinese ? QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day())
                       : QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month()).arg(d.day());
    const int hour = at.time().hour();
    const int h = hour % 12 == 0 ? 12 : hour % 12;
    const QString minutes = QStringLiteral("%1").arg(at.time().minute(), 2, 10, QLatin1Char('0'));
    QString time;
    if (chinese) {
        const char* period = hour < 6 ? "凌晨" : hour < 12 ? "上午" : hour < 18 ? "下午" : "晚上";
        time = QString::fromUtf8(period) + QStringLiteral(" %1:").arg(h) + minutes;
    } else {
        time = QStringLiteral("%1:").arg(h) + minutes + (hour >= 12 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
    }
    return date + QStringLiteral(", ") + time;
}

NoteReminderPanel::NoteReminderPanel(NoteReminderRequest request, Done done, QWidget* parent)
    : QFrame(parent), done_(std::move(done)), chinese_(chineseShown()) {
    const bool editing = request.initialTime.has_value();
    const QDateTime now = Clock::current().now();
    setObjectName(QStringLiteral("noteReminderDialog"));
    setProperty("card", true);
    setAutoFillBackground(true);
    setAccessibleName(tr2("Set Reminder", "设置提醒"));
    setMinimumWidth(400);
    setMaximumWidth(400);
    const UiColors colors = UiColors::of(*this);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 12);
    col->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* title = new QLabel(tr2("Set Reminder", "设置提醒"), this);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setBold(true);
    title->setFont(tf);
    head->addWidget(title, 1);
    auto* close = close_ = new QToolButton(this);
    close->setText(QStringLiteral("×"));
    close->setAccessibleName(tr2("Close", "关闭"));
    close->setToolTip(close->accessibleName());
    close->setAutoRaise(true);
    head->addWidget(close);
    col->addLayout(head);

    // The quick choices, from the time the dialog opens.
    // Two by two: four labels side by side do not fit the width in every language.
    auto* quickRow = new QGridLayout;
    quickRow->setSpacing(6);
    const QDate today = now.date();
    const QDateTime nextWeek(today.addDays(7), QTime(9, 0));
    const QList<std::pair<QString, QDateTime>> quick = {
        {tr2("In 1 hour", "1 小时后"), now.addSecs(3600)},
        now.time().hour() < 20 ? std::pair{tr2("Tonight", "今晚"), QDateTime(today, QTime(21, 0))}
                               : std::pair{tr2("In 3 hours", "3 小时后"), now.addSecs(10800)},
        {tr2("Tomorrow morning", "明天早上"), QDateTime(today.addDays(1), QTime(9, 0))},
        {tr2("Next week", "下周"), nextWeek},
    };
    for (const auto& [label, at] : quick) {
        auto* b = new QPushButton(label, this);
        b->setAccessibleName(label);
        b->setAutoDefault(true);
        const QDateTime chosen = at;
        connect(b, &QPushButton::clicked, this, [this, chosen] { when_->setDateTime(chosen); });
        quickRow->addWidget(b, int(quick_.size()) / 2, int(quick_.size()) % 2);
        quick_ << b;
    }
    col->addLayout(quickRow);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("noteReminderSummary"));
    col->addWidget(summary_);

    auto* timeLabel = new QLabel(tr2("Remind at", "提醒时间"), this);
    col->addWidget(timeLabel);
    when_ = new QDateTimeEdit(request.initialTime.value_or(now.addSecs(3600)), this);
    when_->setObjectName(QStringLiteral("noteReminderTime"));
    when_->setCalendarPopup(true);
    when_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    when_->setAccessibleName(timeLabel->text());
    timeLabel->setBuddy(when_);
    col->addWidget(when_);

    auto* repeatLabel = new QLabel(tr2("Repeat", "重复"), this);
    col->addWidget(repeatLabel);
    repeat_ = new QComboBox(this);
    repeat_->setObjectName(QStringLiteral("noteReminderRepeat"));
    repeat_->setAccessibleName(repeatLabel->text());
    repeatLabel->setBuddy(repeat_);
    for (const Pattern& p : kPatterns) {
        // The lunar year is offered where the language is Chinese.
        if (!chinese_ && QLatin1String(p.value) == QLatin1String("lunar_yearly")) continue;
        repeat_->addItem(tr2(p.en, p.zh), QString::fromLatin1(p.value));
    }
    const QString initialPattern = request.initialRecurringPattern.value_or(QString());
    int at = repeat_->findData(initialPattern);
    if (at < 0) {
        // A stored pattern this dialog does not offer stays as it is unless another is chosen.
        repeat_->addItem(initialPattern, initialPattern);
        at = repeat_->count() - 1;
    }
    repeat_->setCurrentIndex(at);
    col->addWidget(repeat_);

    weekdayRow_ = new QWidget(this);
    auto* days = new QHBoxLayout(weekdayRow_);
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(4);
    static const char* shortEn[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* shortZh[] = {"一", "二", "三", "四", "五", "六", "日"};
    static const char* longEn[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    static const char* longZh[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    const std::set<int> chosenDays = parseDays(request.initialRecurringDays);
    for (int i = 0; i < 7; ++i) {
        auto* b = new QToolButton(weekdayRow_);
        b->setText(tr2(shortEn[i], shortZh[i]));
        b->setAccessibleName(tr2(longEn[i], longZh[i]));
        b->setCheckable(true);
        b->setChecked(chosenDays.count(i + 1) > 0);
        b->setMinimumWidth(40);
        b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:6px;padding:3px;}"
                                        "QToolButton:checked{background:%2;color:%3;border-color:%2;}"
                                        "QToolButton:focus{border:2px solid %2;}")
                             .arg(colors.outline.name(), colors.primary.name(), colors.onPrimary.name()));
        days->addWidget(b);
        weekdays_ << b;
    }
    days->addStretch(1);
    col->addWidget(weekdayRow_);

    endRow_ = new QWidget(this);
    auto* endLayout = new QHBoxLayout(endRow_);
    endLayout->setContentsMargins(0, 0, 0, 0);
    endBox_ = new QCheckBox(tr2("Set end date", "设置结束日期"), endRow_);
    endBox_->setObjectName(QStringLiteral("noteReminderEndBox"));
    endBox_->setAccessibleName(endBox_->text());
    endLayout->addWidget(endBox_);
    const QDate endInitial = request.initialRecurringEndMs ? QDateTime::fromMSecsSinceEpoch(*request.initialRecurringEndMs).date()
                                                           : when_->date().addDays(30);
    end_ = new QDateEdit(endInitial, endRow_);
    end_->setObjectName(QStringLiteral("noteReminderEnd"));
    end_->setCalendarPopup(true);
    end_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    end_->setAccessibleName(tr2("End date", "结束日期"));
    end_->setMinimumWidth(130);
    endLayout->addWidget(end_);
    endText_ = new QLabel(tr2("Never ends", "永不结束"), endRow_);
    endLayout->addWidget(endText_);
    endLayout->addStretch(1);
    endBox_->setChecked(request.initialRecurringEndMs.has_value());
    col->addWidget(endRow_);

    auto* buttons = new QHBoxLayout;
    clear_ = new QPushButton(tr2("Clear", "清空"), this);
    clear_->setObjectName(QStringLiteral("noteReminderClear"));
    clear_->setAccessibleName(clear_->text());
    clear_->setAutoDefault(true);
    clear_->setStyleSheet(QStringLiteral("QPushButton{color:%1;}").arg(colors.error.name()));
    // Only a reminder that exists can be cleared.
    clear_->setVisible(editing);
    buttons->addWidget(clear_);
    buttons->addStretch(1);
    cancel_ = new QPushButton(tr2("Cancel", "取消"), this);
    cancel_->setAccessibleName(cancel_->text());
    cancel_->setAutoDefault(true);
    confirm_ = new QPushButton(tr2("Confirm", "确认"), this);
    confirm_->setObjectName(QStringLiteral("noteReminderConfirm"));
    confirm_->setAccessibleName(confirm_->text());
    confirm_->setDefault(true);
    confirm_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:2px solid %1;border-radius:6px;padding:4px 16px;}"
                                           "QPushButton:focus{border:2px solid %3;}")
                                .arg(colors.primary.name(), colors.onPrimary.name(), colors.primary.darker(180).name()));
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    col->addLayout(buttons);

    connect(close, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(clear_, &QPushButton::clicked, this, [this] {
        NoteReminderResult r;
        r.isCleared = true;
        finish(r);
    });
    connect(confirm_, &QPushButton::clicked, this, [this] { finish(current()); });
    connect(when_, &QDateTimeEdit::dateTimeChanged, this, [this] { refresh(); });
    connect(repeat_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(endBox_, &QCheckBox::toggled, this, [this] { refresh(); });
    // Tab leaves a date field for the next control (its parts take the arrow keys): a date
    // field keeps Tab among its own parts and would hold the keyboard there.
    when_->installEventFilter(this);
    end_->installEventFilter(this);
    refresh();
    when_->setFocus();
}

bool NoteReminderPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == when_ || watched == end_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        const bool backtab = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if ((tab || backtab) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            auto* from = static_cast<QWidget*>(watched);
            QWidget* w = from;
            for (int guard = 0; guard < 200; ++guard) {
                w = tab ? w->nextInFocusChain() : w->previousInFocusChain();
                if (!w || w == from) break;
                if (!isAncestorOf(w) || from->isAncestorOf(w) || w->focusProxy()) continue;
                if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                    w->setFocus(tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                    return true;
                }
            }
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void NoteReminderPanel::refresh() {
    summary_->setText(reminderTimeSummary(when_->dateTime(), Clock::current().now().date(), chinese_));
    const QString pattern = repeat_->currentData().toString();
    weekdayRow_->setVisible(pattern == QLatin1String("custom"));
    endRow_->setVisible(!pattern.isEmpty());
    end_->setVisible(endBox_->isChecked());
    endText_->setVisible(!endBox_->isChecked());
    end_->setMinimumDate(when_->date());
    adjustSize();
}

NoteReminderResult NoteReminderPanel::current() const {
    NoteReminderResult r;
    r.dateTime = when_->dateTime();
    const QString pattern = repeat_->currentData().toString();
    if (pattern.isEmpty()) return r;
    r.recurringPattern = pattern;
    // The end is the chosen day's start, local time.
    if (endBox_->isChecked()) r.recurringEndMs = QDateTime(end_->date(), QTime(0, 0)).toMSecsSinceEpoch();
    if (pattern == QLatin1String("custom")) {
        QStringList days;
        for (int i = 0; i < weekdays_.size(); ++i)
            if (weekdays_[i]->isChecked()) days << QString::number(i + 1);
        if (!days.isEmpty()) r.recurringDays = days.join(QLatin1Char(','));
    }
    return r;
}

void NoteReminderPanel::keyPressEvent(QKeyEvent* event) {
    // Enter in a field (the fields pass it on) confirms, as the filled button says.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm_->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

void NoteReminderPanel::finish(std::optional<NoteReminderResult> result) {
    if (!done_) return;
    Done done = std::move(done_);
    done_ = nullptr;
    done(std::move(result));
}

QCoro::Task<std::optional<NoteReminderResult>> NoteReminderDialog::show(QWidget* host, NoteReminderRequest request) {
    auto asking = DialogService::instance().askNoteReminder(host, std::move(request));
    co_return co_await std::move(asking);
}

}  // namespace skerrow
