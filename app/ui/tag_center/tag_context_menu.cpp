#include "ui/tag_center/tag_context_menu.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/tags/tag_rename.h"
#include "core/tags/tag_service_v2.h"
#include "services/process/signal_service.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/next_emission.h"
#include "widgets/dialogs/dialog_service.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

namespace skerrow {

namespace {

void say(SignalType type, const QString& text) { SignalService::instance().emitSignal(type, text); }

QString quoted(const QString& s) { return QStringLiteral("\"") + s + QStringLiteral("\""); }

// The session's tags, asked again after every wait: the vault may close while a dialog is open.
TagServiceV2& tagsOf(const std::weak_ptr<VaultSession>& session) {
    const std::shared_ptr<VaultSession> open = session.lock();
    if (!open || !open->isOpen()) throw StateError(ErrorCode::locked, errorCodeText(ErrorCode::locked));
    return open->tags();
}

bool vaultOpen(const std::weak_ptr<VaultSession>& session) {
    const std::shared_ptr<VaultSession> open = session.lock();
    return open && open->isOpen();
}

bool liveNameTaken(const TagServiceV2& service, const QString& name) {
    for (const TagNode& n : service.allTags())
        if (n.isLive() && (n.name == name || n.tagId == name)) return true;
    return false;
}

// The menu closes before a dialog opens over it.
QCoro::Task<void> pause() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(150);
    co_await timer;
}

// A modal checklist of the tags that may be memberships (not the tag, not below it).
QCoro::Task<std::optional<QStringList>> askParents(QWidget* context, const TagServiceV2& service, QString tagId) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("setMembershipDialog"));
    dialog->setWindowTitle(localized(QStringLiteral("Set Membership"), QStringLiteral("设置所属")));
    auto* col = new QVBoxLayout(dialog);
    col->addWidget(new QLabel(localized(QStringLiteral("Belongs to:"), QStringLiteral("所属于：")), dialog));
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("membershipList"));
    list->setAccessibleName(dialog->windowTitle());
    const std::optional<TagNode> self = service.getTag(tagId);
    const QStringList below = service.graph().getDescendants(tagId);
    for (const TagNode& n : service.allTags()) {
        if (!n.isLive() || n.tagId == tagId || below.contains(n.tagId)) continue;
        auto* item = new QListWidgetItem(n.name, list);
        item->setData(Qt::UserRole, n.tagId);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(self && self->parents.contains(n.tagId) ? Qt::Checked : Qt::Unchecked);
    }
    col->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    col->addWidget(buttons);
    dialog->open();
    const int code = co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    std::optional<QStringList> out;
    if (code == QDialog::Accepted) {
        out = QStringList();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked) out->append(list->item(i)->data(Qt::UserRole).toString());
    }
    dialog->deleteLater();
    co_return out;
}

}  // namespace

