#include "ui/tag_center/views/tag_view_delegate.h"
#include "ui/tag_center/views/tag_views.h"

#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "core/tags/tag_service_v2.h"
#include "services/process/signal_service.h"
#include "ui/tag_center/widgets/tag_drag_wrapper.h"
#include "utils/next_emission.h"

#include <exception>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace skerrow::tag_centre {

namespace {

constexpr int kParentRole = Qt::UserRole + 10;
constexpr int kManualRole = Qt::UserRole + 11;

QString pendingText(int n) {
    return localized(QStringLiteral("%1 inferred suggestions to review"), QStringLiteral("有 %1 条推断建议可审阅")).arg(n);
}

// A message shows in the centre; only a view without one tells the signal service.
void tell(const TagViewInputs& in, SignalType type, const QString& text) {
    if (in.onMessage)
        in.onMessage(text, type == SignalType::error);
    else
        SignalService::instance().emitSignal(type, text);
}

Brightness brightnessOf(const QWidget* w) {
    return w->palette().color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

}  // namespace

TagTreeView::TagTreeView(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent)
    : TagViewBase(service, std::move(session), parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    auto* bannerRow = new QHBoxLayout;
    banner_ = new QLabel(this);
    banner_->setWordWrap(true);
    reviewButton_ = new QPushButton(this);
    connect(reviewButton_, &QPushButton::clicked, this, [this] { setReviewMode(!review_); });
    bannerRow->addWidget(banner_, 1);
    bannerRow->addWidget(reviewButton_);
    layout->addLayout(bannerRow);

    reviewRow_ = new QWidget(this);
    auto* reviewLayout = new QHBoxLayout(reviewRow_);
    reviewLayout->setContentsMargins(0, 0, 0, 0);
    auto tool = [this, reviewLayout](const QString& text) {
        auto* b = new QToolButton(reviewRow_);
        b->setText(text);
        b->setAccessibleName(text);
        b->setToolTip(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        reviewLayout->addWidget(b);
        return b;
    };
    evidence_ = tool(localized(QStringLiteral("Inference Evidence"), QStringLiteral("推断依据")));
    confirm_ = tool(localized(QStringLiteral("Confirm as Manual"), QStringLiteral("确认为手动")));
    reject_ = tool(localized(QStringLiteral("Reject"), QStringLiteral("拒绝")));
    reviewLayout->addStretch(1);
    connect(evidence_, &QToolButton::clicked, this, [this] {
        auto t = showEvidence();
        Q_UNUSED(t);
    });
    connect(confirm_, &QToolButton::clicked, this, [this] {
        auto t = confirmCurrent();
        Q_UNUSED(t);
    });
    connect(reject_, &QToolButton::clicked, this, [this] {
        auto t = rejectCurrent();
        Q_UNUSED(t);
    });
    layout->addWidget(reviewRow_);

    auto* stack = new QStackedWidget(this);
    tree_ = new QTreeView(stack);
    model_ = new QStandardItemModel(this);
    tree_->setModel(model_);
    tree_->setItemDelegateForColumn(0, new TagChipDelegate(false, tree_));
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setUniformRowHeights(true);
    tree_->setIndentation(24);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setAccessibleName(localized(QStringLiteral("Tree"), QStringLiteral("树状")));
    connect(tree_, &QTreeView::customContextMenuRequested, this, [this](QPoint pos) {
        const QModelIndex i = tree_->indexAt(pos);
        if (i.isValid()) openMenu(i.siblingAtColumn(0).data(kTagIdRole).toString(), tree_->viewport()->mapToGlobal(pos));
    });
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (!rebuilding_) expanded_.insert(i.data(kTagIdRole).toString());
    });
    connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (!rebuilding_) expanded_.remove(i.data(kTagIdRole).toString());
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        updateReviewControls();
        if (rebuilding_ || !i.isValid()) return;
        if (in_.onTagSelected) in_.onTagSelected(i.siblingAtColumn(0).data(kTagIdRole).toString());
    });
    drag_ = makeDraggable(tree_);
    rootZone_ = new TagRootDropZone([this](QString id) { dropTag(id, std::nullopt, false); }, this);
    layout->addWidget(rootZone_);
    empty_ = new QLabel(localized(QStringLiteral("No tags yet"), QStringLiteral("暂无标签")), stack);
    empty_->setAlignment(Qt::AlignCenter);
    stack->addWidget(tree_);
    stack->addWidget(empty_);
    layout->addWidget(stack, 1);
    addRoot_ = new QPushButton(QStringLiteral("+ ") + localized(QStringLiteral("Add Top-level Tag"), QStringLiteral("添加顶级标签")), this);
    addRoot_->setAccessibleName(localized(QStringLiteral("Add Top-level Tag"), QStringLiteral("添加顶级标签")));
    addRoot_->setFlat(true);
    connect(addRoot_, &QPushButton::clicked, this, [this] {
        if (in_.onCreateTag) in_.onCreateTag();
    });
    memberships_ = new QToolButton(this);
    memberships_->setText(localized(QStringLiteral("View all memberships"), QStringLiteral("查看所有所属")));
    memberships_->setAccessibleName(memberships_->text());
    memberships_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(memberships_, &QToolButton::clicked, this, [this] {
        auto t = showParents();
        Q_UNUSED(t);
    });
    // The "(+n)" badge sits in the relationship column: a click there opens the same dialog.
    connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& i) {
        if (i.column() != 1) return;
        const TagNode* node = service_.graph().node(i.siblingAtColumn(0).data(kTagIdRole).toString());
        if (!node || node->parents.size() < 2) return;
        auto t = showParents();
        Q_UNUSED(t);
    });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(addRoot_);
    bottom->addStretch(1);
    bottom->addWidget(memberships_);
    layout->addLayout(bottom);
}

