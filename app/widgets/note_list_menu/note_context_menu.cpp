#include "widgets/note_list_menu/note_context_menu.h"

#include "config/s.h"
#include "utils/completion.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow {
namespace {

QPointer<QMenu>& currentMenu() {
    static QPointer<QMenu> menu;
    return menu;
}

QIcon glyphIcon(const QString& name, const QColor& color) {
    QPixmap pm(QSize(36, 36));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(iconFont(30));
    p.setPen(color);
    p.drawText(pm.rect(), Qt::AlignCenter, iconGlyph(name));
    p.end();
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

QCoro::Task<std::optional<QString>> runMenu(QMenu* menu, QPoint position) {
    Completion<std::optional<QString>> done;
    QObject::connect(menu, &QMenu::triggered, menu, [done](QAction* a) mutable { done.complete(a->data().toString()); });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [done]() mutable {
        // The chosen action is told after the menu hides.
        QTimer::singleShot(0, [done]() mutable { done.complete(std::nullopt); });
    });
    // A menu destroyed with its list while open may never hide: its wait ends all the same.
    QObject::connect(menu, &QObject::destroyed, [done]() mutable {
        QTimer::singleShot(0, [done]() mutable { done.complete(std::nullopt); });
    });
    currentMenu() = menu;
    // The menu goes with its parent when the list is closed while it is open.
    const QPointer<QMenu> keep(menu);
    menu->popup(position);
    std::optional<QString> id = co_await done;
    if (keep) keep->deleteLater();
    co_return id;
}

}  // namespace

QMenu* NoteContextMenu::buildMenu(QWidget* parent, const std::vector<NoteMenuEntry>& entries) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("noteContextMenu"));
    menu->setAccessibleName(localized(QStringLiteral("Note menu"), QStringLiteral("笔记菜单")));
    const QColor text = menu->palette().color(QPalette::WindowText);
    for (const NoteMenuEntry& e : entries) {
        if (e.isDivider()) {
            menu->addSeparator();
            continue;
        }
        const QColor red(0xE5, 0x39, 0x35);
        const QColor iconColor = e.destructive ? red : e.iconColor.value_or(text);
        QAction* a = menu->addAction(glyphIcon(e.icon, iconColor),
                                     e.shortcut.isEmpty() ? e.label : e.label + QLatin1Char('\t') + e.shortcut);
        a->setData(e.id);
        a->setObjectName(e.id);
        a->setEnabled(e.enabled);
        if (e.destructive) a->setProperty("destructive", true);
    }
    return menu;
}

QMenu* NoteContextMenu::openMenu() { return currentMenu(); }

bool NoteContextMenu::handles(const QString& id, const NoteMenuCallbacks& c) {
    static const QHash<QString, NoteMenuCallbacks::One NoteMenuCallbacks::*> one{
        {QStringLiteral("open_in_new_window"), &NoteMenuCallbacks::onOpenInNewWindow},
        {QStringLiteral("pin"), &NoteMenuCallbacks::onTogglePinned},
        {QStringLiteral("toggle_hidden"), &NoteMenuCallbacks::onToggleHidden},
        {QStringLiteral("rename"), &NoteMenuCallbacks::onRenameNote},
        {QStringLiteral("delete"), &NoteMenuCallbacks::onDeleteNote},
        {QStringLiteral("export"), &NoteMenuCallbacks::onExportNote},
        {QStringLiteral("set_np"), &NoteMenuCallbacks::onSetNotePassword},
        {QStringLiteral("clear_np"), &NoteMenuCallbacks::onClearNotePassword},
        {QStringLiteral("reveal"), &NoteMenuCallbacks::onRevealInFolder},
        {QStringLiteral("move_to_vault"), &NoteMenuCallbacks::onMoveToVault},
        {QStringLiteral("copy_to_vault"), &NoteMenuCallbacks::onCopyToVault},
        {QStringLiteral("copy_link"), &NoteMenuCallbacks::onCopyWikiLink},
        {QStringLiteral("duplicate"), &NoteMenuCallbacks::onDuplicateNote},
        {QStringLiteral("set_created_at"), &NoteMenuCallbacks::onSetCreatedAt},
        {QStringLiteral("set_reminder"), &NoteMenuCallbacks::onSetReminder},
        {QStringLiteral("properties"), &NoteMenuCallbacks::onShowProperties},
        {QStringLiteral("history"), &NoteMenuCallbacks::onShowHistory},
    };
    static const QHash<QString, NoteMenuCallbacks::Many NoteMenuCallbacks::*> many{
        {QStringLiteral("batch_pin_all"), &NoteMenuCallbacks::onBatchPinned},
        {QStringLiteral("batch_unpin_all"), &NoteMenuCallbacks::onBatchPinned},
        {QStringLiteral("batch_hide_all"), &NoteMenuCallbacks::onBatchHidden},
        {QStringLiteral("batch_unhide_all"), &NoteMenuCallbacks::onBatchHidden},
        {QStringLiteral("batch_tags"), &NoteMenuCallbacks::onBatchTags},
        {QStringLiteral("batch_delete"), &NoteMenuCallbacks::onBatchDelete},
        {QStringLiteral("batch_export"), &NoteMenuCallbacks::onBatchExport},
        {QStringLiteral("batch_move"), &NoteMenuCallbacks::onBatchMoveToVault},
        {QStringLiteral("batch_copy"), &NoteMenuCallbacks::onBatchCopyToVault},
    };
    if (id == QLatin1String("more") || id == QLatin1String("cancel_selection")) return true;
    if (id == QLatin1String("edit_tags")) return bool(c.onEditTags);
    if (id == QLatin1String("import_documents")) return bool(c.onImportDocuments);
    if (const auto it = one.constFind(id); it != one.cend()) return bool(c.*(*it));
    if (const auto it = many.constFind(id); it != many.cend()) return bool(c.*(*it));
    return false;
}

