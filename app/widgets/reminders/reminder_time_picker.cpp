#include "widgets/reminders/reminder_time_picker.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "platform/lunar_calendar.h"
#include "widgets/reminders/reminder_dialog_frame.h"
#include "widgets/reminders/reminder_text.h"
#include "utils/clock.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

struct Pattern {
    const char* value;
    const char* en;
    const char* zh;
};
constexpr Pattern kPatterns[] = {
    {"", "None", "不重复"},           {"daily", "Daily", "每天"},       {"weekdays", "Weekdays", "工作日"},
    {"weekly", "Weekly", "每周"},     {"biweekly", "Biweekly", "双周"}, {"monthly", "Monthly", "每月"},
    {"yearly", "Yearly", "每年"},     {"lunar_yearly", "Lunar Year", "农历年"}, {"custom", "Custom", "自定义"},
};

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }
bool chinese() { return S::isLoaded() && S::current().isZh(); }
QDateTime now() { return Clock::current().now(); }
QDate today() { return now().date(); }

// A small popup: Escape or a click outside closes it (Qt closes popups on an outside click).
class PickerPopup : public QFrame {
public:
    explicit PickerPopup(QWidget* anchor) : QFrame(anchor, Qt::Popup) {
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
    }
    void showBelow(QWidget* anchor) {
        adjustSize();
        move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
        show();
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) close();
        else QFrame::keyPressEvent(e);
    }
};

QPushButton* linkButton(QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; text-decoration: underline; padding: 0; }"));
    return b;
}

}  // namespace

