#include "widgets/help/command_palette_dialog.h"

#include "config/s.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/commands/command_search.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow {

namespace {

const QString kTag = QStringLiteral("CommandPalette");

enum Role { kIdRole = Qt::UserRole + 1, kKindRole, kResultIndexRole };
enum class RowKind { command, recent, header, gap };

constexpr int kRowHeight = 44;
constexpr int kHeaderHeight = 30;

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(CommandPaletteDialog* dialog) : QStyledItemDelegate(dialog), dialog_(dialog) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        switch (RowKind(index.data(kKindRole).toInt())) {
        case RowKind::header:
            return {option.rect.width(), kHeaderHeight};
        case RowKind::gap:
            return {option.rect.width(), 8};
        default:
            return {option.rect.width(), kRowHeight};
        }
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const UiColors c = UiColors::of(*dialog_);
        const RowKind kind = RowKind(index.data(kKindRole).toInt());
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (kind == RowKind::gap) {
            p->restore();
            return;
        }
        if (kind == RowKind::header) {
            p->setPen(faded(c.onSurface, 0.6));
            p->setFont(iconFont(14));
            const QRect icon(r.left() + 16, r.top(), 16, r.height());
            p->drawText(icon, Qt::AlignCenter, iconGlyph(index.data(kIdRole).toString()));
            QFont f = option.font;
            f.setPixelSize(11);
            f.setWeight(QFont::DemiBold);
            p->setFont(f);
            p->drawText(r.adjusted(40, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
            p->restore();
            return;
        }
        const QString id = index.data(kIdRole).toString();
        const CommandDef* def = dialog_->registry().find(id);
        const std::vector<CommandDef>& results = dialog_->results();
        const int sel = dialog_->selectedIndex();
        const bool selected = sel >= 0 && sel < int(results.size()) && results[size_t(sel)].id == id &&
                              (kind == RowKind::recent || index.data(kResultIndexRole).toInt() == sel);
        const bool enabled = dialog_->registry().hasHandler(id);
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(r.adjusted(6, 2, -6, -2)), 8, 8);
            p->fillPath(path, faded(c.primary, c.dark ? 0.2 : 0.1));
        }
        // Icon tile.
        const QRect tile(r.left() + 14, r.top() + (r.height() - 28) / 2, 28, 28);
        QPainterPath tilePath;
        tilePath.addRoundedRect(QRectF(tile), 6, 6);
        p->fillPath(tilePath, faded(c.onSurface, 0.06));
        p->setPen(faded(c.onSurface, enabled ? 0.7 : 0.3));
        p->setFont(iconFont(18));
        p->drawText(tile, Qt::AlignCenter, iconGlyph(def ? def->icon : QString()));
        // Shortcut badge.
        int right = r.right() - 14;
        if (def) {
            if (const std::optional<QString> shortcut = keyTextOf(def->id)) {
                const QFont mono = monoFont(11);
                const int w = QFontMetrics(mono).horizontalAdvance(*shortcut) + 12;
                const QRect badge(right - w, r.top() + (r.height() - 20) / 2, w, 20);
                QPainterPath bp;
                bp.addRoundedRect(QRectF(badge), 4, 4);
                p->fillPath(bp, faded(c.onSurface, 0.06));
                p->setPen(faded(c.onSurface, 0.12));
                p->drawPath(bp);
                p->setFont(mono);
                p->setPen(faded(c.onSurface, enabled ? 0.6 : 0.3));
                p->drawText(badge, Qt::AlignCenter, *shortcut);
                right = badge.left() - 8;
            }
        }
        QFont f = option.font;
        f.setPixelSize(13);
        f.setWeight(selected ? QFont::Medium : QFont::Normal);
        p->setFont(f);
        p->setPen(faded(c.onSurface, enabled ? 1.0 : 0.4));
        const QRect text(tile.right() + 12, r.top(), right - tile.right() - 12, r.height());
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(f).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        p->restore();
    }

private:
    const CommandPaletteDialog* dialog_;
};

