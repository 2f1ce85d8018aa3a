#include "ui/sidebar/agenda/agenda_view.h"

#include "config/s.h"
#include "services/reminders/reminder_history_service.h"
#include "services/reminders/reminder_services.h"
#include "services/reminders/reminder_store.h"
#include "services/session/vault_session.h"
#include "ui/sidebar/agenda/agenda_row_card.h"
#include "utils/clock.h"
#include "utils/owned_coroutine.h"
#include "widgets/agenda/agenda_quick_editor.h"
#include "widgets/common/theme_roles.h"

#include <QButtonGroup>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

namespace {

const QColor kError(0xD3, 0x2F, 0x2F);

QToolButton* iconButton(const QString& glyph, const QString& tip, QWidget* parent, const QString& text = {}) {
    auto* b = new QToolButton(parent);
    if (text.isEmpty()) {
        b->setText(iconGlyph(glyph));
        b->setFont(iconFont(18));
    } else {
        // The glyph in the text's own font would be drawn by a fallback face as some other sign
        // ("™", "√"): it goes beside the text as an icon drawn in the icon font.
        b->setText(text);
        b->setIcon(iconFontIcon(glyph, b->palette().color(QPalette::ButtonText), 16));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    return b;
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

}  // namespace

AgendaView::AgendaView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("agendaView"));
    setAccessibleName(localized(QStringLiteral("Agenda"), QStringLiteral("日程")));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::TabFocus);
    scroll_->setAccessibleName(localized(QStringLiteral("Agenda"), QStringLiteral("日程")));
    outer->addWidget(scroll_);
}

AgendaView::~AgendaView() = default;

bool AgendaView::compactRows() const {
    const QWidget* w = window();
    return (w ? w->width() : width()) < 635;
}

void AgendaView::setInput(Input input) {
    input_ = std::move(input);
    rebuild();
}

QWidget* AgendaView::focusAnchor() const { return scroll_; }

AgendaRowCard* AgendaView::card(const QString& key) const { return cards_.value(key); }

void AgendaView::showCompleted(bool completed) {
    completed_ = completed;
    completedLimit_ = 10;
    rebuild();
}

void AgendaView::setSearchShown(bool shown) {
    searchShown_ = shown;
    if (!shown) {
        search_.clear();
        filter_ = explorer::AgendaFilter::all;
    }
    rebuild();
    if (shown && searchField_) searchField_->setFocus(Qt::OtherFocusReason);
}

void AgendaView::setSearchText(const QString& text) {
    search_ = text;
    rebuild();
}

void AgendaView::setFilter(explorer::AgendaFilter filter) {
    filter_ = filter;
    rebuild();
}

void AgendaView::startMultiSelect(const QString& key) {
    multi_ = true;
    selected_.insert(key);
    rebuild();
    if (AgendaRowCard* c = card(key)) c->setFocus(Qt::OtherFocusReason);
}

void AgendaView::toggleSelected(const QString& key) {
    if (!selected_.remove(key)) selected_.insert(key);
    if (selected_.isEmpty()) multi_ = false;
    rebuild();
    if (AgendaRowCard* c = card(key)) c->setFocus(Qt::OtherFocusReason);
}

void AgendaView::endMultiSelect() {
    multi_ = false;
    selected_.clear();
    rebuild();
}

void AgendaView::selectAllShown() {
    for (const Row& r : std::as_const(filtered_)) selected_.insert(r.key());
    rebuild();
}

void AgendaView::setExpanded(const QString& key) {
    expanded_ = key;
    rebuild();
    if (AgendaRowCard* c = card(key)) c->setFocus(Qt::OtherFocusReason);
}

void AgendaView::enterEditMode() {
    if (hooks_.enterEditWidth) hooks_.enterEditWidth();
    editMode_ = true;
    rebuild();
    // The keyboard goes along: the button that was pressed is gone.
    if (editor_) {
        if (auto* field = editor_->findChild<QLineEdit*>()) field->setFocus(Qt::OtherFocusReason);
        else editor_->setFocus(Qt::OtherFocusReason);
    }
}

