#include "ui/sidebar/mobile_bars.h"

#include "config/s.h"
#include "core/sync/vault_identity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

using explorer::ActivityItem;

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

struct NavLook {
    ActivityItem item;
    const char* outlined;
    const char* filled;
    const char* en;
    const char* zh;
};
constexpr NavLook kNav[] = {{ActivityItem::library, "☐", "☰", "Library", "笔记库"},
                            {ActivityItem::calendar, "▢", "▣", "Calendar", "日历"},
                            {ActivityItem::tags, "⚐", "⚑", "Tags", "标签"},
                            {ActivityItem::topics, "◇", "◆", "Topics", "主题"},
                            {ActivityItem::more, "⋯", "⋯", "More", "更多"}};

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

// ---- MobileBottomBar ----

MobileBottomBar::MobileBottomBar(std::function<void(ActivityItem)> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("mobileBottomBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    for (const NavLook& look : kNav) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("bottom_") + explorer::enumName(look.item));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        const ActivityItem item = look.item;
        connect(b, &QToolButton::clicked, this, [this, item] {
            if (onTap_) onTap_(item);
        });
        buttons_[item] = b;
        row->addWidget(b, 1);
    }
    retranslate();
}

QToolButton* MobileBottomBar::button(ActivityItem item) const {
    const auto it = buttons_.find(item);
    return it == buttons_.end() ? nullptr : it->second;
}

void MobileBottomBar::setState(std::optional<ActivityItem> active, std::optional<QColor> background,
                               std::optional<QColor> accent) {
    active_ = active;
    background_ = background;
    accent_ = accent;
    retranslate();
}

void MobileBottomBar::retranslate() {
    const QColor selected = accent_.value_or(palette().color(QPalette::Highlight));
    const QColor ink = palette().color(QPalette::WindowText);
    const QString other = accent_ ? rgba(*accent_, 0.5) : rgba(ink, 0.6);
    setStyleSheet(QStringLiteral("#mobileBottomBar { background: %1; }")
                      .arg(background_ ? background_->name() : palette().color(QPalette::Window).name()));
    for (const NavLook& look : kNav) {
        QToolButton* b = buttons_[look.item];
        const bool on = active_ == look.item;
        const QString label = tr2(look.en, look.zh);
        b->setText(QString::fromUtf8(on ? look.filled : look.outlined) + QLatin1Char('\n') + label);
        b->setToolTip(label);
        b->setAccessibleName(label);
        b->setAccessibleDescription(on ? tr2("Selected", "已选中") : QString());
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 16px; font-size: 11px; color: %1; %2 }")
                             .arg(on ? rgba(selected, 1.0) : other, on ? QStringLiteral("font-weight: 600;") : QString()));
    }
}

// ---- MobileMorePanel ----