QLabel* keyBadge(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(monoFont(10));
    l->setObjectName(QStringLiteral("keyBadge"));
    l->setStyleSheet(QStringLiteral("QLabel#keyBadge { border: 1px solid palette(mid); border-radius: 4px; "
                                    "padding: 1px 5px; color: palette(dark); }"));
    return l;
}

}  // namespace

CommandPaletteDialog::CommandPaletteDialog(CommandRegistry& registry, QWidget* parent)
    : QFrame(parent), registry_(registry) {
    setObjectName(QStringLiteral("commandPalette"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchRow = new QWidget(this);
    auto* row = new QHBoxLayout(searchRow);
    row->setContentsMargins(16, 10, 12, 10);
    auto* icon = new QLabel(iconGlyph(QStringLiteral("search")), searchRow);
    icon->setFont(iconFont(20));
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(QStringLiteral("paletteSearch"));
    search_->setFrame(false);
    search_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; font-size: 15px; }"));
    search_->setPlaceholderText(
        localized(QStringLiteral("Search commands, settings, or help..."), QStringLiteral("搜索命令、设置或帮助...")));
    search_->setAccessibleName(localized(QStringLiteral("Search commands"), QStringLiteral("搜索命令")));
    row->addWidget(icon);
    row->addWidget(search_, 1);
    row->addWidget(keyBadge(QStringLiteral("ESC"), searchRow));
    layout->addWidget(searchRow);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: palette(mid); border: none;"));
    layout->addWidget(divider);

    stack_ = new QStackedWidget(this);
    list_ = new QListWidget(stack_);
    list_->setObjectName(QStringLiteral("paletteList"));
    list_->setAccessibleName(localized(QStringLiteral("Commands"), QStringLiteral("命令")));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setItemDelegate(new RowDelegate(this));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    empty_ = new QLabel(stack_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(80);
    stack_->addWidget(list_);
    stack_->addWidget(empty_);
    layout->addWidget(stack_, 1);

    search_->installEventFilter(this);
    setFocusProxy(search_);
    connect(search_, &QLineEdit::textChanged, this, [this] { loadResults(); });
    connect(list_, &QListWidget::itemClicked, this, &CommandPaletteDialog::onItemClicked);
    loadResults();
}

QString CommandPaletteDialog::labelOf(const CommandDef& command) { return commandLabel(command.labelKey); }

QString CommandPaletteDialog::emptyText() const { return stack_->currentWidget() == empty_ ? empty_->text() : QString(); }

QSize CommandPaletteDialog::sizeHint() const {
    // Shrinks to its content: the search row, the divider and the rows (or the empty text).
    int height = 52 + 1;
    if (stack_->currentWidget() == empty_) {
        height += empty_->minimumHeight();
    } else {
        for (int row = 0; row < list_->count(); ++row) {
            height += list_->sizeHintForRow(row);
            if (height > 480) break;
        }
    }
    return {560, std::min(height + 8, 480)};
}

void CommandPaletteDialog::loadResults() {
    const QString text = search_->text().trimmed();
    CommandRegistry& registry = registry_;
    results_.clear();
    if (!text.isEmpty()) {
        showRecent_ = false;
        for (auto& r : searchCommands(registry.allCommands(), text, &CommandPaletteDialog::labelOf))
            results_.push_back(std::move(r.command));
    } else {
        results_ = registry.allCommands();
        showRecent_ = !registry.recentCommands().empty();
    }
    selected_ = 0;
    buildList();
    updateGeometry();
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->updatePlacement();
}

void CommandPaletteDialog::buildList() {
    list_->clear();
    if (results_.empty()) {
        empty_->setText(localized(QStringLiteral("No matching commands found"), QStringLiteral("没有找到匹配的命令")));
        stack_->setCurrentWidget(empty_);
        search_->setAccessibleDescription(empty_->text());
        return;
    }
    stack_->setCurrentWidget(list_);
    auto add = [this](RowKind kind, const QString& text, const QString& id, int resultIndex) {
        auto* item = new QListWidgetItem(text, list_);
        item->setData(kKindRole, int(kind));
        item->setData(kIdRole, id);
        item->setData(kResultIndexRole, resultIndex);
        if (kind == RowKind::header || kind == RowKind::gap) item->setFlags(Qt::NoItemFlags);
        return item;
    };
    if (showRecent_) {
        add(RowKind::header, localized(QStringLiteral("Recent"), QStringLiteral("最近使用")), QStringLiteral("history"), -1);
        for (const CommandDef& def : registry_.recentCommands())
            add(RowKind::recent, labelOf(def), def.id, -1);
        add(RowKind::gap, QString(), QString(), -1);
        add(RowKind::header, localized(QStringLiteral("All Commands"), QStringLiteral("所有命令")), QStringLiteral("apps"), -1);
    }
    for (size_t i = 0; i < results_.size(); ++i) add(RowKind::command, labelOf(results_[i]), results_[i].id, int(i));
    select(0);
}

void CommandPaletteDialog::select(int index) {
    selected_ = index;
    // The list never takes the focus: the field says which command Enter runs.
    QString chosen;
    if (index >= 0 && index < int(results_.size())) {
        const CommandDef& def = results_[size_t(index)];
        chosen = labelOf(def);
        if (const std::optional<QString> keys = keyTextOf(def.id)) chosen += QStringLiteral(", ") + *keys;
    }
    search_->setAccessibleDescription(chosen);
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(kResultIndexRole).toInt() != index) continue;
        // Scrolls the row into view over 100 ms, easing out.
        const QRect r = list_->visualItemRect(item);
        const QRect view = list_->viewport()->rect();
        QScrollBar* bar = list_->verticalScrollBar();
        int target = bar->value();
        if (r.top() < view.top()) target += r.top() - view.top();
        else if (r.bottom() > view.bottom()) target += r.bottom() - view.bottom();
        target = std::clamp(target, bar->minimum(), bar->maximum());
        if (target != bar->value()) {
            if (scroll_) scroll_->stop();
            scroll_ = new QPropertyAnimation(bar, "value", this);
            scroll_->setDuration(100);
            scroll_->setEasingCurve(QEasingCurve::OutCubic);
            scroll_->setEndValue(target);
            scroll_->start(QAbstractAnimation::DeleteWhenStopped);
        }
        break;
    }
    list_->viewport()->update();
}

