#include "widgets/reminders/due_date_picker_panel.h"

#include "config/s.h"
#include "utils/clock.h"
#include "widgets/common/theme_roles.h"
#include "widgets/reminders/reminder_dialog_frame.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString leadLabel(const std::optional<int>& minutes) {
    if (!minutes) return tr2("No reminder", "不提醒");
    switch (*minutes) {
    case 60: return tr2("1 hour before", "提前 1 小时");
    case 120: return tr2("2 hours before", "提前 2 小时");
    case 1440: return tr2("1 day before", "提前 1 天");
    default:
        return *minutes == 1 ? tr2("1 minute before", "提前 1 分钟")
                             : localized(QStringLiteral("%1 minutes before"), QStringLiteral("提前 %1 分钟")).arg(*minutes);
    }
}

QString clockText(const QTime& t) { return t.toString(QStringLiteral("HH:mm")); }

}  // namespace

QList<std::optional<int>> dueDateLeadChoices() { return {std::nullopt, 5, 15, 30, 60, 120, 1440}; }

DueDatePickerPanel::DueDatePickerPanel(DialogService::DueDateRequest request, Done done, QWidget* parent)
    : QFrame(parent), done_(std::move(done)) {
    const ReminderDialogFrame frame =
        buildReminderDialogFrame(this, QStringLiteral("dueDatePanel"), tr2("Set Due Date", "设置截止日期"), 360, QStringLiteral("📅"));
    QVBoxLayout* v = frame.column;
    close_ = frame.close;
    connect(close_, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    const QDateTime now = Clock::current().now();
    const QDateTime base = request.due && request.due->isValid() ? *request.due : now.addSecs(3600);
    date_ = base.date();
    timeOfDay_ = QTime(base.time().hour(), base.time().minute());
    minutes_ = request.minutesBefore ? request.minutesBefore : std::optional<int>(60);

    calendar_ = new QCalendarWidget(this);
    calendar_->setAccessibleName(tr2("Due date", "截止日期"));
    setUpReminderCalendar(calendar_);
    calendar_->setDateRange(now.addSecs(-31'536'000).date(), now.addSecs(157'680'000).date());
    calendar_->setSelectedDate(date_);
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { date_ = calendar_->selectedDate(); });
    v->addWidget(calendar_);

    auto* timeRow = new QHBoxLayout;
    auto* timeLabel = new QLabel(QStringLiteral("🕘 ") + tr2("Time", "时间"), this);
    timeRow->addWidget(timeLabel, 1);
    time_ = new QPushButton(clockText(timeOfDay_) + QStringLiteral(" ▾"), this);
    time_->setObjectName(QStringLiteral("dueTime"));
    time_->setAccessibleName(tr2("Time", "时间") + QStringLiteral(" ") + clockText(timeOfDay_));
    time_->setFont(monoFont(QFontInfo(time_->font()).pixelSize()));  // figures of equal width
    connect(time_, &QPushButton::clicked, this, [this] {
        auto* popup = new QFrame(time_, Qt::Popup);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        auto* l = new QHBoxLayout(popup);
        auto* edit = new QTimeEdit(timeOfDay_, popup);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setAccessibleName(tr2("Choose time", "选择时间"));
        auto* ok = new QPushButton(tr2("OK", "确定"), popup);
        connect(ok, &QPushButton::clicked, this, [this, popup, edit] {
            pickTime(edit->time());
            popup->close();
        });
        l->addWidget(edit);
        l->addWidget(ok);
        popup->adjustSize();
        popup->move(time_->mapToGlobal(QPoint(0, time_->height() + 4)));
        popup->show();
        edit->setFocus();
    });
    timeRow->addWidget(time_);
    v->addLayout(timeRow);

    auto* leadRow = new QHBoxLayout;
    auto* leadText = new QLabel(QStringLiteral("🔔 ") + tr2("Reminder", "提醒"), this);
    leadRow->addWidget(leadText, 1);
    lead_ = new QComboBox(this);
    lead_->setObjectName(QStringLiteral("dueReminderLead"));
    lead_->setAccessibleName(tr2("Reminder", "提醒"));
    for (const std::optional<int>& m : dueDateLeadChoices()) lead_->addItem(leadLabel(m), m ? QVariant(*m) : QVariant());
    int shown = -1;
    for (int i = 0; i < lead_->count(); ++i)
        if (lead_->itemData(i).isValid() && minutes_ && lead_->itemData(i).toInt() == *minutes_) shown = i;
    lead_->setCurrentIndex(shown);  // a lead of no choice shows none and stays as given
    connect(lead_, &QComboBox::activated, this, [this](int i) {
        const QVariant d = lead_->itemData(i);
        minutes_ = d.isValid() ? std::optional<int>(d.toInt()) : std::nullopt;
    });
    leadRow->addWidget(lead_);
    v->addLayout(leadRow);

    if (request.due) {
        clear_ = makeReminderClearButton(this);
        clear_->setText(QStringLiteral("🗑 ") + clear_->text());
        clear_->setObjectName(QStringLiteral("dueClear"));
        connect(clear_, &QPushButton::clicked, this, [this] {
            finish(DialogService::DueDateAnswer{Clock::current().now(), std::nullopt, true});
        });
    }
    const ReminderDialogButtons buttons = addReminderDialogButtons(this, v, clear_, tr2("Confirm", "确认"));
    cancel_ = buttons.cancel;
    confirm_ = buttons.confirm;
    confirm_->setObjectName(QStringLiteral("dueOk"));
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(confirm_, &QPushButton::clicked, this, [this] {
        finish(DialogService::DueDateAnswer{QDateTime(date_, timeOfDay_), minutes_, false});
    });
    calendar_->setFocus();
}

void DueDatePickerPanel::pickTime(const QTime& time) {
    if (!time.isValid()) return;
    timeOfDay_ = QTime(time.hour(), time.minute());
    time_->setText(clockText(timeOfDay_) + QStringLiteral(" ▾"));
    time_->setAccessibleName(tr2("Time", "时间") + QStringLiteral(" ") + clockText(timeOfDay_));
}

void DueDatePickerPanel::finish(std::optional<DialogService::DueDateAnswer> answer) {
    finishReminderDialog(this, done_, std::move(answer));
}

}  // namespace skerrow
