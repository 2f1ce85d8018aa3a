#include "ui/sidebar/filter_panel.h"

#include "ui/sidebar/all_tags_sheet.h"
#include "services/explorer/tag_facets.h"

#include "config/s.h"
#include "services/explorer/date_ranges.h"
#include "services/explorer/list_query.h"
#include "utils/clock.h"
#include "utils/next_emission.h"
#include "widgets/common/theme_roles.h"
#include "widgets/flow_layout.h"

#include <QApplication>
#include <QFrame>
#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace skerrow::sidebar {

using explorer::ListFilters;

namespace {

const QColor kTertiary(0x7D, 0x52, 0x60);
const QColor kOrange(0xFF, 0x98, 0x00);

QString kindId(NoteKind kind) {
    static const char* const ids[] = {"note", "task", "project", "meeting", "reference", "journal"};
    return QString::fromLatin1(ids[int(kind)]);
}

// A card: its title (with a dot while active) and a flow of chips.
struct Card {
    QFrame* frame;
    FlowLayout* chips;
    QVBoxLayout* column;
};

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// Selected: bold in the active colour on a 12 % tint with a 30 % border; else the text at 70 %
// on a faint neutral pill.
QString chipStyle(bool selected, const QColor& active, const QColor& text, bool compact) {
    const QString pad = compact ? QStringLiteral("1px 7px") : QStringLiteral("2px 10px");
    if (selected)
        return QStringLiteral("QToolButton { border-radius: 11px; padding: %1; font-weight: 600; color: %2; "
                              "background: %3; border: 1px solid %4; }")
            .arg(pad, rgba(active, 1), rgba(active, 0.12), rgba(active, 0.3));
    return QStringLiteral("QToolButton { border-radius: 11px; padding: %1; font-weight: 500; color: %2; "
                          "background: rgba(128,128,128,0.08); border: 1px solid rgba(128,128,128,0.2); }")
        .arg(pad, rgba(text, 0.7));
}

// The frame of a card: its border in the primary colour at 40 % while active, faint otherwise.
Card card(QWidget* parent, const QString& id, const QString& title, bool active, const QString& glyph) {
    const UiColors colors = UiColors::of(*parent);
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("filterCard_") + id);
    frame->setAccessibleName(title);
    frame->setStyleSheet(QStringLiteral("#filterCard_%1 { border-radius: 10px; border: 1px solid %2; }")
                             .arg(id, active ? rgba(colors.primary, 0.4) : rgba(colors.outline, 0.25)));
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(10, 8, 10, 8);
    col->setSpacing(5);
    auto* headRow = new QHBoxLayout;
    headRow->setSpacing(6);
    auto* icon = new QLabel(iconGlyph(glyph), frame);
    icon->setFont(iconFont(16));
    icon->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(rgba(colors.primary, active ? 1 : 0.7)));
    headRow->addWidget(icon);
    auto* head = new QLabel(title + (active ? QStringLiteral("  ●") : QString()), frame);
    QFont f = head->font();
    f.setWeight(QFont::DemiBold);
    head->setFont(f);
    if (active) head->setForegroundRole(QPalette::Highlight);
    headRow->addWidget(head, 1);
    col->addLayout(headRow);
    auto* flow = new QWidget(frame);
    auto* chips = new FlowLayout(flow, 6);
    chips->setContentsMargins(0, 0, 0, 0);
    col->addWidget(flow);
    return {frame, chips, col};
}

}  // namespace

