#include "ui/sidebar/views/date_tree_view.h"

#include "config/s.h"
#include "ui/sidebar/note_list_view.h"

#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace skerrow::sidebar {

namespace {

// "Mar" / "3月".
QString monthName(int month) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12) return QString::number(month);
    return localized(QString::fromLatin1(names[month - 1]), QStringLiteral("%1月").arg(month));
}

QString noteTitle(const explorer::Entry& e) {
    const QString t = e->meta.title.trimmed();
    return t.isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题")) : t;
}

QStandardItem* groupItem(const QString& text, int kind, const QString& key, const QString& spoken) {
    auto* item = new QStandardItem(text);
    item->setData(kind, DateTreeView::KindRole);
    item->setData(key, DateTreeView::KeyRole);
    item->setData(spoken, Qt::AccessibleTextRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The count column of a row; it speaks the row's name, since a screen reader stops on each cell.
QStandardItem* side(const QString& text, const QString& spoken) {
    auto* item = new QStandardItem(text);
    item->setData(spoken, Qt::AccessibleTextRole);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Drags from the date tree carry the note id like the list's rows.
class DateTreeModel : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    QStringList mimeTypes() const override { return {NoteListView::kNoteMime}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        for (const QModelIndex& i : indexes) {
            const QModelIndex first = i.siblingAtColumn(0);
            if (first.data(DateTreeView::KindRole).toInt() != DateTreeView::noteRow) continue;
            auto* data = new QMimeData();
            data->setData(NoteListView::kNoteMime, first.data(DateTreeView::NoteRole).toString().toUtf8());
            return data;
        }
        return nullptr;
    }
};

class DateTreeWidget : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier))) {
            if (currentIndex().isValid()) emit customContextMenuRequested(visualRect(currentIndex()).center());
            return;
        }
        QTreeView::keyPressEvent(event);
    }
    void startDrag(Qt::DropActions) override {
        if (!currentIndex().isValid()) return;
        QMimeData* data = model()->mimeData({currentIndex()});
        if (!data) return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    }
};

}  // namespace

DateTreeView::DateTreeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dateTreeView"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    model_ = new DateTreeModel(this);
    view_ = new DateTreeWidget(this);
    view_->setModel(model_);
    view_->setHeaderHidden(true);
    view_->setUniformRowHeights(true);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setDragEnabled(true);
    view_->setDragDropMode(QAbstractItemView::DragOnly);
    view_->setAllColumnsShowFocus(true);
    empty_ = new QLabel(this);
    empty_->setAlignment(Qt::AlignCenter);
    stack_ = new QStackedWidget(this);
    stack_->addWidget(view_);
    stack_->addWidget(empty_);
    col->addWidget(stack_);

    auto remember = [this](const QModelIndex& index, bool open) {
        if (rebuilding_ || !expanded_) return;
        const QString key = index.siblingAtColumn(0).data(KeyRole).toString();
        if (!key.isEmpty()) (*expanded_)[key] = open;
    };
    connect(view_, &QTreeView::expanded, this, [remember](const QModelIndex& i) { remember(i, true); });
    connect(view_, &QTreeView::collapsed, this, [remember](const QModelIndex& i) { remember(i, false); });
    connect(view_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        const QModelIndex first = index.siblingAtColumn(0);
        if (first.data(KindRole).toInt() == noteRow) emit noteActivated(first.data(NoteRole).toString());
        else if (model_->hasChildren(first)) view_->setExpanded(first, !view_->isExpanded(first));
    });
    connect(view_, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        QModelIndex at = view_->indexAt(pos);
        if (!at.isValid()) at = view_->currentIndex();
        const QModelIndex first = at.siblingAtColumn(0);
        if (first.data(KindRole).toInt() != noteRow) return;
        emit noteMenuRequested(view_->viewport()->mapToGlobal(view_->visualRect(first).center()),
                               first.data(NoteRole).toString());
    });
    retranslate();
}

void DateTreeView::retranslate() {
    view_->setAccessibleName(localized(QStringLiteral("Notes by date"), QStringLiteral("按日期的笔记")));
    empty_->setText(localized(QStringLiteral("No pinned notes"), QStringLiteral("暂无置顶笔记")));
}

void DateTreeView::setTree(std::vector<explorer::DateYear> years, std::map<QString, bool>* expanded,
                           bool pinnedOnlyEmpty) {
    years_ = std::move(years);
    expanded_ = expanded;
    stack_->setCurrentWidget(pinnedOnlyEmpty ? static_cast<QWidget*>(empty_) : view_);
    retranslate();
    rebuildModel();
}

void DateTreeView::rebuildModel() {
    rebuilding_ = true;
    model_->clear();
    model_->setColumnCount(2);
    const bool zh = localized(QStringLiteral("en"), QStringLiteral("zh")) == QLatin1String("zh");
    for (const explorer::DateYear& y : years_) {
        const QString yearText = zh ? QStringLiteral("%1年").arg(y.year) : QString::number(y.year);
        QStandardItem* year = groupItem(yearText, yearRow, y.key, yearText);
        for (const explorer::DateMonth& m : y.months) {
            const QString total = localizedCount(m.count, QStringLiteral("Total %1 note"),
                                                 QStringLiteral("Total %1 notes"), QStringLiteral("共 %1 条笔记"))
                                      .arg(m.count);
            const QString name = monthName(m.month);
            QStandardItem* month = groupItem(name + QStringLiteral(" · ") + total, monthRow, m.key, name + QStringLiteral(", ") + total);
            for (const explorer::DateDay& d : m.days) {
                const QString dayText = QStringLiteral("%1").arg(d.day, 2, 10, QLatin1Char('0')) + (zh ? QStringLiteral("日") : QString());
                const QString countText = QString::number(d.notes.size()) + (zh ? QStringLiteral("条") : QString());
                const QString daySpoken = dayText + QStringLiteral(", ") +
                                          noteCountText(d.notes.size());
                QStandardItem* day = groupItem(dayText, dayRow, d.key, daySpoken);
                for (const explorer::Entry& n : d.notes) {
                    auto* row = new QStandardItem(noteTitle(n));
                    row->setData(noteRow, KindRole);
                    row->setData(n->id(), NoteRole);
                    row->setData(noteTitle(n), Qt::AccessibleTextRole);
                    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
                    day->appendRow({row, side(QString(), noteTitle(n))});
                }
                month->appendRow({day, side(countText, daySpoken)});
            }
            year->appendRow({month, side(QString(), name + QStringLiteral(", ") + total)});
        }
        model_->appendRow({year, side(QString(), yearText)});
    }
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    restoreExpansion(QModelIndex());
    rebuilding_ = false;
}

void DateTreeView::restoreExpansion(const QModelIndex& parent) {
    for (int r = 0; r < model_->rowCount(parent); ++r) {
        const QModelIndex i = model_->index(r, 0, parent);
        if (i.data(KindRole).toInt() == noteRow) continue;
        const QString key = i.data(KeyRole).toString();
        bool open = false;
        if (expanded_) open = expanded_->try_emplace(key, false).first->second;  // new groups start closed
        view_->setExpanded(i, open);
        restoreExpansion(i);
    }
}

QModelIndex DateTreeView::indexOfKey(const QString& key) const {
    const QModelIndexList found = model_->match(model_->index(0, 0), KeyRole, key, 1, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

}  // namespace skerrow::sidebar
