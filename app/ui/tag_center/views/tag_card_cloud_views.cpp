#include "ui/tag_center/views/tag_view_delegate.h"
#include "ui/tag_center/views/tag_views.h"

#include "config/s.h"
#include "core/tags/tag_graph.h"
#include "core/tags/tag_rename.h"
#include "core/tags/tag_icons.h"
#include "core/tags/tag_service_v2.h"
#include "widgets/qvtag_chip.h"

#include <QBrush>
#include <QDateTime>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow::tag_centre {

namespace {

constexpr int kCreateCellRole = Qt::UserRole + 20;

Brightness brightnessOf(const QWidget* w) {
    return w->palette().color(QPalette::Window).lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

QString variantLabel(PillVariant v) {
    switch (v) {
        case PillVariant::filled: return QStringLiteral("Filled");
        case PillVariant::outlined: return QStringLiteral("Outlined");
        case PillVariant::soft: return QStringLiteral("Soft");
        case PillVariant::ghost: return QStringLiteral("Ghost");
        case PillVariant::glass: return QStringLiteral("Glass");
        case PillVariant::gradient: return QStringLiteral("Gradient");
    }
    return {};
}

QString emptyText(const QString& query) {
    return query.isEmpty() ? localized(QStringLiteral("No tags yet"), QStringLiteral("暂无标签"))
                           : localized(QStringLiteral("No matching results"), QStringLiteral("无匹配结果"));
}

std::optional<QString> currentOf(const QListView* view) {
    const QModelIndex i = view->currentIndex();
    if (!i.isValid() || !i.data(kTagIdRole).isValid()) return std::nullopt;
    return i.data(kTagIdRole).toString();
}

void selectIn(QListView* view, QStandardItemModel* model, const std::optional<QString>& tagId) {
    for (int r = 0; r < model->rowCount(); ++r)
        if (tagId && model->index(r, 0).data(kTagIdRole).toString() == *tagId) {
            view->setCurrentIndex(model->index(r, 0));
            return;
        }
    view->selectionModel()->clear();
}

// The icon's glyph (a label where the icon gives none), a glow, and the gradient as a brush
// over the preview's 24 by 12 swatch.
void setStylePreview(QStandardItem* item, const TagStyle& style) {
    if (style.icon.type != TagIconType::none) {
        std::optional<char32_t> code = style.icon.iconData();
        if (!code) code = materialGlyph(u"label");
        const bool font = code && !tagIconFontFamily().isEmpty();
        item->setData(font ? QString::fromUcs4(&*code, 1) : QStringLiteral("🏷"), kCardIconRole);
        item->setData(font, kCardIconFontRole);
    }
    if (style.glowIntensity.value_or(0) > 0) item->setData(true, kCardGlowRole);
    if (style.gradient && !style.gradient->colors.isEmpty())
        item->setData(QBrush(style.gradient->toGradient(QRectF(0, 0, 24, 12))), kCardGradientRole);
}

}  // namespace

// ---- cards ----

TagCardView::TagCardView(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent)
    : TagViewBase(service, std::move(session), parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    stack_ = new QStackedWidget(this);
    grid_ = new QListView(stack_);
    model_ = new QStandardItemModel(this);
    grid_->setModel(model_);
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setGridSize(QSize(232, 140));
    grid_->setSpacing(6);
    grid_->setWordWrap(true);
    grid_->setUniformItemSizes(true);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setItemDelegate(new TagChipDelegate(true, grid_));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->setAccessibleName(localized(QStringLiteral("Cards"), QStringLiteral("卡片")));
    grid_->viewport()->installEventFilter(this);
    grid_->installEventFilter(this);
    connect(grid_, &QListView::customContextMenuRequested, this, [this](QPoint pos) {
        const QModelIndex i = grid_->indexAt(pos);
        if (i.isValid() && i.data(kTagIdRole).isValid())
            openMenu(i.data(kTagIdRole).toString(), grid_->viewport()->mapToGlobal(pos));
    });
    connect(grid_, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (i.data(kCreateCellRole).toBool() && in_.onCreateTag) in_.onCreateTag();
    });
    connect(grid_, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.data(kTagIdRole).isValid()) startRename(i.data(kTagIdRole).toString());
    });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (rebuilding_ || !i.isValid() || !i.data(kTagIdRole).isValid()) return;
        if (in_.onTagSelected) in_.onTagSelected(i.data(kTagIdRole).toString());
    });
    empty_ = new QLabel(stack_);
    empty_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(grid_);
    stack_->addWidget(empty_);
    layout->addWidget(stack_, 1);
}

