#include "widgets/reminders/reminder_chips.h"

#include "config/s.h"
#include "widgets/reminders/reminder_dialog_frame.h"
#include "widgets/reminders/reminder_text.h"
#include "utils/clock.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }
qint64 nowMs() { return Clock::current().nowMs(); }
QDate today() { return Clock::current().now().date(); }

struct Pattern {
    const char* value;
    const char* en;
    const char* zh;
};
constexpr Pattern kChoices[] = {
    {"", "None", "不重复"},       {"daily", "Daily", "每天"},       {"weekdays", "Weekdays", "工作日"},
    {"weekly", "Weekly", "每周"}, {"biweekly", "Biweekly", "双周"}, {"monthly", "Monthly", "每月"},
    {"yearly", "Yearly", "每年"}, {"custom", "Custom", "自定义"},
};

// A small date popup below the anchor; a picked date goes to the callback.
void pickDateBelow(QWidget* anchor, QDate from, QDate to, QDate shown, std::function<void(QDate)> picked) {
    auto* popup = new QFrame(anchor, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* l = new QVBoxLayout(popup);
    auto* calendar = new QCalendarWidget(popup);
    calendar->setDateRange(from, to);
    calendar->setSelectedDate(shown);
    calendar->setAccessibleName(tr2("Choose date", "选择日期"));
    setUpReminderCalendar(calendar);
    QObject::connect(calendar, &QCalendarWidget::activated, popup, [popup, picked](QDate d) {
        picked(d);
        popup->close();
    });
    l->addWidget(calendar);
    popup->adjustSize();
    popup->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    popup->show();
    calendar->setFocus();
}

}  // namespace

QString repeatChipLabel(const std::optional<QString>& pattern) {
    if (!pattern || pattern->isEmpty()) return tr2("No repeat", "不重复");
    if (*pattern == QLatin1String("custom")) return tr2("Custom", "自定义");
    for (const Pattern& p : kChoices)
        if (*pattern == QLatin1String(p.value)) return tr2(p.en, p.zh);
    return *pattern;
}

// ---- the popover card ----

ChipPopover::ChipPopover(QWidget* chip, std::function<void()> onClosed)
    : QFrame(chip, Qt::Popup), chip_(chip), onClosed_(std::move(onClosed)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("chipPopover"));
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet(reminderChoiceSheet(*chip));
}

void ChipPopover::showBelowChip() {
    adjustSize();
    if (chip_) move(chip_->mapToGlobal(QPoint(0, chip_->height() + 4)));
    show();
}

void ChipPopover::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(e);
}

void ChipPopover::mousePressEvent(QMouseEvent* e) {
    // Outside the card: Qt closes the popup and hands the press on below, except on the chip,
    // whose second click only closes.
    if (!rect().contains(e->position().toPoint()) && chip_ &&
        QRect(chip_->mapToGlobal(QPoint(0, 0)), chip_->size()).contains(e->globalPosition().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay);
    QFrame::mousePressEvent(e);
}

void ChipPopover::closeEvent(QCloseEvent* e) {
    QFrame::closeEvent(e);
    if (onClosed_) std::exchange(onClosed_, {})();
}

// ---- time chip ----

TimeChipPopover::TimeChipPopover(std::optional<qint64> timeMs, std::optional<qint64> endMs, bool isAllDay, Changed onChanged,
                                 QWidget* parent)
    : QPushButton(parent), timeMs_(timeMs), endMs_(endMs), allDay_(isAllDay), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("timeChip"));
    setFlat(true);
    connect(this, &QPushButton::clicked, this, &TimeChipPopover::togglePopover);
    refreshChip();
}

void TimeChipPopover::setValue(std::optional<qint64> timeMs, bool isAllDay) {
    timeMs_ = timeMs;
    allDay_ = isAllDay;
    refreshChip();
}

void TimeChipPopover::refreshChip() {
    const QString label = timeMs_ ? reminder_text::formatChipNaturalTime(*timeMs_, allDay_, nowMs()) : tr2("+ Time", "+ 时间");
    setText((allDay_ ? QStringLiteral("☀ ") : QStringLiteral("◷ ")) + label);
    setAccessibleName(label);
    const bool overdue = timeMs_ && !allDay_ && *timeMs_ < nowMs();
    setProperty("overdue", overdue);
    setStyleSheet(overdue ? QStringLiteral("QPushButton { color: palette(bright-text); background: rgba(211,47,47,20); "
                                           "border: 1px solid rgba(211,47,47,90); border-radius: 6px; padding: 2px 6px; }")
                          : QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 6px; padding: 2px 6px; }"));
}