FilterPanel::FilterPanel(explorer::ListQuery& query, QWidget* parent)
    : QWidget(parent), query_(query), heightTween_(kResizeMs, [this](double h) {
          shownHeight_ = int(std::lround(h));
          scroll_->setFixedHeight(shownHeight_);
      }) {
    setObjectName(QStringLiteral("filterPanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(6, 0, 6, 4);
    col->setSpacing(4);
    auto* bar = new QHBoxLayout();
    title_ = new QLabel(this);
    QFont f = title_->font();
    f.setWeight(QFont::DemiBold);
    title_->setFont(f);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("filterPanelClose"));
    close_->setAutoRaise(true);
    close_->setText(QStringLiteral("✕"));
    connect(close_, &QToolButton::clicked, this, &FilterPanel::closeRequested);
    bar->addWidget(title_, 1);
    bar->addWidget(close_);
    col->addLayout(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    col->addWidget(scroll_);
    listener_ = query_.addListener([this, alive = std::weak_ptr<bool>(alive_)] {
        // Rebuilt after the chip that changed the query has finished its click.
        if (!alive.expired()) QTimer::singleShot(0, this, [this] { refresh(); });
    });
    refresh();
}

FilterPanel::~FilterPanel() {
    *alive_ = false;
    query_.removeListener(listener_);
}

void FilterPanel::edit(const std::function<void(ListFilters&)>& change) {
    ListFilters f = query_.filters();
    change(f);
    query_.setFilters(f);
}

QToolButton* FilterPanel::chip(const QString& id) const {
    return content_ ? content_->findChild<QToolButton*>(QStringLiteral("chip_") + id) : nullptr;
}

void FilterPanel::setAvailableHeight(int height) {
    const int limit = std::clamp(int(height * 0.45), 280, 420);
    if (limit == limit_) return;
    limit_ = limit;
    fitHeight(false);
}

int FilterPanel::wantedHeight() const {
    if (!content_) return 0;
    const int width = scroll_->viewport()->width();
    const int cards = content_->hasHeightForWidth() && width > 0 ? content_->heightForWidth(width) : content_->sizeHint().height();
    const int frame = 2 * scroll_->frameWidth();
    return std::min(cards + frame, limit_);
}

void FilterPanel::fitHeight(bool animate) {
    const int wanted = wantedHeight();
    if (heightTween_.running() ? wanted == int(heightTween_.target()) : wanted == shownHeight_) return;
    // Without effects (the desktop's reduced motion) or off screen the panel takes its height at once.
    if (animate && shownHeight_ > 0 && isVisible() && QApplication::isEffectEnabled(Qt::UI_General))
        heightTween_.start(shownHeight_, wanted);
    else
        heightTween_.jump(wanted);
}

void FilterPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if ((width() < 320) != compact_) refresh();
    else if (event->oldSize().width() != width()) fitHeight(heightTween_.running());
}

void FilterPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitHeight(false);
}

QToolButton* FilterPanel::clearButton() const {
    return content_ ? content_->findChild<QToolButton*>(QStringLiteral("filterClear")) : nullptr;
}

QLabel* FilterPanel::countLabel() const {
    return content_ ? content_->findChild<QLabel*>(QStringLiteral("filterCount")) : nullptr;
}