QWidget* TagCardView::focusTarget() { return grid_; }

void TagCardView::rebuild() {
    rebuilding_ = true;
    const std::optional<QString> current = currentOf(grid_) ? currentOf(grid_) : in_.selectedTagId;
    model_->clear();
    const TagGraph& graph = service_.graph();
    QList<TagNode> tags;
    for (const TagNode& n : graph.nodes())
        if (tagMatchesQuery(n, in_.searchQuery)) tags.push_back(n);
    tags = sortTagsForCards(std::move(tags));
    const Brightness b = brightnessOf(this);
    const QDateTime now = QDateTime::currentDateTime();
    if (!tags.isEmpty()) {
        auto* create = new QStandardItem(QStringLiteral("+ ") + localized(QStringLiteral("New Tag"), QStringLiteral("新建标签")));
        create->setData(true, kCreateCellRole);
        create->setData(QStringLiteral("+  ") + localized(QStringLiteral("New Tag"), QStringLiteral("新建标签")),
                        Qt::AccessibleTextRole);
        create->setData(palette().color(QPalette::Mid), kTagColourRole);
        model_->appendRow(create);
    }
    const QString notesWord = localized(QStringLiteral("notes"), QStringLiteral("篇笔记"));
    for (const TagNode& n : tags) {
        const TagStyle style = service_.getStyle(n.tagId);
        const qint64 notes = in_.noteCounts.value(n.tagId, 0);
        const qsizetype children = graph.getEffectiveChildren(n.tagId).size();
        QString figures = QStringLiteral("%1 %2").arg(notes).arg(notesWord);
        if (children > 0)
            figures += QStringLiteral("   ↳ %1 ").arg(children) + localized(QStringLiteral("Includes"), QStringLiteral("包含"));
        auto* item = new QStandardItem(n.name + QLatin1Char('\n') + figures + QLatin1Char('\n') + variantLabel(style.variant));
        item->setData(n.tagId, kTagIdRole);
        item->setData(style.getPrimaryColor(b), kTagColourRole);
        const bool ticked = in_.selectedTagIds.contains(n.tagId);
        item->setData(ticked, kTagTickedRole);
        item->setData(n.name + QStringLiteral(", ") + figures, Qt::AccessibleTextRole);
        item->setToolTip(tagCardTooltip(service_, n.tagId, now));
        setStylePreview(item, style);
        model_->appendRow(item);
    }
    selectIn(grid_, model_, current);
    empty_->setText(emptyText(in_.searchQuery));
    stack_->setCurrentWidget(tags.isEmpty() ? static_cast<QWidget*>(empty_) : grid_);
    rebuilding_ = false;
}

QStringList TagCardView::cardIds() const {
    QStringList out;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (model_->index(r, 0).data(kTagIdRole).isValid()) out << model_->index(r, 0).data(kTagIdRole).toString();
    return out;
}

void TagCardView::showSelected(const std::optional<QString>& tagId) {
    in_.selectedTagId = tagId;
    if (currentOf(grid_) == tagId) return;
    rebuilding_ = true;
    selectIn(grid_, model_, tagId);
    rebuilding_ = false;
}

std::optional<QString> TagCardView::currentTag() const { return currentOf(grid_); }