void AgendaView::exitEditMode() {
    if (!editMode_) return;
    editMode_ = false;
    if (editor_) editor_->deleteLater();
    editor_ = nullptr;
    if (hooks_.exitEditWidth) hooks_.exitEditWidth();
    rebuild();
}

AgendaView::Rows AgendaView::selectedShown() const {
    Rows out;
    for (const Row& r : filtered_)
        if (selected_.contains(r.key())) out.append(r);
    return out;
}

void AgendaView::focusNext(const QString& key, int step) {
    for (qsizetype i = 0; i < filtered_.size(); ++i) {
        if (filtered_[i].key() != key) continue;
        const qsizetype j = i + step;
        if (j < 0 || j >= filtered_.size()) return;
        if (AgendaRowCard* c = card(filtered_[j].key())) c->setFocus(Qt::TabFocusReason);
        return;
    }
}

QList<QPair<QString, QString>> AgendaView::menuEntries(const Row& row) {
    QList<QPair<QString, QString>> out;
    out.append({QStringLiteral("edit"), localized(QStringLiteral("Edit reminder"), QStringLiteral("编辑提醒"))});
    if (!row.noteId.isEmpty()) out.append({QStringLiteral("open_note"), localized(QStringLiteral("Open note"), QStringLiteral("打开笔记"))});
    out.append({QStringLiteral("-"), QString()});
    out.append({QStringLiteral("done"), localized(QStringLiteral("Dismiss reminder"), QStringLiteral("完成提醒"))});
    out.append({QStringLiteral("snooze_1h"), localized(QStringLiteral("Snooze 1 hour"), QStringLiteral("延后 1 小时"))});
    out.append({QStringLiteral("snooze_tomorrow"), localized(QStringLiteral("Snooze to tomorrow 9 AM"), QStringLiteral("延后到明天早上 9:00"))});
    out.append({QStringLiteral("snooze_monday"), localized(QStringLiteral("Snooze to next Monday 9 AM"), QStringLiteral("延后到下周一早上 9:00"))});
    if (row.isRecurring) out.append({QStringLiteral("skip_once"), localized(QStringLiteral("Skip this time"), QStringLiteral("跳过本次"))});
    out.append({QStringLiteral("reschedule"), localized(QStringLiteral("Reschedule"), QStringLiteral("改期"))});
    if (row.isStandalone && !row.reminderId.isEmpty()) {
        out.append({QStringLiteral("-"), QString()});
        out.append({QStringLiteral("delete"), localized(QStringLiteral("Delete"), QStringLiteral("删除"))});
    }
    return out;
}

void AgendaView::showRowMenu(const Row& row, QPoint globalPos) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("agendaRowMenu"));
    for (const auto& [value, text] : menuEntries(row)) {
        if (value == QLatin1String("-")) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(value.startsWith(QLatin1String("snooze_t")) || value == QLatin1String("snooze_monday")
                                        ? QStringLiteral("    ") + text
                                        : text);
        a->setData(value);
    }
    const QPointer<AgendaView> self(this);
    QAction* chosen = menu.exec(globalPos);
    if (!self || !chosen) return;
    runMenuChoice(row, chosen->data().toString());
}

void AgendaView::showSnoozeMenu(const Row& row, QPoint globalPos) {
    const explorer::AgendaSnoozeTargets t = explorer::agendaSnoozeTargets(Clock::current().nowMs());
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("agendaSnoozeMenu"));
    QAction* hour = menu.addAction(localized(QStringLiteral("In 1 hour"), QStringLiteral("1 小时后")));
    QAction* tomorrow = menu.addAction(localized(QStringLiteral("Tomorrow morning 9:00"), QStringLiteral("明天早上 9:00")));
    QAction* monday = menu.addAction(localized(QStringLiteral("Next Monday 9:00"), QStringLiteral("下周一早上 9:00")));
    const QPointer<AgendaView> self(this);
    QAction* chosen = menu.exec(globalPos);
    if (!self || !chosen || !hooks_.snoozeFromMenu) return;
    // "In 1 hour" counts from the choice.
    const qint64 target = chosen == hour       ? Clock::current().nowMs() + 3'600'000
                          : chosen == tomorrow ? t.tomorrowMorning
                          : chosen == monday   ? t.nextMonday
                                               : 0;
    if (target) launch([&] { return hooks_.snoozeFromMenu(row, target); });
}