QWidget* TagTreeView::focusTarget() { return tree_; }

void TagTreeView::setReviewMode(bool on) {
    review_ = on;
    rebuild();
}

void TagTreeView::rebuild() {
    rebuilding_ = true;
    const QString current = currentTag().value_or(QString());
    model_->clear();
    const bool searching = !in_.searchQuery.isEmpty();
    model_->setHorizontalHeaderLabels({localized(QStringLiteral("Name"), QStringLiteral("名称")),
                                       localized(QStringLiteral("Belongs to"), QStringLiteral("所属")),
                                       localized(QStringLiteral("Includes"), QStringLiteral("包含"))});
    const TagGraph& graph = service_.graph();
    const Brightness b = brightnessOf(this);
    const QString manualTip = localized(QStringLiteral("Manually set relationship"), QStringLiteral("手动设置的关系"));
    const QString inferredTip =
        localized(QStringLiteral("Inferred from co-occurrence statistics"), QStringLiteral("系统根据共现统计推断"));
    auto makeRow = [&](const TagNode& node, const TagTreeRow* row) {
        auto* name = new QStandardItem(node.name);
        name->setData(node.tagId, kTagIdRole);
        name->setData(service_.getStyle(node.tagId).getPrimaryColor(b), kTagColourRole);
        QString link;
        if (row && row->treeParentId) {
            name->setData(*row->treeParentId, kParentRole);
            name->setData(row->manualLink, kManualRole);
            link = row->manualLink ? QStringLiteral("● ") : QStringLiteral("○ ");
            link += row->manualLink ? manualTip : inferredTip;
            if (review_ && !row->manualLink) {
                for (const InferredEdge& e : graph.getInferredEdges(node.tagId))
                    if (e.parentId == *row->treeParentId) {
                        link += QStringLiteral("  ") + evidencePercent(e.contain, 0);
                        break;
                    }
            }
        }
        if (node.parents.size() >= 2) {
            link += QStringLiteral("  ") +
                    localized(QStringLiteral("(+%1)"), QStringLiteral("（+%1）")).arg(node.parents.size() - 1);
            name->setToolTip(localized(QStringLiteral("View all memberships"), QStringLiteral("查看所有所属")) +
                             QStringLiteral(": ") + node.parents.join(QStringLiteral(", ")));
        }
        auto* linkItem = new QStandardItem(link.trimmed());
        auto* count = new QStandardItem(row && row->childCount > 0 ? QString::number(row->childCount) : QString());
        // Every cell speaks its row, also where it shows nothing; the spoken text leaves out the dot.
        QString spoken = link.trimmed();
        if (spoken.startsWith(QStringLiteral("● ")) || spoken.startsWith(QStringLiteral("○ "))) spoken = spoken.mid(2);
        linkItem->setData(node.name + QStringLiteral(", ") +
                              (spoken.isEmpty() ? localized(QStringLiteral("top level"), QStringLiteral("顶级")) : spoken),
                          Qt::AccessibleTextRole);
        count->setData(node.name + QStringLiteral(", ") + localized(QStringLiteral("Includes"), QStringLiteral("包含")) +
                           QStringLiteral(": %1").arg(row ? row->childCount : 0),
                       Qt::AccessibleTextRole);
        return QList<QStandardItem*>{name, linkItem, count};
    };
    QModelIndex restore;
    if (searching) {
        for (const TagNode& n : graph.nodes())
            if (tagMatchesQuery(n, in_.searchQuery)) model_->appendRow(makeRow(n, nullptr));
    } else {
        QList<QStandardItem*> stack;  // the last item at each depth
        for (const TagTreeRow& row : buildTagTreeRows(graph)) {
            const TagNode* node = graph.node(row.tagId);
            if (!node) continue;
            const QList<QStandardItem*> items = makeRow(*node, &row);
            stack.resize(row.depth);
            if (row.depth == 0) model_->appendRow(items);
            else stack.back()->appendRow(items);
            stack.push_back(items.front());
        }
    }
    // Expansion and the current row come back as they were.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model_->rowCount(parent); ++r) {
            const QModelIndex i = model_->index(r, 0, parent);
            const QString id = i.data(kTagIdRole).toString();
            if (expanded_.contains(id)) tree_->expand(i);
            if (!restore.isValid() && id == (current.isEmpty() ? in_.selectedTagId.value_or(QString()) : current))
                restore = i;
            walk(i);
        }
    };
    walk({});
    if (restore.isValid()) {
        for (QModelIndex p = restore.parent(); p.isValid(); p = p.parent()) tree_->expand(p);
        tree_->setCurrentIndex(restore);
    }
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    tree_->header()->setStretchLastSection(false);
    const bool hasTags = model_->rowCount() > 0 || searching;
    static_cast<QStackedWidget*>(tree_->parentWidget())->setCurrentWidget(hasTags ? static_cast<QWidget*>(tree_) : empty_);
    const int pending = graph.pendingInferredCount();
    const bool showBanner = !searching && hasTags && (review_ || pending > 0);
    banner_->setVisible(showBanner);
    reviewButton_->setVisible(showBanner);
    banner_->setText(pendingText(pending));
    reviewButton_->setText(review_ ? localized(QStringLiteral("Exit Review"), QStringLiteral("退出审阅"))
                                   : localized(QStringLiteral("Review"), QStringLiteral("进入审阅")));
    reviewButton_->setAccessibleName(reviewButton_->text());
    addRoot_->setVisible(!searching);
    rebuilding_ = false;
    updateReviewControls();
}

