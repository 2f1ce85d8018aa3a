#include "ui/sidebar/activity_bar.h"

#include "config/s.h"
#include "core/update/update_service.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace skerrow {

using explorer::ActivityItem;

namespace {

struct ItemLook {
    ActivityItem item;
    const char* outlined;
    const char* filled;
    const char* en;
    const char* zh;
};

// Glyphs of the plain text font: the bar needs no icon files.
constexpr ItemLook kItems[] = {
    {ActivityItem::library, "☐", "☰", "Library", "笔记库"},
    {ActivityItem::calendar, "▢", "▣", "Calendar", "日历"},
    {ActivityItem::tags, "⚐", "⚑", "Tags", "标签"},
    {ActivityItem::topics, "◇", "◆", "Topics", "主题"},
    {ActivityItem::graph, "⁂", "⁂", "Graph", "知识图谱"},
};

// The help icon with the update dot in its top-right corner, sticking out 2 beyond the glyph.
class HelpButton : public QToolButton {
public:
    HelpButton(UpdateService& updates, QWidget* parent) : QToolButton(parent), updates_(updates) {}
    bool dot() const { return updates_.state() == UpdateState::available; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QToolButton::paintEvent(event);
        if (!dot()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Highlight));
        const int glyph = 24;
        const int left = (width() - glyph) / 2 + glyph - 6;
        const int top = (height() - glyph) / 2 - 2;
        p.drawEllipse(QRect(left, top, 8, 8));
    }

private:
    UpdateService& updates_;
};

QToolButton* square(QWidget* parent, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(40, 40);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QString lowerStyle() {
    return QStringLiteral("QToolButton { border: none; border-radius: 8px; font-size: 20px; color: rgba(%1, 0.72); }"
                          "QToolButton:hover { background: rgba(%1, 0.06); }");
}

}  // namespace