void AgendaView::runMenuChoice(const Row& row, const QString& value) {
    const explorer::AgendaSnoozeTargets t = explorer::agendaSnoozeTargets(Clock::current().nowMs());
    const auto snooze = [&](qint64 target) {
        if (hooks_.snoozeTo) launch([&] { return hooks_.snoozeTo(row, target); });
    };
    if (value == QLatin1String("edit")) {
        if (row.isStandalone && !row.reminderId.isEmpty()) {
            if (!row.noteId.isEmpty() && hooks_.openNote) hooks_.openNote(row.noteId);
            if (hooks_.editStandalone) launch([&] { return hooks_.editStandalone(row.reminderId); });
        } else if (hooks_.editNote) {
            launch([&] { return hooks_.editNote(row); });
        }
    } else if (value == QLatin1String("open_note")) {
        if (hooks_.openNote) hooks_.openNote(row.noteId);
    } else if (value == QLatin1String("done")) {
        if (hooks_.dismiss) launch([&] { return hooks_.dismiss(row); });
    } else if (value == QLatin1String("snooze_1h")) {
        snooze(t.inOneHour);
    } else if (value == QLatin1String("snooze_tomorrow")) {
        snooze(t.tomorrowMorning);
    } else if (value == QLatin1String("snooze_monday")) {
        snooze(t.nextMonday);
    } else if (value == QLatin1String("skip_once")) {
        if (hooks_.skipOnce) launch([&] { return hooks_.skipOnce(row); });
    } else if (value == QLatin1String("reschedule")) {
        if (hooks_.reschedule) launch([&] { return hooks_.reschedule(row); });
    } else if (value == QLatin1String("delete")) {
        if (hooks_.deleteRow) launch([&] { return hooks_.deleteRow(row); });
    }
}

void AgendaView::activate(const Row& row) {
    if (row.isStandalone && !row.reminderId.isEmpty()) {
        if (!row.noteId.isEmpty() && hooks_.openNote) hooks_.openNote(row.noteId);
        if (hooks_.editStandalone) launch([&] { return hooks_.editStandalone(row.reminderId); });
        return;
    }
    if (row.noteId.isEmpty()) return;
    if (hooks_.openNote) hooks_.openNote(row.noteId);
    if (hooks_.editNote) launch([&] { return hooks_.editNote(row); });
}

void AgendaView::focusFirst() {
    focusPending_ = true;
    applyPendingFocus();
}

bool AgendaView::applyPendingFocus() {
    if (!focusPending_ || !isVisible()) return false;
    QWidget* target = nullptr;
    if (!filtered_.isEmpty()) target = card(filtered_.first().key());
    if (!target && content_) {
        // No row: the header's first control (the edit mode: its editor's first field).
        for (QWidget* w : content_->findChildren<QWidget*>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) {
                target = w;
                break;
            }
    }
    if (!target) target = scroll_;
    focusPending_ = false;
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

void AgendaView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyPendingFocus();
}