ReminderTimePicker::ReminderTimePicker(Options options, QWidget* parent)
    : QWidget(parent), onExpandedChanged_(std::move(options.onExpandedChanged)) {
    setObjectName(QStringLiteral("reminderTimePicker"));
    selected_ = options.initialDateTime ? *options.initialDateTime : now().addSecs(3600);
    allDay_ = options.initialAllDay;
    expanded_ = options.initiallyExpanded;
    pattern_ = options.initialRecurringPattern;
    endMs_ = options.initialRecurringEndMs;
    if (options.initialRecurringDays && !options.initialRecurringDays->isEmpty()) {
        for (const QString& piece : options.initialRecurringDays->split(QLatin1Char(','))) {
            bool ok = false;
            const int n = piece.trimmed().toInt(&ok);
            if (ok) weekdaysChosen_.insert(n);
        }
    }

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);

    // Two choices a line, so that the longer labels are never cut.
    auto* quickRow = new QGridLayout;
    quickRow->setSpacing(6);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QStringLiteral("reminderQuickChoice"));
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, i] { applyQuick(i); });
        quickRow->addWidget(b, i / 2, i % 2);
        quick_ << b;
    }
    v->addLayout(quickRow);

    auto* summary = new QHBoxLayout;
    summary->setSpacing(0);
    auto* icon = new QLabel(QStringLiteral("📅 "), this);
    summary->addWidget(icon);
    summaryDate_ = linkButton(this);
    connect(summaryDate_, &QPushButton::clicked, this, [this] {
        const QDate first = today();
        const QDate shown = selected_ < now() ? first : selected_.date();
        openDatePicker(first, now().addSecs(94'608'000).date(), shown, [this](QDate d) { pickDate(d); });
    });
    summary->addWidget(summaryDate_);
    summaryComma_ = new QLabel(QStringLiteral(", "), this);
    summary->addWidget(summaryComma_);
    summaryTime_ = linkButton(this);
    connect(summaryTime_, &QPushButton::clicked, this, [this] { openTimePicker(); });
    summary->addWidget(summaryTime_);
    summary->addStretch(1);
    more_ = new QPushButton(this);
    more_->setObjectName(QStringLiteral("reminderMoreToggle"));
    more_->setFlat(true);
    connect(more_, &QPushButton::clicked, this, [this] {
        expanded_ = !expanded_;
        refresh();
        if (onExpandedChanged_) onExpandedChanged_(expanded_);
    });
    summary->addWidget(more_);
    v->addLayout(summary);

    details_ = new QWidget(this);
    auto* dv = new QVBoxLayout(details_);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(6);
    auto* fields = new QHBoxLayout;
    dateField_ = new QLineEdit(details_);
    dateField_->setObjectName(QStringLiteral("reminderDateField"));
    dateField_->setAccessibleName(tr2("Date", "日期"));
    dateField_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/\\-]*")), dateField_));
    connect(dateField_, &QLineEdit::editingFinished, this, &ReminderTimePicker::commitDate);
    fitReminderDateField(dateField_);
    fields->addWidget(dateField_, 1);
    auto* calendarIcon = new QToolButton(details_);
    calendarIcon->setText(QStringLiteral("📅"));
    calendarIcon->setAccessibleName(tr2("Choose date", "选择日期"));
    connect(calendarIcon, &QToolButton::clicked, summaryDate_, &QPushButton::click);
    fields->addWidget(calendarIcon);
    timeField_ = new QLineEdit(details_);
    timeField_->setObjectName(QStringLiteral("reminderTimeField"));
    timeField_->setAccessibleName(tr2("Time", "时间"));
    timeField_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:apmAPM ]*")), timeField_));
    connect(timeField_, &QLineEdit::editingFinished, this, &ReminderTimePicker::commitTime);
    fields->addWidget(timeField_);
    auto* clockIcon = new QToolButton(details_);
    clockIcon->setObjectName(QStringLiteral("reminderClockIcon"));
    clockIcon->setText(QStringLiteral("🕘"));
    clockIcon->setAccessibleName(tr2("Choose time", "选择时间"));
    connect(clockIcon, &QToolButton::clicked, this, [this] { openTimePicker(); });
    fields->addWidget(clockIcon);
    allDayBox_ = new QCheckBox(tr2("All day", "全天"), details_);
    connect(allDayBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (on == allDay_) return;
        allDay_ = on;  // the time of day is kept, the quick choice too
        refresh();
    });
    fields->addWidget(allDayBox_);
    dv->addLayout(fields);
    allDayHint_ = new QLabel(tr2("Notifies at 9:00 AM", "将在早上 9:00 通知"), details_);
    dv->addWidget(allDayHint_);

    auto* heading = new QLabel(tr2("Repeat", "重复"), details_);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    dv->addWidget(heading);
    auto* choiceRow = new QGridLayout;  // three choices a line
    choiceRow->setSpacing(4);
    for (const Pattern& p : kPatterns) {
        const QString value = QString::fromLatin1(p.value);
        if (value == QLatin1String("lunar_yearly") && !chinese()) continue;
        auto* b = new QPushButton(tr2(p.en, p.zh), details_);
        b->setObjectName(QStringLiteral("reminderPatternChoice"));
        b->setProperty("pattern", value);
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, value] {
            pattern_ = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
            refresh();
        });
        choiceRow->addWidget(b, int(patterns_.size()) / 3, int(patterns_.size()) % 3);
        patterns_ << b;
    }
    dv->addLayout(choiceRow);

    weekdayRow_ = new QWidget(details_);
    auto* wr = new QHBoxLayout(weekdayRow_);
    wr->setContentsMargins(0, 0, 0, 0);
    static const char* const en[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const zh[] = {"一", "二", "三", "四", "五", "六", "日"};
    for (int n = 1; n <= 7; ++n) {
        auto* t = new QToolButton(weekdayRow_);
        t->setCheckable(true);
        t->setText(tr2(en[n - 1], zh[n - 1]));
        t->setAccessibleName(tr2(en[n - 1], zh[n - 1]));
        t->setFixedSize(32, 28);
        connect(t, &QToolButton::clicked, this, [this, n] {
            if (!weekdaysChosen_.erase(n)) weekdaysChosen_.insert(n);
            refresh();
        });
        wr->addWidget(t);
        weekdays_ << t;
    }
    wr->addStretch(1);
    dv->addWidget(weekdayRow_);
    lunarHint_ = new QLabel(details_);
    lunarHint_->setObjectName(QStringLiteral("reminderLunarHint"));
    dv->addWidget(lunarHint_);

    endRow_ = new QWidget(details_);
    auto* er = new QHBoxLayout(endRow_);
    er->setContentsMargins(0, 0, 0, 0);
    endText_ = new QLabel(endRow_);
    er->addWidget(endText_, 1);
    endButton_ = new QPushButton(endRow_);
    endButton_->setObjectName(QStringLiteral("reminderEndButton"));
    connect(endButton_, &QPushButton::clicked, this, [this] {
        if (endMs_) {
            endMs_.reset();
            refresh();
            return;
        }
        const QDate from = selected_.date();
        openDatePicker(from, from.addDays(1095), selected_.addSecs(2'592'000).date(), [this](QDate d) { pickEndDate(d); });
    });
    er->addWidget(endButton_);
    dv->addWidget(endRow_);
    v->addWidget(details_);

    fillFields();
    refresh();
}

