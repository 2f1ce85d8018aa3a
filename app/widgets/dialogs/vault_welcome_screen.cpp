#include "widgets/dialogs/vault_welcome_screen.h"

#include "config/s.h"
#include "core/vault/vault_folder_checks.h"
#include "theme/theme_config.h"
#include "widgets/common/banded_frame.h"
#include "widgets/common/line_label.h"
#include "widgets/common/theme_roles.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/help/welcome_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QVBoxLayout>

namespace skerrow {

namespace {

// A pillar's description: wrapped into at most three centred lines, the last cut with "…" when
// the card is too narrow (the sidebar's), always three lines high so the cards line up.
class ClampedText final : public QLabel {
public:
    static constexpr int kLines = 3;
    explicit ClampedText(QWidget* parent) : QLabel(parent) {}
    void setFont(const QFont& font) {
        QLabel::setFont(font);
        setFixedHeight(QFontMetrics(font).lineSpacing() * kLines + 2);
    }
    // Its width is the card's and its height fixed, so a layout reads neither hint: the label's
    // own would lay the whole text out three times for them.
    QSize sizeHint() const override { return {0, minimumHeight()}; }
    QSize minimumSizeHint() const override { return {0, minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm(font());
        const int width = std::max(1, contentsRect().width());
        QTextLayout layout(text(), font());
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (lines.size() == kLines - 1) {
                lines << fm.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, width);
                break;
            }
            lines << text().mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        const int top = (height() - fm.lineSpacing() * int(lines.size())) / 2;
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(0, top + i * fm.lineSpacing(), width, fm.lineSpacing()), Qt::AlignHCenter | Qt::AlignVCenter,
                       lines[i]);
    }
};

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kLabelRole = Qt::UserRole + 2;

// A recent row: the vault's label in bold over its path in small muted text, both cut with an
// ellipsis, and a chevron at the right; the item's own background (hover tint, divider) stays.
class RecentRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        o.text.clear();
        o.icon = QIcon();
        const QWidget* w = o.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        const QRect r = o.rect.adjusted(8, 0, -8, 0);
        const int icon = 20;
        const QIcon folder = index.data(Qt::DecorationRole).value<QIcon>();
        folder.paint(p, QRect(r.left(), r.center().y() - icon / 2, icon, icon));
        const int chevronW = o.fontMetrics.horizontalAdvance(QStringLiteral("›")) + 4;
        const QRect text = r.adjusted(icon + 10, 0, -chevronW - 6, 0);
        QFont bold = o.font;
        bold.setBold(true);
        QFont small = o.font;
        small.setPixelSize(11);
        const QFontMetrics bm(bold), sm(small);
        const int top = r.center().y() - (bm.height() + sm.height() + 2) / 2;
        const QColor ink = o.palette.color(QPalette::Text);
        QColor muted = ink;
        muted.setAlphaF(0.6);
        p->save();
        p->setFont(bold);
        p->setPen(ink);
        p->drawText(QRect(text.left(), top, text.width(), bm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    bm.elidedText(index.data(kLabelRole).toString(), Qt::ElideRight, text.width()));
        p->setFont(small);
        p->setPen(muted);
        p->drawText(QRect(text.left(), top + bm.height() + 2, text.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(index.data(Qt::AccessibleDescriptionRole).toString(), Qt::ElideMiddle, text.width()));
        p->setFont(o.font);
        p->drawText(QRect(r.right() - chevronW, r.top(), chevronW, r.height()), Qt::AlignCenter, QStringLiteral("›"));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QFont bold = option.font;
        bold.setBold(true);
        QFont small = option.font;
        small.setPixelSize(11);
        const int h = QFontMetrics(bold).height() + QFontMetrics(small).height() + 2 + 14;
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), std::max(h, 34));
    }
};

// The first-use layout's pillars, and its buttons' icons: filled (white) or outlined (brand).
const char* const kPillarIcons[] = {"edit_note", "lock", "auto_awesome"};
constexpr int kPillarIconSize = 24, kButtonIconSize = 18;
QColor buttonIconColor(bool filled) { return filled ? QColor(Qt::white) : brandColor(); }

