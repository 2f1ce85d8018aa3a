#include "ui/tag_center/widgets/tag_context_menu.h"
#include "ui/tag_center/widgets/quiet_text.h"

#include "config/error_messages.h"
#include "config/s.h"
#include "core/tags/tag_rename.h"
#include "core/tags/tag_service_v2.h"
#include "services/process/signal_service.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "utils/next_emission.h"
#include "ui/tag_center/widgets/tag_membership_dialog.h"
#include "ui/tag_center/widgets/tag_name_dialog.h"
#include "utils/clock.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/qvtag_chip.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidgetAction>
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

// The menu closes before a dialog opens over it; on the clock facility, so tests can move it.
QCoro::Task<void> pause() { co_await sleepFor(150); }

QString exists(const QString& name) {
    return localized(QStringLiteral("Tag "), QStringLiteral("标签 ")) + quoted(name) +
           localized(QStringLiteral(" already exists"), QStringLiteral(" 已存在"));
}

QLabel* smallText(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

QCoro::Task<std::optional<QString>> askAddName(QWidget* context, std::optional<QString> parentId) {
    TagNameDialog::Request r;
    r.title = parentId ? localized(QStringLiteral("Add Included Tag"), QStringLiteral("添加包含项"))
                       : localized(QStringLiteral("Add Top-level Tag"), QStringLiteral("添加顶级标签"));
    r.label = localized(QStringLiteral("New Name"), QStringLiteral("新名称"));
    r.hint = localized(QStringLiteral("Enter tag name"), QStringLiteral("输入标签名称"));
    r.confirm = localized(QStringLiteral("Add"), QStringLiteral("添加"));
    QPointer<TagNameDialog> dialog = new TagNameDialog(r, context);
    dialog->setObjectName(QStringLiteral("addTagDialog"));
    if (parentId)
        static_cast<QVBoxLayout*>(dialog->layout())
            ->insertWidget(1, smallText(localized(QStringLiteral("New tag will belong to "), QStringLiteral("新标签将归属到 ")) +
                                            quoted(*parentId), dialog));
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    const std::optional<QString> answer = dialog->result() == QDialog::Accepted ? dialog->answer() : std::nullopt;
    dialog->deleteLater();
    co_return answer;
}

QCoro::Task<std::optional<QString>> askRename(QWidget* context, QString tagId) {
    TagNameDialog::Request r;
    r.title = localized(QStringLiteral("Rename Tag"), QStringLiteral("重命名标签"));
    r.label = localized(QStringLiteral("New Name"), QStringLiteral("新名称"));
    r.text = tagId;
    r.confirm = localized(QStringLiteral("Rename"), QStringLiteral("重命名"));
    QPointer<TagNameDialog> dialog = new TagNameDialog(r, context);
    dialog->setObjectName(QStringLiteral("renameTagDialog"));
    auto* col = static_cast<QVBoxLayout*>(dialog->layout());
    col->insertWidget(col->count() - 1, smallText(localized(QStringLiteral("Note: This will modify all notes containing this tag."),
                                                            QStringLiteral("注意：这将修改所有包含此标签的笔记。")), dialog));
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    const std::optional<QString> answer = dialog->result() == QDialog::Accepted ? dialog->answer() : std::nullopt;
    dialog->deleteLater();
    if (answer && *answer == tagId) co_return std::nullopt;
    co_return answer;
}

QCoro::Task<std::optional<qint64>> askSortOrder(QWidget* context, std::optional<qint64> current) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("sortOrderDialog"));
    const QString title = localized(QStringLiteral("Set Sort Order"), QStringLiteral("设置排序序号"));
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setMaximumWidth(300);
    auto* col = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    heading->setFont(bold);
    col->addWidget(heading);
    col->addWidget(smallText(localized(QStringLiteral("Lower numbers appear first. Leave empty or clear to use default sorting."),
                                       QStringLiteral("数值越小越靠前。留空或清除将使用默认排序。")), dialog));
    auto* label = new QLabel(localized(QStringLiteral("Sort Order"), QStringLiteral("排序序号")), dialog);
    auto* field = new QLineEdit(current ? QString::number(*current) : QString(), dialog);
    field->setObjectName(QStringLiteral("sortOrderField"));
    field->setPlaceholderText(QStringLiteral("0"));
    field->setAccessibleName(label->text());
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    label->setBuddy(field);
    col->addWidget(label);
    col->addWidget(field);
    auto* row = new QHBoxLayout;
    // The answer rides on the dialog: nothing of this frame is captured.
    const auto setAnswer = [](QDialog* d, std::optional<qint64> a) {
        d->setProperty("sortAnswer", a ? QVariant::fromValue<qlonglong>(*a) : QVariant());
        d->accept();
    };
    if (current) {
        auto* clear = new QPushButton(localized(QStringLiteral("Clear Order"), QStringLiteral("清除序号")), dialog);
        clear->setObjectName(QStringLiteral("sortOrderClear"));
        clear->setStyleSheet(QStringLiteral("color: #d32f2f;"));
        clear->setAutoDefault(false);
        QObject::connect(clear, &QPushButton::clicked, dialog.data(), [setAnswer, d = dialog.data()] { setAnswer(d, kClearSortOrder); });
        row->addWidget(clear);
    }
    row->addStretch(1);
    auto* cancel = new QPushButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), dialog);
    cancel->setAutoDefault(false);
    auto* ok = new QPushButton(localized(QStringLiteral("OK"), QStringLiteral("确定")), dialog);
    ok->setObjectName(QStringLiteral("sortOrderOk"));
    ok->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog.data(), &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog.data(), [setAnswer, field, d = dialog.data()] {
        setAnswer(d, parseSortOrderAnswer(field->text(), true));
    });
    QObject::connect(field, &QLineEdit::returnPressed, dialog.data(), [setAnswer, field, d = dialog.data()] {
        setAnswer(d, parseSortOrderAnswer(field->text(), false));
    });
    field->setFocus();
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QVariant a = dialog->property("sortAnswer");
    const std::optional<qint64> out =
        dialog->result() == QDialog::Accepted && a.isValid() ? std::optional<qint64>(a.toLongLong()) : std::nullopt;
    dialog->deleteLater();
    co_return out;
}