void TimeChipPopover::togglePopover() {
    if (popover_) popover_->close();
    else showPopover();
}

void TimeChipPopover::emitChange() {
    timeMs_ = editing_.toMSecsSinceEpoch();
    refreshChip();
    if (popover_) header()->setText(reminder_text::formatChipNaturalTime(*timeMs_, allDay_, nowMs()));
    if (onChanged_) onChanged_(timeMs_, endMs_, allDay_);
}

void TimeChipPopover::rewriteFields() {
    if (QLineEdit* d = dateField()) {
        d->setText(reminder_text::editableDate(editing_.date(), today()));
        d->setCursorPosition(0);
    }
    if (QLineEdit* t = timeField()) t->setText(reminder_text::editableTime(editing_.time()));
}

void TimeChipPopover::showPopover() {
    editing_ = QDateTime::fromMSecsSinceEpoch(timeMs_.value_or(nowMs() + 3'600'000));
    auto* card = new ChipPopover(this, [self = QPointer<TimeChipPopover>(this)] {
        if (self) self->popover_ = nullptr;
    });
    popover_ = card;
    card->setFixedWidth(300);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(12, 12, 12, 12);
    auto* head = new QLabel(reminder_text::formatChipNaturalTime(editing_.toMSecsSinceEpoch(), allDay_, nowMs()), card);
    head->setObjectName(QStringLiteral("timeChipHeader"));
    QFont f = head->font();
    f.setWeight(QFont::DemiBold);
    head->setFont(f);
    v->addWidget(head);

    auto* quick = new QHBoxLayout;
    quick->setSpacing(6);
    const QString labels[] = {tr2("1h", "1小时"), tr2("Tonight", "今晚"), tr2("Tomorrow", "明天"), tr2("+1W", "+1周")};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(labels[i], card);
        b->setObjectName(QStringLiteral("timeChipQuick"));
        connect(b, &QPushButton::clicked, this, [this, i] {
            const qint64 n = nowMs();
            const QDateTime now = QDateTime::fromMSecsSinceEpoch(n);
            switch (i) {
            case 0: editing_ = QDateTime::fromMSecsSinceEpoch(n + 3'600'000); break;
            case 1: editing_ = QDateTime(now.time().hour() >= 20 ? now.date().addDays(1) : now.date(), QTime(21, 0)); break;
            case 2: editing_ = QDateTime(now.date().addDays(1), QTime(9, 0)); break;
            default: editing_ = reminder_text::nextMonday(n); break;
            }
            allDay_ = false;
            if (QCheckBox* box = allDayBox()) {
                const QSignalBlocker block(box);
                box->setChecked(false);
            }
            if (QLineEdit* t = timeField()) t->setVisible(true);
            rewriteFields();
            emitChange();
        });
        quick->addWidget(b);
    }
    quick->addStretch(1);
    v->addLayout(quick);

    auto* fields = new QHBoxLayout;
    auto* date = new QLineEdit(card);
    date->setObjectName(QStringLiteral("timeChipDate"));
    date->setAccessibleName(tr2("Date", "日期"));
    date->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/\\-]*")), date));
    fitReminderDateField(date);
    connect(date, &QLineEdit::returnPressed, this, [this, date] {
        const std::optional<QDate> d = reminder_text::parseDate(date->text().trimmed(), today());
        if (!d) {
            rewriteFields();
            return;
        }
        editing_ = QDateTime(*d, QTime(editing_.time().hour(), editing_.time().minute()));
        rewriteFields();
        emitChange();
    });
    fields->addWidget(date, 1);
    auto* calendar = new QToolButton(card);
    calendar->setText(QStringLiteral("📅"));
    calendar->setAccessibleName(tr2("Choose date", "选择日期"));
    connect(calendar, &QToolButton::clicked, this, [this, date] {
        pickDateBelow(date, QDate(2020, 1, 1), today().addDays(1825), editing_.date(), [self = QPointer<TimeChipPopover>(this)](QDate d) {
            if (!self) return;
            self->editing_ = QDateTime(d, QTime(self->editing_.time().hour(), self->editing_.time().minute()));
            self->rewriteFields();
            self->emitChange();
        });
    });
    fields->addWidget(calendar);
    auto* time = new QLineEdit(card);
    time->setObjectName(QStringLiteral("timeChipTime"));
    time->setAccessibleName(tr2("Time", "时间"));
    time->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:apmAPM ]*")), time));
    time->setVisible(!allDay_);
    connect(time, &QLineEdit::returnPressed, this, [this, time] {
        const std::optional<QTime> t = reminder_text::parseTime(time->text());
        if (!t) {
            rewriteFields();
            return;
        }
        editing_ = QDateTime(editing_.date(), *t);
        rewriteFields();
        emitChange();
    });
    fields->addWidget(time);
    v->addLayout(fields);

    auto* allDay = new QCheckBox(tr2("All day", "全天"), card);
    allDay->setObjectName(QStringLiteral("timeChipAllDay"));
    allDay->setChecked(allDay_);
    connect(allDay, &QCheckBox::toggled, this, [this, time](bool on) {
        allDay_ = on;
        time->setVisible(!on);
        emitChange();
    });
    v->addWidget(allDay);
    rewriteFields();
    card->showBelowChip();
    date->setFocus();
    refreshChip();
}

