#include "widgets/help/shortcut_cheatsheet_dialog.h"

#include "config/s.h"
#include "core/commands/command_bindings.h"
#include "core/commands/command_registry.h"
#include "core/commands/command_search.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QLabel* keyCap(const QString& text, bool mac, QWidget* parent) {
    auto* cap = new QLabel(text, parent);
    QFont f = monoFont(11);
    if (mac) f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    cap->setFont(f);
    cap->setObjectName(QStringLiteral("keyCap"));
    cap->setStyleSheet(QStringLiteral("QLabel#keyCap { border: 1px solid palette(mid); border-bottom: 2px solid "
                                      "palette(mid); border-radius: 4px; padding: 0px 4px; background: palette(base); }"));
    return cap;
}

}  // namespace

ShortcutCheatsheetDialog::ShortcutCheatsheetDialog(CommandRegistry& registry, QWidget* parent)
    : QFrame(parent), registry_(registry) {
    setObjectName(QStringLiteral("shortcutCheatsheet"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(16, 12, 12, 12);
    auto* icon = new QLabel(iconGlyph(QStringLiteral("keyboard")), header);
    icon->setFont(iconFont(20));
    auto* title = new QLabel(localized(QStringLiteral("Keyboard Shortcuts"), QStringLiteral("快捷键速查")), header);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    winButton_ = new QPushButton(QStringLiteral("Win"), header);
    macButton_ = new QPushButton(QStringLiteral("Mac"), header);
    for (QPushButton* b : {winButton_, macButton_}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setVisible(platformToggleShown());
    }
    winButton_->setAccessibleName(localized(QStringLiteral("Windows keys"), QStringLiteral("Windows 按键")));
    macButton_->setAccessibleName(localized(QStringLiteral("Mac keys"), QStringLiteral("Mac 按键")));
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("ESC"));
    close->setAccessibleName(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close->setAutoRaise(true);
    h->addWidget(icon);
    h->addWidget(title, 1);
    h->addWidget(winButton_);
    h->addWidget(macButton_);
    h->addWidget(close);
    layout->addWidget(header);
    auto divider = [this, layout] {
        auto* d = new QFrame(this);
        d->setFixedHeight(1);
        d->setStyleSheet(QStringLiteral("background: palette(mid); border: none;"));
        layout->addWidget(d);
    };
    divider();

    auto* searchRow = new QWidget(this);
    auto* s = new QHBoxLayout(searchRow);
    s->setContentsMargins(16, 6, 16, 6);
    auto* searchIcon = new QLabel(iconGlyph(QStringLiteral("search")), searchRow);
    searchIcon->setFont(iconFont(18));
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(QStringLiteral("cheatsheetSearch"));
    search_->setFrame(false);
    search_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    search_->setPlaceholderText(localized(QStringLiteral("Search shortcuts..."), QStringLiteral("搜索快捷键...")));
    search_->setAccessibleName(localized(QStringLiteral("Search shortcuts"), QStringLiteral("搜索快捷键")));
    s->addWidget(searchIcon);
    s->addWidget(search_, 1);
    layout->addWidget(searchRow);
    divider();

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_, 1);
    setFocusProxy(search_);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;  // raw: not trimmed
        rebuildList();
    });
    connect(winButton_, &QPushButton::clicked, this, [this] { setMac(false); });
    connect(macButton_, &QPushButton::clicked, this, [this] { setMac(true); });
    connect(close, &QToolButton::clicked, this, [this] {
        if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
    });
    rebuildList();
}

QString ShortcutCheatsheetDialog::labelOf(const CommandDef& command) { return commandLabel(command.labelKey); }

QString ShortcutCheatsheetDialog::categoryLabel(CommandCategory category) {
    switch (category) {
    case CommandCategory::file: return localized(QStringLiteral("File"), QStringLiteral("文件"));
    case CommandCategory::edit: return localized(QStringLiteral("Edit"), QStringLiteral("编辑"));
    case CommandCategory::format: return localized(QStringLiteral("Format"), QStringLiteral("格式"));
    case CommandCategory::insert: return localized(QStringLiteral("Insert"), QStringLiteral("插入"));
    case CommandCategory::navigate: return localized(QStringLiteral("Navigate"), QStringLiteral("导航"));
    case CommandCategory::view: return localized(QStringLiteral("View"), QStringLiteral("视图"));
    case CommandCategory::tag: return localized(QStringLiteral("Tags"), QStringLiteral("标签"));
    case CommandCategory::vault: return localized(QStringLiteral("Vault"), QStringLiteral("笔记库"));
    case CommandCategory::help: return localized(QStringLiteral("Help"), QStringLiteral("帮助"));
    }
    return {};
}

QString ShortcutCheatsheetDialog::categoryIcon(CommandCategory category) {
    switch (category) {
    case CommandCategory::file: return QStringLiteral("insert_drive_file_outlined");
    case CommandCategory::edit: return QStringLiteral("edit_outlined");
    case CommandCategory::format: return QStringLiteral("format_paint_outlined");
    case CommandCategory::insert: return QStringLiteral("add_box_outlined");
    case CommandCategory::navigate: return QStringLiteral("explore_outlined");
    case CommandCategory::view: return QStringLiteral("visibility_outlined");
    case CommandCategory::tag: return QStringLiteral("label_outlined");
    case CommandCategory::vault: return QStringLiteral("folder_outlined");
    case CommandCategory::help: return QStringLiteral("help_outline");
    }
    return {};
}