void FilterPanel::refresh() {
    title_->setText(localized(QStringLiteral("Filter"), QStringLiteral("筛选")));
    close_->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close_->setAccessibleName(close_->toolTip());
    scroll_->setAccessibleName(title_->text());
    const ListFilters f = query_.filters();
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 6);
    col->setSpacing(6);

    const UiColors colors = UiColors::of(*this);
    compact_ = width() < 320;
    const bool compact = compact_;
    auto addChip = [&](FlowLayout* into, const QString& id, const QString& label, bool selected, auto action,
                       std::optional<QColor> activeColor = std::nullopt) {
        auto* b = new QToolButton(content);
        b->setStyleSheet(chipStyle(selected, activeColor.value_or(colors.primary), colors.onSurface, compact));
        b->setObjectName(QStringLiteral("chip_") + id);
        b->setText(label);
        b->setAccessibleName(label);
        b->setCheckable(true);
        b->setChecked(selected);
        if (selected) {
            QFont bold = b->font();
            bold.setWeight(QFont::DemiBold);
            b->setFont(bold);
        }
        connect(b, &QToolButton::clicked, this, [b, selected, action] {
            b->setChecked(selected);  // the query decides what is selected
            action();
        });
        into->addWidget(b);
    };

    const int active = query_.activeFilterCount();
    if (active > 0) {
        auto* head = new QWidget(content);
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(4, 0, 4, 0);
        auto* count = new QLabel(localized(QStringLiteral("%1 active"), QStringLiteral("%1 项生效")).arg(active), head);
        count->setObjectName(QStringLiteral("filterCount"));
        auto* clear = new QToolButton(head);
        clear->setObjectName(QStringLiteral("filterClear"));
        clear->setText(localized(QStringLiteral("Clear"), QStringLiteral("清除")));
        clear->setAccessibleName(clear->text());
        clear->setAutoRaise(true);
        connect(clear, &QToolButton::clicked, this, [this] { query_.clearAllFilters(); });
        row->addWidget(count, 1);
        row->addWidget(clear);
        col->addWidget(head);
    }

    // Time range.
    {
        Card c = card(content, QStringLiteral("time"), localized(QStringLiteral("Time Range"), QStringLiteral("时间范围")),
                      f.dateRange.has_value(), QStringLiteral("calendar_today"));
        addChip(c.chips, QStringLiteral("allDates"), localized(QStringLiteral("All Dates"), QStringLiteral("全部日期")),
                !f.dateRange, [this] { edit([](ListFilters& x) { x.dateRange.reset(); }); });
        addChip(c.chips, QStringLiteral("selectDay"), localized(QStringLiteral("Select day…"), QStringLiteral("某日…")),
                false, [this] { auto t = chooseDay(); });
        addChip(c.chips, QStringLiteral("range"), localized(QStringLiteral("Range…"), QStringLiteral("区间…")), false,
                [this] { auto t = chooseRange(); });
        addChip(c.chips, QStringLiteral("thisMonth"), localized(QStringLiteral("This Month"), QStringLiteral("本月")),
                false, [this] {
                    const QDate today = Clock::current().now().date();
                    edit([today](ListFilters& x) { x.dateRange = explorer::monthRange(today); });
                });
        if (f.dateRange)
            addChip(c.chips, QStringLiteral("rangeLabel"), explorer::rangeLabel(*f.dateRange), true,
                    [this] { edit([](ListFilters& x) { x.dateRange.reset(); }); });
        col->addWidget(c.frame);
    }
    // Note type.
    {
        Card c = card(content, QStringLiteral("kind"), localized(QStringLiteral("Note Type"), QStringLiteral("笔记类型")),
                      f.kindFilter.has_value(), QStringLiteral("category"));
        addChip(c.chips, QStringLiteral("kind_all"), localized(QStringLiteral("All Types"), QStringLiteral("所有类型")),
                !f.kindFilter, [this] { edit([](ListFilters& x) { x.kindFilter.reset(); }); });
        for (NoteKind k : allNoteKinds()) {
            const bool on = f.kindFilter == k;
            addChip(c.chips, QStringLiteral("kind_") + kindId(k), noteKindLabel(k), on, [this, k, on] {
                edit([k, on](ListFilters& x) {
                    if (on) x.kindFilter.reset();
                    else x.kindFilter = k;
                });
            });
        }
        col->addWidget(c.frame);
    }
    // Task status and priority, while a task filter is in force.
    if (f.kindFilter == NoteKind::task || f.taskStatusFilter || f.taskPriorityFilter) {
        Card c = card(content, QStringLiteral("status"), localized(QStringLiteral("Status"), QStringLiteral("状态")),
                      f.taskStatusFilter || f.taskPriorityFilter, QStringLiteral("task_alt"));
        auto valueRow = [&](FlowLayout* into, const QString& prefix, std::optional<QString> ListFilters::*field,
                            const std::vector<std::tuple<QString, QString, QString, QColor>>& values) {
            const std::optional<QString> current = f.*field;
            addChip(into, prefix + QStringLiteral("all"), localized(QStringLiteral("All"), QStringLiteral("全部")), !current,
                    [this, field] { edit([field](ListFilters& x) { (x.*field).reset(); }); });
            for (const auto& [value, en, zh, color] : values) {
                const bool on = current == value;
                addChip(
                    into, prefix + value, localized(en, zh), on,
                    [this, field, value, on] {
                        edit([field, value, on](ListFilters& x) {
                            if (on) (x.*field).reset();
                            else x.*field = value;
                        });
                    },
                    color);
            }
        };
        valueRow(c.chips, QStringLiteral("status_"), &ListFilters::taskStatusFilter,
                 {{QStringLiteral("pending"), QStringLiteral("Pending"), QStringLiteral("待处理"), colors.primary},
                  {QStringLiteral("in_progress"), QStringLiteral("In progress"), QStringLiteral("进行中"), colors.primary},
                  {QStringLiteral("completed"), QStringLiteral("Completed"), QStringLiteral("已完成"), kTertiary}});
        c.column->addWidget(new QLabel(localized(QStringLiteral("Priority"), QStringLiteral("优先级")), c.frame));
        auto* flow = new QWidget(c.frame);
        auto* priority = new FlowLayout(flow, 6);
        priority->setContentsMargins(0, 0, 0, 0);
        c.column->addWidget(flow);
        valueRow(priority, QStringLiteral("priority_"), &ListFilters::taskPriorityFilter,
                 {{QStringLiteral("low"), QStringLiteral("Low"), QStringLiteral("低"), colors.primary},
                  {QStringLiteral("medium"), QStringLiteral("Medium"), QStringLiteral("中"), colors.primary},
                  {QStringLiteral("high"), QStringLiteral("High"), QStringLiteral("高"), kOrange},
                  {QStringLiteral("urgent"), QStringLiteral("Urgent"), QStringLiteral("紧急"), colors.error}});
        col->addWidget(c.frame);
    }
    // Advanced options.
    {
        Card c = card(content, QStringLiteral("advanced"),
                      localized(QStringLiteral("Advanced Options"), QStringLiteral("高级选项")),
                      f.pinnedOnly || f.showHidden || f.lockedFilter.has_value(), QStringLiteral("tune"));
        addChip(c.chips, QStringLiteral("pinnedOnly"), localized(QStringLiteral("Pinned Only"), QStringLiteral("仅置顶")),
                f.pinnedOnly, [this] { edit([](ListFilters& x) { x.pinnedOnly = !x.pinnedOnly; }); });
        addChip(c.chips, QStringLiteral("showHidden"), localized(QStringLiteral("Show Hidden"), QStringLiteral("显示隐藏")),
                f.showHidden, [this] { edit([](ListFilters& x) { x.showHidden = !x.showHidden; }); });
        addChip(c.chips, QStringLiteral("locked"), localized(QStringLiteral("Locked Notes"), QStringLiteral("已锁定笔记")),
                f.lockedFilter == true, [this] {
                    edit([](ListFilters& x) {
                        if (x.lockedFilter == true) x.lockedFilter.reset();
                        else x.lockedFilter = true;
                    });
                });
        col->addWidget(c.frame);
    }
    // Tags: the six most used, and a chip for the sheet of the rest.
    {
        Card c = card(content, QStringLiteral("tags"), localized(QStringLiteral("Tags"), QStringLiteral("标签")),
                      !f.tagFilter.isEmpty(), QStringLiteral("sell"));
        const QStringList all = allTags ? allTags() : QStringList();
        if (all.isEmpty()) {
            auto* none = new QLabel(localized(QStringLiteral("No tags selected"), QStringLiteral("未选择标签")), content);
            none->setObjectName(QStringLiteral("noTagsSelected"));
            none->setEnabled(false);
            c.chips->addWidget(none);
        } else {
            const explorer::TagCardTags tags = explorer::tagCardTags(all, tagFreq ? tagFreq() : QHash<QString, int>());
            for (const QString& tag : tags.chips) {
                const bool on = f.tagFilter.contains(tag);
                addChip(c.chips, QStringLiteral("tag_") + tag, tag, on, [this, tag, on] {
                    edit([tag, on](ListFilters& x) {
                        if (on) x.tagFilter.remove(tag);
                        else x.tagFilter.insert(tag);
                    });
                });
            }
            if (!tags.rest.isEmpty()) {
                const int n = int(tags.rest.size());
                addChip(c.chips, QStringLiteral("moreTags"), QStringLiteral("⋯ (%1)").arg(n), false,
                        [this] { auto t = openAllTagsSheet(); });
                QToolButton* more = content->findChild<QToolButton*>(QStringLiteral("chip_moreTags"));
                more->setCheckable(false);
                more->setToolTip(localized(QStringLiteral("More tags (%1)"), QStringLiteral("更多标签（%1）")).arg(n));
                more->setAccessibleName(more->toolTip());
            }
        }
        col->addWidget(c.frame);
    }
    col->addStretch(1);
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(content);
    content_ = content;
    if (old) old->deleteLater();
    QStringList cards;
    for (const QFrame* frame : content->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        if (frame->objectName().startsWith(QLatin1String("filterCard_"))) cards << frame->objectName();
    if (active > 0) cards.prepend(QStringLiteral("header"));
    const bool cardsChanged = !cards_.isEmpty() && cards != cards_;
    cards_ = cards;
    content->ensurePolished();  // the chips' style sheets decide their size
    fitHeight(cardsChanged);
}