void TagTreeView::showSelected(const std::optional<QString>& tagId) {
    in_.selectedTagId = tagId;
    if (currentTag() == tagId) return;
    rebuilding_ = true;
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
        for (int r = 0; r < model_->rowCount(parent); ++r) {
            const QModelIndex i = model_->index(r, 0, parent);
            if (tagId && i.data(kTagIdRole).toString() == *tagId) return i;
            if (const QModelIndex f = find(i); f.isValid()) return f;
        }
        return {};
    };
    const QModelIndex i = find({});
    if (i.isValid()) tree_->setCurrentIndex(i);
    else tree_->selectionModel()->clear();
    rebuilding_ = false;
    updateReviewControls();
}

std::optional<QString> TagTreeView::currentTag() const {
    const QModelIndex i = tree_->currentIndex();
    if (!i.isValid()) return std::nullopt;
    return i.siblingAtColumn(0).data(kTagIdRole).toString();
}

std::optional<std::pair<QString, QString>> TagTreeView::currentInferredLink() const {
    const QModelIndex i = tree_->currentIndex().siblingAtColumn(0);
    if (!i.isValid() || !i.data(kParentRole).isValid() || i.data(kManualRole).toBool()) return std::nullopt;
    return std::make_pair(i.data(kTagIdRole).toString(), i.data(kParentRole).toString());
}