void NoteContextMenu::markAvailable(std::vector<NoteMenuEntry>& entries, const NoteMenuCallbacks& callbacks) {
    for (NoteMenuEntry& e : entries)
        if (!e.isDivider()) e.enabled = handles(e.id, callbacks);
}

void NoteContextMenu::markAvailable(std::vector<MoreMenuItem>& items, const NoteMenuCallbacks& callbacks) {
    for (MoreMenuItem& i : items) i.enabled = handles(i.id, callbacks);
}

QCoro::Task<void> NoteContextMenu::showSingleSelect(QWidget* context, NoteRef note, QPoint position,
                                                    const NoteMenuCallbacks& callbacks, bool showOpenInNewWindow) {
    QPointer<QWidget> guard(context);
    const NoteMenuCallbacks cb = callbacks;
    std::vector<NoteMenuEntry> entries = NoteMenuItems::buildSingleSelect(*note, showOpenInNewWindow);
    markAvailable(entries, cb);
    std::optional<QString> id = co_await runMenu(buildMenu(context, entries), position);
    if (id == QLatin1String("more")) {
        if (!guard) co_return;
        std::vector<MoreMenuItem> more = NoteMenuItems::buildSingleSelectMore();
        markAvailable(more, cb);
        id = co_await showMoreMenu(guard, std::move(more));
    }
    if (!id) co_return;
    if (*id == QLatin1String("edit_tags")) {
        if (cb.onEditTags) co_await cb.onEditTags(note, position);
        co_return;
    }
    co_await handleAction(*id, note, std::nullopt, cb);
}

QCoro::Task<bool> NoteContextMenu::showMultiSelect(QWidget* context, QPoint position, NoteRefs notes,
                                                   const NoteMenuCallbacks& callbacks) {
    QPointer<QWidget> guard(context);
    const NoteMenuCallbacks cb = callbacks;
    const int count = int(notes.size());
    std::vector<NoteMenuEntry> entries = NoteMenuItems::buildMultiSelect(notes, count);
    markAvailable(entries, cb);
    std::optional<QString> id = co_await runMenu(buildMenu(context, entries), position);
    if (id == QLatin1String("more")) {
        if (!guard) co_return false;
        std::vector<MoreMenuItem> more = NoteMenuItems::buildMultiSelectMore(count);
        markAvailable(more, cb);
        id = co_await showMoreMenu(guard, std::move(more));
    }
    if (!id) co_return false;
    if (*id == QLatin1String("cancel_selection")) co_return true;
    co_await handleAction(*id, nullptr, std::move(notes), cb);
    co_return false;
}

