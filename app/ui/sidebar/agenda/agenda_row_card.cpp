#include "ui/sidebar/agenda/agenda_row_card.h"

#include "config/s.h"
#include "services/explorer/calendar_month.h"
#include "ui/sidebar/agenda/agenda_view.h"
#include "utils/clock.h"
#include "widgets/common/theme_roles.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

namespace {

const QColor kError(0xD3, 0x2F, 0x2F);
const QColor kTertiary(0x7D, 0x52, 0x60);
const QColor kSecondary(0x62, 0x5B, 0x71);

// A row reads as a list item, the way list rows do.
QAccessibleInterface* rowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::sidebar::AgendaRowCard") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ListItem);
    return nullptr;
}

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

AgendaRowCard::AgendaRowCard(AgendaView& view, explorer::CalReminderItem row, QString group, QWidget* parent)
    : QFrame(parent), view_(view), row_(std::move(row)) {
    static const bool installed = [] {
        QAccessible::installFactory(rowAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("agendaRow"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    const qint64 now = view_.input_.nowMs;
    const bool past = row_.timeMs < now && !row_.isAllDay;
    const bool overdue = row_.isFired || past;
    const QColor accent = row_.isStandalone ? kSecondary : overdue ? kError : kTertiary;
    const QColor stripe = explorer::reminderColor(row_.color).value_or(accent);
    time_ = overdue ? explorer::formatAgendaOverdueTime(row_.timeMs, now) : explorer::formatHumanTime(row_.timeMs, now, row_.isAllDay);
    setAccessibleName(QStringLiteral("%1, %2, %3").arg(row_.title, time_, group));
    const bool selected = view_.selected_.contains(row_.key());
    setStyleSheet(selected ? QStringLiteral("QFrame#agendaRow { background: rgba(91,117,83,0.08); border-radius: 6px; }")
                           : QStringLiteral("QFrame#agendaRow:hover, QFrame#agendaRow:focus { background: rgba(128,128,128,0.08); "
                                            "border-radius: 6px; }"));

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 4, 6, 4);
    h->setSpacing(8);
    if (view_.multi_) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("agendaRowCheck"));
        box->setChecked(selected);
        box->setFocusPolicy(Qt::NoFocus);
        box->setAccessibleName(row_.title);
        const QString key = row_.key();
        connect(box, &QCheckBox::clicked, this, [this, key] { view_.toggleSelected(key); });
        h->addWidget(box);
    }
    auto* badge = new QLabel(iconGlyph(row_.isStandalone ? QStringLiteral("notifications")
                                       : row_.isDue      ? QStringLiteral("task_alt")
                                                         : QStringLiteral("description")),
                             this);
    badge->setFont(iconFont(14));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(26, 26);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 13px; }").arg(rgba(accent, 1), rgba(accent, 0.12)));
    h->addWidget(badge);
    auto* bar = new QFrame(this);
    bar->setFixedSize(3, 28);
    bar->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 1px; }").arg(rgba(stripe, 1)));
    h->addWidget(bar);

    auto* col = new QVBoxLayout;
    col->setSpacing(1);
    auto* title = new QLabel(row_.title, this);
    title->setObjectName(QStringLiteral("agendaRowTitle"));
    title->setMinimumWidth(1);
    title->setTextFormat(Qt::PlainText);
    col->addWidget(title);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    auto* time = new QLabel(time_, this);
    time->setObjectName(QStringLiteral("agendaRowTime"));
    time->setStyleSheet(overdue ? QStringLiteral("QLabel { color: %1; font-weight: 600; }").arg(rgba(kError, 1))
                                : QStringLiteral("QLabel { color: rgba(128,128,128,1); }"));
    line->addWidget(time);
    if (row_.isRecurring) {
        auto* repeat = new QLabel(iconGlyph(QStringLiteral("repeat")), this);
        repeat->setFont(iconFont(12));
        line->addWidget(repeat);
    }
    if (row_.isStandalone && !row_.noteId.isEmpty()) {
        const QString noteTitle = view_.input_.noteTitles.value(row_.noteId);
        auto* link = new QLabel(QStringLiteral("<a href=\"note\">%1</a>").arg(noteTitle.toHtmlEscaped()), this);
        link->setObjectName(QStringLiteral("agendaRowLink"));
        const QString noteId = row_.noteId;
        connect(link, &QLabel::linkActivated, this, [this, noteId] {
            if (view_.hooks_.openNote) view_.hooks_.openNote(noteId);
        });
        line->addWidget(link);
    }
    line->addStretch(1);
    col->addLayout(line);
    h->addLayout(col, 1);

    strip_ = new QWidget(this);
    stripLayout_ = new QHBoxLayout(strip_);
    stripLayout_->setContentsMargins(0, 0, 0, 0);
    stripLayout_->setSpacing(0);
    const bool compact = view_.compactRows();
    const bool expanded = view_.expanded_ == row_.key();
    if (!compact || expanded) {
        addRowAction(QStringLiteral("done"), QStringLiteral("check"), localized(QStringLiteral("Dismiss reminder"), QStringLiteral("完成提醒")));
        if (row_.isRecurring)
            addRowAction(QStringLiteral("skip_once"), QStringLiteral("skip_next"), localized(QStringLiteral("Skip this occurrence"), QStringLiteral("跳过本次")));
        addRowAction(QStringLiteral("snooze"), QStringLiteral("snooze"), localized(QStringLiteral("Snooze reminder"), QStringLiteral("延后提醒")));
        addRowAction(QStringLiteral("reschedule"), QStringLiteral("event"), localized(QStringLiteral("Reschedule"), QStringLiteral("改期")));
        if (compact) addRowAction(QStringLiteral("close"), QStringLiteral("close"), localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    } else {
        addRowAction(QStringLiteral("more"), QStringLiteral("more_horiz"), localized(QStringLiteral("More"), QStringLiteral("更多")));
    }
    h->addWidget(strip_);
    // The normal layout shows its strip only under the pointer or with the focus.
    showStrip(compact || view_.multi_ ? !view_.multi_ : false);
}

