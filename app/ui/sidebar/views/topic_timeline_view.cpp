#include "ui/sidebar/views/topic_timeline_view.h"

#include "config/s.h"
#include "core/ai/topics/ai_topic_service.h"
#include "core/ai/topics/topic_insight_service.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/row_context.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "widgets/common/theme_roles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QVBoxLayout>
#include <array>

namespace skerrow::topics {

using explorer::Entry;
using explorer::EntryList;
using sidebar::ItemKind;
using sidebar::ListItem;
using sidebar::NoteListView;
using sidebar::SidebarListModel;

namespace {

QString l(const QString& en, const QString& zh) { return platformIsChineseNow() ? zh : en; }

// The title row with the note's role stripe before it.
class StripeRowDelegate : public sidebar::TitleRowDelegate {
public:
    StripeRowDelegate(std::shared_ptr<const sidebar::RowContext> context, std::function<TopicRole(const NoteEntry&)> roleOf,
                      QObject* parent)
        : TitleRowDelegate(std::move(context), parent), roleOf_(std::move(roleOf)) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem row = option;
        row.rect.setLeft(option.rect.left() + 8);
        TitleRowDelegate::paint(p, row, index);
        const auto* model = qobject_cast<const SidebarListModel*>(index.model());
        if (!model || !model->item(index.row()).note) return;
        const QColor colour = topicRoleColor(roleOf_(*model->item(index.row()).note));
        const int h = std::min(44, option.rect.height() - 4);
        p->fillRect(QRect(option.rect.left() + 2, option.rect.center().y() - h / 2, 3, h), colour);
    }

private:
    std::function<TopicRole(const NoteEntry&)> roleOf_;
};

// The rail: a dot with a ring and a thin line under it.
class Rail : public QWidget {
public:
    Rail(int notes, QWidget* parent) : QWidget(parent), notes_(notes) { setFixedWidth(48); }
    void paintEvent(QPaintEvent*) override {
        const UiColors ui = UiColors::of(*this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(faded(ui.outline, 0.3), 2));
        const int len = std::min(height() - 20, 52 * notes_ + 40);
        p.drawLine(24, 18, 24, 18 + len);
        p.setPen(QPen(ui.surface, 3));
        p.setBrush(ui.primary);
        p.drawEllipse(QPoint(24, 12), 6, 6);
    }

private:
    int notes_;
};

}  // namespace

QString periodLabel(TimePeriod period, bool zh) {
    switch (period) {
    case TimePeriod::thisWeek: return zh ? QStringLiteral("本周") : QStringLiteral("This Week");
    case TimePeriod::lastWeek: return zh ? QStringLiteral("上周") : QStringLiteral("Last Week");
    case TimePeriod::thisMonth: return zh ? QStringLiteral("本月") : QStringLiteral("This Month");
    case TimePeriod::lastMonth: return zh ? QStringLiteral("上月") : QStringLiteral("Last Month");
    case TimePeriod::older: break;
    }
    return zh ? QStringLiteral("更早") : QStringLiteral("Older");
}

std::vector<std::shared_ptr<PeriodGroup>> buildPeriodGroups(const EntryList& notes, const QDateTime& now, bool zh) {
    const QTimeZone zone = now.timeZone();
    // Periods start at local midnight: a week kept to the current time of day would leave "This Week"
    // empty all Monday and put Monday morning's notes in last week.
    const QDate monday = now.date().addDays(-(now.date().dayOfWeek() - 1));
    const QDateTime thisWeek(monday, QTime(0, 0), zone);
    const QDateTime lastWeek(monday.addDays(-7), QTime(0, 0), zone);
    const QDate first(now.date().year(), now.date().month(), 1);
    const QDateTime thisMonth(first, QTime(0, 0), zone);
    const QDateTime lastMonth(first.addMonths(-1), QTime(0, 0), zone);
    EntryList sorted = notes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a->updated() > b->updated(); });
    std::array<EntryList, 5> buckets;
    for (const Entry& n : sorted) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(n->meta.updatedMs.value_or(0), zone);
        TimePeriod p = TimePeriod::older;
        if (t >= thisWeek)
            p = TimePeriod::thisWeek;
        else if (t >= lastWeek)
            p = TimePeriod::lastWeek;
        else if (t >= thisMonth)
            p = TimePeriod::thisMonth;
        else if (t >= lastMonth)
            p = TimePeriod::lastMonth;
        buckets[std::size_t(p)].push_back(n);
    }
    std::vector<std::shared_ptr<PeriodGroup>> out;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        if (buckets[i].empty()) continue;
        auto g = std::make_shared<PeriodGroup>();
        g->period = TimePeriod(i);
        g->label = periodLabel(g->period, zh);
        g->notes = std::move(buckets[i]);
        out.push_back(std::move(g));
    }
    return out;
}