QMenu* buildTagContextMenu(QWidget* parent, const TagServiceV2& service, const QString& tagId,
                           const TagContextMenuOptions& options) {
    const std::optional<TagNode> node = service.getTag(tagId);
    if (!node || !node->isLive()) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tagContextMenu"));
    menu->setAccessibleName(node->name);
    QString header = node->name;
    if (!node->parents.isEmpty()) {
        const std::optional<TagNode> first = service.getTag(node->parents.first());
        header += QStringLiteral("  ← ") + (first ? first->name : node->parents.first());
        if (node->parents.size() > 1) header += QStringLiteral(" +%1").arg(node->parents.size() - 1);
    }
    QAction* head = menu->addAction(header);
    head->setEnabled(false);
    head->setObjectName(QStringLiteral("tagMenuHeader"));
    menu->addSeparator();
    const auto add = [&](TagContextAction action, const QString& text, const char* id, const QString& key = {}) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(id));
        a->setData(int(action));
        if (!key.isEmpty()) a->setShortcut(QKeySequence(key));
        return a;
    };
    if (options.showCreateNote) add(TagContextAction::createNote, localized(QStringLiteral("Create Note"), QStringLiteral("新建笔记")), "tagMenuCreateNote");
    add(TagContextAction::addChild, localized(QStringLiteral("Add Included Tag"), QStringLiteral("添加包含项")), "tagMenuAddChild");
    add(TagContextAction::editStyle, localized(QStringLiteral("Edit Style"), QStringLiteral("修改样式")), "tagMenuEditStyle");
    if (options.showManageTags) add(TagContextAction::manageTags, localized(QStringLiteral("Manage Tags..."), QStringLiteral("管理标签...")), "tagMenuManage");
    add(TagContextAction::setParent, localized(QStringLiteral("Set Membership"), QStringLiteral("设置所属")), "tagMenuSetParent");
    add(TagContextAction::rename, localized(QStringLiteral("Rename"), QStringLiteral("重命名")), "tagMenuRename", QStringLiteral("F2"));
    if (options.showFilterNotes) add(TagContextAction::filterNotes, localized(QStringLiteral("Filter Notes by Tag"), QStringLiteral("筛选此标签的笔记")), "tagMenuFilter");
    if (!service.graph().getInferredEdges(tagId).isEmpty())
        add(TagContextAction::viewInferenceDetails, localized(QStringLiteral("View Inference Details"), QStringLiteral("查看推断详情")), "tagMenuInference");
    add(TagContextAction::setSortOrder, localized(QStringLiteral("Set Sort Order"), QStringLiteral("设置排序序号")), "tagMenuSortOrder");
    menu->addSeparator();
    add(TagContextAction::copyName, localized(QStringLiteral("Copy Tag Name"), QStringLiteral("复制标签名")), "tagMenuCopy");
    add(TagContextAction::selectNotes, localized(QStringLiteral("Select notes under this tag"), QStringLiteral("选中此标签下的笔记")), "tagMenuSelectNotes");
    menu->addSeparator();
    add(TagContextAction::deleteNotes, localized(QStringLiteral("Delete notes under this tag"), QStringLiteral("删除此标签下的笔记")), "tagMenuDeleteNotes");
    add(TagContextAction::deleteTag, localized(QStringLiteral("Delete"), QStringLiteral("删除")), "tagMenuDelete", QStringLiteral("Del"));
    return menu;
}

QCoro::Task<std::optional<TagContextResult>> showTagContextMenu(QWidget* context, std::weak_ptr<VaultSession> session,
                                                                QPoint globalPos, QString tagId,
                                                                TagContextMenuOptions options) {
    if (!vaultOpen(session)) co_return std::nullopt;
    QPointer<QMenu> menu = buildTagContextMenu(context, tagsOf(session), tagId, options);
    if (!menu) co_return std::nullopt;
    std::optional<TagContextResult> chosen;
    QObject::connect(menu.data(), &QMenu::triggered, menu.data(), [&chosen, tagId](QAction* a) {
        if (a->data().isValid()) chosen = TagContextResult{TagContextAction(a->data().toInt()), tagId};
    });
    menu->popup(globalPos);
    co_await nextEmission(menu.data(), &QMenu::aboutToHide);
    // The triggered signal follows the hiding; let it arrive.
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(0);
    co_await settle;
    if (menu) menu->deleteLater();
    co_return chosen;
}

