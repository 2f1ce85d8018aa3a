#include "ui/sidebar/views/tag_views_body.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "services/explorer/tag_facets.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "ui/sidebar/views/tag_facet_view.h"
#include "ui/sidebar/views/tag_usage_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

TagViewsBody::TagViewsBody(std::shared_ptr<const RowContext> context, explorer::SelectionModel& selection, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), selection_(selection) {
    setObjectName(QStringLiteral("tagViewsBody"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);
    noTags_ = new QLabel(stack_);
    noTags_->setObjectName(QStringLiteral("noTagsYet"));
    noTags_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(noTags_);

    scroll_ = new QScrollArea(stack_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 24);  // the gap at the end
    col->setSpacing(4);
    pinnedList_ = makeList(&pinnedModel_);
    pinnedList_->setObjectName(QStringLiteral("tagViewPinned"));
    col->addWidget(pinnedList_);
    connect(pinnedList_, &NoteListView::headerActivated, this,
            [this](int row) { emit pinnedHeaderActivated(int(pinnedModel_->item(row).kind)); });
    facet_ = new TagFacetView(content);
    usage_ = new TagUsageView(content);
    col->addWidget(facet_);
    col->addWidget(usage_);
    connect(facet_, &TagFacetView::tagToggled, this, &TagViewsBody::tagToggled);
    connect(facet_, &TagFacetView::message, this, &TagViewsBody::message);
    connect(usage_, &TagUsageView::tagToggled, this, &TagViewsBody::tagToggled);
    connect(usage_, &TagUsageView::noteActivated, this, &TagViewsBody::noteIdActivated);

    header_ = new QWidget(content);
    header_->setObjectName(QStringLiteral("filterResultsHeader"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(8, 6, 6, 2);
    title_ = new QLabel(header_);
    title_->setStyleSheet(QStringLiteral("QLabel { color: palette(link); font-weight: 700; }"));
    count_ = new QLabel(header_);
    count_->setObjectName(QStringLiteral("filterResultsCount"));
    count_->setStyleSheet(QStringLiteral("QLabel { background: rgba(128,128,128,0.15); border-radius: 8px; padding: 0 6px; }"));
    clear_ = new QToolButton(header_);
    clear_->setObjectName(QStringLiteral("filterResultsClear"));
    clear_->setAutoRaise(true);
    connect(clear_, &QToolButton::clicked, this, &TagViewsBody::clearRequested);
    row->addWidget(title_);
    row->addWidget(count_);
    row->addStretch(1);
    row->addWidget(clear_);
    col->addWidget(header_);
    results_ = makeList(&resultsModel_);
    results_->setObjectName(QStringLiteral("tagFilterResults"));
    col->addWidget(results_);
    noMatch_ = new QLabel(content);
    noMatch_->setObjectName(QStringLiteral("noMatchingNotes"));
    noMatch_->setAlignment(Qt::AlignCenter);
    col->addWidget(noMatch_);
    col->addStretch(1);
    scroll_->setWidget(content);
    stack_->addWidget(scroll_);
    retranslate();
}

NoteListView* TagViewsBody::makeList(SidebarListModel** model) {
    auto* view = new NoteListView(selection_, this);
    *model = new SidebarListModel(context_, view);
    view->setModel(*model);
    view->setRowDelegate(new NoteRowDelegate(context_, view));
    // The column scrolls as a whole; each list is as tall as its rows.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(view, &NoteListView::openRequested, this, &TagViewsBody::openRequested);
    connect(view, &NoteListView::menuRequested, this, &TagViewsBody::menuRequested);
    return view;
}

void TagViewsBody::fit(NoteListView* view) {
    int h = 0;
    for (int r = 0; r < view->model()->rowCount(); ++r) h += view->sizeHintForRow(r);
    view->setFixedHeight(h);
    view->setVisible(h > 0);
}

void TagViewsBody::retranslate() {
    noTags_->setText(localized(QStringLiteral("No tags yet"), QStringLiteral("暂无标签")));
    title_->setText(QStringLiteral("▾ ") + localized(QStringLiteral("Filter Results"), QStringLiteral("筛选结果")));
    clear_->setText(QStringLiteral("✕ ") + localized(QStringLiteral("Clear"), QStringLiteral("清除")));
    clear_->setAccessibleName(localized(QStringLiteral("Clear tag filter"), QStringLiteral("清除标签筛选")));
    noMatch_->setText(localized(QStringLiteral("No matching notes"), QStringLiteral("没有匹配的笔记")));
    results_->setAccessibleName(localized(QStringLiteral("Filter Results"), QStringLiteral("筛选结果")));
    pinnedList_->setAccessibleName(localized(QStringLiteral("Pinned notes"), QStringLiteral("置顶笔记")));
}

bool TagViewsBody::showsNoTags() const { return stack_->currentWidget() == noTags_; }

void TagViewsBody::setInput(const Input& in) {
    const OrderedMap<qint64> counts = explorer::countListedTags(in.listed, context_->names());
    if (counts.isEmpty()) {
        pinnedModel_->setItems({});
        resultsModel_->setItems({});
        stack_->setCurrentWidget(noTags_);
        return;
    }
    stack_->setCurrentWidget(scroll_);
    const Brightness brightness = in.dark ? Brightness::dark : Brightness::light;
    BodyInput pinned;
    pinned.body = Body::flat;
    pinned.pinned = in.pinned;
    pinned.pinnedCard = in.pinnedCard;
    pinnedModel_->setItems(in.pinned.empty() ? std::vector<ListItem>() : buildItems(pinned));
    fit(pinnedList_);

    const bool facet = in.body == Body::tagFacet;
    facet_->setVisible(facet);
    usage_->setVisible(!facet);
    if (facet)
        facet_->setInput(counts, in.selected, brightness);
    else
        usage_->setInput(in.tags, counts, in.selected, in.listed, brightness);

    const bool filtering = !in.selected.isEmpty();
    header_->setVisible(filtering);
    const explorer::EntryList results = explorer::tagFilterResults(in.listed, in.selected, context_->names());
    std::vector<ListItem> rows;
    rows.reserve(results.size());
    for (const explorer::Entry& n : results) rows.push_back({.kind = ItemKind::noteRow, .note = n});
    resultsModel_->setItems(std::move(rows));
    fit(results_);
    noMatch_->setVisible(filtering && results.empty());
    count_->setText(localizedCount(qint64(results.size()), QStringLiteral("%1 note"), QStringLiteral("%1 notes"),
                                   QStringLiteral("%1 篇"))
                        .arg(results.size()));
    count_->setAccessibleName(count_->text());
}

}  // namespace skerrow::sidebar
