#include "ui/sidebar/sidebar_list_model.h"

#include "config/s.h"
#include "services/explorer/filter_pipeline.h"
#include "services/explorer/note_catalog.h"
#include "services/explorer/selection_model.h"
#include "utils/clock.h"

#include <QThread>


namespace skerrow::sidebar {

bool RowContext::selected(const NoteId& id) const { return selection && selection->isSelected(id); }
bool RowContext::flashing(const NoteId& id) const { return selection && selection->isFlashing(id); }
bool RowContext::multiSelect() const { return selection && selection->isMultiSelectMode(); }

std::optional<double> RowContext::scoreOf(const QString& noteId) const {
    if (!semanticAvailable || semantic.empty()) return std::nullopt;
    for (const auto& [id, score] : semantic)
        if (id == noteId) return score;
    return std::nullopt;
}

SidebarListModel::SidebarListModel(std::shared_ptr<const RowContext> context, QObject* parent)
    : QAbstractListModel(parent), context_(std::move(context)) {
    // The rows' entries change on this model's thread; a change on another is no row's, and
    // touches nothing of the model (which may be going on its own thread meanwhile).
    entryListener_ = NoteEntry::addAnyListener([this, owner = QThread::currentThread()](const NoteEntry& entry) {
        if (QThread::currentThread() == owner) repaintEntry(entry);
    });
}

SidebarListModel::~SidebarListModel() { NoteEntry::removeAnyListener(entryListener_); }

namespace {

bool sameItem(const ListItem& a, const ListItem& b) {
    return a.kind == b.kind && a.note == b.note && a.key == b.key && a.count == b.count && a.expanded == b.expanded &&
           a.inPinnedCard == b.inPinnedCard;
}

}  // namespace

void SidebarListModel::setItems(std::vector<ListItem> items) {
    const bool same = items.size() == items_.size() &&
                      std::equal(items.begin(), items.end(), items_.begin(), sameItem);
    if (same) {
        snippets_ = {};
        repaintAll();
        return;
    }
    beginResetModel();
    items_ = std::move(items);
    indexRows();
    snippets_ = {};
    endResetModel();
}

// The row's vault note id, or null.
const NoteId* SidebarListModel::noteIdAt(qsizetype row) const {
    const explorer::Entry& note = items_[std::size_t(row)].note;
    return note && note->isVaultNote() ? &note->noteId() : nullptr;
}

void SidebarListModel::indexRows() {
    rowByNote_.build(qsizetype(items_.size()), [this](qsizetype row) { return noteIdAt(row); },
                     PositionIndex::Ties::last);
}

int SidebarListModel::rowOfNote(const NoteId& id) const {
    if (id.isEmpty()) return -1;
    return int(rowByNote_.find(id, [this](qsizetype row) { return noteIdAt(row); }));
}

void SidebarListModel::repaintAll() {
    if (!items_.empty()) emit dataChanged(index(0), index(int(items_.size()) - 1));
}

void SidebarListModel::repaintEntry(const NoteEntry& entry) {
    // Another entry of the same note (another vault's, an editor's own) is not this row's.
    const int row = rowOfNote(entry.noteId());
    if (row < 0 || items_[std::size_t(row)].note.get() != &entry) return;
    if (!snippets_.empty()) snippets_[std::size_t(row)].reset();
    emit dataChanged(index(row), index(row));
}

void SidebarListModel::repaintNote(const NoteId& id) {
    const int row = rowOfNote(id);
    if (row < 0) return;
    if (!snippets_.empty()) snippets_[std::size_t(row)].reset();
    emit dataChanged(index(row), index(row));
}

const std::optional<QString>& SidebarListModel::snippetOf(int row) const {
    if (snippets_.empty()) snippets_.resize(items_.size());
    auto& slot = snippets_[std::size_t(row)];
    if (!slot) {
        const ListItem& it = item(row);
        slot = it.note ? noteRowSnippet(*it.note, !context_->query.isEmpty(), context_->query, context_->snippets)
                       : std::nullopt;
    }
    return *slot;
}

QString SidebarListModel::accessibleText(int row) const {
    const ListItem& it = item(row);
    switch (it.kind) {
    case ItemKind::titleRow:
    case ItemKind::noteRow: {
        const NoteEntry& n = *it.note;
        QStringList parts{shownTitle(n.meta.title)};
        if (n.meta.pinned) parts << localized(QStringLiteral("pinned"), QStringLiteral("已置顶"));
        if (n.meta.hasNp) parts << localized(QStringLiteral("locked"), QStringLiteral("已锁定"));
        if (n.meta.hidden) parts << localized(QStringLiteral("hidden"), QStringLiteral("已隐藏"));
        if (context_->selected(n.noteId())) parts << localized(QStringLiteral("selected"), QStringLiteral("已选中"));
        parts << absoluteTime(n.updated(), Clock::current().now());
        return parts.join(QStringLiteral(", "));
    }
    case ItemKind::dayHeader:
        return it.key.get() + QStringLiteral(" (") + QString::number(it.count) + QLatin1Char(')');
    case ItemKind::sectionHeader:
        return (it.key.get() == QLatin1String("keyword")
                    ? localized(QStringLiteral("Keyword search"), QStringLiteral("关键词搜索"))
                    : localized(QStringLiteral("Semantic search (AI)"), QStringLiteral("语义搜索 (AI)"))) +
               QStringLiteral(" (") + QString::number(it.count) + QLatin1Char(')');
    case ItemKind::pinnedHeader:
        // The header row is the card's fold button: its name says what activating it does.
        return localized(QStringLiteral("Pinned Notes"), QStringLiteral("置顶笔记")) + QStringLiteral(" (") +
               QString::number(it.count) + QStringLiteral("), ") +
               (it.key.get() == QLatin1String("collapsed") ? localized(QStringLiteral("Show Pinned"), QStringLiteral("显示置顶"))
                                                      : localized(QStringLiteral("Hide Pinned"), QStringLiteral("隐藏置顶")));
    case ItemKind::pinnedFooter:
        return it.expanded ? localized(QStringLiteral("Fold Up"), QStringLiteral("收起"))
                           : localized(QStringLiteral("Expand More ("), QStringLiteral("展开更多 (")) +
                                 QString::number(it.count - 1) + QLatin1Char(')');
    case ItemKind::pinnedEnd:
        // The card's closing gap is a stop of the list too: a screen reader hears where the card ends.
        return localized(QStringLiteral("End of Pinned Notes"), QStringLiteral("置顶笔记结束"));
    case ItemKind::emptyState:
        return emptyStateText(it);
    }
    return {};
}

QString SidebarListModel::accessibleDescription(int row) const {
    const ListItem& it = item(row);
    // Title rows draw no chips.
    if (it.kind != ItemKind::noteRow || !it.note) return {};
    QStringList names;
    for (const QString& t : context_->tagsOf(*it.note))
        if (!explorer::isDateFilterLabel(t)) names << t;
    if (names.isEmpty()) return {};
    return localized(QStringLiteral("Tags: "), QStringLiteral("标签：")) + names.join(QStringLiteral(", "));
}

int SidebarListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant SidebarListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(items_.size())) return {};
    const ListItem& it = item(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return accessibleText(index.row());
    case Qt::AccessibleDescriptionRole:
        return accessibleDescription(index.row());
    case Qt::EditRole:
        return it.note ? it.note->meta.title : QString();
    case KindRole:
        return int(it.kind);
    case NoteIdRole:
        return it.note ? it.note->id() : QString();
    default:
        return {};
    }
}

Qt::ItemFlags SidebarListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const ListItem& it = item(index.row());
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (it.note) f |= Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return f;
}

bool SidebarListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    const ListItem& it = item(index.row());
    if (!it.note) return false;
    emit renameSubmitted(it.note, value.toString());
    return true;
}

}  // namespace skerrow::sidebar
