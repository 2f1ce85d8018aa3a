#include "ui/sidebar/views/calendar_reminder_card.h"

#include "config/s.h"
#include "widgets/common/theme_roles.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QApplication>
#include <algorithm>
#include <QVBoxLayout>

namespace skerrow::sidebar {

namespace {

const QColor kError(0xD3, 0x2F, 0x2F);
const QColor kTertiary(0x7D, 0x52, 0x60);
const QColor kSecondary(0x62, 0x5B, 0x71);

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

QLabel* glyph(const QString& name, int size, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(iconGlyph(name), parent);
    l->setFont(iconFont(size));
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(rgba(color, 1)));
    return l;
}

}  // namespace

CalendarReminderCard::CalendarReminderCard(explorer::CalReminderItem item, explorer::Entry note, qint64 nowMs, QWidget* parent,
                                           bool narrow, bool expanded)
    : QFrame(parent), item_(std::move(item)), note_(std::move(note)), narrow_(narrow), expanded_(narrow && expanded) {
    setObjectName(QStringLiteral("calReminderCard"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    const UiColors colors = UiColors::of(*this);
    const bool past = !item_.isAllDay && item_.timeMs < nowMs;
    overdue_ = item_.isFired || past;
    noteRow_ = !item_.isStandalone && note_;
    accent_ = item_.isStandalone ? kSecondary : overdue_ ? kError : kTertiary;
    bar_ = explorer::reminderColor(item_.color).value_or(accent_);
    const QColor muted = faded(colors.onSurface, 0.6);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    auto* badge = glyph(item_.isStandalone ? QStringLiteral("notifications") : item_.isDue ? QStringLiteral("task_alt")
                                                                                         : QStringLiteral("article"),
                        14, accent_, this);
    badge->setObjectName(QStringLiteral("calReminderBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(26, 26);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 13px; }")
                             .arg(rgba(accent_, 1), rgba(accent_, 0.15)));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("calReminderBar"));
    bar->setFixedSize(3, noteRow_ ? 40 : 28);  // taller beside a note, which may show its abstract
    bar->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 1px; }").arg(rgba(bar_, 1)));
    row->addWidget(bar, 0, Qt::AlignVCenter);

    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("calReminderTitle"));
    QFont f = title_->font();
    f.setWeight(QFont::Medium);
    title_->setFont(f);
    title_->setMinimumWidth(1);
    const QString title = item_.title;
    titleText_ = title;
    col->addWidget(title_);

    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("calReminderTime"));
    const QString time = overdue_ ? explorer::formatOverdueTime(item_.timeMs, nowMs) : explorer::formatReminderTime(item_.timeMs);
    time_->setText(time);
    time_->setStyleSheet(overdue_ ? QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(rgba(kError, 1))
                                  : QStringLiteral("QLabel { color: %1; }").arg(rgba(muted, 1)));
    line->addWidget(time_);
    if (item_.isRecurring) line->addWidget(glyph(QStringLiteral("sync"), 12, muted, this));
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("calReminderLink"));
    detail_->setMinimumWidth(1);
    QFont small = detail_->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    detail_->setFont(small);
    detail_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(rgba(muted, 1)));
    if (item_.isStandalone && note_) {
        line->addWidget(glyph(QStringLiteral("link"), 12, muted, this));
        detailText_ = note_->meta.title;
        line->addWidget(detail_, 1);
    } else {
        detail_->hide();
        if (noteRow_) line->addWidget(glyph(QStringLiteral("article"), 12, muted, this));
        line->addStretch(1);
    }
    col->addLayout(line);
    abstract_ = new QLabel(this);
    abstract_->setObjectName(QStringLiteral("calReminderAbstract"));
    abstract_->setMinimumWidth(1);
    abstract_->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(rgba(muted, 1)));
    const QString summary = noteRow_ ? note_->meta.abstractText.value_or(QString()).simplified() : QString();
    abstractText_ = summary;
    abstract_->setVisible(!summary.isEmpty());
    col->addWidget(abstract_);
    row->addLayout(col, 1);

    actions_ = new QWidget(this);
    auto* buttons = new QHBoxLayout(actions_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(2);
    const auto button = [this, buttons, &colors](const QString& icon, const QString& tip, bool primary) {
        auto* b = new QToolButton(actions_);
        b->setText(iconGlyph(icon));
        b->setFont(iconFont(18));
        b->setAutoRaise(true);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        if (primary) b->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(colors.primary.name()));
        b->installEventFilter(this);
        buttons->addWidget(b);
        return b;
    };
    const auto action = [this, &button](const QString& icon, const QString& tip, const QString& value, bool primary) {
        QToolButton* b = button(icon, tip, primary);
        connect(b, &QToolButton::clicked, this, [this, b, value] {
            const QPoint at = b->mapToGlobal(QPoint(0, b->height()));
            // The open row folds first; the signal may rebuild the day, so nothing of this
            // card is read after it.
            const explorer::CalReminderItem row = item_;
            if (expanded_) emit expandRequested(QString());
            emit reminderChoice(row, value, at);
        });
        return b;
    };
    if (narrow_ && !expanded_) {
        more_ = button(QStringLiteral("expand_more"), localized(QStringLiteral("More"), QStringLiteral("更多")), false);
        connect(more_, &QToolButton::clicked, this, [this] { emit expandRequested(item_.key()); });
    } else {
        dismiss_ = action(QStringLiteral("check"), localized(QStringLiteral("Dismiss reminder"), QStringLiteral("完成提醒")),
                          QStringLiteral("done"), true);
        snooze_ = action(QStringLiteral("alarm"), localized(QStringLiteral("Snooze reminder"), QStringLiteral("延后提醒")),
                         QStringLiteral("snooze"), false);
        reschedule_ = action(QStringLiteral("schedule"), localized(QStringLiteral("Reschedule"), QStringLiteral("改期")),
                             QStringLiteral("reschedule"), false);
        if (expanded_) {
            close_ = button(QStringLiteral("close"), localized(QStringLiteral("Close"), QStringLiteral("关闭")), false);
            connect(close_, &QToolButton::clicked, this, [this] { emit expandRequested(QString()); });
        }
    }
    // The room is kept while hidden, so that the title does not jump under the pointer.
    QSizePolicy keep = actions_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    actions_->setSizePolicy(keep);
    // Narrow, the row (or its "More") is always there: no hover on a touch screen.
    actions_->setVisible(narrow_);
    row->addWidget(actions_, 0, Qt::AlignVCenter);

    QString name = title + localized(QStringLiteral(", "), QStringLiteral("，")) + time;
    if (item_.isRecurring) name += localized(QStringLiteral(", repeats"), QStringLiteral("，重复"));
    if (item_.isStandalone && note_)
        name += localized(QStringLiteral(", linked to %1"), QStringLiteral("，关联 %1")).arg(note_->meta.title);
    setAccessibleName(name);
    setToolTip(title);
    elide();
}