void AgendaView::rebuild() {
    // The row with the focus keeps it across the rebuild.
    QString focusedKey;
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it)
        if (it.value() && it.value()->hasFocus()) focusedKey = it.key();
    const bool searchFocused = searchField_ && searchField_->hasFocus();
    const int scrollY = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    cards_.clear();
    filtered_ = explorer::filterAgendaRows(input_.rows, filter_, search_);
    if (content_) {
        // The editor lives across redraws: it holds the edit in progress.
        if (editor_) editor_->setParent(nullptr);
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("agendaContent"));
    auto* v = new QVBoxLayout(content_);
    v->setContentsMargins(8, 6, 8, 40);
    v->setSpacing(6);
    if (editMode_) {
        buildEditMode(v);
    } else {
        buildHeader(v);
        if (!completed_) {
            if (searchShown_) buildSearch(v);
            if (multi_) buildBatchBar(v);
            buildUpcoming(v);
        } else {
            buildCompleted(v);
        }
        v->addStretch(1);
    }
    scroll_->setWidget(content_);
    // The new controls follow the view in the focus chain (made now, they would stand at its end).
    QWidget* previous = scroll_;
    for (QWidget* w : content_->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    if (scroll_->verticalScrollBar()) scroll_->verticalScrollBar()->setValue(scrollY);
    if (!focusedKey.isEmpty()) {
        if (AgendaRowCard* c = card(focusedKey)) c->setFocus(Qt::OtherFocusReason);
    }
    if (searchFocused && searchField_) {
        searchField_->setFocus(Qt::OtherFocusReason);
        searchField_->setCursorPosition(int(search_.size()));
    }
    applyPendingFocus();
}

void AgendaView::buildHeader(QVBoxLayout* into) {
    auto* bar = new QWidget(content_);
    bar->setObjectName(QStringLiteral("agendaHeader"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    const bool compact = width() < 220;
    auto* upcoming = iconButton(QStringLiteral("schedule"), localized(QStringLiteral("Upcoming"), QStringLiteral("待办")), bar);
    upcoming->setObjectName(QStringLiteral("agendaTabUpcoming"));
    auto* done = iconButton(QStringLiteral("task_alt"), localized(QStringLiteral("Completed"), QStringLiteral("已完成")), bar);
    done->setObjectName(QStringLiteral("agendaTabCompleted"));
    for (QToolButton* b : {upcoming, done}) {
        b->setCheckable(true);
        b->setAutoRaise(false);
    }
    upcoming->setChecked(!completed_);
    done->setChecked(completed_);
    connect(upcoming, &QToolButton::clicked, this, [this] { showCompleted(false); });
    connect(done, &QToolButton::clicked, this, [this] { showCompleted(true); });
    h->addWidget(upcoming);
    h->addWidget(done);
    h->addStretch(1);
    if (!completed_) {
        auto* search = iconButton(searchShown_ ? QStringLiteral("search_off") : QStringLiteral("search"),
                                  localized(QStringLiteral("Search reminders..."), QStringLiteral("搜索提醒...")), bar);
        search->setObjectName(QStringLiteral("agendaSearchToggle"));
        connect(search, &QToolButton::clicked, this, [this] { setSearchShown(!searchShown_); });
        h->addWidget(search);
        const QString editText = localized(QStringLiteral("Edit"), QStringLiteral("编辑"));
        if (!input_.rows.isEmpty()) {
            auto* edit = iconButton(QStringLiteral("edit"), editText, bar, compact ? QString() : editText);
            edit->setObjectName(QStringLiteral("agendaEdit"));
            if (!compact) edit->setToolButtonStyle(Qt::ToolButtonTextOnly);
            connect(edit, &QToolButton::clicked, this, &AgendaView::enterEditMode);
            h->addWidget(edit);
        }
        h->addSpacing(2);
        const QString newText = localized(QStringLiteral("New Reminder"), QStringLiteral("新建提醒"));
        auto* add = iconButton(QStringLiteral("add"), newText, bar, compact ? QString() : newText);
        add->setObjectName(QStringLiteral("agendaNewReminder"));
        connect(add, &QToolButton::clicked, this, [this] {
            if (hooks_.newReminder) launch([&] { return hooks_.newReminder(); });
        });
        h->addWidget(add);
    } else if (input_.storeReady && input_.hasStoredCompleted) {
        const QString clearText = localized(QStringLiteral("Clear all"), QStringLiteral("全部清除"));
        auto* clear = iconButton(QStringLiteral("delete"), clearText, bar, clearText);
        clear->setObjectName(QStringLiteral("agendaClearAll"));
        clear->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(kError.name()));
        connect(clear, &QToolButton::clicked, this, [this] {
            if (hooks_.clearCompleted) launch([&] { return hooks_.clearCompleted(); });
        });
        h->addWidget(clear);
    }
    into->addWidget(bar);
}

void AgendaView::buildSearch(QVBoxLayout* into) {
    auto* field = new QLineEdit(search_, content_);
    field->setObjectName(QStringLiteral("agendaSearch"));
    field->setPlaceholderText(localized(QStringLiteral("Search reminders..."), QStringLiteral("搜索提醒...")));
    field->setAccessibleName(field->placeholderText());
    field->setClearButtonEnabled(true);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { setSearchText(text); });
    searchField_ = field;
    into->addWidget(field);
    auto* chips = new QWidget(content_);
    auto* h = new QHBoxLayout(chips);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    const QList<std::pair<explorer::AgendaFilter, QString>> all = {
        {explorer::AgendaFilter::all, localized(QStringLiteral("All"), QStringLiteral("全部"))},
        {explorer::AgendaFilter::note, localized(QStringLiteral("Note"), QStringLiteral("笔记"))},
        {explorer::AgendaFilter::standalone, localized(QStringLiteral("Standalone"), QStringLiteral("独立"))},
        {explorer::AgendaFilter::due, localized(QStringLiteral("Due Date"), QStringLiteral("截止日"))}};
    for (const auto& [f, text] : all) {
        auto* chip = new QPushButton(text, chips);
        chip->setCheckable(true);
        chip->setChecked(filter_ == f);
        chip->setAccessibleName(text);
        connect(chip, &QPushButton::clicked, this, [this, f = f] { setFilter(f); });
        h->addWidget(chip);
    }
    h->addStretch(1);
    into->addWidget(chips);
}