QList<QPushButton*> TimeChipPopover::quickButtons() const {
    return popover_ ? popover_->findChildren<QPushButton*>(QStringLiteral("timeChipQuick")) : QList<QPushButton*>{};
}
QLineEdit* TimeChipPopover::dateField() const { return popover_ ? popover_->findChild<QLineEdit*>(QStringLiteral("timeChipDate")) : nullptr; }
QLineEdit* TimeChipPopover::timeField() const { return popover_ ? popover_->findChild<QLineEdit*>(QStringLiteral("timeChipTime")) : nullptr; }
QCheckBox* TimeChipPopover::allDayBox() const { return popover_ ? popover_->findChild<QCheckBox*>(QStringLiteral("timeChipAllDay")) : nullptr; }
QLabel* TimeChipPopover::header() const { return popover_ ? popover_->findChild<QLabel*>(QStringLiteral("timeChipHeader")) : nullptr; }

// ---- repeat chip ----

RepeatChipPopover::RepeatChipPopover(std::optional<QString> pattern, std::optional<QString> customDays, std::optional<qint64> endMs,
                                     Changed onChanged, QWidget* parent)
    : QPushButton(parent), pattern_(std::move(pattern)), endMs_(endMs), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("repeatChip"));
    setFlat(true);
    if (customDays)
        for (const QString& piece : customDays->split(QLatin1Char(','))) {
            bool ok = false;
            const int n = piece.trimmed().toInt(&ok);
            if (ok) days_.insert(n);
        }
    connect(this, &QPushButton::clicked, this, &RepeatChipPopover::togglePopover);
    refreshChip();
}

void RepeatChipPopover::refreshChip() {
    const QString label = repeatChipLabel(pattern_);
    const bool repeats = pattern_ && !pattern_->isEmpty();
    setText((repeats ? QStringLiteral("⟳ ") : QStringLiteral("↻ ")) + label);
    setAccessibleName(label);
    QFont f = font();
    f.setWeight(repeats ? QFont::DemiBold : QFont::Medium);
    setFont(f);
}

void RepeatChipPopover::togglePopover() {
    if (!isEnabled()) return;
    if (popover_) popover_->close();
    else showPopover();
}

void RepeatChipPopover::emitChange() {
    refreshChip();
    refreshPopover();
    std::optional<QString> days;
    if (pattern_ == QStringLiteral("custom") && !days_.empty()) {
        QStringList parts;
        for (int n : days_) parts << QString::number(n);
        days = parts.join(QLatin1Char(','));
    }
    if (onChanged_) onChanged_(pattern_, days, endMs_);
}

void RepeatChipPopover::pickEndDate(const QDate& date) {
    if (!date.isValid()) return;
    endMs_ = QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch();
    emitChange();
}