void CalendarReminderCard::elide() {
    // One line each, an ellipsis at the end.
    const auto fit = [](QLabel* label, const QString& text) {
        const int width = std::max(label->width(), 40);
        label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
    };
    fit(title_, titleText_);
    fit(detail_, detailText_);
    fit(abstract_, abstractText_);
}

void CalendarReminderCard::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    elide();
}

void CalendarReminderCard::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    hovered_ = true;
    showActions();
    update();
}

void CalendarReminderCard::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    hovered_ = false;
    showActions();
    update();
}

void CalendarReminderCard::open() {
    // A reminder of the store is edited (after its linked note opens); a note's own reminder
    // opens its note when listed, then its reminder dialog.
    if (item_.isStandalone && !item_.reminderId.isEmpty()) emit reminderChoice(item_, QStringLiteral("activate"), QPoint());
    else if (note_) emit reminderChoice(item_, QStringLiteral("activate"), QPoint());
}

void CalendarReminderCard::showActions() {
    if (narrow_) return;
    const QWidget* focused = QApplication::focusWidget();
    actions_->setVisible(hovered_ || (focused && (focused == this || isAncestorOf(focused))));
}

bool CalendarReminderCard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        QMetaObject::invokeMethod(this, [this] { showActions(); }, Qt::QueuedConnection);
    return QFrame::eventFilter(watched, event);
}

void CalendarReminderCard::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    showActions();
}

void CalendarReminderCard::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    QMetaObject::invokeMethod(this, [this] { showActions(); }, Qt::QueuedConnection);
}

void CalendarReminderCard::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void CalendarReminderCard::contextMenuEvent(QContextMenuEvent* event) {
    // A note's own reminder keeps the note's menu; every other row has the agenda's row menu.
    if (noteRow_) emit noteReminderMenuRequested(item_, note_, event->globalPos());
    else emit reminderChoice(item_, QStringLiteral("row_menu"), event->globalPos());
    event->accept();
}

void CalendarReminderCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) return open();
    // The menu key and Shift+F10 open the card's menu at its centre, as a secondary click.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, rect().center(), mapToGlobal(rect().center()));
        contextMenuEvent(&menu);
        return;
    }
    QFrame::keyPressEvent(event);
}

void CalendarReminderCard::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const UiColors colors = UiColors::of(*this);
    // A faint outline; shaded while hovered.
    p.setPen(QPen(faded(colors.onSurface, 0.12), 1));
    p.setBrush(hovered_ ? QBrush(faded(colors.onSurface, 0.04)) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (hasFocus()) {
        p.setPen(QPen(colors.primary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    QFrame::paintEvent(event);
}

}  // namespace skerrow::sidebar