constexpr int kCardRadius = 12;

// The cards' background and edge as the screen's style sheet has them (its eight bits of alpha):
// the cards fill the rows between their corners with these (BandedFrame::setBox).
BandedFrame::Box cardBox(bool dark) {
    QColor tint = brandColor();
    tint.setAlphaF(dark ? 0.14 : 0.07);
    QColor edge = brandColor();
    edge.setAlphaF(0.25);
    return {QColor(tint.name(QColor::HexArgb)), QColor(edge.name(QColor::HexArgb)), kCardRadius};
}

// The screen's one style sheet: its cards, filled and outlined buttons, the recent list's rows,
// badge and rules. Set on the screen before its children are made, it is parsed once; a sheet
// on each card and button was parsed and polished each on its own.
QString screenStyle(bool dark, const QFont& font) {
    const QColor b = brandColor();
    const BandedFrame::Box box = cardBox(dark);
    QColor outline = b;
    outline.setAlphaF(0.4);
    QColor hover = b;
    hover.setAlphaF(0.10);
    QColor line = b;
    line.setAlphaF(0.18);
    return QStringLiteral("QFrame#welcomeCard { background: %1; border: 1px solid %2; border-radius: %9px; }"
                          " QPushButton[welcomeAction=\"filled\"] { background: %3; color: white; border: 2px solid %3;"
                          " border-radius: 8px; font-weight: %8; padding: 8px 12px; }"
                          " QPushButton[welcomeAction=\"filled\"]:focus { border: 2px solid %4; }"
                          " QPushButton[welcomeAction=\"outlined\"] { background: transparent; color: %3; border: 1px solid %5;"
                          " border-radius: 8px; padding: 8px 12px; }"
                          " QPushButton[welcomeAction=\"outlined\"]:focus { border: 2px solid %3; }"
                          " QLabel#recentBadge { background: %3; color: white; border-radius: 8px; padding: 1px 7px; }"
                          " QListWidget#gateRecents::item { padding: 6px 4px; border-bottom: 1px solid %7; }"
                          " QListWidget#gateRecents::item:last { border-bottom: none; }"
                          " QListWidget#gateRecents::item:hover { background: %6; }"
                          " QFrame#welcomeRule { color: rgba(128,128,128,90); }")
        .arg(box.background.name(QColor::HexArgb), box.border.name(QColor::HexArgb), b.name(), b.darker(180).name(),
             outline.name(QColor::HexArgb), hover.name(QColor::HexArgb), line.name(QColor::HexArgb))
        .arg(installedWeight(font, 600))
        .arg(kCardRadius);
}

QPushButton* actionButton(const QString& icon, bool filled, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setProperty("welcomeAction", filled ? QStringLiteral("filled") : QStringLiteral("outlined"));
    b->setMinimumHeight(filled ? 44 : 40);
    b->setAutoDefault(true);
    b->setIcon(iconFontIcon(icon, buttonIconColor(filled), kButtonIconSize));
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return b;
}

void setCaption(QPushButton* b, const QString& text) {
    b->setText(text);
    b->setAccessibleName(text);
    b->setToolTip(text);
}

QFrame* card(QWidget* parent, bool dark) {
    auto* f = new BandedFrame(parent);
    f->setObjectName(QStringLiteral("welcomeCard"));
    f->setBox(cardBox(dark));
    return f;
}

}  // namespace