void AgendaView::buildBatchBar(QVBoxLayout* into) {
    auto* bar = new QFrame(content_);
    bar->setObjectName(QStringLiteral("agendaBatchBar"));
    bar->setAccessibleName(localized(QStringLiteral("Selected reminders"), QStringLiteral("已选提醒")));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(4);
    const int n = int(selected_.size());
    auto* close = iconButton(QStringLiteral("close"), localized(QStringLiteral("Cancel"), QStringLiteral("取消")), bar);
    connect(close, &QToolButton::clicked, this, &AgendaView::endMultiSelect);
    h->addWidget(close);
    h->addWidget(sectionLabel(QString::number(n), bar));
    h->addSpacing(4);
    auto* all = new QPushButton(localized(QStringLiteral("Select all"), QStringLiteral("全选")), bar);
    all->setFlat(true);
    connect(all, &QPushButton::clicked, this, &AgendaView::selectAllShown);
    h->addWidget(all);
    h->addStretch(1);
    auto* complete = new QPushButton(localized(QStringLiteral("Complete (%1)"), QStringLiteral("完成 (%1)")).arg(n), bar);
    complete->setObjectName(QStringLiteral("agendaBatchComplete"));
    complete->setEnabled(n > 0);
    connect(complete, &QPushButton::clicked, this, [this] {
        if (hooks_.batchDismiss) launch([&] { return hooks_.batchDismiss(selectedShown()); });
    });
    h->addWidget(complete);
    auto* snooze = new QPushButton(localized(QStringLiteral("Snooze (%1)"), QStringLiteral("推迟 (%1)")).arg(n), bar);
    snooze->setObjectName(QStringLiteral("agendaBatchSnooze"));
    snooze->setEnabled(n > 0);
    connect(snooze, &QPushButton::clicked, this, [this] {
        const qint64 now = Clock::current().nowMs();
        const explorer::AgendaSnoozeTargets t = explorer::agendaSnoozeTargets(now);
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("agendaBatchSnoozeMenu"));
        QAction* hour = menu.addAction(localized(QStringLiteral("Snooze 1 hour"), QStringLiteral("延后 1 小时")));
        QAction* tomorrow = menu.addAction(localized(QStringLiteral("Snooze to tomorrow 9 AM"), QStringLiteral("延后到明天早上 9:00")));
        QAction* monday = menu.addAction(localized(QStringLiteral("Snooze to next Monday 9 AM"), QStringLiteral("延后到下周一早上 9:00")));
        const QPointer<AgendaView> self(this);
        QAction* chosen = menu.exec(window()->mapToGlobal(QPoint(100, 100)));
        if (!self || !chosen || !hooks_.batchSnooze) return;
        // The durations from the menu's opening, added to the time of the choice.
        const qint64 span = chosen == hour ? t.inOneHour - now : chosen == tomorrow ? t.tomorrowMorning - now : t.nextMonday - now;
        Q_UNUSED(monday);
        const qint64 target = Clock::current().nowMs() + span;
        launch([&] { return hooks_.batchSnooze(selectedShown(), target); });
    });
    h->addWidget(snooze);
    const Rows chosen = selectedShown();
    if (std::any_of(chosen.begin(), chosen.end(), [](const Row& r) { return r.isStandalone; })) {
        auto* del = new QPushButton(localized(QStringLiteral("Delete (%1)"), QStringLiteral("删除 (%1)")).arg(n), bar);
        del->setObjectName(QStringLiteral("agendaBatchDelete"));
        del->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(kError.name()));
        del->setEnabled(n > 0);
        connect(del, &QPushButton::clicked, this, [this] {
            if (hooks_.batchDelete) launch([&] { return hooks_.batchDelete(selectedShown()); });
        });
        h->addWidget(del);
    }
    into->addWidget(bar);
}

