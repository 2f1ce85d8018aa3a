#include "ui/sidebar/views/calendar_month_view.h"

#include "ui/sidebar/views/calendar_reminder_card.h"
#include "ui/sidebar/views/calendar_year_month_dialog.h"
#include "utils/color_utils.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "services/explorer/lunar_calendar.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "utils/clock.h"
#include "widgets/common/theme_roles.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPropertyAnimation>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

using explorer::CalMarker;

namespace {

const QColor kError(0xD3, 0x2F, 0x2F);
const QColor kTertiary(0x7D, 0x52, 0x60);
const QColor kSecondary(0x62, 0x5B, 0x71);

// A header toggle: its glyph in the primary colour while on, faint while off, no frame.
// The text colour blended toward the background as far as a contrast of 4.5:1 allows.
QColor readableMutedColor(const QWidget& widget) {
    const QColor ink = widget.palette().color(QPalette::WindowText);
    const QColor paper = widget.palette().color(QPalette::Window);
    for (double t = 0.45; t < 1.0; t += 0.05) {
        const QColor c = QColor::fromRgbF(float(ink.redF() * t + paper.redF() * (1 - t)), float(ink.greenF() * t + paper.greenF() * (1 - t)),
                                          float(ink.blueF() * t + paper.blueF() * (1 - t)));
        if (contrastRatio(c, paper) >= 4.6) return c;
    }
    return ink;
}

const QString kToggleOn = QStringLiteral("QToolButton { color: palette(highlight); border: none; background: transparent; }");
const QString kToggleOff =
    QStringLiteral("QToolButton { color: rgba(128,128,128,0.45); border: none; background: transparent; }");

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

QString shortMonth(int month) {
    static const char* en[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return localized(QString::fromLatin1(en[month - 1]), QStringLiteral("%1月").arg(month));
}

QString longDate(const QDate& d) {
    return localized(QLocale(QLocale::English).toString(d, QStringLiteral("MMMM d, yyyy")),
                     QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day()));
}

// A header label a double click acts on (the month picker).
class MonthTitle : public QToolButton {
public:
    using QToolButton::QToolButton;
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (onDoubleClick) onDoubleClick();
        event->accept();
    }
};

}  // namespace

CalendarDayCell::CalendarDayCell(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(28);
    setFixedHeight(40);
}

void CalendarDayCell::setLook(Look look) {
    look_ = std::move(look);
    setChecked(look_.selected);
    // The grid is one Tab stop, the selected day; the arrow keys move between days.
    setFocusPolicy(look_.selected && look_.inMonth ? Qt::StrongFocus : Qt::ClickFocus);
    setText(QString::number(look_.date.day()));
    QString name = longDate(look_.date);
    if (look_.today) name += localized(QStringLiteral(", today"), QStringLiteral("，今天"));
    if (!look_.label.isEmpty()) name += localized(QStringLiteral(", "), QStringLiteral("，")) + look_.label;
    for (const CalMarker& m : look_.markers) {
        switch (m.kind) {
        case CalMarker::pastReminder: name += localized(QStringLiteral(", past reminder"), QStringLiteral("，过去的提醒")); break;
        case CalMarker::upcomingReminder: name += localized(QStringLiteral(", reminder"), QStringLiteral("，提醒")); break;
        case CalMarker::due: name += localized(QStringLiteral(", due"), QStringLiteral("，截止")); break;
        case CalMarker::notes: name += localized(QStringLiteral(", notes"), QStringLiteral("，笔记")); break;
        }
    }
    setAccessibleName(name);
    // What the colour says, told too: festivals, holidays and solar terms stand out.
    setAccessibleDescription(look_.emphasised && !look_.label.isEmpty()
                                 ? localized(QStringLiteral("Highlighted: festival, holiday or solar term"),
                                             QStringLiteral("突出显示：节日或节气"))
                                 : QString());
    update();
}

void CalendarDayCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor primary = pal.color(QPalette::Highlight);
    const QColor onPrimary = pal.color(QPalette::HighlightedText);
    const QColor text = pal.color(QPalette::WindowText);
    const int side = std::min(width(), height());
    const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const double disc = side * 0.78;
    const QRectF circle(square.center().x() - disc / 2, square.center().y() - disc / 2, disc, disc);
    QColor number = look_.inMonth ? text : withAlpha(text, 0.38);
    if (look_.selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(primary);
        p.drawEllipse(circle);
        number = onPrimary;
    } else if (look_.today) {
        p.setPen(QPen(primary, 1.5));
        p.setBrush(withAlpha(primary, 0.08));
        p.drawEllipse(circle);
        number = primary;
    } else if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(text, 0.06));
        p.drawEllipse(circle);
    }
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(primary, 0.6), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(-1, -1, 1, 1));
    }
    QFont f = font();
    f.setPixelSize(look_.labelsOn ? 12 : 14);
    f.setWeight(look_.selected || look_.today ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(number);
    if (look_.label.isEmpty()) {
        p.drawText(square.adjusted(0, -4, 0, -4), Qt::AlignCenter, QString::number(look_.date.day()));
    } else {
        const QFontMetricsF nm(f);
        QFont lf = font();
        lf.setPixelSize(9);
        lf.setWeight(look_.emphasised ? QFont::DemiBold : QFont::Normal);
        const QFontMetricsF lm(lf);
        const double top = circle.center().y() - (nm.height() + lm.height()) / 2 - 2;
        p.drawText(QRectF(square.left(), top, square.width(), nm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(look_.date.day()));
        QColor label;
        if (look_.selected) label = withAlpha(onPrimary, 0.7);
        else if (look_.today) label = primary;
        else if (look_.emphasised && look_.inMonth) label = kError;
        else label = withAlpha(text, look_.inMonth ? 0.5 : 0.25);
        p.setFont(lf);
        p.setPen(label);
        const QRectF labelRect(square.left() + 1, top + nm.height(), square.width() - 2, lm.height());
        // Clipped at its end when it does not fit, so it still reads from its first letter.
        const bool fits = lm.horizontalAdvance(look_.label) <= labelRect.width();
        p.save();
        p.setClipRect(labelRect);
        p.drawText(labelRect, (fits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop, look_.label);
        p.restore();
    }
    // Markers in a row, 3 px apart, centred at the bottom.
    const double opacity = look_.inMonth ? 0.85 : 0.38;
    const int n = int(look_.markers.size());
    double x = square.center().x() - (n * 4 + (n - 1) * 3) / 2.0;
    const double y = circle.bottom() - 7;
    for (const CalMarker& m : look_.markers) {
        QColor c = text;
        double alpha = opacity;
        switch (m.kind) {
        case CalMarker::pastReminder: c = kError; break;
        case CalMarker::upcomingReminder:
            c = m.standalone ? kSecondary : kTertiary;
            if (look_.inMonth) alpha = 0.8;
            break;
        case CalMarker::due: c = kSecondary; break;
        case CalMarker::notes: c = text; break;
        }
        if (look_.selected) c = blend(c, onPrimary, 0.4);
        c = withAlpha(c, alpha);
        const QRectF dot(x, y, 4, 4);
        if (m.kind == CalMarker::due) {
            QPainterPath diamond;
            diamond.moveTo(dot.center().x(), dot.top() - 0.5);
            diamond.lineTo(dot.right() + 0.5, dot.center().y());
            diamond.lineTo(dot.center().x(), dot.bottom() + 0.5);
            diamond.lineTo(dot.left() - 0.5, dot.center().y());
            diamond.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(diamond);
        } else if (m.ring) {
            p.setPen(QPen(c, 1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(dot);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(dot);
        }
        x += 7;
    }
}

CalendarMonthView::CalendarMonthView(std::shared_ptr<const RowContext> context, explorer::SelectionModel& selection,
                                     QWidget* parent)
    : QWidget(parent), context_(std::move(context)), selection_(selection) {
    setObjectName(QStringLiteral("calendarMonthView"));
    const QDate today = Clock::current().now().date();
    month_ = QDate(today.year(), today.month(), 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);  // the controls are the Tab stops; the area follows them
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(8, 6, 8, 40);
    col->setSpacing(4);

    auto* header = new QHBoxLayout;
    header_ = header;
    auto* titleCol = new QVBoxLayout;
    titleCol->setSpacing(0);
    year_ = new QLabel(content);
    auto* title = new MonthTitle(content);
    title->setAutoRaise(true);
    title->setStyleSheet(QStringLiteral("QToolButton { font-size: 22px; font-weight: 800; border: none; padding: 0; }"));
    title->onDoubleClick = [this] { auto t = chooseMonth(); };
    monthTitle_ = title;
    titleCol->addWidget(year_);
    titleCol->addWidget(monthTitle_);
    header->addLayout(titleCol);
    header->addStretch(1);
    lunar_ = new QToolButton(content);
    lunar_->setObjectName(QStringLiteral("calLunar"));
    lunar_->setText(iconGlyph(QStringLiteral("eco")));
    us_ = new QToolButton(content);
    us_->setObjectName(QStringLiteral("calUsHolidays"));
    us_->setText(iconGlyph(QStringLiteral("public")));
    for (QToolButton* b : {lunar_, us_}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFont(iconFont(18));
        header->addWidget(b);
    }
    connect(lunar_, &QToolButton::clicked, this, [this] {
        showLunar_ = !showLunar_;
        rebuild();
    });
    connect(us_, &QToolButton::clicked, this, [this] {
        showUsHolidays_ = !showUsHolidays_;
        rebuild();
    });
    const char* glyphs[3] = {"note", "alarm", "event"};
    for (int i = 0; i < 3; ++i) {
        toggles_[i] = new QToolButton(content);
        toggles_[i]->setCheckable(true);
        toggles_[i]->setAutoRaise(true);
        toggles_[i]->setFont(iconFont(18));
        toggles_[i]->setText(iconGlyph(QString::fromLatin1(glyphs[i])));
        toggles_[i]->setObjectName(QStringLiteral("calFilter%1").arg(i));
        header->addWidget(toggles_[i]);
        connect(toggles_[i], &QToolButton::clicked, this, [this, i] {
            explorer::CalFilters f = input_.filters;
            bool* fields[3] = {&f.notes, &f.reminders, &f.dueDates};
            *fields[i] = !*fields[i];
            input_.filters = f;
            rebuild();
            emit filtersToggled(f);
        });
    }
    prev_ = new QToolButton(content);
    prev_->setObjectName(QStringLiteral("calPrevious"));
    prev_->setFont(iconFont(20));
    prev_->setText(iconGlyph(QStringLiteral("chevron_left")));
    prev_->setAutoRaise(true);
    next_ = new QToolButton(content);
    next_->setObjectName(QStringLiteral("calNext"));
    next_->setFont(iconFont(20));
    next_->setText(iconGlyph(QStringLiteral("chevron_right")));
    next_->setAutoRaise(true);
    header->addWidget(prev_);
    header->addWidget(next_);
    connect(prev_, &QToolButton::clicked, this, [this] { showMonth(month_.addMonths(-1)); });
    connect(next_, &QToolButton::clicked, this, [this] { showMonth(month_.addMonths(1)); });
    col->addLayout(header);
    toggleRow_ = new QHBoxLayout;
    toggleRow_->addStretch(1);
    col->addLayout(toggleRow_);

    gridHost_ = new QWidget(content);
    gridHost_->setObjectName(QStringLiteral("calGrid"));
    auto* grid = new QGridLayout(gridHost_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    for (int c = 0; c < 7; ++c) {
        weekdays_[c] = new QLabel(gridHost_);
        weekdays_[c]->setAlignment(Qt::AlignCenter);
        grid->addWidget(weekdays_[c], 0, c);
    }
    for (int i = 0; i < 42; ++i) {
        auto* cell = new CalendarDayCell(gridHost_);
        cell->setObjectName(QStringLiteral("calDay%1").arg(i));
        cells_.push_back(cell);
        grid->addWidget(cell, 1 + i / 7, i % 7);
        connect(cell, &QAbstractButton::clicked, this, [this, cell] { selectDay(cell->look().date); });
        cell->installEventFilter(this);
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(cell, &QWidget::customContextMenuRequested, this, [this, cell](QPoint at) {
            QMenu* menu = dayMenu(cell->look().date, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(cell->mapToGlobal(at));
        });
    }
    col->addWidget(gridHost_);
    col->addSpacing(16);

    auto* bar = new QWidget(content);
    bar->setObjectName(QStringLiteral("calDayBar"));
    bar->setStyleSheet(QStringLiteral("#calDayBar { background: rgba(128,128,128,0.08); border-radius: 10px; }"));
    auto* barRow = new QHBoxLayout(bar);
    dayTitle_ = new QLabel(bar);
    dayTitle_->setStyleSheet(QStringLiteral("QLabel { font-size: 18px; font-weight: 700; color: palette(highlight); }"));
    remindersPill_ = new QLabel(bar);
    notesPill_ = new QLabel(bar);
    for (QLabel* pill : {remindersPill_, notesPill_})
        pill->setStyleSheet(QStringLiteral("QLabel { background: rgba(128,128,128,0.15); border-radius: 8px; padding: 1px 6px; }"));
    barRow->addWidget(dayTitle_);
    barRow->addStretch(1);
    barRow->addWidget(remindersPill_);
    barRow->addWidget(notesPill_);
    col->addWidget(bar);
    reminders_ = new QWidget(content);
    remindersCol_ = new QVBoxLayout(reminders_);
    remindersCol_->setContentsMargins(4, 4, 4, 4);
    col->addWidget(reminders_);
    setReminder_ = new QPushButton(content);
    setReminder_->setObjectName(QStringLiteral("calSetReminder"));
    setReminder_->setFlat(true);
    setReminder_->setStyleSheet(QStringLiteral("QPushButton { color: palette(highlight); text-align: left; padding: 4px; }"));
    connect(setReminder_, &QPushButton::clicked, this, [this] { emit reminderRequested(QDateTime(selectedDay(), QTime(9, 0))); });
    col->addWidget(setReminder_);
    notesLabel_ = new QLabel(content);
    col->addWidget(notesLabel_);
    notes_ = new NoteListView(selection_, content);
    notes_->setObjectName(QStringLiteral("calDayNotes"));
    notesModel_ = new SidebarListModel(context_, notes_);
    notes_->setModel(notesModel_);
    notes_->setRowDelegate(new NoteRowDelegate(context_, notes_));
    notes_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes_->setFrameShape(QFrame::NoFrame);
    connect(notes_, &NoteListView::openRequested, this, &CalendarMonthView::openRequested);
    connect(notes_, &NoteListView::menuRequested, this, &CalendarMonthView::menuRequested);
    col->addWidget(notes_);
    empty_ = new QLabel(content);
    empty_->setObjectName(QStringLiteral("calEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    col->addWidget(empty_);
    col->addStretch(1);
    scroll->setWidget(content);
}

bool CalendarMonthView::narrowLayout() const {
    const QWidget* w = window();
    return (w ? w->width() : width()) < NoteListView::kNarrowLayoutWidth;
}

void CalendarMonthView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The cards change their actions between the wide and the narrow layout.
    if (narrowLayout() != narrow_) QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
    placeToggles();
    // Square cells: as tall as a column is wide, within reason.
    const int side = std::clamp((width() - 16 - 12 - 14) / 7, 28, 56);
    for (CalendarDayCell* c : cells_) c->setFixedHeight(side);
}

void CalendarMonthView::placeToggles() {
    QToolButton* const toggles[5] = {lunar_, us_, toggles_[0], toggles_[1], toggles_[2]};
    // The title row's needs with every button in it (margins 8 each side, the row's spacing).
    int need = 16 + std::max(year_->sizeHint().width(), monthTitle_->sizeHint().width()) + 3 * header_->spacing() +
               prev_->sizeHint().width() + next_->sizeHint().width();
    for (QToolButton* b : toggles)
        if (!b->isHidden()) need += b->sizeHint().width() + header_->spacing();
    const bool below = width() < need;
    if (below == togglesBelow_) return;
    togglesBelow_ = below;
    for (int i = 0; i < 5; ++i) {
        if (below) toggleRow_->insertWidget(i, toggles[i]);
        else header_->insertWidget(2 + i, toggles[i]);  // after the title and the stretch
    }
}

QDate CalendarMonthView::selectedDay() const {
    const QDate today = input_.now.isValid() ? input_.now.date() : Clock::current().now().date();
    return explorer::calendarSelectedDay(month_, selected_, today);
}

void CalendarMonthView::showMonth(QDate month) {
    month_ = QDate(month.year(), month.month(), 1);
    selected_.reset();
    rebuild();
}

void CalendarMonthView::selectDay(QDate day) {
    selected_ = day;
    rebuild();
}

QCoro::Task<void> CalendarMonthView::chooseMonth() {
    const QPointer<CalendarMonthView> self(this);
    std::optional<QDate> picked;
    if (pickMonth) picked = co_await pickMonth(month_);
    else picked = co_await CalendarYearMonthDialog::ask(this, month_);
    if (!self || !picked) co_return;
    self->month_ = QDate(picked->year(), picked->month(), 1);
    self->selected_ = self->month_;
    self->rebuild();
}

QMenu* CalendarMonthView::dayMenu(QDate day, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* remind = menu->addAction(localized(QStringLiteral("Remind me on this day..."), QStringLiteral("在此日提醒我...")));
    connect(remind, &QAction::triggered, this, [this, day] { emit reminderRequested(QDateTime(day, QTime(9, 0))); });
    return menu;
}

QMenu* CalendarMonthView::noteReminderMenu(const explorer::CalReminderItem& row, const explorer::Entry& note, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("calNoteReminderMenu"));
    const UiColors colors = UiColors::of(*this);
    const QColor muted = faded(colors.onSurface, 0.6);
    const bool pinned = note && note->meta.pinned;
    struct MenuEntry {
        const char* value;
        const char* icon;
        QColor color;
        QString text;
    };
    const MenuEntry entries[] = {
        {"edit_reminder", "edit", colors.primary, localized(QStringLiteral("Edit reminder"), QStringLiteral("编辑提醒"))},
        {"done", "check_circle", colors.primary, localized(QStringLiteral("Dismiss reminder"), QStringLiteral("完成提醒"))},
        {"snooze_1h", "alarm", muted, localized(QStringLiteral("Snooze 1 hour"), QStringLiteral("延后 1 小时"))},
        {"reschedule", "event", muted, localized(QStringLiteral("Reschedule"), QStringLiteral("改期"))},
        {nullptr, nullptr, QColor(), QString()},
        {"open_note", "preview", colors.onSurface, localized(QStringLiteral("Open note"), QStringLiteral("打开笔记"))},
        {"pin", pinned ? "push_pin" : "push_pin_outlined", colors.onSurface,
         pinned ? localized(QStringLiteral("Unpin"), QStringLiteral("取消置顶")) : localized(QStringLiteral("Pin"), QStringLiteral("置顶"))},
        {"rename", "edit_outlined", colors.onSurface, localized(QStringLiteral("Rename..."), QStringLiteral("修改标题..."))},
        {"delete", "delete", colors.error, localized(QStringLiteral("Delete"), QStringLiteral("删除"))},
    };
    for (const MenuEntry& e : entries) {
        if (!e.value) {
            menu->addSeparator();
            continue;
        }
        const QString value = QString::fromLatin1(e.value);
        QAction* a = menu->addAction(iconFontIcon(QString::fromLatin1(e.icon), e.color, 18), e.text);
        a->setData(value);
        const QPointer<CalendarMonthView> self(this);
        connect(a, &QAction::triggered, this, [self, row, note, value] {
            if (!self) return;
            // The reminder's entries are the agenda's operations ("edit" opens the note's or the
            // standalone reminder's dialog); the note's are the note menu's.
            if (value == QLatin1String("edit_reminder")) emit self->reminderChoice(row, QStringLiteral("edit"), QPoint());
            else if (value == QLatin1String("done") || value == QLatin1String("snooze_1h") || value == QLatin1String("reschedule"))
                emit self->reminderChoice(row, value, QPoint());
            else if (value == QLatin1String("open_note")) emit self->openRequested(note);
            else emit self->noteMenuChoice(note, value);
        });
    }
    return menu;
}

void CalendarMonthView::showNoteReminderMenu(const explorer::CalReminderItem& row, const explorer::Entry& note, QPoint globalPos) {
    QMenu* menu = noteReminderMenu(row, note, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void CalendarMonthView::keyPressEvent(QKeyEvent* event) {
    if (moveSelection(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool CalendarMonthView::eventFilter(QObject* watched, QEvent* event) {
    // A focused day cell would move the focus (or the scroll area would scroll) instead.
    if (event->type() == QEvent::KeyPress && moveSelection(*static_cast<QKeyEvent*>(event))) return true;
    return QWidget::eventFilter(watched, event);
}

bool CalendarMonthView::moveSelection(const QKeyEvent& event) {
    int step = 0;
    switch (event.key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -7; break;
    case Qt::Key_Down: step = 7; break;
    default: return false;
    }
    if (event.modifiers() & ~Qt::KeypadModifier) return false;
    const QDate day = selectedDay().addDays(step);
    // Leaving the shown month shows the day's own, so the selection is never out of sight.
    if (day.month() != month_.month() || day.year() != month_.year()) month_ = QDate(day.year(), day.month(), 1);
    selected_ = day;
    rebuild();
    focusSelectedCell();
    return true;
}

void CalendarMonthView::focusSelectedCell() {
    const QDate selected = selectedDay();
    for (CalendarDayCell* c : cells_)
        if (c->look().date == selected && c->look().inMonth) {
            c->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void CalendarMonthView::startFade() {
    // Without effects (the desktop's reduced motion) or off screen the new month shows at once.
    if (!QApplication::isEffectEnabled(Qt::UI_General) || !gridHost_->isVisible()) return;
    delete fade_.data();
    auto* overlay = new QLabel(gridHost_->parentWidget());
    overlay->setObjectName(QStringLiteral("calFade"));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setPixmap(gridHost_->grab());
    overlay->setGeometry(gridHost_->geometry());
    auto* effect = new QGraphicsOpacityEffect(overlay);
    overlay->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setDuration(int(kFadeMs));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    overlay->show();
    overlay->raise();
    fade->start();
    fade_ = overlay;
    // The picture goes on the clock, so the grid is never left covered whatever the animation does.
    fadeTimer_.start(kFadeMs, [this] { delete fade_.data(); });
}

void CalendarMonthView::setInput(Input input) {
    input_ = std::move(input);
    daysFor_.reset();
    rebuild();
}

void CalendarMonthView::rebuild() {
    narrow_ = narrowLayout();
    if (!narrow_) expanded_.clear();
    const QDate today = input_.now.isValid() ? input_.now.date() : Clock::current().now().date();
    const explorer::CalFilters& f = input_.filters;
    year_->setText(QString::number(month_.year()));
    // Muted, yet readable on the theme's background (palette(mid) all but vanished on both).
    const QString mutedSheet = QStringLiteral("QLabel { color: %1; }").arg(readableMutedColor(*this).name());
    year_->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; font-size: 11px; color: %1; }")
                             .arg(readableMutedColor(*this).name()));
    monthTitle_->setText(shortMonth(month_.month()));
    monthTitle_->setAccessibleName(localized(QStringLiteral("%1 %2, double-click to pick a month"),
                                             QStringLiteral("%1年%2，双击选择月份"))
                                       .arg(month_.year())
                                       .arg(shortMonth(month_.month())));
    const QString names[3][2] = {{QStringLiteral("Notes"), QStringLiteral("笔记")},
                                 {QStringLiteral("Reminders"), QStringLiteral("提醒")},
                                 {QStringLiteral("Due dates"), QStringLiteral("截止")}};
    const bool on[3] = {f.notes, f.reminders, f.dueDates};
    for (int i = 0; i < 3; ++i) {
        toggles_[i]->setToolTip(localized(names[i][0], names[i][1]));
        toggles_[i]->setAccessibleName(toggles_[i]->toolTip());
        toggles_[i]->setChecked(on[i]);
        toggles_[i]->setStyleSheet(on[i] ? kToggleOn : kToggleOff);
    }
    const bool chinese = S::current().isZh();
    lunar_->setVisible(chinese);
    us_->setVisible(!chinese);
    lunar_->setToolTip(localized(QStringLiteral("Lunar"), QStringLiteral("农历")));
    lunar_->setAccessibleName(lunar_->toolTip());
    us_->setToolTip(localized(QStringLiteral("US"), QStringLiteral("美历")));
    us_->setAccessibleName(us_->toolTip());
    QToolButton* dayLabelButtons[2] = {lunar_, us_};
    const bool dayLabelsOn[2] = {showLunar_, showUsHolidays_};
    for (int i = 0; i < 2; ++i) {
        QToolButton* b = dayLabelButtons[i];
        b->setChecked(dayLabelsOn[i]);
        b->setStyleSheet(dayLabelsOn[i] ? kToggleOn : kToggleOff);
    }
    prev_->setToolTip(localized(QStringLiteral("Previous month"), QStringLiteral("上个月")));
    prev_->setAccessibleName(prev_->toolTip());
    next_->setToolTip(localized(QStringLiteral("Next month"), QStringLiteral("下个月")));
    next_->setAccessibleName(next_->toolTip());
    static const char* en[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* zh[] = {"一", "二", "三", "四", "五", "六", "日"};
    for (int c = 0; c < 7; ++c) {
        weekdays_[c]->setText(localized(QString::fromUtf8(en[c]), QString::fromUtf8(zh[c])));
        weekdays_[c]->setStyleSheet(c >= 5 ? QStringLiteral("QLabel { font-weight: 600; }") : mutedSheet);
    }
    const QDate start = explorer::calendarGridStart(month_);
    if (daysFor_ != start) {
        days_ = explorer::buildCalendarDays(input_.listed, input_.all, input_.pending, input_.now, start);
        daysFor_ = start;
    }
    const QString shownKey = QStringLiteral("%1-%2").arg(month_.year()).arg(month_.month());
    if (!shownKey_.isEmpty() && shownKey != shownKey_) startFade();
    shownKey_ = shownKey;
    const QDate selected = selectedDay();
    const bool labelsOn = showLunar_ || showUsHolidays_;
    for (int i = 0; i < 42; ++i) {
        CalendarDayCell::Look look;
        look.date = start.addDays(i);  // calendar days, whatever the clocks do
        look.inMonth = look.date.month() == month_.month();
        look.today = look.date == today;
        look.selected = look.date == selected;
        look.markers = explorer::calendarMarkers(days_, explorer::calendarDayKey(look.date), f);
        look.labelsOn = labelsOn;
        if (labelsOn) {
            look.label = explorer::calendarDayLabel(look.date, showLunar_, showUsHolidays_);
            look.emphasised = explorer::calendarLabelEmphasised(look.label);
        }
        cells_[std::size_t(i)]->setLook(std::move(look));
    }

    const QString key = explorer::calendarDayKey(selected);
    dayTitle_->setText(localized(QStringLiteral("%1/%2"), QStringLiteral("%1月%2日")).arg(selected.month()).arg(selected.day()));
    const QList<explorer::CalReminderItem> reminders = days_.reminders.value(key);
    const bool showReminders = f.reminders && !reminders.isEmpty();
    remindersPill_->setVisible(showReminders);
    remindersPill_->setText(QStringLiteral("🔔 %1").arg(reminders.size()));
    remindersPill_->setAccessibleName(localizedCount(qint64(reminders.size()), QStringLiteral("%1 reminder"),
                                                     QStringLiteral("%1 reminders"), QStringLiteral("%1 个提醒"))
                                          .arg(reminders.size()));
    const explorer::EntryList notes = f.notes ? explorer::calendarDayNotes(days_, key, input_.query,
                                                                           input_.hits ? *input_.hits : explorer::SearchHits(),
                                                                           input_.weights, context_->names())
                                              : explorer::EntryList();
    notesPill_->setVisible(f.notes);
    notesPill_->setText(QStringLiteral("▤ %1").arg(notes.size()));
    notesPill_->setAccessibleName(noteCountText(notes.size()));

    while (QLayoutItem* item = remindersCol_->takeAt(0)) {
        // Later: the card whose click rebuilt the day may still be in its handler.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    reminders_->setVisible(showReminders);
    if (showReminders) {
        auto* label = new QLabel(localized(QStringLiteral("Reminders"), QStringLiteral("提醒")), reminders_);
        label->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; font-size: 11px; }"));
        remindersCol_->addWidget(label);
        const qint64 nowMs = (input_.now.isValid() ? input_.now : Clock::current().now()).toMSecsSinceEpoch();
        for (const explorer::CalReminderItem& r : reminders) {
            explorer::Entry note;
            if (!r.noteId.isEmpty()) {
                const auto it = std::find_if(input_.listed.begin(), input_.listed.end(),
                                             [&](const explorer::Entry& e) { return e->id() == r.noteId; });
                if (it != input_.listed.end()) note = *it;
            }
            auto* card = new CalendarReminderCard(r, note, nowMs, reminders_, narrow_, narrow_ && expanded_ == r.key());
            connect(card, &CalendarReminderCard::openRequested, this, &CalendarMonthView::openRequested);
            connect(card, &CalendarReminderCard::noteReminderMenuRequested, this, &CalendarMonthView::showNoteReminderMenu);
            connect(card, &CalendarReminderCard::reminderChoice, this, &CalendarMonthView::reminderChoice);
            connect(card, &CalendarReminderCard::expandRequested, this, [this](const QString& key) {
                if (expanded_ == key) return;
                expanded_ = key;
                // Later: the card that asked is still in its click handler.
                QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
            });
            remindersCol_->addWidget(card);
        }
    }
    // Offered unless the day's reminders are shown (they are what the day already has).
    setReminder_->setText(QStringLiteral("⏰ ") + localized(QStringLiteral("+ Set reminder on this day"), QStringLiteral("+ 在这天设置提醒")));
    setReminder_->setAccessibleName(localized(QStringLiteral("+ Set reminder on this day"), QStringLiteral("+ 在这天设置提醒")));
    setReminder_->setVisible(!showReminders);
    notesLabel_->setText(localized(QStringLiteral("Notes"), QStringLiteral("笔记")));
    notesLabel_->setStyleSheet(QStringLiteral("QLabel { font-weight: 700; }"));
    notesLabel_->setVisible(f.notes && !reminders.isEmpty() && !notes.empty());
    std::vector<ListItem> rows;
    for (const explorer::Entry& n : notes) rows.push_back({.kind = ItemKind::noteRow, .note = n});
    notesModel_->setItems(std::move(rows));
    int h = 0;
    for (int r = 0; r < notesModel_->rowCount(); ++r) h += notes_->sizeHintForRow(r);
    notes_->setFixedHeight(h);
    notes_->setVisible(!notes.empty());
    notes_->setAccessibleName(localized(QStringLiteral("Notes of the day"), QStringLiteral("当天笔记")));
    empty_->setText(QStringLiteral("☕\n") + localized(QStringLiteral("Enjoy the day"), QStringLiteral("享受这一天")));
    empty_->setVisible(notes.empty() && !showReminders);
}

}  // namespace skerrow::sidebar