QCoro::Task<void> handleTagContextResult(QWidget* context, std::weak_ptr<VaultSession> session, TagContextResult result,
                                         TagContextCallbacks cb) {
    if (!vaultOpen(session)) {
        say(SignalType::error, errorCodeText(ErrorCode::locked));
        co_return;
    }
    const auto service = [&session]() -> TagServiceV2& { return tagsOf(session); };
    const QPointer<QWidget> host(context);
    const QString id = result.tagId;
    const std::optional<TagNode> node = service().getTag(id);
    const QString name = node ? node->name : id;
    try {
        switch (result.action) {
        case TagContextAction::createNote:
            if (cb.onCreateNote) cb.onCreateNote(name);
            break;
        case TagContextAction::editStyle:
            if (cb.editStyle) cb.editStyle(id);
            break;
        case TagContextAction::filterNotes:
            if (cb.filterNotes) cb.filterNotes(id);
            break;
        case TagContextAction::manageTags:
            if (cb.onManageTags) cb.onManageTags(id);
            break;
        case TagContextAction::selectNotes:
            if (cb.onSelectNotes) cb.onSelectNotes(name);
            break;
        case TagContextAction::deleteNotes:
            if (cb.onDeleteNotes) cb.onDeleteNotes(name);
            break;
        case TagContextAction::viewInferenceDetails:
            break;  // the tag centre's own views show the evidence
        case TagContextAction::copyName:
            QApplication::clipboard()->setText(id);
            say(SignalType::info, localized(QStringLiteral("Copied to clipboard"), QStringLiteral("已复制到剪贴板")));
            break;
        case TagContextAction::addChild: {
            co_await pause();
            DialogService::TextRequest ask;
            ask.title = localized(QStringLiteral("Add Included Tag"), QStringLiteral("添加包含项"));
            ask.label = localized(QStringLiteral("New tag will belong to "), QStringLiteral("新标签将属于 ")) + quoted(name);
            const std::optional<QString> text = co_await DialogService::instance().askText(host, ask);
            if (!text || text->isEmpty()) break;
            if (liveNameTaken(service(), *text)) {
                say(SignalType::error, localized(QStringLiteral("Tag "), QStringLiteral("标签 ")) + quoted(*text) + localized(QStringLiteral(" already exists"), QStringLiteral(" 已存在")));
                break;
            }
            QStringList parents;  // built apart: an initializer list inside a co_await trips GCC 12
            parents << id;
            co_await service().createTag(*text, *text, parents);
            if (cb.refresh) cb.refresh();
            if (cb.onChildAdded) cb.onChildAdded(id, *text);
            say(SignalType::saved, localized(QStringLiteral("Added "), QStringLiteral("已添加 ")) + quoted(*text) + localized(QStringLiteral(" to "), QStringLiteral(" 到 ")) + quoted(name));
            break;
        }
        case TagContextAction::setParent: {
            co_await pause();
            const std::optional<QStringList> parents = co_await askParents(host, service(), id);
            if (!parents || !node) break;
            for (const QString& p : node->parents)
                if (!parents->contains(p)) co_await service().removeParent(id, p);
            for (const QString& p : *parents)
                if (!node->parents.contains(p)) co_await service().addParent(id, p);
            if (cb.refresh) cb.refresh();
            say(SignalType::saved, localized(QStringLiteral("Memberships updated"), QStringLiteral("已更新所属")));
            break;
        }
        case TagContextAction::rename: {
            co_await pause();
            DialogService::TextRequest ask;
            ask.title = localized(QStringLiteral("Rename"), QStringLiteral("重命名"));
            ask.label = localized(QStringLiteral("New Name"), QStringLiteral("新名称"));
            ask.text = name;
            const std::optional<QString> text = co_await DialogService::instance().askText(host, ask);
            if (!text || text->trimmed().isEmpty() || text->trimmed() == id) break;
            // Re-keys the tag, the notes first: a failed note rewrite changes nothing.
            const QString newId = text->trimmed();
            const TagRenameOutcome outcome = co_await TagRename::run(service(), id, newId);
            if (cb.refresh) cb.refresh();
            switch (outcome.status) {
                case TagRenameStatus::renamed:
                case TagRenameStatus::oldKept:
                    say(SignalType::saved, localized(QStringLiteral("Rename"), QStringLiteral("重命名")) + QStringLiteral(": ") + id + QStringLiteral(" → ") + newId);
                    break;
                case TagRenameStatus::exists:
                case TagRenameStatus::binned:
                    say(SignalType::error, localized(QStringLiteral("Tag "), QStringLiteral("标签 ")) + quoted(newId) + localized(QStringLiteral(" already exists"), QStringLiteral(" 已存在")));
                    break;
                case TagRenameStatus::failed:
                    say(SignalType::error, localized(QStringLiteral("Rename failed: "), QStringLiteral("重命名失败：")) + outcome.error);
                    break;
                case TagRenameStatus::unchanged:
                case TagRenameStatus::missing:
                    break;
            }
            break;
        }
        case TagContextAction::setSortOrder: {
            co_await pause();
            DialogService::TextRequest ask;
            ask.title = localized(QStringLiteral("Set Sort Order"), QStringLiteral("设置排序序号"));
            ask.label = localized(QStringLiteral("Sort order (empty clears it)"), QStringLiteral("排序序号（留空则清除）"));
            ask.text = node && node->sortOrder ? QString::number(*node->sortOrder) : QString();
            const std::optional<QString> text = co_await DialogService::instance().askText(host, ask);
            if (!text) break;
            bool ok = true;
            const qint64 value = text->isEmpty() ? 0 : text->toLongLong(&ok);
            if (!ok) {
                say(SignalType::error, localized(QStringLiteral("Not a number: "), QStringLiteral("不是数字：")) + *text);
                break;
            }
            co_await service().setTagSortOrder(id, text->isEmpty() ? std::nullopt : std::optional<qint64>(value));
            if (cb.refresh) cb.refresh();
            say(SignalType::saved, text->isEmpty() ? localized(QStringLiteral("Sort order cleared"), QStringLiteral("已清除排序序号"))
                                                   : localized(QStringLiteral("Sort order set to "), QStringLiteral("排序序号已设为 ")) + *text);
            break;
        }
        case TagContextAction::deleteTag: {
            co_await pause();
            DialogService::Question q;
            q.title = localized(QStringLiteral("Delete"), QStringLiteral("删除"));
            q.text = localized(QStringLiteral("Delete the tag "), QStringLiteral("删除标签 ")) + quoted(name) + localized(QStringLiteral("? It goes to the recycle bin."), QStringLiteral("？它将移入回收站。"));
            q.confirm = localized(QStringLiteral("Delete"), QStringLiteral("删除"));
            q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
            if (!co_await DialogService::instance().confirm(host, q)) break;
            if (co_await service().deleteTag(id))
                say(SignalType::saved, localized(QStringLiteral("Tags deleted"), QStringLiteral("标签已删除")) + QStringLiteral(": ") + id);
            else
                say(SignalType::error, localized(QStringLiteral("Delete failed: Related notes are encrypted, unlock first"),
                                                 QStringLiteral("删除失败：相关笔记已加密，请先解锁")));
            if (cb.refresh) cb.refresh();
            break;
        }
        }
    } catch (const std::exception& e) {
        say(SignalType::error, errorText(e));
    }
}