TopicTimelineView::TopicTimelineView(std::shared_ptr<sidebar::RowContext> context, explorer::SelectionModel& selection,
                                     QWidget* parent)
    : QWidget(parent), context_(std::move(context)), selection_(selection) {
    setObjectName(QStringLiteral("topicTimeline"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("topicTimelineEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    col->addWidget(empty_);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("topicTimelineScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    col->addWidget(scroll_);
}

TopicTimelineView::~TopicTimelineView() { *alive_ = false; }

void TopicTimelineView::setInput(Input input) {
    const bool regroup = !built_ || input.topic != input_.topic || input.notes.size() != input_.notes.size();
    input_ = std::move(input);
    if (regroup) {
        groups_ = buildPeriodGroups(input_.notes, Clock::current().now(), platformIsChineseNow());
        built_ = true;
    }
    rebuild();
}

void TopicTimelineView::rebuild() {
    if (groups_.empty()) {
        // The one text in the application's language.
        empty_->setText(localized(QStringLiteral("No notes yet, start writing~"), QStringLiteral("暂无笔记，去记几条吧~")));
        empty_->show();
        scroll_->hide();
        return;
    }
    empty_->hide();
    scroll_->show();
    const int keep = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    const UiColors ui = UiColors::of(*this);
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(4, 8, 8, 8);
    body->setSpacing(20);
    QPointer<AiTopicService> service = service_;
    const auto roleOf = [service](const NoteEntry& n) { return service ? service->classify(n).role : TopicRole::other; };
    for (const std::shared_ptr<PeriodGroup>& g : groups_) {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("topicPeriod"));
        row->setAccessibleName(g->label);
        auto* hr = new QHBoxLayout(row);
        hr->setContentsMargins(0, 0, 0, 0);
        hr->setSpacing(0);
        hr->addWidget(new Rail(int(g->notes.size()), row));
        auto* right = new QVBoxLayout;
        right->setSpacing(6);
        auto* head = new QHBoxLayout;
        auto* label = new QLabel(g->label, row);
        label->setObjectName(QStringLiteral("topicPeriodLabel"));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        head->addWidget(label);
        auto* count = new QLabel(QString::number(g->notes.size()), row);
        QFont small = count->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        count->setFont(small);
        head->addWidget(count);
        head->addStretch(1);
        if (input_.aiConfigured) {
            if (g->generating) {
                auto* spin = new QLabel(QStringLiteral("…"), row);
                spin->setObjectName(QStringLiteral("topicSummarySpinner"));
                spin->setAccessibleName(l(QStringLiteral("Generating"), QStringLiteral("生成中")));
                head->addWidget(spin);
            } else {
                auto* button = new QPushButton(iconFontIcon(QStringLiteral("auto_awesome"), ui.primary, 14),
                                               l(QStringLiteral("AI Summary"), QStringLiteral("AI 总结")), row);
                button->setObjectName(QStringLiteral("topicSummaryButton"));
                button->setFlat(true);
                button->setAccessibleName(button->text() + QStringLiteral(" ") + g->label);
                std::weak_ptr<PeriodGroup> weak = g;
                connect(button, &QPushButton::clicked, this, [this, weak] {
                    if (auto group = weak.lock()) auto t = generatePhaseSummary(group);
                });
                head->addWidget(button);
            }
        }
        right->addLayout(head);
        if (g->summary) {
            auto* box = new QLabel(QStringLiteral("✦ ") + *g->summary, row);
            box->setObjectName(QStringLiteral("topicPeriodSummary"));
            box->setWordWrap(true);
            box->setAutoFillBackground(true);
            box->setContentsMargins(8, 6, 8, 6);
            QFont it = box->font();
            it.setItalic(true);
            it.setPointSizeF(it.pointSizeF() * 0.9);
            box->setFont(it);
            QPalette p = box->palette();
            p.setColor(QPalette::Window, faded(ui.primary, ui.dark ? 0.25 : 0.12));
            p.setColor(QPalette::WindowText, ui.onSurface);
            box->setPalette(p);
            right->addWidget(box);
        }
        auto* list = new NoteListView(selection_, row);
        list->setObjectName(QStringLiteral("topicPeriodList"));
        list->setAccessibleName(g->label);
        auto* model = new SidebarListModel(context_, list);
        list->setModel(model);
        list->setRowDelegate(new StripeRowDelegate(context_, roleOf, list));
        list->setRowContext(context_);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFrameShape(QFrame::StyledPanel);
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        std::vector<ListItem> items;
        for (const Entry& n : g->notes) items.push_back({.kind = ItemKind::titleRow, .note = n});
        model->setItems(std::move(items));
        int h = 2 * list->frameWidth();
        for (int r = 0; r < model->rowCount(); ++r) h += list->sizeHintForRow(r);
        list->setFixedHeight(h);
        connect(list, &NoteListView::openRequested, this, [this](Entry n) {
            if (hooks_.openNote) hooks_.openNote(n);
        });
        connect(list, &NoteListView::menuRequested, this, [this](QPoint pos, Entry n) {
            if (hooks_.noteMenu) hooks_.noteMenu(pos, n);
        });
        right->addWidget(list);
        hr->addLayout(right, 1);
        body->addWidget(row);
    }
    body->addStretch(1);
    scroll_->setWidget(content);  // the old content goes
    if (scroll_->verticalScrollBar()) scroll_->verticalScrollBar()->setValue(keep);
}

QCoro::Task<void> TopicTimelineView::generatePhaseSummary(std::shared_ptr<PeriodGroup> group) {
    if (!group || group->generating) co_return;
    std::weak_ptr<bool> alive = alive_;
    QPointer<TopicTimelineView> self(this);
    group->generating = true;
    rebuild();
    std::vector<NoteDigest> digests;
    for (const Entry& n : group->notes) digests.push_back(NoteDigest::of(*n, service_ ? service_->classify(*n).role : TopicRole::other));
    const QString topic = input_.topic;
    try {
        const QString text = co_await TopicInsightService::instance().phaseSummary(group->label, std::move(digests), topic);
        group->summary = text.isEmpty() ? l(QStringLiteral("No summary generated."), QStringLiteral("未生成总结。")) : text;
    } catch (const std::exception& e) {
        group->summary = l(QStringLiteral("Failed: "), QStringLiteral("失败: ")) + errorText(e);
    }
    group->generating = false;
    if (!alive.expired() && self) self->rebuild();
}

}  // namespace skerrow::topics