void RepeatChipPopover::showPopover() {
    auto* card = new ChipPopover(this, [self = QPointer<RepeatChipPopover>(this)] {
        if (self) self->popover_ = nullptr;
    });
    popover_ = card;
    card->setFixedWidth(240);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(0, 8, 0, 8);
    v->setSpacing(0);
    for (const Pattern& p : kChoices) {
        const QString value = QString::fromLatin1(p.value);
        auto* b = new QPushButton(tr2(p.en, p.zh), card);
        b->setObjectName(QStringLiteral("repeatChoice"));
        b->setProperty("pattern", value);
        b->setCheckable(true);
        b->setFlat(true);
        connect(b, &QPushButton::clicked, this, [this, value] {
            if (value.isEmpty()) {
                pattern_.reset();
                endMs_.reset();
                days_.clear();
            } else {
                pattern_ = value;
            }
            emitChange();
        });
        v->addWidget(b);
    }
    auto* week = new QWidget(card);
    week->setObjectName(QStringLiteral("repeatWeekdays"));
    auto* wr = new QHBoxLayout(week);
    static const char* const en[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const zh[] = {"一", "二", "三", "四", "五", "六", "日"};
    for (int n = 1; n <= 7; ++n) {
        auto* t = new QToolButton(week);
        t->setObjectName(QStringLiteral("repeatWeekday"));
        t->setCheckable(true);
        t->setText(tr2(en[n - 1], zh[n - 1]));
        t->setAccessibleName(tr2(en[n - 1], zh[n - 1]));
        t->setFixedSize(28, 28);
        connect(t, &QToolButton::clicked, this, [this, n] {
            if (!days_.erase(n)) days_.insert(n);
            emitChange();
        });
        wr->addWidget(t);
    }
    v->addWidget(week);
    auto* endRow = new QWidget(card);
    endRow->setObjectName(QStringLiteral("repeatEndRow"));
    auto* er = new QHBoxLayout(endRow);
    auto* text = new QLabel(endRow);
    text->setObjectName(QStringLiteral("repeatEndText"));
    er->addWidget(text, 1);
    auto* button = new QPushButton(endRow);
    button->setObjectName(QStringLiteral("repeatEndButton"));
    connect(button, &QPushButton::clicked, this, [this, button] {
        if (endMs_) {
            endMs_.reset();
            emitChange();
            return;
        }
        pickDateBelow(button, today(), today().addDays(1825), today().addDays(30), [self = QPointer<RepeatChipPopover>(this)](QDate d) {
            if (self) self->pickEndDate(d);
        });
    });
    er->addWidget(button);
    v->addWidget(endRow);
    refreshPopover();
    card->showBelowChip();
    if (!choices().isEmpty()) choices().first()->setFocus();
}

void RepeatChipPopover::refreshPopover() {
    if (!popover_) return;
    for (QPushButton* b : choices()) {
        const QString value = b->property("pattern").toString();
        // An empty pattern text marks no choice.
        b->setChecked(pattern_ ? (!pattern_->isEmpty() && value == *pattern_) : value.isEmpty());
    }
    const bool custom = pattern_ == QStringLiteral("custom");
    if (auto* week = popover_->findChild<QWidget*>(QStringLiteral("repeatWeekdays"))) week->setVisible(custom);
    const QList<QToolButton*> toggles = weekdayToggles();
    for (int i = 0; i < toggles.size(); ++i) toggles[i]->setChecked(days_.count(i + 1) > 0);
    if (auto* row = popover_->findChild<QWidget*>(QStringLiteral("repeatEndRow"))) row->setVisible(pattern_.has_value());
    if (QLabel* text = endText())
        text->setText(endMs_ ? tr2("End date", "结束日期") + QStringLiteral(": ") +
                                   QDateTime::fromMSecsSinceEpoch(*endMs_).date().toString(QStringLiteral("yyyy-MM-dd"))
                             : tr2("Never ends", "永不结束"));
    if (QPushButton* b = endButton()) b->setText(endMs_ ? tr2("Clear", "清空") : tr2("End date", "结束日期"));
    popover_->adjustSize();
}

QList<QPushButton*> RepeatChipPopover::choices() const {
    return popover_ ? popover_->findChildren<QPushButton*>(QStringLiteral("repeatChoice")) : QList<QPushButton*>{};
}
QList<QToolButton*> RepeatChipPopover::weekdayToggles() const {
    return popover_ ? popover_->findChildren<QToolButton*>(QStringLiteral("repeatWeekday")) : QList<QToolButton*>{};
}
QPushButton* RepeatChipPopover::endButton() const {
    return popover_ ? popover_->findChild<QPushButton*>(QStringLiteral("repeatEndButton")) : nullptr;
}
QLabel* RepeatChipPopover::endText() const { return popover_ ? popover_->findChild<QLabel*>(QStringLiteral("repeatEndText")) : nullptr; }

}  // namespace skerrow