void AgendaView::addGroup(QVBoxLayout* into, const QString& title, const Rows& rows, bool error) {
    if (rows.isEmpty()) return;
    auto* head = new QWidget(content_);
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(0, 6, 0, 0);
    QLabel* label = sectionLabel(title, head);
    label->setObjectName(QStringLiteral("agendaGroupTitle"));
    if (error) label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(kError.name()));
    h->addWidget(label);
    auto* badge = new QLabel(QString::number(rows.size()), head);
    badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(128,128,128,0.15); border-radius: 8px; padding: 0 6px; }"));
    h->addWidget(badge);
    h->addStretch(1);
    head->setAccessibleName(QStringLiteral("%1 (%2)").arg(title).arg(rows.size()));
    into->addWidget(head);
    const int shown = std::min<int>(int(rows.size()), groupLimit_);
    for (int i = 0; i < shown; ++i) {
        auto* c = new AgendaRowCard(*this, rows[i], title, content_);
        cards_.insert(rows[i].key(), c);
        into->addWidget(c);
    }
    if (rows.size() > shown) {
        auto* more = new QPushButton(localized(QStringLiteral("Show all (%1)"), QStringLiteral("显示全部 (%1)")).arg(rows.size() - shown), content_);
        more->setFlat(true);
        connect(more, &QPushButton::clicked, this, &AgendaView::showAllInGroups);
        into->addWidget(more, 0, Qt::AlignHCenter);
    }
}

