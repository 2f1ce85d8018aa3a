#include "widgets/reminders/quick_reminder_panel.h"

#include "config/s.h"
#include "widgets/reminders/reminder_dialog_frame.h"
#include "widgets/reminders/reminder_time_picker.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

struct Alert {
    int minutes;
    const char* en;
    const char* zh;
};
constexpr Alert kAlerts[] = {
    {0, "At time", "准时"},           {5, "5 min before", "提前5分钟"},  {15, "15 min before", "提前15分钟"},
    {30, "30 min before", "提前30分钟"}, {60, "1 hour before", "提前1小时"},
};

// A text field of one to some lines: grows with its text, Enter is left to the panel.
QPlainTextEdit* lineField(QWidget* parent, const QString& hint, int maxLines) {
    auto* f = new QPlainTextEdit(parent);
    f->setPlaceholderText(hint);
    f->setTabChangesFocus(true);
    f->setAccessibleName(hint);
    // The field's own margins (the theme's padding included) around whole lines of text.
    const auto fit = [f, maxLines] {
        f->ensurePolished();
        const int line = QFontMetrics(f->font()).lineSpacing();
        const QMargins m = f->contentsMargins();
        const int chrome = m.top() + m.bottom() + 2 * f->frameWidth() + int(2 * f->document()->documentMargin()) + 4;
        const int lines = std::clamp(int(f->document()->size().height()), 1, maxLines);
        f->setFixedHeight(std::max(36, lines * line + chrome));
    };
    fit();
    QObject::connect(f, &QPlainTextEdit::textChanged, f, fit);
    return f;
}

}  // namespace

QStringList quickReminderColors() {
    return {QStringLiteral("#4285F4"), QStringLiteral("#34A853"), QStringLiteral("#FBBC04"), QStringLiteral("#EA8600"),
            QStringLiteral("#EA4335"), QStringLiteral("#A142F4"), QStringLiteral("#F538A0")};
}