QCoro::Task<bool> askDelete(QWidget* context, QString tagId) {
    DialogService::Question q;
    q.title = localized(QStringLiteral("Confirm Delete"), QStringLiteral("确认删除"));
    q.text = localized(QStringLiteral("Are you sure you want to delete tag "), QStringLiteral("确定要删除标签 ")) + quoted(tagId) +
             localized(QStringLiteral("? This won't affect notes using this tag."), QStringLiteral(" 吗？此操作不会影响已使用该标签的笔记。"));
    q.confirm = localized(QStringLiteral("Delete"), QStringLiteral("删除"));
    q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    co_return co_await DialogService::instance().confirm(context, q);
}

QCoro::Task<std::optional<QStringList>> askMemberships(QWidget* context, const TagServiceV2& service, QString tagId) {
    co_return co_await TagMembershipDialog::ask(context, service, tagId);
}

// The header row: the dense chip and the parent line.
QWidget* headerRow(QWidget* parent, const TagServiceV2& service, const TagNode& node) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("tagMenuHeaderRow"));
    row->setFixedHeight(32);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(12, 2, 12, 2);
    lay->setSpacing(8);
    QVTagChip::Options o;
    o.label = node.name;
    o.style = service.getStyle(node.tagId);
    o.dense = true;
    auto* chip = new QVTagChip(o, row);
    chip->setAccessibleName(node.name);
    lay->addWidget(chip);
    const QString line = tagMenuParentLine(node.parents);
    if (!line.isEmpty()) {
        QLabel* l = smallText(line, row);
        l->setWordWrap(false);
        l->setObjectName(QStringLiteral("tagMenuHeaderParents"));
        tag_centre::setQuietText(l);
        lay->addWidget(l);
    }
    lay->addStretch(1);
    row->setAccessibleName(line.isEmpty() ? node.name : node.name + QStringLiteral("  ") + line);
    return row;
}

}  // namespace