ActivityBar::ActivityBar(Actions actions, QWidget* parent, UpdateService* updates)
    : QWidget(parent), actions_(std::move(actions)), updates_(updates ? *updates : UpdateService::instance()) {
    setObjectName(QStringLiteral("activityBar"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(4, 12, 4, 4);
    col->setSpacing(8);
    for (const ItemLook& look : kItems) {
        QToolButton* b = square(this, QStringLiteral("activity_") + explorer::enumName(look.item));
        const ActivityItem item = look.item;
        connect(b, &QToolButton::clicked, this, [this, item] {
            if (actions_.onItemTap) actions_.onItemTap(item);
        });
        items_[item] = b;
        col->addWidget(b, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    switchVault_ = square(this, QStringLiteral("activitySwitchVault"));
    vaultCenter_ = square(this, QStringLiteral("activityVaultCenter"));
    settings_ = square(this, QStringLiteral("activitySettings"));
    const std::pair<QToolButton*, std::function<void()>*> lower[] = {
        {switchVault_, &actions_.onSwitchVault}, {vaultCenter_, &actions_.onOpenVaultCenter}, {settings_, &actions_.onOpenSettings}};
    for (const auto& [b, action] : lower) {
        connect(b, &QToolButton::clicked, this, [action] {
            if (*action) (*action)();
        });
        col->addWidget(b, 0, Qt::AlignHCenter);
    }
    help_ = new HelpButton(updates_, this);
    help_->setObjectName(QStringLiteral("activityHelp"));
    help_->setFixedSize(40, 40);
    help_->setAutoRaise(true);
    help_->setFocusPolicy(Qt::TabFocus);
    col->addWidget(help_, 0, Qt::AlignHCenter);

    helpMenu_ = new QMenu(this);
    helpMenu_->setObjectName(QStringLiteral("activityHelpMenu"));
    for (const char* value : {"user_guide", "feature_tour", "shortcuts", "", "about"}) {
        if (!*value) {
            helpMenu_->addSeparator();
            continue;
        }
        QAction* a = helpMenu_->addAction(QString());
        a->setData(QString::fromLatin1(value));
        helpRows_[QString::fromLatin1(value)] = a;
    }
    about_ = helpRows_[QStringLiteral("about")];
    connect(helpMenu_, &QMenu::triggered, this, [this](QAction* a) { chooseHelp(a->data().toString()); });
    // The menu opens over the button, shifted past the bar.
    connect(help_, &QToolButton::clicked, this, [this] {
        helpMenu_->popup(help_->mapToGlobal(QPoint(kWidth, 0)));
    });
    // The dots follow the update state alone; the bar is not rebuilt for it.
    connect(&updates_, &UpdateService::stateChanged, this, [this] {
        help_->update();
        updateAboutRow();
    });
    retranslate();
}

ActivityBar::~ActivityBar() = default;

void ActivityBar::setActiveItem(std::optional<ActivityItem> item) {
    if (item == ActivityItem::graph || item == ActivityItem::more) item.reset();
    if (active_ == item) return;
    active_ = item;
    styleItems();
}

void ActivityBar::setVaultLabel(std::optional<QString> label) {
    vaultLabel_ = std::move(label);
    retranslate();
}

QToolButton* ActivityBar::itemButton(ActivityItem item) const {
    const auto it = items_.find(item);
    return it == items_.end() ? nullptr : it->second;
}

bool ActivityBar::updateDotShown() const { return static_cast<HelpButton*>(help_)->dot(); }

void ActivityBar::chooseHelp(const QString& value) {
    const HelpMenuConfig& h = actions_.helpMenu;
    const std::function<void()>* run = value == QLatin1String("user_guide")     ? &h.onUserGuide
                                       : value == QLatin1String("feature_tour") ? &h.onFeatureTour
                                       : value == QLatin1String("shortcuts")    ? &h.onShortcuts
                                       : value == QLatin1String("about")        ? &h.onAbout
                                                                                : nullptr;
    if (run && *run) (*run)();
}

void ActivityBar::styleItems() {
    const QColor ink = palette().color(QPalette::WindowText);
    const QString rgb = QStringLiteral("%1, %2, %3").arg(ink.red()).arg(ink.green()).arg(ink.blue());
    const QColor accent = palette().color(QPalette::Highlight);
    const QString argb = QStringLiteral("%1, %2, %3").arg(accent.red()).arg(accent.green()).arg(accent.blue());
    for (const ItemLook& look : kItems) {
        QToolButton* b = items_[look.item];
        const bool selected = active_ == look.item;
        b->setText(QString::fromUtf8(selected ? look.filled : look.outlined));
        b->setStyleSheet(selected ? QStringLiteral("QToolButton { border: none; border-radius: 8px; font-size: 20px;"
                                                   " color: rgb(%1); background: rgba(%1, 0.08); }")
                                        .arg(argb)
                                  : QStringLiteral("QToolButton { border: none; border-radius: 8px; font-size: 20px;"
                                                   " color: rgba(%1, 0.65); }"
                                                   "QToolButton:hover { background: rgba(%1, 0.06); }")
                                        .arg(rgb));
        b->setAccessibleDescription(selected ? localized(QStringLiteral("Selected"), QStringLiteral("已选中")) : QString());
    }
    for (QToolButton* b : {switchVault_, vaultCenter_, settings_, help_}) b->setStyleSheet(lowerStyle().arg(rgb));
}

void ActivityBar::updateAboutRow() {
    const QString about = localized(QStringLiteral("About"), QStringLiteral("关于"));
    const bool dot = updates_.state() == UpdateState::available;
    about_->setText(dot ? about + QStringLiteral("  ●") : about);
}

void ActivityBar::retranslate() {
    for (const ItemLook& look : kItems) {
        QToolButton* b = items_[look.item];
        const QString label = localized(QString::fromUtf8(look.en), QString::fromUtf8(look.zh));
        b->setToolTip(label);
        b->setAccessibleName(label);
    }
    switchVault_->setVisible(vaultLabel_.has_value());
    switchVault_->setText(QStringLiteral("⇄"));
    const QString switchText =
        localized(QStringLiteral("Switch Vault · "), QStringLiteral("切换笔记库 · ")) + vaultLabel_.value_or(QString());
    switchVault_->setToolTip(switchText);
    switchVault_->setAccessibleName(switchText);
    vaultCenter_->setText(QStringLiteral("⛁"));
    vaultCenter_->setToolTip(localized(QStringLiteral("Vault Center"), QStringLiteral("库中心")));
    settings_->setText(QStringLiteral("⚙"));
    settings_->setToolTip(localized(QStringLiteral("Settings"), QStringLiteral("设置")));
    help_->setText(QStringLiteral("?"));
    help_->setToolTip(localized(QStringLiteral("Help"), QStringLiteral("帮助")));
    for (QToolButton* b : {vaultCenter_, settings_, help_}) b->setAccessibleName(b->toolTip());
    helpMenu_->setAccessibleName(help_->toolTip());
    helpRows_[QStringLiteral("feature_tour")]->setText(localized(QStringLiteral("Feature Tour"), QStringLiteral("功能导览")));
    helpRows_[QStringLiteral("shortcuts")]->setText(localized(QStringLiteral("Keyboard Shortcuts"), QStringLiteral("快捷键速查")));
    helpRows_[QStringLiteral("user_guide")]->setText(localized(QStringLiteral("User Guide"), QStringLiteral("用户手册")));
    updateAboutRow();
    styleItems();
}

}  // namespace skerrow