QCoro::Task<bool> addRootTag(QWidget* context, std::weak_ptr<VaultSession> session) {
    if (!vaultOpen(session)) {
        say(SignalType::error, errorCodeText(ErrorCode::locked));
        co_return false;
    }
    const auto service = [&session]() -> TagServiceV2& { return tagsOf(session); };
    DialogService::TextRequest ask;
    ask.title = localized(QStringLiteral("Add Top-level Tag"), QStringLiteral("添加顶级标签"));
    ask.label = localized(QStringLiteral("Tag name"), QStringLiteral("标签名"));
    const std::optional<QString> text = co_await DialogService::instance().askText(context, ask);
    if (!text || text->isEmpty()) co_return false;
    if (liveNameTaken(service(), *text)) {
        say(SignalType::error, localized(QStringLiteral("Tag "), QStringLiteral("标签 ")) + quoted(*text) + localized(QStringLiteral(" already exists"), QStringLiteral(" 已存在")));
        co_return false;
    }
    try {
        co_await service().createTag(*text, *text);
    } catch (const std::exception& e) {
        say(SignalType::error, errorText(e));
        co_return false;
    }
    say(SignalType::saved, localized(QStringLiteral("Added root tag "), QStringLiteral("已添加顶级标签 ")) + quoted(*text));
    co_return true;
}

QCoro::Task<void> showEmptyAreaContextMenu(QWidget* context, std::weak_ptr<VaultSession> session,
                                           std::function<void()> onAdded, QPoint globalPos) {
    if (!vaultOpen(session)) co_return;
    QPointer<QMenu> menu = new QMenu(context);
    menu->setObjectName(QStringLiteral("tagEmptyAreaMenu"));
    QAction* add = menu->addAction(localized(QStringLiteral("Add Top-level Tag"), QStringLiteral("添加顶级标签")));
    add->setObjectName(QStringLiteral("tagMenuAddRoot"));
    bool chosen = false;
    QObject::connect(add, &QAction::triggered, menu.data(), [&chosen] { chosen = true; });
    menu->popup(globalPos);
    co_await nextEmission(menu.data(), &QMenu::aboutToHide);
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(0);
    co_await settle;
    if (menu) menu->deleteLater();
    if (!chosen) co_return;
    const QPointer<QWidget> host(context);
    if (co_await addRootTag(host, session) && onAdded) onAdded();
}

}  // namespace skerrow