std::optional<qint64> parseSortOrderAnswer(const QString& text, bool trimmed) {
    const QString t = trimmed ? text.trimmed() : text;
    if (t.isEmpty()) return kClearSortOrder;
    bool ok = false;
    const qint64 v = t.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString tagMenuParentLine(const QStringList& parents) {
    if (parents.isEmpty()) return {};
    QString line = QStringLiteral("← ") + parents.first();
    if (parents.size() >= 2) line += QStringLiteral(" +") + QString::number(parents.size() - 1);
    return line;
}

TagMenuAsks defaultTagMenuAsks() {
    TagMenuAsks a;
    a.addName = askAddName;
    a.rename = askRename;
    a.sortOrder = askSortOrder;
    a.confirmDelete = askDelete;
    a.memberships = askMemberships;
    return a;
}

TagMenuAsks& tagMenuAsks() {
    static TagMenuAsks asks = defaultTagMenuAsks();
    return asks;
}

QMenu* buildTagContextMenu(QWidget* parent, const TagServiceV2& service, const QString& tagId,
                           const TagContextMenuOptions& options) {
    const std::optional<TagNode> node = service.getTag(tagId);
    if (!node) return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tagContextMenu"));
    menu->setAccessibleName(node->name);
    menu->setStyleSheet(QStringLiteral("QMenu#tagContextMenu { border-radius: 8px; }"
                                       "QMenu#tagContextMenu::item { min-height: 28px; padding: 4px 24px 4px 12px; }"));
    auto* head = new QWidgetAction(menu);
    head->setObjectName(QStringLiteral("tagMenuHeader"));
    QWidget* row = headerRow(menu, service, *node);
    head->setDefaultWidget(row);
    head->setText(row->accessibleName());
    head->setEnabled(false);
    menu->addAction(head);
    menu->addSeparator();
    // A hint after the tab is drawn in the shortcut column; no key is bound.
    const auto add = [&](TagContextAction action, const QString& text, const char* id, const QString& hint = {},
                         bool destructive = false) {
        QAction* a = menu->addAction(hint.isEmpty() ? text : text + QLatin1Char('\t') + hint);
        a->setObjectName(QString::fromLatin1(id));
        a->setData(int(action));
        if (destructive) a->setProperty("destructive", true);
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
    add(TagContextAction::deleteNotes, localized(QStringLiteral("Delete notes under this tag"), QStringLiteral("删除此标签下的笔记")), "tagMenuDeleteNotes", {}, true);
    add(TagContextAction::deleteTag, localized(QStringLiteral("Delete"), QStringLiteral("删除")), "tagMenuDelete", QStringLiteral("Del"), true);
    return menu;
}

QCoro::Task<std::optional<TagContextResult>> showTagContextMenu(QWidget* context, std::weak_ptr<VaultSession> session,
                                                                QPoint globalPos, QString tagId,
                                                                TagContextMenuOptions options) {
    if (!vaultOpen(session)) co_return std::nullopt;
    QPointer<QMenu> menu = buildTagContextMenu(context, tagsOf(session), tagId, options);
    if (!menu) co_return std::nullopt;
    // The choice rides on the menu: nothing of this frame is captured.
    QObject::connect(menu.data(), &QMenu::triggered, menu.data(), [m = menu.data()](QAction* a) {
        if (a->data().isValid()) m->setProperty("chosenAction", a->data());
    });
    menu->popup(globalPos);
    co_await nextEmission(menu.data(), &QMenu::aboutToHide);
    // The triggered signal follows the hiding; let it arrive.
    co_await yieldToEventLoop();
    if (!menu) co_return std::nullopt;
    const QVariant chosen = menu->property("chosenAction");
    menu->deleteLater();
    if (!chosen.isValid()) co_return std::nullopt;
    co_return TagContextResult{TagContextAction(chosen.toInt()), tagId};
}

QCoro::Task<void> handleTagContextResult(QWidget* context, std::weak_ptr<VaultSession> session, TagContextResult result,
                                         TagContextCallbacks cb) {
    const QPointer<QWidget> host(context);
    const auto tell = [&cb, &host](SignalType type, const QString& text) {
        if (cb.showMessage && host)
            cb.showMessage(text, type == SignalType::error);
        else
            say(type, text);
    };
    if (!vaultOpen(session)) {
        tell(SignalType::error, errorCodeText(ErrorCode::locked));
        co_return;
    }
    const auto service = [&session]() -> TagServiceV2& { return tagsOf(session); };
    const QString id = result.tagId;
    const std::optional<TagNode> node = service().getTag(id);
    const QString name = node ? node->name : id;
    const TagMenuAsks asks = tagMenuAsks();
    // The dialog entries wait for the menu to close, then stop when their caller has gone.
    const auto stillShown = [&host, &session] { return host && vaultOpen(session); };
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
            break;  // the tree view takes it before it comes here
        case TagContextAction::copyName:
            QApplication::clipboard()->setText(id);
            tell(SignalType::info, localized(QStringLiteral("Copied to clipboard"), QStringLiteral("已复制到剪贴板")));
            break;
        case TagContextAction::addChild: {
            co_await pause();
            if (!stillShown()) break;
            const std::optional<QString> text = co_await asks.addName(host, id);
            if (!text || text->trimmed().isEmpty()) break;
            const QString childName = text->trimmed();
            if (liveNameTaken(service(), childName)) {
                tell(SignalType::error, exists(childName));
                break;
            }
            // A binned tag of that id comes back with what it had, never replaced.
            const CreatedTag made = co_await createOrReuseTag(service(), childName);
            const std::optional<TagNode> child = service().getTag(made.id);
            if (child && !child->parents.contains(id)) co_await service().addParent(made.id, id);
            if (cb.refresh) cb.refresh();
            if (cb.onChildAdded) cb.onChildAdded(id, childName);
            tell(SignalType::saved, localized(QStringLiteral("Added "), QStringLiteral("已将 ")) + quoted(childName) +
                                       localized(QStringLiteral(" to "), QStringLiteral(" 归属到 ")) + quoted(id));
            break;
        }
        case TagContextAction::setParent: {
            co_await pause();
            if (!stillShown()) break;
            const std::optional<QStringList> answer = co_await asks.memberships(host, service(), id);
            if (!answer || !vaultOpen(session)) break;
            // Read again: the graph may have changed while the dialog was open.
            const std::optional<TagNode> now = service().getTag(id);
            if (!now) break;
            const QStringList old = now->parents;
            TagServiceV2& tags = service();
            tags.beginBatch();
            std::optional<QString> failure;
            try {
                for (const QString& p : old)
                    if (!answer->contains(p)) co_await tags.removeParent(id, p);
                for (const QString& p : *answer) {
                    if (old.contains(p)) continue;
                    try {
                        co_await tags.addParent(id, p);
                    } catch (const StateError&) {
                        // a cycle or a tag gone meanwhile: skipped
                    }
                }
            } catch (const std::exception& e) {
                failure = errorText(e);
            }
            co_await tags.endBatch();
            if (failure) throw StateError(*failure);
            if (cb.refresh) cb.refresh();
            const std::optional<TagNode> after = tags.getTag(id);
            const qsizetype stored = after ? after->parents.size() : 0;
            if (answer->isEmpty())
                tell(SignalType::saved, localized(QStringLiteral("Set "), QStringLiteral("已将 ")) + quoted(id) +
                                           localized(QStringLiteral(" as root tag"), QStringLiteral(" 设为顶级标签")));
            else
                tell(SignalType::saved,
                    localized(QStringLiteral("Updated memberships for "), QStringLiteral("已更新 ")) + quoted(id) +
                        localized(QStringLiteral(" (%1)"), QStringLiteral(" 的所属（%1 个）")).arg(stored));
            break;
        }
        case TagContextAction::rename: {
            co_await pause();
            if (!stillShown()) break;
            const std::optional<QString> text = co_await asks.rename(host, id);
            if (!text || text->trimmed().isEmpty() || text->trimmed() == id || !vaultOpen(session)) break;
            // Re-keys the tag, the notes first: a failed note rewrite changes nothing.
            const QString newId = text->trimmed();
            const TagRenameOutcome outcome = co_await TagRename::run(service(), id, newId);
            switch (outcome.status) {
                case TagRenameStatus::renamed:
                case TagRenameStatus::oldKept:
                    if (cb.refresh) cb.refresh();
                    tell(SignalType::saved, localized(QStringLiteral("Rename: "), QStringLiteral("重命名: ")) + id + QStringLiteral(" → ") + newId);
                    break;
                case TagRenameStatus::exists:
                case TagRenameStatus::binned:
                    tell(SignalType::error, exists(newId));
                    break;
                case TagRenameStatus::failed:
                    tell(SignalType::error, localized(QStringLiteral("Rename failed: "), QStringLiteral("重命名失败：")) + outcome.error);
                    break;
                case TagRenameStatus::unchanged:
                case TagRenameStatus::missing:
                    break;
            }
            break;
        }
        case TagContextAction::setSortOrder: {
            if (!node) break;
            co_await pause();
            if (!stillShown()) break;
            const std::optional<qint64> answer = co_await asks.sortOrder(host, node->sortOrder);
            if (!answer || !vaultOpen(session)) break;
            if (!service().getTag(id)) break;
            const bool clear = *answer == kClearSortOrder;
            const auto order = clear ? decltype(answer)() : answer;
            co_await service().setTagSortOrder(id, order);
            if (cb.refresh) cb.refresh();
            tell(SignalType::saved,
                clear ? localized(QStringLiteral("Cleared sort order of %1"), QStringLiteral("已清除 %1 的排序序号")).arg(name)
                      : localized(QStringLiteral("Set sort order of %1 to %2"), QStringLiteral("已设置 %1 排序序号为 %2"))
                            .arg(name, QString::number(*answer)));
            break;
        }
        case TagContextAction::deleteTag: {
            co_await pause();
            if (!stillShown()) break;
            const bool confirmed = co_await asks.confirmDelete(host, id);
            if (!confirmed || !vaultOpen(session)) break;
            if (co_await service().deleteTag(id))
                tell(SignalType::saved, localized(QStringLiteral("Tags deleted: "), QStringLiteral("已删除标签: ")) + id);
            else
                tell(SignalType::error, localized(QStringLiteral("Delete failed: Related notes are encrypted, unlock first"),
                                                 QStringLiteral("删除失败：相关笔记已加密，需先解锁")));
            if (cb.refresh) cb.refresh();
            break;
        }
        }
    } catch (const std::exception& e) {
        tell(SignalType::error, errorText(e));
    }
}