VaultWelcomeScreen::VaultWelcomeScreen(bool embedded, QWidget* parent) : QWidget(parent), embedded_(embedded) {
    setObjectName(QStringLiteral("vaultWelcome"));
    setStyleSheet(screenStyle(UiColors::of(*this).dark, font()));
    // Embedded, the content is made inside the screen, so that nothing is styled twice.
    auto* content = embedded ? new QWidget(this) : new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(embedded ? 0 : 12, embedded ? 0 : 12, embedded ? 0 : 12, embedded ? 0 : 12);
    col->setSpacing(14);

    if (!embedded_) {
        header_ = card(content, UiColors::of(*this).dark);
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(12, 10, 12, 10);
        auto* leaf = new FernLeafIcon(22, QColor(0x5B, 0x75, 0x53, 217), header_);
        row->addWidget(leaf);
        auto* texts = new QVBoxLayout;
        auto* name = new LineLabel(QStringLiteral("Skerrow Notes"), header_);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        slogan_ = new LineLabel(header_);
        texts->addWidget(name);
        texts->addWidget(slogan_);
        row->addLayout(texts, 1);
        col->addWidget(header_);
    }

    layouts_ = new QStackedWidget(content);
    // First use: three pillars, the start button, open and sync.
    auto* first = new QWidget(layouts_);
    auto* fcol = new QVBoxLayout(first);
    fcol->setContentsMargins(0, 0, 0, 0);
    fcol->setSpacing(14);
    auto* pillars = new QHBoxLayout;
    pillars->setSpacing(10);
    for (const char* icon : kPillarIcons) {
        QFrame* pillar = card(first, UiColors::of(*this).dark);
        pillar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* pcol = new QVBoxLayout(pillar);
        pcol->setContentsMargins(8, 12, 8, 12);
        auto* glyph = new QLabel(pillar);
        glyph->setAlignment(Qt::AlignCenter);
        glyph->setPixmap(iconFontIcon(QLatin1String(icon), brandColor(), kPillarIconSize).pixmap(kPillarIconSize, kPillarIconSize));
        auto* title = new LineLabel(pillar);
        title->setAlignment(Qt::AlignCenter);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* text = new ClampedText(pillar);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, faded(pal.color(QPalette::WindowText), 0.65));
        text->setPalette(pal);
        QFont small = text->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        text->setFont(small);
        pcol->addWidget(glyph);
        pcol->addWidget(title);
        pcol->addWidget(text);
        pcol->addStretch(1);
        pillarTitles_ << title;
        pillarTexts_ << text;
        pillars->addWidget(pillar, 1);
    }
    fcol->addLayout(pillars);
    start_ = actionButton(QStringLiteral("rocket_launch"), true, first);
    start_->setObjectName(QStringLiteral("gateCreate"));
    fcol->addWidget(start_);
    auto* firstRow = new QHBoxLayout;
    openExisting_ = actionButton(QStringLiteral("folder"), false, first);
    openExisting_->setObjectName(QStringLiteral("gateOpen"));
    syncFirst_ = actionButton(QStringLiteral("cloud"), false, first);
    firstRow->addWidget(openExisting_, 1);
    firstRow->addWidget(syncFirst_, 1);
    fcol->addLayout(firstRow);
    fcol->addStretch(1);
    layouts_->addWidget(first);
    firstLayout_ = first;

    col->addWidget(layouts_);
    col->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (embedded_) {
        outer->addWidget(content);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        scroll->setWidget(content);
        outer->addWidget(scroll);
    }

    connect(start_, &QPushButton::clicked, this, &VaultWelcomeScreen::createRequested);
    connect(openExisting_, &QPushButton::clicked, this, &VaultWelcomeScreen::openOtherRequested);
    connect(syncFirst_, &QPushButton::clicked, this, &VaultWelcomeScreen::syncRequested);
    // The first-use layout shows until recents are set; retranslate sizes it once it has its texts.
    retranslate();
}

QList<IconRequest> VaultWelcomeScreen::firstUseIcons() {
    QList<IconRequest> icons;
    for (const char* icon : kPillarIcons) icons.append({QLatin1String(icon), brandColor(), kPillarIconSize});
    icons.append({QStringLiteral("rocket_launch"), buttonIconColor(true), kButtonIconSize});
    for (const QString& icon : {QStringLiteral("folder"), QStringLiteral("cloud")})
        icons.append({icon, buttonIconColor(false), kButtonIconSize});
    return icons;
}