void TagTreeView::updateReviewControls() {
    reviewRow_->setVisible(review_ && in_.searchQuery.isEmpty());
    const std::optional<QString> tag = currentTag();
    const TagNode* node = tag ? service_.graph().node(*tag) : nullptr;
    memberships_->setVisible(node && node->parents.size() >= 2);
    const bool link = currentInferredLink().has_value();
    for (QToolButton* b : {evidence_, confirm_, reject_}) b->setEnabled(link);
}

QCoro::Task<void> TagTreeView::confirmCurrent() {
    const auto link = currentInferredLink();
    if (!link) co_return;
    QPointer<TagTreeView> self(this);
    TagServiceV2& service = service_;
    co_await service.confirmInferredEdge(link->first, link->second);
    if (!self) co_return;
    if (in_.onRefresh) in_.onRefresh();
    if (!self) co_return;
    rebuild();
    const QString text = localized(QStringLiteral("Confirm as Manual"), QStringLiteral("确认为手动")) +
                         QStringLiteral(": %1 → %2").arg(link->first, link->second);
    tell(in_, SignalType::saved, text);
}

QCoro::Task<void> TagTreeView::rejectCurrent() {
    const auto link = currentInferredLink();
    if (!link) co_return;
    QPointer<TagTreeView> self(this);
    TagServiceV2& service = service_;
    co_await service.blockInferredEdge(link->first, link->second);
    if (!self) co_return;
    if (in_.onRefresh) in_.onRefresh();
    if (!self) co_return;
    rebuild();
    const QString text = localized(QStringLiteral("Reject"), QStringLiteral("拒绝")) +
                         QStringLiteral(": %1 → %2").arg(link->first, link->second);
    tell(in_, SignalType::info, text);
}

QCoro::Task<void> TagTreeView::showEvidence() {
    const auto link = currentInferredLink();
    if (!link) co_return;
    std::optional<InferredEdge> edge;
    for (const InferredEdge& e : service_.graph().getInferredEdges(link->first))
        if (e.parentId == link->second) {
            edge = e;
            break;
        }
    if (!edge) co_return;
    QPointer<TagTreeView> self(this);
    const std::optional<bool> answer = co_await showInferenceEvidenceDialog(this, service_, link->first, *edge);
    if (!self || !answer) co_return;
    if (*answer) co_await confirmCurrent();
    else co_await rejectCurrent();
}

QCoro::Task<void> TagTreeView::showParents() {
    const std::optional<QString> tag = currentTag();
    const TagNode* node = tag ? service_.graph().node(*tag) : nullptr;
    if (!node || node->parents.isEmpty()) co_return;
    const QString tagId = node->tagId;
    QPointer<TagTreeView> self(this);
    const std::optional<ParentsDialogAnswer> answer = co_await showTagParentsDialog(this, service_, tagId, review_);
    if (!self || !answer) co_return;
    if (answer->setPrimary) co_await setPrimaryParent(tagId, answer->parentId);
    else if (in_.onTagSelected) in_.onTagSelected(answer->parentId);
}