QuickReminderPanel::QuickReminderPanel(DialogService::QuickReminderRequest request, Done done, QWidget* parent)
    : QFrame(parent), done_(std::move(done)), alertsBefore_(request.alertsBefore), color_(request.color),
      detailsShown_(request.editing) {
    if (alertsBefore_.isEmpty()) alertsBefore_ = {0};
    const ReminderDialogFrame frame = buildReminderDialogFrame(
        this, QStringLiteral("quickReminderPanel"),
        request.editing ? tr2("Edit Reminder", "编辑提醒") : tr2("Quick Reminder", "快速提醒"), 400);
    QVBoxLayout* v = frame.column;
    close_ = frame.close;
    connect(close_, &QToolButton::clicked, this, [this] { finish(std::nullopt); });

    title_ = lineField(this, tr2("What do you want to be reminded of?", "你想被提醒什么？"), 3);
    title_->setObjectName(QStringLiteral("quickReminderTitle"));
    // A suggestion (the chat's Create Reminder) wins over the linked note's title.
    const bool suggested = request.editing || !request.suggestedTitle.isEmpty();
    title_->setPlainText(suggested ? request.suggestedTitle : request.linkedNoteTitle.value_or(QString()));
    title_->installEventFilter(this);
    v->addWidget(title_);

    addNote_ = new QPushButton(tr2("Add a note...", "添加备注…"), this);
    addNote_->setFlat(true);
    addNote_->setObjectName(QStringLiteral("quickReminderAddNote"));
    description_ = lineField(this, tr2("Add a note...", "添加备注…"), 4);
    description_->setObjectName(QStringLiteral("quickReminderDescription"));
    description_->setPlainText(request.description);
    const bool descriptionShown = request.editing && !request.description.trimmed().isEmpty();
    description_->setVisible(descriptionShown);
    addNote_->setVisible(!descriptionShown);
    connect(addNote_, &QPushButton::clicked, this, [this] {
        addNote_->hide();
        description_->show();  // stays shown from now on
        QTimer::singleShot(0, description_, [d = description_] { d->setFocus(); });
    });
    v->addWidget(addNote_, 0, Qt::AlignLeft);
    v->addWidget(description_);

    ReminderTimePicker::Options options;
    if (request.initial.isValid()) options.initialDateTime = request.initial;
    options.initialAllDay = request.allDay;
    options.initialRecurringPattern = request.recurringPattern;
    options.initialRecurringDays = request.recurringDays;
    options.initialRecurringEndMs = request.recurringEndMs;
    options.initiallyExpanded = request.editing;
    options.onExpandedChanged = [this](bool shown) {
        detailsShown_ = shown;
        refresh();
    };
    picker_ = new ReminderTimePicker(std::move(options), this);
    v->addWidget(picker_);

    details_ = new QWidget(this);
    auto* dv = new QVBoxLayout(details_);
    dv->setContentsMargins(0, 0, 0, 0);
    auto* remind = new QLabel(tr2("Remind me", "提前提醒"), details_);
    QFont rf = remind->font();
    rf.setBold(true);
    remind->setFont(rf);
    dv->addWidget(remind);
    auto* alertRow = new QGridLayout;  // three choices a line
    alertRow->setSpacing(4);
    for (const Alert& a : kAlerts) {
        auto* b = new QPushButton(tr2(a.en, a.zh), details_);
        b->setObjectName(QStringLiteral("quickReminderAlert"));
        b->setCheckable(true);
        const int minutes = a.minutes;
        connect(b, &QPushButton::clicked, this, [this, minutes] {
            if (alertsBefore_.removeAll(minutes) == 0) alertsBefore_.append(minutes);
            else if (alertsBefore_.isEmpty()) alertsBefore_.append(0);  // at least one alert
            refresh();
        });
        alertRow->addWidget(b, int(alerts_.size()) / 3, int(alerts_.size()) % 3);
        alerts_ << b;
    }
    dv->addLayout(alertRow);
    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(6);
    QStringList colors{QString()};
    colors << quickReminderColors();
    for (const QString& c : colors) {
        auto* t = new QToolButton(details_);
        t->setObjectName(QStringLiteral("quickReminderColor"));
        t->setCheckable(true);
        t->setFixedSize(24, 24);
        t->setProperty("color", c);
        t->setAccessibleName(c.isEmpty() ? tr2("No colour", "无颜色") : c);
        connect(t, &QToolButton::clicked, this, [this, c] {
            color_ = c.isEmpty() ? std::nullopt : std::optional<QString>(c);
            refresh();
        });
        colorRow->addWidget(t);
        colors_ << t;
    }
    colorRow->addStretch(1);
    dv->addLayout(colorRow);
    v->addWidget(details_);

    link_ = new QLabel(this);
    link_->setObjectName(QStringLiteral("quickReminderLink"));
    if (request.linkedNoteId && !request.linkedNoteId->isEmpty()) {
        const QString name = request.linkedNoteTitle.value_or(QString()).isEmpty() ? *request.linkedNoteId : *request.linkedNoteTitle;
        link_->setText(QStringLiteral("🔗 ") + QFontMetrics(link_->font()).elidedText(name, Qt::ElideRight, 180));
        link_->setToolTip(name);
    } else {
        link_->hide();
    }
    const ReminderDialogButtons buttons =
        addReminderDialogButtons(this, v, link_, request.editing ? tr2("Save", "保存") : tr2("Create", "创建"));
    cancel_ = buttons.cancel;
    confirm_ = buttons.confirm;
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
    connect(confirm_, &QPushButton::clicked, this, &QuickReminderPanel::confirm);

    refresh();
    QTimer::singleShot(0, title_, [t = title_] { t->setFocus(); });
}

bool QuickReminderPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            confirm();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void QuickReminderPanel::refresh() {
    details_->setVisible(detailsShown_);
    for (int i = 0; i < alerts_.size(); ++i) alerts_[i]->setChecked(alertsBefore_.contains(kAlerts[i].minutes));
    for (QToolButton* t : colors_) {
        const QString c = t->property("color").toString();
        const bool chosen = c.isEmpty() ? !color_ : color_ && color_->compare(c, Qt::CaseInsensitive) == 0;
        t->setChecked(chosen);
        if (c.isEmpty()) t->setText(chosen ? QStringLiteral("⊘") : QString());
        t->setStyleSheet(QStringLiteral("QToolButton { border-radius: 12px; border: %1px solid %2; background: %3; }")
                             .arg(chosen ? 3 : 1)
                             .arg(chosen ? palette().color(QPalette::Highlight).name() : QStringLiteral("#9E9E9E"))
                             .arg(c.isEmpty() ? QStringLiteral("transparent") : c));
    }
}

void QuickReminderPanel::confirm() {
    const QString title = title_->toPlainText().trimmed();
    if (title.isEmpty()) {
        title_->setFocus();
        return;
    }
    DialogService::QuickReminder answer;
    answer.title = title;
    const QString description = description_->toPlainText().trimmed();
    if (!description.isEmpty()) answer.description = description;
    answer.at = picker_->selectedDateTime();
    answer.allDay = picker_->isAllDay();
    answer.alertsBefore = alertsBefore_;
    answer.color = color_;
    answer.recurringPattern = picker_->recurringPattern();
    answer.recurringDays = picker_->recurringDays();
    answer.recurringEndMs = picker_->recurringEndMs();
    finish(std::move(answer));
}

void QuickReminderPanel::finish(std::optional<DialogService::QuickReminder> answer) {
    finishReminderDialog(this, done_, std::move(answer));
}

}  // namespace skerrow