QCoro::Task<void> FilterPanel::chooseDay() {
    if (!pickDay) co_return;
    const QPointer<FilterPanel> self(this);
    const std::optional<QDate> day = co_await pickDay(Clock::current().now().date());
    if (!self || !day) co_return;
    const QDate d = *day;
    edit([d](ListFilters& x) { x.dateRange = explorer::dayRange(d); });
}

AllTagsSheet* FilterPanel::openSheet() const { return sheet_.data(); }

QCoro::Task<void> FilterPanel::openAllTagsSheet() {
    if (sheet_ && sheet_->isVisible()) co_return;  // one sheet at a time
    const explorer::TagCardTags tags =
        explorer::tagCardTags(allTags ? allTags() : QStringList(), tagFreq ? tagFreq() : QHash<QString, int>());
    if (tags.rest.isEmpty()) co_return;
    const QPointer<FilterPanel> self(this);
    auto* sheet = new AllTagsSheet(tags.rest, query_.filters().tagFilter, this);
    sheet_ = sheet;
    const QPointer<AllTagsSheet> guard(sheet);
    sheet->open();
    // Deleted after the wait: a sheet deleting itself on close would drop the wait's resumption.
    co_await nextEmission(sheet, &QDialog::finished);
    if (!self || !guard) co_return;
    const std::optional<QSet<QString>> result = guard->result();
    guard->deleteLater();
    if (!result) co_return;
    const QSet<QString> chosen = *result;
    self->edit([chosen](ListFilters& x) { x.tagFilter = chosen; });
}

QCoro::Task<void> FilterPanel::chooseRange() {
    if (!pickRange) co_return;
    const QPointer<FilterPanel> self(this);
    const std::optional<explorer::DateRange> current = query_.filters().dateRange;
    const QDateTime now = Clock::current().now();
    const QDate first = current ? current->start.date() : now.addSecs(-518'400).date();
    const QDate last = current ? current->end.date() : now.date();
    const std::optional<std::pair<QDate, QDate>> picked = co_await pickRange(first, last);
    if (!self || !picked) co_return;
    const auto [a, b] = *picked;
    edit([a, b](ListFilters& x) { x.dateRange = explorer::spanRange(a, b); });
}

}  // namespace skerrow::sidebar