// The recent layout is built when there are recent vaults to show (or it is asked for): a first
// start shows only the first-use layout and pays for one.
void VaultWelcomeScreen::buildRecent() {
    if (recentLayout_) return;
    // Recent: the card of recent vaults, "or", open and create, sync.
    auto* recent = new QWidget(layouts_);
    auto* rcol = new QVBoxLayout(recent);
    rcol->setContentsMargins(0, 0, 0, 0);
    rcol->setSpacing(12);
    QFrame* recentCard = card(recent, UiColors::of(*this).dark);
    auto* ccol = new QVBoxLayout(recentCard);
    ccol->setContentsMargins(10, 10, 10, 8);
    auto* head = new QHBoxLayout;
    auto* history = new QLabel(recentCard);
    history->setPixmap(iconFontIcon(QStringLiteral("history"), brandColor(), 18).pixmap(18, 18));
    head->addWidget(history);
    recentTitle_ = new LineLabel(recentCard);
    QFont bold = recentTitle_->font();
    bold.setBold(true);
    recentTitle_->setFont(bold);
    head->addWidget(recentTitle_, 1);
    badge_ = new LineLabel(recentCard);
    badge_->setObjectName(QStringLiteral("recentBadge"));
    head->addWidget(badge_);
    ccol->addLayout(head);
    list_ = new QListWidget(recentCard);
    list_->setObjectName(QStringLiteral("gateRecents"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setMouseTracking(true);
    list_->setIconSize(QSize(20, 20));
    list_->setItemDelegate(new RecentRowDelegate(list_));
    ccol->addWidget(list_);
    rcol->addWidget(recentCard);
    auto* orRow = new QHBoxLayout;
    auto lineFrame = [recent] {
        auto* l = new QFrame(recent);
        l->setFrameShape(QFrame::HLine);
        l->setObjectName(QStringLiteral("welcomeRule"));
        return l;
    };
    orRow->addWidget(lineFrame(), 1);
    orWord_ = new LineLabel(recent);
    orRow->addWidget(orWord_);
    orRow->addWidget(lineFrame(), 1);
    rcol->addLayout(orRow);
    auto* recentRow = new QHBoxLayout;
    openOther_ = actionButton(QStringLiteral("folder"), false, recent);
    createNew_ = actionButton(QStringLiteral("add"), true, recent);
    recentRow->addWidget(openOther_, 1);
    recentRow->addWidget(createNew_, 1);
    rcol->addLayout(recentRow);
    syncRecent_ = actionButton(QStringLiteral("cloud"), false, recent);
    rcol->addWidget(syncRecent_);
    rcol->addStretch(1);
    layouts_->addWidget(recent);
    recentLayout_ = recent;
    connect(createNew_, &QPushButton::clicked, this, &VaultWelcomeScreen::createRequested);
    connect(openOther_, &QPushButton::clicked, this, &VaultWelcomeScreen::openOtherRequested);
    connect(syncRecent_, &QPushButton::clicked, this, &VaultWelcomeScreen::syncRequested);
    auto openItem = [this](QListWidgetItem* item) {
        if (item) emit openRecentRequested(item->data(kPathRole).toString());
    };
    connect(list_, &QListWidget::itemActivated, this, openItem);
    connect(list_, &QListWidget::itemClicked, this, openItem);
    // Tab goes through the layouts in their order whenever the recent one was built.
    QWidget* before = syncFirst_;
    for (QWidget* w : std::initializer_list<QWidget*>{list_, openOther_, createNew_, syncRecent_}) {
        QWidget::setTabOrder(before, w);
        before = w;
    }
    retranslateRecent();
}

QPushButton* VaultWelcomeScreen::createButton() const { return showsRecent() ? createNew_ : start_; }
QPushButton* VaultWelcomeScreen::openButton() const { return showsRecent() ? openOther_ : openExisting_; }
QPushButton* VaultWelcomeScreen::syncButton() const { return showsRecent() ? syncRecent_ : syncFirst_; }

void VaultWelcomeScreen::setRecents(const QStringList& paths) {
    recents_.clear();
    for (const QString& p : paths)
        if (!p.trimmed().isEmpty()) recents_ << p;
    if (!recents_.isEmpty()) buildRecent();
    if (recentLayout_) fillRecentList();
    layouts_->setCurrentWidget(recents_.isEmpty() ? firstLayout_ : recentLayout_);
    layouts_->setFixedHeight(layouts_->currentWidget()->sizeHint().height());
}

void VaultWelcomeScreen::fillRecentList() {
    list_->clear();
    for (const QString& p : std::as_const(recents_)) {
        const QString label = readVaultLabel(p);
        auto* item = new QListWidgetItem(iconFontIcon(QStringLiteral("folder"), brandColor(), 20),
                                         label + QLatin1Char('\n') + QDir::toNativeSeparators(p), list_);
        item->setData(kPathRole, p);
        item->setData(kLabelRole, label);
        item->setData(Qt::AccessibleTextRole, label);
        item->setData(Qt::AccessibleDescriptionRole, QDir::toNativeSeparators(p));
        item->setToolTip(QDir::toNativeSeparators(p));
    }
    badge_->setText(QString::number(recents_.size()));
    badge_->setAccessibleName(badge_->text());
    QStyleOptionViewItem option;
    option.initFrom(list_);
    const int rowHeight = list_->itemDelegate()->sizeHint(option, QModelIndex()).height();
    list_->setFixedHeight(std::min(5, std::max<int>(1, int(recents_.size()))) * rowHeight + 6);
}

QListWidget* VaultWelcomeScreen::recentList() const {
    auto* self = const_cast<VaultWelcomeScreen*>(this);
    if (!recentLayout_) {
        self->buildRecent();
        self->fillRecentList();
    }
    return list_;
}

QLabel* VaultWelcomeScreen::badge() const {
    recentList();
    return badge_;
}

void VaultWelcomeScreen::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    createButton()->setFocus(event->reason());
}

void VaultWelcomeScreen::retranslate() {
    if (slogan_) slogan_->setText(localized(QStringLiteral("Simple · Secure · Smart"), QStringLiteral("简单 · 安心 · 灵犀")));
    const QString titles[] = {localized(QStringLiteral("Simple"), QStringLiteral("简单")), localized(QStringLiteral("Secure"), QStringLiteral("安心")),
                              localized(QStringLiteral("Smart"), QStringLiteral("灵犀"))};
    const QString texts[] = {
        localized(QStringLiteral("Rich Text · Bidirectional Links · Knowledge Graph"), QStringLiteral("富文本编辑 · 双向链接 · 知识图谱")),
        localized(QStringLiteral("End-to-End Encryption · Offline First · Local Storage"), QStringLiteral("端到端加密 · 离线优先 · 本地存储")),
        localized(QStringLiteral("AI Assistant · Agent API · Tool Calling"), QStringLiteral("AI 助手 · Agent API · 工具调用"))};
    for (int i = 0; i < 3; ++i) {
        pillarTitles_[i]->setText(titles[i]);
        pillarTexts_[i]->setText(texts[i]);
    }
    setCaption(start_, localized(QStringLiteral("Create a vault to get started"), QStringLiteral("创建笔记库，开始旅程")));
    setCaption(openExisting_, localized(QStringLiteral("Open Existing Vault"), QStringLiteral("打开已有笔记库")));
    setCaption(syncFirst_, localized(QStringLiteral("Sync from Cloud"), QStringLiteral("从云端同步")));
    retranslateRecent();
    layouts_->setFixedHeight(layouts_->currentWidget()->sizeHint().height());
}

void VaultWelcomeScreen::retranslateRecent() {
    if (!recentLayout_) return;
    setCaption(syncRecent_, localized(QStringLiteral("Sync from Cloud"), QStringLiteral("从云端同步")));
    recentTitle_->setText(localized(QStringLiteral("Open Recent Vault"), QStringLiteral("打开最近笔记库")));
    list_->setAccessibleName(recentTitle_->text());
    orWord_->setText(localized(QStringLiteral("or"), QStringLiteral("或者")));
    setCaption(openOther_, localized(QStringLiteral("Open Other"), QStringLiteral("打开其他")));
    setCaption(createNew_, localized(QStringLiteral("Create New Vault"), QStringLiteral("新建笔记库")));
}

}  // namespace skerrow