bool CommandPaletteDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != search_ || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The panel's keys come from the shared key table.
    const auto is = [key](const char* id) { return keyMatches(QString::fromLatin1(id), *key); };
    const bool down = is("panel.next"), up = is("panel.previous"), run = is("panel.run");
    // Only fresh presses count; a held arrow or Enter does nothing (and does not reach the field).
    if (key->isAutoRepeat()) return down || up || run || QFrame::eventFilter(watched, event);
    if (down) {
        if (!results_.empty()) select(std::min(selected_ + 1, int(results_.size()) - 1));
        return true;
    }
    if (up) {
        if (!results_.empty()) select(std::max(selected_ - 1, 0));
        return true;
    }
    if (run) {
        if (selected_ >= 0 && selected_ < int(results_.size())) executeCommand(results_[size_t(selected_)]);
        return true;
    }
    if (is("panel.close")) {
        if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void CommandPaletteDialog::onItemClicked(QListWidgetItem* item) {
    const QString id = item->data(kIdRole).toString();
    if (id.isEmpty() || !registry_.hasHandler(id)) return;  // dimmed rows do not react
    if (const CommandDef* def = registry_.find(id)) executeCommand(*def);
}

void CommandPaletteDialog::executeCommand(const CommandDef& command) {
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
    const QString id = command.id;
    // Runs after the palette has gone, so the command sees the window without it.
    QTimer::singleShot(0, qApp, [id, registry = &registry_] {
        try {
            registry->execute(id);
        } catch (const std::exception& e) {
            log::error(kTag, id + QStringLiteral(" failed: ") + errorText(e));
        }
    });
}

ModalOverlay* showCommandPalette(QWidget* host, CommandRegistry& registry) {
    auto* palette = new CommandPaletteDialog(registry);
    auto* overlay = new ModalOverlay(host, palette);
    overlay->setPlacement(ModalOverlay::bounded({560, 480}, {24, 48, 24, 48}));
    palette->searchField()->setFocus(Qt::OtherFocusReason);
    return overlay;
}

}  // namespace skerrow