QCoro::Task<void> NoteContextMenu::handleAction(QString id, NoteRef note, std::optional<NoteRefs> notes,
                                                const NoteMenuCallbacks& cb) {
    const auto one = [&](const NoteMenuCallbacks::One& f) -> QCoro::Task<void> {
        if (note && f) co_await f(note);
    };
    const auto many = [&](const NoteMenuCallbacks::Many& f) -> QCoro::Task<void> {
        if (notes && f) co_await f(*notes);
    };
    const auto setAll = [&](bool NoteMeta::*flag, bool value) {
        if (!notes) return;
        for (const NoteRef& n : *notes) {
            if (n->meta.*flag != value) {
                n->meta.*flag = value;
                n->dirty = true;
            }
        }
    };
    const NoteMenuCallbacks c = cb;
    if (id == QLatin1String("open_in_new_window")) co_await one(c.onOpenInNewWindow);
    else if (id == QLatin1String("pin")) co_await one(c.onTogglePinned);
    else if (id == QLatin1String("toggle_hidden")) co_await one(c.onToggleHidden);
    else if (id == QLatin1String("rename")) co_await one(c.onRenameNote);
    else if (id == QLatin1String("delete")) co_await one(c.onDeleteNote);
    else if (id == QLatin1String("export")) co_await one(c.onExportNote);
    else if (id == QLatin1String("set_np")) co_await one(c.onSetNotePassword);
    else if (id == QLatin1String("clear_np")) co_await one(c.onClearNotePassword);
    else if (id == QLatin1String("reveal")) co_await one(c.onRevealInFolder);
    else if (id == QLatin1String("move_to_vault")) co_await one(c.onMoveToVault);
    else if (id == QLatin1String("copy_to_vault")) co_await one(c.onCopyToVault);
    else if (id == QLatin1String("copy_link")) co_await one(c.onCopyWikiLink);
    else if (id == QLatin1String("duplicate")) co_await one(c.onDuplicateNote);
    else if (id == QLatin1String("set_created_at")) co_await one(c.onSetCreatedAt);
    else if (id == QLatin1String("set_reminder")) co_await one(c.onSetReminder);
    else if (id == QLatin1String("properties")) co_await one(c.onShowProperties);
    else if (id == QLatin1String("history")) co_await one(c.onShowHistory);
    else if (id == QLatin1String("batch_pin_all") || id == QLatin1String("batch_unpin_all")) {
        if (!notes) co_return;
        setAll(&NoteMeta::pinned, id == QLatin1String("batch_pin_all"));
        co_await many(c.onBatchPinned);
    } else if (id == QLatin1String("batch_hide_all") || id == QLatin1String("batch_unhide_all")) {
        if (!notes) co_return;
        setAll(&NoteMeta::hidden, id == QLatin1String("batch_hide_all"));
        co_await many(c.onBatchHidden);
    }
    else if (id == QLatin1String("batch_tags")) co_await many(c.onBatchTags);
    else if (id == QLatin1String("batch_delete")) co_await many(c.onBatchDelete);
    else if (id == QLatin1String("batch_export")) co_await many(c.onBatchExport);
    else if (id == QLatin1String("batch_move")) co_await many(c.onBatchMoveToVault);
    else if (id == QLatin1String("batch_copy")) co_await many(c.onBatchCopyToVault);
    else if (id == QLatin1String("import_documents")) {
        if (c.onImportDocuments) co_await c.onImportDocuments();
    }
}

// ---- More-actions dialog ----

std::optional<int> MoreMenuDialog::findNextEnabled(int from, int step, int count) {
    if (count <= 0) return std::nullopt;
    return ((from + step) % count + count) % count;
}

std::optional<int> MoreMenuDialog::findNextEnabled(int from, int step, const std::vector<bool>& enabled) {
    const int count = int(enabled.size());
    int at = from;
    for (int tries = 0; tries < count; ++tries) {
        const std::optional<int> next = findNextEnabled(at, step, count);
        if (!next) return std::nullopt;
        if (enabled[std::size_t(*next)]) return next;
        at = *next;
    }
    return std::nullopt;
}

std::vector<bool> MoreMenuDialog::enabledRows() const {
    std::vector<bool> out;
    for (const MoreMenuItem& it : items_) out.push_back(it.enabled);
    return out;
}