QCoro::Task<bool> addRootTag(QWidget* context, std::weak_ptr<VaultSession> session) {
    if (!vaultOpen(session)) {
        say(SignalType::error, errorCodeText(ErrorCode::locked));
        co_return false;
    }
    const auto service = [&session]() -> TagServiceV2& { return tagsOf(session); };
    const TagMenuAsks asks = tagMenuAsks();
    const std::optional<QString> text = co_await asks.addName(context, std::nullopt);
    if (!text || text->trimmed().isEmpty() || !vaultOpen(session)) co_return false;
    const QString name = text->trimmed();
    if (liveNameTaken(service(), name)) {
        say(SignalType::error, exists(name));
        co_return false;
    }
    try {
        co_await createOrReuseTag(service(), name);
    } catch (const std::exception& e) {
        say(SignalType::error, errorText(e));
        co_return false;
    }
    say(SignalType::saved, localized(QStringLiteral("Added root tag "), QStringLiteral("已添加根标签 ")) + quoted(name));
    co_return true;
}

QCoro::Task<void> showEmptyAreaContextMenu(QWidget* context, std::weak_ptr<VaultSession> session,
                                           std::function<void()> onAdded, QPoint globalPos) {
    if (!vaultOpen(session)) co_return;
    QPointer<QMenu> menu = new QMenu(context);
    menu->setObjectName(QStringLiteral("tagEmptyAreaMenu"));
    menu->setStyleSheet(QStringLiteral("QMenu#tagEmptyAreaMenu::item { min-height: 40px; padding: 4px 24px 4px 12px; }"));
    QAction* add = menu->addAction(localized(QStringLiteral("Add Top-level Tag"), QStringLiteral("添加顶级标签")));
    add->setObjectName(QStringLiteral("tagMenuAddRoot"));
    QObject::connect(add, &QAction::triggered, menu.data(), [m = menu.data()] { m->setProperty("chosen", true); });
    menu->popup(globalPos);
    co_await nextEmission(menu.data(), &QMenu::aboutToHide);
    co_await yieldToEventLoop();
    if (!menu) co_return;
    const bool chosen = menu->property("chosen").toBool();
    menu->deleteLater();
    const QPointer<QWidget> host(context);
    if (!chosen || !host) co_return;
    const bool added = co_await addRootTag(host, session);
    if (added && onAdded) onAdded();
}

}  // namespace skerrow