std::optional<QString> ReminderTimePicker::recurringDays() const {
    if (pattern_ != QStringLiteral("custom") || weekdaysChosen_.empty()) return std::nullopt;
    QStringList parts;
    for (int n : weekdaysChosen_) parts << QString::number(n);
    return parts.join(QLatin1Char(','));
}

void ReminderTimePicker::applyQuick(int index) {
    const QDateTime n = now();
    QDateTime at;
    switch (index) {
    case 0: at = n.addSecs(3600); break;
    case 1: at = n.time().hour() < 20 ? QDateTime(n.date(), QTime(21, 0)) : n.addSecs(10'800); break;
    case 2: at = QDateTime(n.date().addDays(1), QTime(9, 0)); break;
    default: at = QDateTime(n.date().addDays(7), QTime(9, 0)); break;
    }
    selected_ = at;
    pill_ = index;
    allDay_ = false;
    fillFields();
    refresh();
}

void ReminderTimePicker::pickDate(const QDate& date) {
    if (!date.isValid()) return;
    selected_ = QDateTime(date, QTime(selected_.time().hour(), selected_.time().minute()));
    pill_.reset();
    fillFields();
    refresh();
}

void ReminderTimePicker::pickTime(const QTime& time) {
    if (!time.isValid()) return;
    selected_ = QDateTime(selected_.date(), QTime(time.hour(), time.minute()));
    pill_.reset();
    fillFields();
    refresh();
}

void ReminderTimePicker::pickEndDate(const QDate& date) {
    if (!date.isValid()) return;
    endMs_ = QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
    refresh();
}

void ReminderTimePicker::commitDate() {
    const std::optional<QDate> d = reminder_text::parseDate(dateField_->text().trimmed(), today());
    if (!d) {
        dateField_->setText(reminder_text::editableDate(selected_.date(), today()));  // the previous date again
        dateField_->setCursorPosition(0);
        return;
    }
    pickDate(*d);
}

void ReminderTimePicker::commitTime() {
    const std::optional<QTime> t = reminder_text::parseTime(timeField_->text());
    if (!t) {
        timeField_->setText(reminder_text::editableTime(selected_.time()));
        return;
    }
    pickTime(*t);
}

void ReminderTimePicker::fillFields() {
    dateField_->setText(reminder_text::editableDate(selected_.date(), today()));
    dateField_->setCursorPosition(0);
    timeField_->setText(reminder_text::editableTime(selected_.time()));
}

void ReminderTimePicker::buildQuickChoices() {
    const bool evening = now().time().hour() >= 20;
    const QString labels[] = {tr2("In 1 hour", "1 小时后"), evening ? tr2("In 3 hours", "3 小时后") : tr2("Tonight", "今晚"),
                              tr2("Tomorrow morning", "明天早上"), tr2("Next week", "下周")};
    for (int i = 0; i < quick_.size(); ++i) {
        quick_[i]->setText(labels[i]);
        quick_[i]->setChecked(pill_ == i);
    }
}

void ReminderTimePicker::refresh() {
    buildQuickChoices();
    const reminder_text::TimeSummaryParts parts = reminder_text::formatTimeSummaryParts(selected_, allDay_, today());
    summaryDate_->setText(parts.datePart);
    summaryDate_->setAccessibleName(parts.datePart);
    summaryComma_->setVisible(parts.timePart.has_value());
    summaryTime_->setVisible(parts.timePart.has_value());
    summaryTime_->setText(parts.timePart.value_or(QString()));
    summaryTime_->setAccessibleName(parts.timePart.value_or(QString()));
    more_->setText(expanded_ ? tr2("Less", "收起") + QStringLiteral(" ▴") : tr2("More...", "更多…") + QStringLiteral(" ▾"));
    more_->setAccessibleName(expanded_ ? tr2("Less", "收起") : tr2("More...", "更多…"));
    details_->setVisible(expanded_);
    timeField_->setVisible(!allDay_);
    if (QWidget* clock = details_->findChild<QToolButton*>(QStringLiteral("reminderClockIcon"))) clock->setVisible(!allDay_);
    {
        const QSignalBlocker block(allDayBox_);
        allDayBox_->setChecked(allDay_);
    }
    allDayHint_->setVisible(allDay_);
    const QString current = pattern_.value_or(QString());
    for (QPushButton* b : patterns_) {
        // An empty pattern text marks no choice until one is made.
        const QString value = b->property("pattern").toString();
        b->setChecked(pattern_ ? value == current && !(value.isEmpty()) : value.isEmpty());
        if (pattern_ && pattern_->isEmpty()) b->setChecked(false);
    }
    weekdayRow_->setVisible(current == QLatin1String("custom"));
    for (int i = 0; i < weekdays_.size(); ++i) weekdays_[i]->setChecked(weekdaysChosen_.count(i + 1) > 0);
    std::optional<QString> hint;
    if (current == QLatin1String("lunar_yearly")) {
        if (const std::optional<lunar::LunarDate> l = lunar::fromSolar(selected_.date()))
            if (const std::optional<QString> text = reminder_text::lunarDateText(l->month, l->isLeapMonth, l->day))
                hint = localized(QStringLiteral("Repeats yearly on ") + *text, QStringLiteral("每年 ") + *text + QStringLiteral(" 重复"));
    }
    lunarHint_->setVisible(hint.has_value());
    lunarHint_->setText(QStringLiteral("ⓘ ") + hint.value_or(QString()));
    endRow_->setVisible(pattern_.has_value());
    if (endMs_) {
        endText_->setText(tr2("Set end date", "设置结束日期") + QStringLiteral(": ") +
                          QDateTime::fromMSecsSinceEpoch(*endMs_).date().toString(QStringLiteral("yyyy-MM-dd")));
        endButton_->setText(tr2("Clear", "清空"));
    } else {
        endText_->setText(tr2("Never ends", "永不结束"));
        endButton_->setText(tr2("Set end date", "设置结束日期"));
    }
}

void ReminderTimePicker::openDatePicker(QDate from, QDate to, QDate shown, std::function<void(QDate)> picked) {
    auto* popup = new PickerPopup(this);
    popup->setObjectName(QStringLiteral("reminderDatePopup"));
    auto* l = new QVBoxLayout(popup);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setDateRange(from, to);
    calendar->setSelectedDate(shown);
    calendar->setAccessibleName(tr2("Choose date", "选择日期"));
    setUpReminderCalendar(calendar);
    connect(calendar, &QCalendarWidget::activated, popup, [popup, picked](QDate d) {
        picked(d);
        popup->close();
    });
    l->addWidget(calendar);
    popup->showBelow(summaryDate_);
    calendar->setFocus();
}

void ReminderTimePicker::openTimePicker() {
    auto* popup = new PickerPopup(this);
    popup->setObjectName(QStringLiteral("reminderTimePopup"));
    auto* l = new QHBoxLayout(popup);
    auto* edit = new QTimeEdit(QTime(selected_.time().hour(), selected_.time().minute()), popup);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setAccessibleName(tr2("Choose time", "选择时间"));
    auto* ok = new QPushButton(tr2("OK", "确定"), popup);
    ok->setDefault(true);
    const auto apply = [this, popup, edit] {
        pickTime(edit->time());
        popup->close();
    };
    connect(ok, &QPushButton::clicked, popup, apply);
    connect(edit, &QTimeEdit::editingFinished, popup, [edit, apply] {
        if (edit->hasFocus()) apply();  // Enter; leaving the popup is a dismissal
    });
    l->addWidget(edit);
    l->addWidget(ok);
    popup->showBelow(summaryTime_->isVisible() ? summaryTime_ : summaryDate_);
    edit->setFocus();
}

}  // namespace skerrow