QCoro::Task<void> TagTreeView::setPrimaryParent(QString tagId, QString parentId) {
    const TagNode* node = service_.graph().node(tagId);
    if (!node || !node->parents.contains(parentId)) co_return;
    QPointer<TagTreeView> self(this);
    TagServiceV2& service = service_;
    // The graph puts an added parent first: remove and add it again, saved as one.
    service.beginBatch();
    std::exception_ptr failure;
    try {
        co_await service.removeParent(tagId, parentId);
        co_await service.addParent(tagId, parentId);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await service.endBatch();
    if (failure) std::rethrow_exception(failure);
    if (!self) co_return;
    if (in_.onRefresh) in_.onRefresh();
    if (!self) co_return;
    rebuild();
    const QString text = localized(QStringLiteral("Set as Primary"), QStringLiteral("设为主父")) +
                         QStringLiteral(": %1 → %2").arg(parentId, tagId);
    tell(in_, SignalType::saved, text);
}

QCoro::Task<std::optional<ParentsDialogAnswer>> showTagParentsDialog(QWidget* context, const TagServiceV2& service,
                                                                     QString tagId, bool review) {
    const TagNode* node = service.graph().node(tagId);
    if (!node) co_return std::nullopt;
    const QStringList parents = node->parents;
    auto* dialog = new QDialog(context);
    // Deleted after the wait: a deletion on close could drop the posted resumption.
    dialog->setObjectName(QStringLiteral("tagParentsDialog"));
    const QString title = QStringLiteral("%1 %2").arg(
        node->name, localized(QStringLiteral("View all memberships"), QStringLiteral("查看所有所属")));
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setMinimumWidth(300);
    auto* layout = new QVBoxLayout(dialog);
    auto* head = new QLabel(QStringLiteral("🌳 ") + title, dialog);
    head->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    layout->addWidget(head);
    auto answer = std::make_shared<std::optional<ParentsDialogAnswer>>();
    const Brightness b = brightnessOf(context);
    const QString primary = localized(QStringLiteral("Primary"), QStringLiteral("主父"));
    const QString setPrimary = localized(QStringLiteral("Set as Primary"), QStringLiteral("设为主父"));
    for (int i = 0; i < parents.size(); ++i) {
        const QString id = parents.at(i);
        const std::optional<TagNode> parent = service.getTag(id);
        const QString name = parent ? parent->name : id;
        auto* row = new QHBoxLayout;
        QPixmap dot(12, 12);
        dot.fill(Qt::transparent);
        {
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(service.getStyle(id).getPrimaryColor(b));
            p.drawEllipse(0, 0, 12, 12);
        }
        auto* open = new QPushButton(QIcon(dot), name, dialog);
        open->setFlat(true);
        open->setAccessibleName(i == 0 ? name + QStringLiteral(", ") + primary : name);
        QObject::connect(open, &QPushButton::clicked, dialog, [dialog, answer, id] {
            *answer = ParentsDialogAnswer{id, false};
            dialog->done(QDialog::Accepted);
        });
        row->addWidget(open);
        row->addStretch(1);
        if (i == 0) {
            row->addWidget(new QLabel(QStringLiteral("★ ") + primary, dialog));
        } else if (review) {
            auto* make = new QPushButton(setPrimary, dialog);
            make->setFlat(true);
            make->setAccessibleName(setPrimary + QStringLiteral(": ") + name);
            QObject::connect(make, &QPushButton::clicked, dialog, [dialog, answer, id] {
                *answer = ParentsDialogAnswer{id, true};
                dialog->done(QDialog::Accepted);
            });
            row->addWidget(make);
        }
        layout->addLayout(row);
    }
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* close = buttons->addButton(localized(QStringLiteral("Close"), QStringLiteral("关闭")), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->open();
    close->setFocus();
    co_await nextEmission(dialog, &QDialog::finished);
    dialog->deleteLater();
    co_return *answer;
}

QCoro::Task<std::optional<bool>> showInferenceEvidenceDialog(QWidget* context, const TagServiceV2& service,
                                                             QString childId, InferredEdge edge) {
    auto nameOf = [&service](const QString& id) {
        const std::optional<TagNode> t = service.getTag(id);
        return t ? t->name : id;
    };
    const QString child = nameOf(childId);
    const QString parent = nameOf(edge.parentId);
    auto* dialog = new QDialog(context);
    // Deleted after the wait: a deletion on close could drop the posted resumption.
    dialog->setWindowTitle(localized(QStringLiteral("Inference Evidence"), QStringLiteral("推断依据")));
    dialog->setMaximumWidth(380);
    dialog->setAccessibleName(dialog->windowTitle());
    auto* layout = new QVBoxLayout(dialog);
    // No window manager draws a title over an in-window dialog: the title is its first line.
    auto* title = new QLabel(QStringLiteral("📊 ") + dialog->windowTitle(), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 15px;"));
    layout->addWidget(title);
    auto* head = new QLabel(QStringLiteral("<b>%1</b> → <b style=\"color: %3\">%2</b>")
                                .arg(child.toHtmlEscaped(), parent.toHtmlEscaped(),
                                     service.getStyle(edge.parentId).getPrimaryColor(brightnessOf(context)).name()),
                            dialog);
    head->setFrameShape(QFrame::StyledPanel);
    head->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(head);
    const auto notes = [](const QString& tag, int total) {
        return localized(QStringLiteral("%1: %2"), QStringLiteral("%1 共 %2")).arg(tag, noteCountText(total));
    };
    layout->addWidget(new QLabel(notes(child, edge.childTotal), dialog));
    layout->addWidget(new QLabel(notes(parent, edge.parentTotal), dialog));
    layout->addWidget(new QLabel(localized(QStringLiteral("Co-occurrence"), QStringLiteral("共现次数")) +
                                     QStringLiteral(": %1").arg(edge.support),
                                 dialog));
    auto* form = new QFormLayout;
    auto stat = [&](const QString& label, const QString& value, bool emphasis) {
        auto* v = new QLabel(value, dialog);
        if (emphasis) v->setStyleSheet(QStringLiteral("font-weight: 600;"));
        form->addRow(label, v);
    };
    stat(localized(QStringLiteral("Contain (%1 → %2)"), QStringLiteral("包含 (%1 → %2)")).arg(child, parent),
         evidencePercent(edge.contain, 1), true);
    stat(localized(QStringLiteral("Reverse (%1 → %2)"), QStringLiteral("反向 (%1 → %2)")).arg(parent, child),
         evidencePercent(edge.reverse, 1), false);
    stat(localized(QStringLiteral("Directionality"), QStringLiteral("方向性")), evidencePercent(edge.asym, 1), false);
    stat(localized(QStringLiteral("Score"), QStringLiteral("综合评分")), QString::number(edge.score, 'f', 2), true);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* cancel = buttons->addButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), QDialogButtonBox::RejectRole);
    QPushButton* never = buttons->addButton(localized(QStringLiteral("Never Infer"), QStringLiteral("永不推断")), QDialogButtonBox::DestructiveRole);
    QPushButton* confirm = buttons->addButton(localized(QStringLiteral("Confirm as Manual"), QStringLiteral("确认为手动")), QDialogButtonBox::AcceptRole);
    Q_UNUSED(cancel);
    confirm->setDefault(true);
    auto answer = std::make_shared<std::optional<bool>>();
    QObject::connect(never, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = false;
        dialog->done(QDialog::Accepted);
    });
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->done(QDialog::Accepted);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->open();
    confirm->setFocus();
    co_await nextEmission(dialog, &QDialog::finished);
    dialog->deleteLater();
    co_return *answer;
}

}  // namespace skerrow::tag_centre