void AgendaRowCard::addRowAction(const QString& value, const QString& glyph, const QString& tip) {
    auto* b = new QToolButton(strip_);
    b->setObjectName(QStringLiteral("agendaAction_") + value);
    b->setText(iconGlyph(glyph));
    b->setFont(iconFont(18));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    b->installEventFilter(this);
    connect(b, &QToolButton::clicked, this, [this, value, b] {
        const explorer::CalReminderItem row = row_;
        AgendaView& view = view_;
        if (value == QLatin1String("more")) {
            view.setExpanded(row.key());
            return;
        }
        if (view.compactRows()) view.setExpanded(QString());  // first clears the expanded row
        if (value == QLatin1String("close")) return;
        if (value == QLatin1String("snooze")) {
            view.showSnoozeMenu(row, b->mapToGlobal(QPoint(0, b->height())));
            return;
        }
        view.runMenuChoice(row, value);
    });
    stripLayout_->addWidget(b);
}

QWidget* AgendaRowCard::action(const QString& value) const {
    return strip_->findChild<QWidget*>(QStringLiteral("agendaAction_") + value);
}

void AgendaRowCard::showStrip(bool shown) { strip_->setVisible(shown && !view_.multi_); }

void AgendaRowCard::enterEvent(QEnterEvent* event) {
    showStrip(true);
    QFrame::enterEvent(event);
}

void AgendaRowCard::leaveEvent(QEvent* event) {
    if (!hasFocus() && !isAncestorOf(focusWidget()) && !view_.compactRows()) showStrip(false);
    QFrame::leaveEvent(event);
}

void AgendaRowCard::focusInEvent(QFocusEvent* event) {
    showStrip(true);
    QFrame::focusInEvent(event);
}

void AgendaRowCard::focusOutEvent(QFocusEvent* event) {
    hideStripUnlessFocusedWithin();
    QFrame::focusOutEvent(event);
}

bool AgendaRowCard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) hideStripUnlessFocusedWithin();
    return QFrame::eventFilter(watched, event);
}

// Tab from the row onto its own strip keeps the strip: hiding the focused button would throw
// the keyboard out of the agenda.
void AgendaRowCard::hideStripUnlessFocusedWithin() {
    QWidget* now = QApplication::focusWidget();
    if (now == this || isAncestorOf(now)) return;
    if (!underMouse() && !view_.compactRows()) showStrip(false);
}

void AgendaRowCard::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const QString key = row_.key();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (view_.multi_) view_.toggleSelected(key);
        else view_.activate(row_);
        return;
    case Qt::Key_Menu:
        view_.showRowMenu(row_, mapToGlobal(QPoint(width() / 2, height() / 2)));
        return;
    case Qt::Key_F10:
        if (shift) {
            view_.showRowMenu(row_, mapToGlobal(QPoint(width() / 2, height() / 2)));
            return;
        }
        break;
    case Qt::Key_Space:
        if (shift && !view_.multi_) view_.startMultiSelect(key);
        else if (view_.multi_) view_.toggleSelected(key);
        else break;
        return;
    case Qt::Key_Escape:
        if (view_.multi_) {
            view_.endMultiSelect();
            return;
        }
        break;
    case Qt::Key_Down:
        view_.focusNext(key, 1);
        return;
    case Qt::Key_Up:
        view_.focusNext(key, -1);
        return;
    default: break;
    }
    QFrame::keyPressEvent(event);
}

void AgendaRowCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressedAt_ = Clock::current().nowMs();
    }
    QFrame::mousePressEvent(event);
}

void AgendaRowCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QFrame::mouseReleaseEvent(event);
    pressed_ = false;
    const QString key = row_.key();
    // A long press starts multi-select with this row.
    if (!view_.multi_ && Clock::current().nowMs() - pressedAt_ >= 500) {
        view_.startMultiSelect(key);
        return;
    }
    if (view_.multi_) view_.toggleSelected(key);
    else view_.activate(row_);
}

void AgendaRowCard::contextMenuEvent(QContextMenuEvent* event) { view_.showRowMenu(row_, event->globalPos()); }

}  // namespace skerrow::sidebar