bool ShortcutCheatsheetDialog::platformToggleShown() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    // Neither form is this platform's to switch to: its own keys only.
    return false;
#endif
}

std::vector<CommandDef> ShortcutCheatsheetDialog::filteredCommands(CommandCategory category) const {
    std::vector<CommandDef> out;
    for (CommandDef def : registry_.byCategory(category)) {
        // The key the program binds for the command's action, from the shared key table.
        def.shortcut.reset();
        def.macShortcut.reset();
        for (const KeyBinding& b : keyBindings()) {
            if (b.action() != def.id || !b.yieldsTo.isEmpty()) continue;
            def.shortcut = b.keys;
            def.macShortcut = b.macKeys;
            break;
        }
        if (cheatsheetMatches(def, labelOf(def), query_, mac_)) out.push_back(def);
    }
    return out;
}

void ShortcutCheatsheetDialog::setMac(bool mac) {
    mac_ = mac;
    rebuildList();
}

void ShortcutCheatsheetDialog::toggleCategory(CommandCategory category) {
    if (!collapsed_.remove(int(category))) collapsed_.insert(int(category));
    rebuildList();
}

QSize ShortcutCheatsheetDialog::sizeHint() const {
    const QWidget* content = scroll_->widget();
    const int list = content ? content->sizeHint().height() : 100;
    return {520, 110 + list};
}

QWidget* ShortcutCheatsheetDialog::buildRow(const CommandDef& command, QWidget* parent) const {
    return buildRow(command.formatShortcut(mac_).value_or(QString()), labelOf(command), parent);
}

QWidget* ShortcutCheatsheetDialog::buildRow(const QString& text, const QString& labelText, QWidget* parent) const {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 6, 12, 6);
    auto* cell = new QWidget(row);
    cell->setFixedWidth(120);
    auto* caps = new FlowLayout(cell, 4);
    caps->setContentsMargins(0, 0, 0, 0);
    if (mac_) {
        caps->addWidget(keyCap(text, true, cell));
    } else {
        QStringList parts = text.split(QLatin1Char('+'));
        if (text.endsWith(QStringLiteral("++"))) {
            // The + key itself.
            parts.resize(parts.size() - 2);
            parts << QStringLiteral("+");
        }
        for (const QString& part : parts) caps->addWidget(keyCap(part, false, cell));
    }
    auto* label = new QLabel(labelText, row);
    label->setObjectName(QStringLiteral("shortcutLabel"));
    h->addWidget(cell);
    h->addWidget(label, 1);
    return row;
}

std::vector<WindowKey> ShortcutCheatsheetDialog::filteredWindowKeys() const {
    std::vector<WindowKey> out;
    const QString q = query_.toLower();
    for (WindowKey& k : windowKeys(registry_, mac_))
        if (q.isEmpty() || k.keys.toLower().contains(q) || k.label.toLower().contains(q)) out.push_back(std::move(k));
    return out;
}

QFrame* ShortcutCheatsheetDialog::sectionBox(QWidget* parent) const {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("sectionBox"));
    box->setStyleSheet(QStringLiteral("QFrame#sectionBox { background: %1; border-radius: 8px; }")
                           .arg(faded(UiColors::of(*this).onSurface, 0.04).name(QColor::HexArgb)));
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    return box;
}

