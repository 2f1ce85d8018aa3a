#include "widgets/reminders/reminder_dialog_frame.h"

#include "config/s.h"
#include "widgets/common/theme_roles.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

// Follows the window the card is shown over (its overlay, which covers the window): narrower
// than kReminderNarrowWindow, the card takes the whole of it; else its own width back.
class NarrowFit final : public QObject {
public:
    NarrowFit(QFrame* card, int width) : QObject(card), card_(card), width_(width) { card->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == card_ && event->type() == QEvent::ParentChange) watch(card_->parentWidget());
        // Before the overlay's own resize handling, which places the card by its bounds.
        else if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) fit();
        return false;
    }

private:
    void watch(QWidget* area) {
        if (area_) area_->removeEventFilter(this);
        area_ = area;
        if (area_) {
            area_->installEventFilter(this);
            fit();
        }
    }
    void fit() {
        const QSize area = area_->size();
        const bool fill = area.width() < kReminderNarrowWindow;
        if (fill == filled_ && (!fill || card_->minimumSize() == area)) return;
        filled_ = fill;
        if (fill) {
            card_->setMinimumSize(area);
            card_->setMaximumSize(area);
        } else {
            card_->setMinimumSize(width_, 0);
            card_->setMaximumSize(width_, QWIDGETSIZE_MAX);
        }
        card_->setProperty("fillsWindow", fill);
        const QString square = QStringLiteral("QFrame#%1{border-radius:0px;margin:0px;border:none;}").arg(card_->objectName());
        card_->setStyleSheet(reminderChoiceSheet(*card_) + (fill ? square : QString()));
    }

    QFrame* card_;
    QPointer<QWidget> area_;
    int width_;
    bool filled_ = false;
};

// The card's body: as tall as its content while the window has room for it, scrolling once the
// window is shorter (the toolkit's own hint stops at some twenty lines).
class FitScroll final : public QScrollArea {
public:
    explicit FitScroll(QWidget* card) : QScrollArea(card) {
        setObjectName(QStringLiteral("reminderDialogScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
    }
    QSize sizeHint() const override {
        QWidget* body = widget();
        if (!body) return QScrollArea::sizeHint();
        QSize s = body->sizeHint();
        const int width = parentWidget() && parentWidget()->maximumWidth() < QWIDGETSIZE_MAX ? parentWidget()->maximumWidth() : s.width();
        if (body->hasHeightForWidth()) s.setHeight(std::max(s.height(), body->heightForWidth(width)));
        return s;
    }
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), 80}; }

protected:
    // A body that grows or shrinks (the picker's More) asks the card, and so the overlay, again;
    // a card shown as a window of its own (no overlay) takes its new size itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            if (QWidget* card = parentWidget(); card && card->isWindow()) card->resize(card->sizeHint());
        }
        return QScrollArea::eventFilter(watched, event);
    }
};

}  // namespace

ReminderDialogFrame buildReminderDialogFrame(QFrame* card, const QString& objectName, const QString& title, int width,
                                             const QString& icon) {
    card->setObjectName(objectName);
    card->setAccessibleName(title);
    card->setProperty("card", true);  // the dialogs' card look
    card->setAutoFillBackground(true);
    card->setMinimumWidth(width);
    card->setMaximumWidth(width);
    card->setStyleSheet(reminderChoiceSheet(*card));
    new NarrowFit(card, width);
    ReminderDialogFrame frame;
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new FitScroll(card);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("reminderDialogBody"));
    body->setAutoFillBackground(false);
    frame.column = new QVBoxLayout(body);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    frame.column->setContentsMargins(20, 16, 20, 12);
    frame.column->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* label = new QLabel(icon.isEmpty() ? title : icon + QStringLiteral(" ") + title, card);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    head->addWidget(label, 1);
    frame.close = new QToolButton(card);
    frame.close->setText(QStringLiteral("×"));
    frame.close->setAccessibleName(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    frame.close->setToolTip(frame.close->accessibleName());
    frame.close->setAutoRaise(true);
    head->addWidget(frame.close);
    frame.column->addLayout(head);
    return frame;
}

QString reminderChoiceSheet(const QWidget& widget) {
    const UiColors colors = UiColors::of(widget);
    return QStringLiteral("QPushButton:checked,QToolButton:checked{background:%1;color:%2;border:1px solid %3;border-radius:4px;}")
        .arg(faded(colors.primary, 0.45).name(QColor::HexArgb), colors.onSurface.name(), colors.primary.name());
}

void fitReminderDateField(QLineEdit* field) {
    const QMargins text = field->textMargins();
    // The frame and the line edit's own inner margins, as the style draws them.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    const int width = field->fontMetrics().horizontalAdvance(QStringLiteral("2025/12/29")) + text.left() + text.right() +
                      2 * option.lineWidth + 2 * 2 /* the line edit's own horizontal margin */ + 4;
    field->setMinimumWidth(width);
}

void setUpReminderCalendar(QCalendarWidget* calendar) {
    // The program's language, not the system's: month and weekday names follow the texts around.
    const bool zh = localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
    calendar->setLocale(zh ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English, QLocale::UnitedStates));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    if (auto* b = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        b->setAccessibleName(localized(QStringLiteral("Previous month"), QStringLiteral("上个月")));
    if (auto* b = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        b->setAccessibleName(localized(QStringLiteral("Next month"), QStringLiteral("下个月")));
    if (auto* view = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview")))
        view->setAccessibleName(calendar->accessibleName());
}

QPushButton* makeReminderClearButton(QWidget* parent) {
    auto* clear = new QPushButton(localized(QStringLiteral("Clear"), QStringLiteral("清空")), parent);
    clear->setAccessibleName(clear->text());
    clear->setAutoDefault(true);
    clear->setStyleSheet(QStringLiteral("QPushButton{color:%1;}").arg(UiColors::of(*parent).error.name()));
    return clear;
}

ReminderDialogButtons addReminderDialogButtons(QFrame* card, QVBoxLayout* column, QWidget* left, const QString& confirmText) {
    // A card filling a narrow window keeps its content at the top and the buttons at the bottom.
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    if (left) row->addWidget(left);
    row->addStretch(1);
    ReminderDialogButtons buttons;
    buttons.cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), card);
    buttons.cancel->setAccessibleName(buttons.cancel->text());
    buttons.cancel->setAutoDefault(true);
    buttons.confirm = new QPushButton(confirmText, card);
    buttons.confirm->setAccessibleName(confirmText);
    buttons.confirm->setDefault(true);
    const UiColors colors = UiColors::of(*card);
    buttons.confirm->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border:2px solid %1;border-radius:6px;padding:4px 16px;}"
                       "QPushButton:focus{border:2px solid %3;}")
            .arg(colors.primary.name(), colors.onPrimary.name(), colors.primary.darker(180).name()));
    row->addWidget(buttons.cancel);
    row->addWidget(buttons.confirm);
    column->addLayout(row);
    return buttons;
}

}  // namespace skerrow