MoreMenuDialog::MoreMenuDialog(std::vector<MoreMenuItem> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)) {
    setObjectName(QStringLiteral("moreMenuDialog"));
    setAccessibleName(localized(QStringLiteral("More Actions"), QStringLiteral("更多操作")));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    const UiColors colors = UiColors::of(*this);
    setStyleSheet(QStringLiteral("#moreMenuDialog{background:%1;border-radius:12px;}"
                                 "QPushButton[moreRow=\"true\"]{text-align:left;border:none;padding:6px 10px;border-radius:6px;}"
                                 "QPushButton[moreRow=\"true\"][hl=\"true\"]{background:%2;}")
                      .arg(colors.base.name(), faded(colors.primary, 0.12).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(4);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(iconGlyph(QStringLiteral("apps")), this);
    icon->setFont(iconFont(18));
    QPalette ip = icon->palette();
    ip.setColor(QPalette::WindowText, colors.primary);
    icon->setPalette(ip);
    auto* title = new QLabel(localized(QStringLiteral("More Actions"), QStringLiteral("更多操作")), this);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    auto* close = new QPushButton(iconGlyph(QStringLiteral("close")), this);
    close->setObjectName(QStringLiteral("moreMenuClose"));
    close->setFont(iconFont(16));
    close->setFlat(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setAccessibleName(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close->setToolTip(close->accessibleName());
    connect(close, &QPushButton::clicked, this, [this] { emit dismissed(); });
    header->addWidget(icon);
    header->addWidget(title, 1);
    header->addWidget(close);
    col->addLayout(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(faded(colors.onSurface, 0.12).name(QColor::HexArgb)));
    col->addWidget(line);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget(scroll);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(2);
    QString group;
    bool first = true;
    for (int i = 0; i < int(items_.size()); ++i) {
        const MoreMenuItem& it = items_[std::size_t(i)];
        if (first || it.group != group) {
            group = it.group;
            first = false;
            if (!group.isEmpty()) {
                auto* g = new QLabel(group, body);
                QFont gf = g->font();
                gf.setPixelSize(11);
                g->setFont(gf);
                g->setStyleSheet(QStringLiteral("color:%1;padding:6px 10px 2px 10px;")
                                     .arg(faded(colors.onSurface, 0.5).name(QColor::HexArgb)));
                list->addWidget(g);
            }
        }
        auto* row = new QPushButton(body);
        row->setObjectName(it.id);
        row->setProperty("moreRow", true);
        row->setFocusPolicy(Qt::NoFocus);
        row->setIcon(glyphIcon(it.icon, colors.onSurface));
        row->setText(it.shortcut.isEmpty() ? it.label : it.label + QStringLiteral("    ") + it.shortcut);
        row->setAccessibleName(it.label);
        row->setEnabled(it.enabled);
        row->installEventFilter(this);
        connect(row, &QPushButton::clicked, this, [this, id = it.id] { emit chosen(id); });
        list->addWidget(row);
        rows_.push_back(row);
    }
    list->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
    setMinimumWidth(300);
    setMaximumSize(320, 400);
    // With nothing to choose nothing is highlighted.
    select(findNextEnabled(0, 1, enabledRows()).value_or(-1));
}

void MoreMenuDialog::select(int index) {
    selected_ = index;
    for (int i = 0; i < int(rows_.size()); ++i) {
        QWidget* row = rows_[std::size_t(i)];
        const bool hl = i == index;
        if (row->property("hl").toBool() == hl) continue;
        row->setProperty("hl", hl);
        row->style()->unpolish(row);
        row->style()->polish(row);
    }
}

bool MoreMenuDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter) {
        for (int i = 0; i < int(rows_.size()); ++i)
            if (rows_[std::size_t(i)] == watched && items_[std::size_t(i)].enabled) select(i);
    }
    return QWidget::eventFilter(watched, event);
}

void MoreMenuDialog::keyPressEvent(QKeyEvent* event) {
    const int n = int(items_.size());
    switch (event->key()) {
    case Qt::Key_Down:
        if (auto i = findNextEnabled(selected_, 1, enabledRows())) select(*i);
        break;
    case Qt::Key_Up:
        if (auto i = findNextEnabled(selected_ < 0 ? 0 : selected_, -1, enabledRows())) select(*i);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat() && selected_ >= 0 && selected_ < n && items_[std::size_t(selected_)].enabled)
            emit chosen(items_[std::size_t(selected_)].id);
        break;
    case Qt::Key_Escape:
        emit dismissed();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MoreMenuDialog::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

QCoro::Task<std::optional<QString>> NoteContextMenu::showMoreMenu(QWidget* context, std::vector<MoreMenuItem> items) {
    auto* dialog = new MoreMenuDialog(std::move(items));
    ModalOverlay::Options options;
    auto* overlay = new ModalOverlay(context, dialog, options);
    overlay->setPlacement(ModalOverlay::bounded(QSize(320, 400), QMargins(16, 16, 16, 16)));
    Completion<std::optional<QString>> done;
    QObject::connect(dialog, &MoreMenuDialog::chosen, overlay, [done, overlay](const QString& id) mutable {
        done.complete(id);
        overlay->dismiss();
    });
    QObject::connect(dialog, &MoreMenuDialog::dismissed, overlay, [done, overlay]() mutable {
        done.complete(std::nullopt);
        overlay->dismiss();
    });
    QObject::connect(overlay, &ModalOverlay::closed, overlay, [done]() mutable { done.complete(std::nullopt); });
    dialog->setFocus();
    co_return co_await done;
}

}  // namespace skerrow