bool TagCardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex i = grid_->indexAt(mouse->position().toPoint());
        if ((mouse->modifiers() & Qt::ControlModifier) && i.data(kTagIdRole).isValid()) {
            const QString id = i.data(kTagIdRole).toString();
            if (in_.onToggleSelection) in_.onToggleSelection(id, !in_.selectedTagIds.contains(id));
            return true;
        }
    }
    // Space ticks the current card, as Ctrl+click does.
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
            if (const std::optional<QString> id = currentOf(grid_); id && in_.onToggleSelection) {
                in_.onToggleSelection(*id, !in_.selectedTagIds.contains(*id));
                return true;
            }
        }
    }
    return TagViewBase::eventFilter(watched, event);
}

void TagCardView::startRename(const QString& tagId) {
    const std::optional<TagNode> tag = service_.getTag(tagId);
    if (!tag) return;
    QModelIndex index;
    for (int r = 0; r < model_->rowCount(); ++r)
        if (model_->index(r, 0).data(kTagIdRole).toString() == tagId) index = model_->index(r, 0);
    if (!index.isValid()) return;
    renaming_ = tagId;
    auto* field = new QLineEdit(tag->name, grid_->viewport());
    field->setObjectName(QStringLiteral("cardRenameField"));
    field->setAccessibleName(localized(QStringLiteral("Rename"), QStringLiteral("重命名")));
    const QRect r = grid_->visualRect(index).adjusted(16, 14, -16, 0);
    field->setGeometry(r.left(), r.top(), r.width(), 28);
    field->show();
    field->selectAll();
    field->setFocus(Qt::OtherFocusReason);
    connect(field, &QLineEdit::returnPressed, this, [this] { endRename(true); });
    connect(field, &QLineEdit::editingFinished, this, [this] { endRename(true); });  // focus loss submits
    // Escape cancels before the focus loss can submit.
    struct EscapeFilter : QObject {
        TagCardView* view;
        explicit EscapeFilter(TagCardView* v, QObject* parent) : QObject(parent), view(v) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                view->endRename(false);
                return true;
            }
            return false;
        }
    };
    field->installEventFilter(new EscapeFilter(this, field));
}

void TagCardView::endRename(bool submit) {
    if (!renaming_) return;  // a rename that has ended submits nothing more
    const QString oldId = *renaming_;
    renaming_.reset();
    // The showing field: an ended one may still wait for its deletion.
    QLineEdit* field = nullptr;
    for (QLineEdit* f : grid_->viewport()->findChildren<QLineEdit*>(QStringLiteral("cardRenameField")))
        if (f->isVisible()) field = f;
    const QString text = field ? field->text().trimmed() : QString();
    // Enter and Escape give the focus back to the grid; a click elsewhere keeps it where it went.
    const bool hadFocus = field && field->hasFocus();
    if (field) {
        field->hide();
        field->deleteLater();
    }
    if (hadFocus) grid_->setFocus(Qt::OtherFocusReason);
    const std::optional<TagNode> tag = service_.getTag(oldId);
    if (!submit || text.isEmpty() || !tag || text == tag->name) return;
    auto t = renameTag(oldId, text);
    Q_UNUSED(t);
}

QCoro::Task<void> TagCardView::renameTag(QString oldId, QString newName) {
    QPointer<TagCardView> self(this);
    const TagRenameOutcome outcome = co_await TagRename::run(service_, oldId, newName);
    if (!self) co_return;
    if (const std::optional<TagCentreMessage> m = tagRenameMessage(outcome, oldId, newName); m && in_.onMessage)
        in_.onMessage(m->text, m->error);
    if (outcome.status == TagRenameStatus::renamed || outcome.status == TagRenameStatus::oldKept) {
        if (in_.onTagSelected) in_.onTagSelected(newName.trimmed());
        if (!self) co_return;
        if (in_.onRefresh) in_.onRefresh();
    }
}

// ---- cloud ----