MobileMorePanel::MobileMorePanel(Actions actions, std::function<QString(const QString&)> readVaultLabel, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), readVaultLabel_(std::move(readVaultLabel)) {
    setObjectName(QStringLiteral("mobileMorePanel"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    setState({});
}

QToolButton* MobileMorePanel::entry(const QString& name) const {
    return content_ ? content_->findChild<QToolButton*>(name) : nullptr;
}

void MobileMorePanel::setState(State state) {
    state_ = std::move(state);
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);  // the tiles are the Tab stops; the area follows them
    content_ = scroll;
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(12, 12, 12, 24);
    col->setSpacing(4);
    const auto tile = [&](const QString& name, const QString& glyph, const QString& title, const std::function<void()>& run) {
        auto* b = new QToolButton(inner);
        b->setObjectName(name);
        b->setText(glyph + QStringLiteral("   ") + title);
        b->setAccessibleName(title);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(40);
        b->setStyleSheet(QStringLiteral("QToolButton { text-align: left; border-radius: 10px; padding: 4px 8px; font-size: 14px; }"));
        connect(b, &QToolButton::clicked, this, [run] {
            if (run) run();
        });
        col->addWidget(b);
        return b;
    };
    const auto header = [&](const QString& text) {
        auto* l = new QLabel(text, inner);
        l->setStyleSheet(QStringLiteral("QLabel { color: rgba(128, 128, 128, 0.9); font-weight: 600; letter-spacing: 0.5px;"
                                        " padding: 8px 4px 2px 4px; }"));
        col->addWidget(l);
    };
    const auto divider = [&] {
        auto* line = new QFrame(inner);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("QFrame { color: rgba(128, 128, 128, 0.3); margin: 0 12px; }"));
        col->addWidget(line);
    };

    // The vault section.
    if (state_.currentVaultPath) {
        const QString label = readVaultLabel_ ? readVaultLabel_(*state_.currentVaultPath) : QString();
        QToolButton* card = tile(QStringLiteral("currentVault"), QStringLiteral("▣"),
                                 label + QLatin1Char('\n') + *state_.currentVaultPath + QStringLiteral("   · ") +
                                     tr2("Current Vault", "当前库"),
                                 {});
        card->setAccessibleName(tr2("Current Vault", "当前库") + QStringLiteral(": ") + label);
        card->setStyleSheet(QStringLiteral("QToolButton { text-align: left; border-radius: 14px; padding: 6px 10px;"
                                           " background: rgba(33, 150, 243, 0.2); border: 1px solid rgba(33, 150, 243, 0.3); }"));
    }
    // The vault session's comparison: canonical paths, exact.
    const QString current = state_.currentVaultPath ? canonVaultPath(*state_.currentVaultPath) : QString();
    for (const QString& path : state_.otherVaultPaths) {
        if (state_.currentVaultPath && canonVaultPath(path) == current) continue;
        const QString label = readVaultLabel_ ? readVaultLabel_(path) : QString();
        QToolButton* row = tile(QStringLiteral("otherVault"), QStringLiteral("▭"), label + QLatin1Char('\n') + path,
                                [this, path] {
                                    if (actions_.onOpenVault) actions_.onOpenVault(path);
                                });
        row->setAccessibleName(tr2("Open vault ", "打开笔记库 ") + label);
        break;  // the first only; the others through Open Other
    }
    {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        for (const auto& [name, text, run] :
             {std::tuple{QStringLiteral("openOther"), tr2("Open Other", "打开其他"), actions_.onOpenOtherVault},
              std::tuple{QStringLiteral("newVault"), tr2("New Vault", "新笔记库"), actions_.onNewVault}}) {
            auto* b = new QToolButton(inner);
            b->setObjectName(name);
            b->setText((name == QLatin1String("openOther") ? QStringLiteral("▭ ") : QStringLiteral("+ ")) + text);
            b->setAccessibleName(text);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            connect(b, &QToolButton::clicked, this, [run] {
                if (run) run();
            });
            buttons->addWidget(b, 1);
        }
        col->addSpacing(10);
        col->addLayout(buttons);
    }
    col->addSpacing(8);
    divider();
    tile(QStringLiteral("graph"), QStringLiteral("⁂"), tr2("Graph", "知识图谱"), actions_.onGraph);
    tile(QStringLiteral("toolbox"), QStringLiteral("☷"), tr2("Toolbox", "工具箱"), actions_.onToggleToolbox);
    divider();
    header(tr2("Toolbox", "工具箱"));
    tile(QStringLiteral("vaultCenter"), QStringLiteral("⛁"), tr2("Vault Center", "库中心"), actions_.onVaultCenter);
    tile(QStringLiteral("settings"), QStringLiteral("⚙"), tr2("Settings", "设置"), actions_.onSettings);
    QToolButton* focus = tile(QStringLiteral("focusMode"), state_.focusMode ? QStringLiteral("◉") : QStringLiteral("◎"),
                              tr2("Focus Mode", "专注模式"), actions_.onToggleFocusMode);
    focus->setCheckable(true);
    focus->setChecked(state_.focusMode);
    divider();
    header(tr2("User Guide", "用户手册"));
    tile(QStringLiteral("userGuide"), QStringLiteral("▤"), tr2("User Guide", "用户手册"), actions_.onUserGuide);
    tile(QStringLiteral("about"), QStringLiteral("ⓘ"), tr2("About", "关于"), actions_.onAbout);
    col->addStretch(1);
    scroll->setWidget(inner);
    layout()->addWidget(scroll);
    scroll->show();
}

}  // namespace skerrow