void ShortcutCheatsheetDialog::rebuildList() {
    const UiColors c = UiColors::of(*this);
    for (QPushButton* b : {winButton_, macButton_}) {
        const bool active = (b == macButton_) == mac_;
        b->setStyleSheet(active ? QStringLiteral("QPushButton { color: %1; font-weight: 600; background: %2; "
                                                 "border-radius: 4px; padding: 2px 8px; }")
                                      .arg(c.primary.name(), faded(c.primary, 0.12).name(QColor::HexArgb))
                                : QStringLiteral("QPushButton { padding: 2px 8px; }"));
    }
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(12, 8, 12, 12);
    v->setSpacing(6);
    int sections = 0;
    for (CommandCategory category : kCommandCategories) {
        const std::vector<CommandDef> commands = filteredCommands(category);
        if (commands.empty()) continue;
        ++sections;
        auto* headerButton = new QToolButton(content);
        headerButton->setObjectName(QStringLiteral("section_%1").arg(int(category)));
        headerButton->setAutoRaise(true);
        headerButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        headerButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* hl = new QHBoxLayout(headerButton);
        hl->setContentsMargins(4, 2, 8, 2);
        auto* chevron = new QLabel(iconGlyph(isExpanded(category) ? QStringLiteral("expand_more")
                                                                  : QStringLiteral("chevron_right")),
                                   headerButton);
        chevron->setFont(iconFont(16));
        if (!isExpanded(category)) chevron->setText(QStringLiteral("›"));
        auto* icon = new QLabel(iconGlyph(categoryIcon(category)), headerButton);
        icon->setFont(iconFont(16));
        auto* name = new QLabel(categoryLabel(category), headerButton);
        QFont nf = name->font();
        nf.setWeight(QFont::DemiBold);
        name->setFont(nf);
        auto* count = new QLabel(QString::number(commands.size()), headerButton);
        count->setObjectName(QStringLiteral("count"));
        for (QLabel* l : {chevron, icon, name, count}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        hl->addWidget(chevron);
        hl->addWidget(icon);
        hl->addWidget(name, 1);
        hl->addWidget(count);
        headerButton->setMinimumHeight(30);
        // Its labels are drawn for the eye; a screen reader hears the name and the state.
        headerButton->setAccessibleName(categoryLabel(category));
        const QString shortcuts = localizedCount(qint64(commands.size()), QStringLiteral("%1 shortcut"),
                                                 QStringLiteral("%1 shortcuts"), QStringLiteral("%1 个快捷键"))
                                      .arg(commands.size());
        headerButton->setAccessibleDescription(
            shortcuts + (isExpanded(category) ? localized(QStringLiteral(", expanded"), QStringLiteral("，已展开"))
                                              : localized(QStringLiteral(", collapsed"), QStringLiteral("，已折叠"))));
        connect(headerButton, &QToolButton::clicked, this, [this, category] { toggleCategory(category); });
        v->addWidget(headerButton);
        if (!isExpanded(category)) continue;
        QFrame* box = sectionBox(content);
        auto* bl = static_cast<QVBoxLayout*>(box->layout());
        for (size_t i = 0; i < commands.size(); ++i) {
            if (i > 0) {
                auto* line = new QFrame(box);
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background: palette(midlight); border: none;"));
                bl->addWidget(line);
            }
            bl->addWidget(buildRow(commands[i], box));
        }
        v->addWidget(box);
    }
    // The keys no command carries: the window's shortcut map and region keys, the editor's own.
    if (const std::vector<WindowKey> keys = filteredWindowKeys(); !keys.empty()) {
        ++sections;
        auto* heading = new QLabel(localized(QStringLiteral("Other Keys"), QStringLiteral("其他按键")), content);
        heading->setObjectName(QStringLiteral("windowKeys"));
        QFont hf = heading->font();
        hf.setWeight(QFont::DemiBold);
        heading->setFont(hf);
        heading->setContentsMargins(8, 6, 8, 2);
        v->addWidget(heading);
        QFrame* box = sectionBox(content);
        for (const WindowKey& k : keys) box->layout()->addWidget(buildRow(k.keys, k.label, box));
        v->addWidget(box);
    }
    if (sections == 0) {
        auto* none = new QLabel(localized(QStringLiteral("No matching shortcuts found"), QStringLiteral("没有找到匹配的快捷键")),
                                content);
        none->setObjectName(QStringLiteral("emptyText"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(80);
        v->addWidget(none);
    }
    v->addStretch(1);
    const int scrollValue = scroll_->widget() ? scroll_->verticalScrollBar()->value() : 0;
    delete scroll_->takeWidget();
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setValue(scrollValue);
    updateGeometry();
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->updatePlacement();
    emit rebuilt();
}

std::vector<WindowKey> windowKeys(const CommandRegistry& registry, bool isMac) {
    // The keys of the shared table that belong to no command, one row per action, with
    // its first key; a command's other keys show in the command's own row.
    const std::vector<KeyBinding>& table = keyBindings();
    auto rowKey = [&table](const QString& action) -> const KeyBinding* {
        for (const KeyBinding& b : table)
            if (b.action() == action && b.yieldsTo.isEmpty()) return &b;
        return nullptr;
    };
    std::vector<WindowKey> out;
    QStringList seen;
    for (const KeyBinding& b : table) {
        if (b.context == KeyContext::panel || !b.yieldsTo.isEmpty() || seen.contains(b.id)) continue;
        seen << b.id;
        // Already in the row of the command whose action it runs.
        if (registry.find(b.action()) && rowKey(b.action())->keys == b.keys) continue;
        out.push_back({formatActivator(*b.platformKeys(isMac), isMac), keyBindingLabel(b)});
    }
    return out;
}

QString regionKeysHint() {
    return localized(QStringLiteral("Tab indents. F6 moves to the next area, Shift+F6 to the previous one."),
                     QStringLiteral("Tab 键用于缩进。F6 移到下一个区域，Shift+F6 移到上一个区域。"));
}

ModalOverlay* showShortcutCheatsheet(QWidget* host, CommandRegistry& registry) {
    auto* sheet = new ShortcutCheatsheetDialog(registry);
    auto* overlay = new ModalOverlay(host, sheet);
    overlay->setPlacement([](const QSize& area, const QWidget& panel) {
        const int maxH = int(area.height() * 0.75);
        const QSize size = panel.sizeHint().boundedTo(QSize(std::min(520, area.width() - 32), maxH));
        return QRect((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(),
                     size.height());
    });
    sheet->searchField()->setFocus(Qt::OtherFocusReason);
    return overlay;
}

}  // namespace skerrow