TagCloudView::TagCloudView(TagServiceV2& service, std::weak_ptr<VaultSession> session, QWidget* parent)
    : TagViewBase(service, std::move(session), parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    auto* hint = new QLabel(QStringLiteral("ⓘ ") + localized(QStringLiteral("Click a tag to edit its style. Tag size indicates usage frequency"),
                                                     QStringLiteral("点击标签可编辑样式，标签大小表示使用频率")),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    stack_ = new QStackedWidget(this);
    cloud_ = new QListView(stack_);
    model_ = new QStandardItemModel(this);
    cloud_->setModel(model_);
    cloud_->setViewMode(QListView::ListMode);
    cloud_->setFlow(QListView::LeftToRight);
    cloud_->setWrapping(true);
    cloud_->setResizeMode(QListView::Adjust);
    cloud_->setSpacing(6);
    cloud_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cloud_->setItemDelegate(new TagChipDelegate(false, cloud_));
    cloud_->setContextMenuPolicy(Qt::CustomContextMenu);
    cloud_->setAccessibleName(localized(QStringLiteral("Cloud"), QStringLiteral("云状")));
    cloud_->viewport()->setCursor(Qt::PointingHandCursor);
    connect(cloud_, &QListView::customContextMenuRequested, this, [this](QPoint pos) {
        const QModelIndex i = cloud_->indexAt(pos);
        if (i.isValid()) openMenu(i.data(kTagIdRole).toString(), cloud_->viewport()->mapToGlobal(pos));
    });
    // The cloud has no selection callback: a click opens the style editor.
    connect(cloud_, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid() && in_.onEditStyle) in_.onEditStyle(i.data(kTagIdRole).toString());
    });
    cloud_->installEventFilter(this);
    empty_ = new QLabel(stack_);
    empty_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(cloud_);
    stack_->addWidget(empty_);
    layout->addWidget(stack_, 1);
}

QWidget* TagCloudView::focusTarget() { return cloud_; }

void TagCloudView::rebuild() {
    rebuilding_ = true;
    const std::optional<QString> current = currentOf(cloud_) ? currentOf(cloud_) : in_.selectedTagId;
    model_->clear();
    const TagGraph& graph = service_.graph();
    QList<TagNode> tags;
    for (const TagNode& n : graph.nodes())
        if (tagMatchesQuery(n, in_.searchQuery)) tags.push_back(n);
    entries_ = buildTagCloud(tags, graph, in_.noteCounts);
    const Brightness b = brightnessOf(this);
    for (const CloudEntry& e : entries_) {
        const TagNode* n = graph.node(e.tagId);
        if (!n) continue;
        const TagStyle style = service_.getStyle(e.tagId);
        auto* item = new QStandardItem(n->name);
        item->setData(e.tagId, kTagIdRole);
        item->setData(style.getPrimaryColor(b), kTagColourRole);
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * style.fontScale.value_or(1.0) * e.sizeFactor * 1.15);
        item->setData(f, Qt::FontRole);
        model_->appendRow(item);
    }
    selectIn(cloud_, model_, current);
    empty_->setText(emptyText(in_.searchQuery));
    stack_->setCurrentWidget(entries_.isEmpty() ? static_cast<QWidget*>(empty_) : cloud_);
    rebuilding_ = false;
}

void TagCloudView::showSelected(const std::optional<QString>& tagId) {
    in_.selectedTagId = tagId;
    rebuilding_ = true;
    selectIn(cloud_, model_, tagId);
    rebuilding_ = false;
}

std::optional<QString> TagCloudView::currentTag() const { return currentOf(cloud_); }

bool TagCloudView::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a cloud tag opens its style editor, as a click does; the page never sees it.
    if (watched == cloud_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
            if (const std::optional<QString> id = currentOf(cloud_); id && in_.onEditStyle) in_.onEditStyle(*id);
            return true;
        }
    }
    return TagViewBase::eventFilter(watched, event);
}

}  // namespace skerrow::tag_centre
