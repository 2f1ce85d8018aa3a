#include "ui/tag_center/views/tag_view_delegate.h"
#include "ui/tag_center/views/tag_views.h"

#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "core/tags/tag_service_v2.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace skerrow::tag_centre {

TagListView::TagListView(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent)
    : TagViewBase(service, std::move(session), parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    stack_ = new QStackedWidget(this);
    table_ = new QTableView(stack_);
    model_ = new QStandardItemModel(this);
    table_->setModel(model_);
    table_->setItemDelegateForColumn(0, new TagChipDelegate(false, table_));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->setShowGrid(false);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_->setAccessibleName(localized(QStringLiteral("List"), QStringLiteral("列表")));
    table_->horizontalHeader()->setSectionsClickable(true);
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const TagSortOption option = section == 2 ? TagSortOption::children : TagSortOption::name;
        if (section == 1) return;  // memberships do not sort
        sortBy(option, option == sort_ ? !ascending_ : true);
    });
    connect(table_, &QTableView::customContextMenuRequested, this, [this](QPoint pos) {
        const QModelIndex i = table_->indexAt(pos);
        if (i.isValid()) openMenu(i.siblingAtColumn(0).data(kTagIdRole).toString(), table_->viewport()->mapToGlobal(pos));
    });
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (rebuilding_ || !i.isValid()) return;
        if (in_.onTagSelected) in_.onTagSelected(i.siblingAtColumn(0).data(kTagIdRole).toString());
    });
    drag_ = makeDraggable(table_);
    empty_ = new QLabel(stack_);
    empty_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(table_);
    stack_->addWidget(empty_);
    layout->addWidget(stack_, 1);
    create_ = new QPushButton(QStringLiteral("+ ") + localized(QStringLiteral("New Tag"), QStringLiteral("新建标签")), this);
    create_->setAccessibleName(localized(QStringLiteral("New Tag"), QStringLiteral("新建标签")));
    create_->setFlat(true);
    connect(create_, &QPushButton::clicked, this, [this] {
        if (in_.onCreateTag) in_.onCreateTag();
    });
    layout->addWidget(create_, 0, Qt::AlignLeft);
}

QWidget* TagListView::focusTarget() { return table_; }

void TagListView::sortBy(TagSortOption option, bool ascending) {
    sort_ = option;
    ascending_ = ascending;
    rebuild();
}

void TagListView::rebuild() {
    rebuilding_ = true;
    const QString current = currentTag().value_or(in_.selectedTagId.value_or(QString()));
    model_->clear();
    const QString arrow = ascending_ ? QStringLiteral(" ↑") : QStringLiteral(" ↓");
    model_->setHorizontalHeaderLabels(
        {localized(QStringLiteral("Name"), QStringLiteral("名称")) + (sort_ == TagSortOption::name ? arrow : QString()),
         localized(QStringLiteral("Belongs to"), QStringLiteral("所属")),
         localized(QStringLiteral("Includes"), QStringLiteral("包含")) +
             (sort_ == TagSortOption::children ? arrow : QString())});
    const TagGraph& graph = service_.graph();
    QList<TagNode> tags;
    for (const TagNode& n : graph.nodes())
        if (tagMatchesQuery(n, in_.searchQuery)) tags.push_back(n);
    tags = sortTagsForList(std::move(tags), graph, sort_, ascending_);
    const Brightness b =
        palette().color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
    int restore = -1;
    for (const TagNode& n : tags) {
        auto* name = new QStandardItem(n.name);
        name->setData(n.tagId, kTagIdRole);
        name->setData(service_.getStyle(n.tagId).getPrimaryColor(b), kTagColourRole);
        QString parents = QStringLiteral("—");
        if (!n.parents.isEmpty()) {
            parents = QStringLiteral("← ") + n.parents.first();
            if (n.parents.size() > 1) parents += QStringLiteral(" +%1").arg(n.parents.size() - 1);
        }
        const qsizetype children = graph.getEffectiveChildren(n.tagId).size();
        auto* includes = new QStandardItem(children > 0 ? QString::number(children) : QStringLiteral("—"));
        if (n.tagId == current) restore = model_->rowCount();
        auto* belongs = new QStandardItem(parents);
        belongs->setData(n.name + QStringLiteral(", ") + localized(QStringLiteral("Belongs to"), QStringLiteral("所属")) +
                             QStringLiteral(": ") + (n.parents.isEmpty() ? QStringLiteral("0") : n.parents.join(QStringLiteral(", "))),
                         Qt::AccessibleTextRole);
        includes->setData(n.name + QStringLiteral(", ") + localized(QStringLiteral("Includes"), QStringLiteral("包含")) +
                              QStringLiteral(": %1").arg(children),
                          Qt::AccessibleTextRole);
        model_->appendRow({name, belongs, includes});
    }
    if (restore >= 0) table_->setCurrentIndex(model_->index(restore, 0));
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    empty_->setText(in_.searchQuery.isEmpty() ? localized(QStringLiteral("No tags yet"), QStringLiteral("暂无标签"))
                                              : localized(QStringLiteral("No matching results"), QStringLiteral("无匹配结果")));
    stack_->setCurrentWidget(tags.isEmpty() ? static_cast<QWidget*>(empty_) : table_);
    rebuilding_ = false;
}

QStringList TagListView::rowIds() const {
    QStringList out;
    for (int r = 0; r < model_->rowCount(); ++r) out << model_->index(r, 0).data(kTagIdRole).toString();
    return out;
}

void TagListView::showSelected(const std::optional<QString>& tagId) {
    in_.selectedTagId = tagId;
    if (currentTag() == tagId) return;
    rebuilding_ = true;
    const int row = tagId ? int(rowIds().indexOf(*tagId)) : -1;
    if (row >= 0) table_->setCurrentIndex(model_->index(row, 0));
    else table_->selectionModel()->clear();
    rebuilding_ = false;
}

std::optional<QString> TagListView::currentTag() const {
    const QModelIndex i = table_->currentIndex();
    if (!i.isValid()) return std::nullopt;
    return i.siblingAtColumn(0).data(kTagIdRole).toString();
}

}  // namespace skerrow::tag_centre