void AgendaView::buildUpcoming(QVBoxLayout* into) {
    if (filtered_.isEmpty()) {
        auto* bell = new QLabel(iconGlyph(QStringLiteral("notifications")), content_);
        bell->setFont(iconFont(48));
        bell->setAlignment(Qt::AlignCenter);
        into->addSpacing(24);
        into->addWidget(bell);
        auto* title = sectionLabel(localized(QStringLiteral("No pending reminders"), QStringLiteral("没有待处理的提醒")), content_);
        title->setObjectName(QStringLiteral("agendaEmpty"));
        title->setAlignment(Qt::AlignCenter);
        into->addWidget(title);
        auto* line = new QLabel(localized(QStringLiteral("Reminders will appear here once set"), QStringLiteral("设置提醒后，日程视图将在这里显示")), content_);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        into->addWidget(line);
        auto* add = new QPushButton(localized(QStringLiteral("New Reminder"), QStringLiteral("新建提醒")), content_);
        add->setObjectName(QStringLiteral("agendaEmptyNew"));
        connect(add, &QPushButton::clicked, this, [this] {
            if (hooks_.newReminder) launch([&] { return hooks_.newReminder(); });
        });
        into->addWidget(add, 0, Qt::AlignHCenter);
        return;
    }
    auto* today = new QLabel(explorer::formatAgendaTodayHeader(input_.nowMs), content_);
    today->setObjectName(QStringLiteral("agendaToday"));
    into->addWidget(today);
    const explorer::AgendaGroups g = explorer::groupAgendaRows(filtered_, input_.nowMs);
    addGroup(into, localized(QStringLiteral("Needs Action"), QStringLiteral("需要处理")), g.needsAction, true);
    addGroup(into, localized(QStringLiteral("Today"), QStringLiteral("今天")), g.today, false);
    addGroup(into, localized(QStringLiteral("Tomorrow"), QStringLiteral("明天")), g.tomorrow, false);
    addGroup(into, localized(QStringLiteral("This Week"), QStringLiteral("本周")), g.thisWeek, false);
    addGroup(into, localized(QStringLiteral("Later"), QStringLiteral("更晚")), g.later, false);
}

void AgendaView::buildCompleted(QVBoxLayout* into) {
    const QList<explorer::AgendaCompletedRow>& rows = input_.completed;
    if (rows.isEmpty()) {
        auto* mark = new QLabel(iconGlyph(QStringLiteral("task_alt")), content_);
        mark->setFont(iconFont(48));
        mark->setAlignment(Qt::AlignCenter);
        into->addSpacing(24);
        into->addWidget(mark);
        auto* text = sectionLabel(localized(QStringLiteral("No completed reminders yet"), QStringLiteral("暂无已完成的提醒")), content_);
        text->setObjectName(QStringLiteral("agendaCompletedEmpty"));
        text->setAlignment(Qt::AlignCenter);
        into->addWidget(text);
        return;
    }
    auto* head = new QLabel(QStringLiteral("%1 %2").arg(rows.size()).arg(
                                localized(QStringLiteral("Completed / Dismissed"), QStringLiteral("已完成 / 已忽略")).toLower()),
                            content_);
    head->setObjectName(QStringLiteral("agendaCompletedCount"));
    into->addWidget(head);
    const int shown = std::min<int>(int(rows.size()), completedLimit_);
    for (int i = 0; i < shown; ++i) {
        const explorer::AgendaCompletedRow& r = rows[i];
        auto* line = new QFrame(content_);
        line->setObjectName(QStringLiteral("agendaCompletedRow"));
        line->setFocusPolicy(Qt::TabFocus);
        const QString when = explorer::formatHumanTime(r.remindAtMs, input_.nowMs, r.isAllDay);
        line->setAccessibleName(QStringLiteral("%1, %2").arg(r.title, when));
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(6, 2, 6, 2);
        h->addWidget(new QLabel(r.isCompleted ? QStringLiteral("✓") : QStringLiteral("–"), line));
        auto* col = new QVBoxLayout;
        auto* title = new QLabel(r.title, line);
        title->setTextFormat(Qt::PlainText);
        title->setMinimumWidth(1);
        col->addWidget(title);
        col->addWidget(new QLabel(when, line));
        h->addLayout(col, 1);
        if (!r.reminderId.isEmpty()) {
            auto* restore = new QPushButton(localized(QStringLiteral("Restore"), QStringLiteral("恢复")), line);
            restore->setObjectName(QStringLiteral("agendaRestore"));
            restore->setAccessibleName(localized(QStringLiteral("Restore"), QStringLiteral("恢复")) + QStringLiteral(" ") + r.title);
            const QString id = r.reminderId;
            connect(restore, &QPushButton::clicked, this, [this, id] {
                if (hooks_.restore) launch([&] { return hooks_.restore(id); });
            });
            h->addWidget(restore);
        }
        into->addWidget(line);
    }
    if (rows.size() > shown) {
        auto* more = new QPushButton(localized(QStringLiteral("Show all (%1)"), QStringLiteral("显示全部 (%1)")).arg(rows.size() - shown), content_);
        more->setFlat(true);
        connect(more, &QPushButton::clicked, this, &AgendaView::showMoreCompleted);
        into->addWidget(more, 0, Qt::AlignHCenter);
    }
}

void AgendaView::buildEditMode(QVBoxLayout* into) {
    if (!editor_) {
        auto session = std::make_shared<explorer::AgendaEditSession>(hooks_.editRows ? hooks_.editRows(input_.rows) : QList<explorer::EditRow>());
        const QPointer<AgendaView> self(this);
        editor_ = new AgendaQuickEditor(
            std::move(session),
            ownedCoroutine([self](std::shared_ptr<explorer::AgendaEditSession> s) -> QCoro::Task<void> {
                if (!self || !self->hooks_.saveEdits) co_return;
                co_await self->hooks_.saveEdits(std::move(s));
            }),
            [self] {
                if (self) self->exitEditMode();
            },
            [self] {
                if (self) self->rebuild();
            });
    }
    auto* bar = new QWidget(content_);
    bar->setObjectName(QStringLiteral("agendaEditHeader"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    auto* back = iconButton(QStringLiteral("arrow_back"), localized(QStringLiteral("Cancel"), QStringLiteral("取消")), bar);
    back->setObjectName(QStringLiteral("agendaEditCancel"));
    back->setMinimumSize(36, 36);
    connect(back, &QToolButton::clicked, this, [this] {
        if (editor_) launch([&] { return editor_->handleCancel(); });
    });
    h->addWidget(back);
    h->addWidget(sectionLabel(localized(QStringLiteral("Edit"), QStringLiteral("编辑")), bar));
    h->addStretch(1);
    const int d = editor_ ? editor_->dirtyCount() : 0;
    const bool saving = editor_ && editor_->isSaving();
    const QString doneText = saving ? QStringLiteral("…")
                             : d == 0 ? localized(QStringLiteral("Done"), QStringLiteral("完成"))
                                      : localized(QStringLiteral("Done (%1)"), QStringLiteral("完成 (%1)")).arg(d);
    auto* done = new QPushButton(doneText, bar);
    done->setObjectName(QStringLiteral("agendaEditDone"));
    done->setEnabled(!saving && d >= 1);
    connect(done, &QPushButton::clicked, this, [this] {
        if (!editor_) return;
        QCoro::Task<void> saving = [](QPointer<AgendaQuickEditor> e) -> QCoro::Task<void> {
            if (!e) co_return;
            try {
                co_await e->handleSave();
            } catch (const std::exception&) {
                // Told by the save itself; the rows stay for another try.
            }
        }(editor_);
        Q_UNUSED(saving);
    });
    h->addWidget(done);
    into->addWidget(bar);
    editor_->setParent(content_);
    into->addWidget(editor_, 1);
    editor_->show();
}

AgendaView::Input agendaInputFor(const std::shared_ptr<VaultSession>& session, const explorer::EntryList& notes, qint64 nowMs) {
    AgendaView::Input in;
    in.nowMs = nowMs;
    const bool open = session && session->isOpen();
    in.storeReady = open && session->reminders().isReady();
    std::optional<QList<StandaloneReminder>> pending, all;
    if (in.storeReady) {
        pending = session->reminders().listPending();
        all = session->reminders().listAll();
        in.hasStoredCompleted = std::any_of(all->begin(), all->end(), [](const StandaloneReminder& r) {
            return r.status == ReminderStatus::completed || r.status == ReminderStatus::dismissed;
        });
    }
    in.rows = explorer::buildAgendaRows(notes, pending, nowMs);
    const QList<ReminderHistoryEntry> history = open ? session->reminderServices().history().getRecent(200) : QList<ReminderHistoryEntry>();
    in.completed = explorer::completedAgendaRows(all, history, nowMs);
    for (const explorer::Entry& n : notes) in.noteTitles.insert(n->id(), n->meta.title);
    return in;
}

}  // namespace skerrow::sidebar
