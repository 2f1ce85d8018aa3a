#include "ui/vault_centre/maintenance_center_panel.h"

#include "ui/home/snack_bar.h"
#include "widgets/common/refocus.h"
#include "widgets/common/theme_roles.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "utils/next_emission.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/url_input_field.h"

#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace skerrow::vault_centre {

namespace {

QString L(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QLabel* heading(const QString& text, QWidget* parent, int size = 18) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(size + 2);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setAccessibleName(text);
    return l;
}

// Secondary text (captions, empty lists, times): the theme's text colour a little lighter,
// legible on the theme's background in light and dark, unlike the border grey.
QString secondaryTextStyle(const QWidget* w) {
    QColor c = (w ? w->palette() : QApplication::palette()).color(QPalette::WindowText);
    c.setAlphaF(0.72f);
    return QStringLiteral("color: rgba(%1, %2, %3, %4);")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 2);
}

// One line cut in the middle to the width the row leaves it (a long folder path would widen the
// section past the centre), the whole text in its tooltip and accessible name.
class MiddleElided final : public QLabel {
public:
    MiddleElided(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setToolTip(full_);
        setAccessibleName(full_);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel::setText(full_);
    }
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString full_;
};

QLabel* subheading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setStyleSheet(secondaryTextStyle(parent));
    l->setAccessibleName(text);
    return l;
}

QLabel* small(const QString& text, QWidget* parent, int size = 12) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(size);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

// Text of at most a few lines that ends in "…" when it needs more, rather than losing its end
// unseen below the last line; the whole text stays its accessible name and its tooltip.
class ElidedLines final : public QLabel {
public:
    ElidedLines(QString text, int lines, int pixelSize, QWidget* parent) : QLabel(parent), full_(std::move(text)), lines_(lines) {
        QFont f = font();
        f.setPixelSize(pixelSize);
        setFont(f);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setText(full_);
        setAccessibleName(full_);
        setMaximumHeight(lines_ * fontMetrics().lineSpacing() + 2);
    }
    // Any width will do: a long word (an address) is cut, never widening the list past its view.
    QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 4, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {minimumSizeHint().width(), QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    void fit() {
        const int width = contentsRect().width();
        if (width <= 0) return;
        QTextLayout layout(full_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList shown;
        bool cut = false;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (shown.size() == lines_ - 1) {
                const QString rest = full_.mid(line.textStart());
                const QString last = fontMetrics().elidedText(rest, Qt::ElideRight, width);
                cut = last != rest;
                shown << last;
                break;
            }
            shown << full_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        const QString text = cut ? shown.join(QLatin1Char('\n')) : full_;
        if (text != QLabel::text()) setText(text);
        setToolTip(cut ? full_ : QString());
    }

    QString full_;
    int lines_;
};

// A row: icon glyph, title, subtitle and a trailing glyph; the whole row is one button.
QPushButton* actionTile(const QString& icon, const QString& title, const QString& subtitle, const QString& trailing,
                        QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(title);
    b->setAccessibleDescription(subtitle);
    b->setMinimumHeight(52);
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(8, 6, 8, 6);
    auto* i = new QLabel(icon, b);
    i->setFixedWidth(24);
    row->addWidget(i);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    auto* t = new QLabel(title, b);
    QFont tf = t->font();
    tf.setPixelSize(14);
    t->setFont(tf);
    col->addWidget(t);
    if (!subtitle.isEmpty()) {
        QLabel* sub = small(subtitle, b);
        col->addWidget(sub);
        // A button does not grow with its label's wrapped lines: room for them is made here.
        const int lines = 1 + sub->fontMetrics().horizontalAdvance(subtitle) / 360;
        b->setMinimumHeight(36 + lines * (sub->fontMetrics().lineSpacing() + 1) + 8);
    }
    row->addLayout(col, 1);
    row->addWidget(new QLabel(trailing, b));
    for (QLabel* l : b->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return b;
}

QFrame* divider(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: palette(midlight);"));
    return f;
}

QPushButton* textButton(const QString& text, QWidget* parent, const QString& color = {}) {
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));  // not a mnemonic
    auto* b = new QPushButton(shown, parent);
    b->setAccessibleName(text);
    if (!color.isEmpty()) b->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return b;
}

struct NavRow {
    Section section;
    QString icon;
    QString selectedIcon;
};

const QList<NavRow>& navRows() {
    static const QList<NavRow> rows = {{Section::security, QStringLiteral("🛡"), QStringLiteral("🛡")},
                                       {Section::data, QStringLiteral("🗄"), QStringLiteral("🗄")},
                                       {Section::repair, QStringLiteral("🔧"), QStringLiteral("🔧")},
                                       {Section::sync, QStringLiteral("⟳"), QStringLiteral("⟳")},
                                       {Section::trash, QStringLiteral("🗑"), QStringLiteral("🗑")}};
    return rows;
}

QString withAlpha(const QString& color, double alpha) {
    QColor c(color);
    if (!c.isValid()) c = QColor(0x75, 0x75, 0x75);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(alpha * 255));
}

// Icon and colour of the sync state, by the same rule as its text.
std::pair<QString, QString> syncStatusVisual(bool enabled, const std::optional<QString>& status) {
    if (enabled && status) {
        if (*status == QLatin1String("syncing")) return {QStringLiteral("⟳"), QStringLiteral("#1e88e5")};
        if (*status == QLatin1String("error")) return {QStringLiteral("⛔"), QStringLiteral("#e53935")};
        if (*status == QLatin1String("conflict")) return {QStringLiteral("⚠"), QStringLiteral("#ef6c00")};
        if (*status == QLatin1String("idle")) return {QStringLiteral("✔"), QStringLiteral("#43a047")};
    }
    return {QStringLiteral("☁̸"), QStringLiteral("#757575")};
}

// An activity kind's mark: a glyph of the icon font, which takes the kind's colour (an emoji
// such as the bin draws its own colours and ignores it), and the kind's name for screen readers.
struct ActivityVisual {
    QString glyph;
    QString color;
    QString name;
};

ActivityVisual activityTypeVisual(const QString& type) {
    const AppLocalizations& t = S::current();
    if (type == QLatin1String("upload")) return {QStringLiteral("upload"), QStringLiteral("#1e88e5"), t.sync_activity_kind_upload()};
    if (type == QLatin1String("download")) return {QStringLiteral("download"), QStringLiteral("#00897b"), t.sync_activity_kind_download()};
    if (type == QLatin1String("merge")) return {QStringLiteral("swap_horiz"), QStringLiteral("#8e24aa"), t.sync_activity_kind_merge()};
    if (type == QLatin1String("conflict")) return {QStringLiteral("warning"), QStringLiteral("#ef6c00"), t.sync_activity_kind_conflict()};
    if (type == QLatin1String("delete")) return {QStringLiteral("delete"), QStringLiteral("#e57373"), t.sync_activity_kind_delete()};
    if (type == QLatin1String("error")) return {QStringLiteral("error"), QStringLiteral("#e53935"), t.sync_activity_kind_error()};
    if (type == QLatin1String("syncComplete"))
        return {QStringLiteral("check_circle"), QStringLiteral("#43a047"), t.sync_activity_kind_complete()};
    return {QStringLiteral("info"), QStringLiteral("#9e9e9e"), t.sync_activity_kind_info()};
}

QString unlockBadgeText(const QString& mode) {
    if (mode == QLatin1String("biometric")) return L("Biometric", "生物识别");
    if (mode == QLatin1String("trust_device")) return L("Trusted", "已信任");
    return L("Password", "密码");
}

QString migrationCountsText(const std::optional<MigrationStatus>& s) {
    if (!s) return L("Counting notes...", "正在统计笔记...");
    return L("%1 note(s): %2 in the current format, %3 to migrate, %4 waiting for their note password",
             "%1 个笔记：%2 个为当前格式，%3 个待迁移，%4 个需要笔记密码")
        .arg(s->total)
        .arg(s->alreadyMigrated)
        .arg(s->needsMigration - s->requiresNp)
        .arg(s->requiresNp);
}

QString migrationReportText(const std::optional<MigrationReport>& r) {
    if (!r) return L("No migration report yet", "尚无迁移报告");
    return (r->dryRun ? L("Newest report (dry run, %1): %2 succeeded, %3 failed, %4 skipped, %5 need a note password",
                          "最新报告（试运行，%1）：成功 %2，失败 %3，跳过 %4，需要笔记密码 %5")
                      : L("Newest report (%1): %2 succeeded, %3 failed, %4 skipped, %5 need a note password",
                          "最新报告（%1）：成功 %2，失败 %3，跳过 %4，需要笔记密码 %5"))
        .arg(r->startedAt.left(19).replace(QLatin1Char('T'), QLatin1Char(' ')))
        .arg(r->summary.success)
        .arg(r->summary.failed)
        .arg(r->summary.skipped)
        .arg(r->summary.requiresNp);
}

}  // namespace

QString sectionName(Section s) {
    switch (s) {
        case Section::security: return QStringLiteral("security");
        case Section::data: return QStringLiteral("data");
        case Section::repair: return QStringLiteral("repair");
        case Section::sync: return QStringLiteral("sync");
        case Section::trash: return QStringLiteral("trash");
    }
    return {};
}

std::optional<Section> sectionFromName(const QString& name) {
    for (const NavRow& r : navRows())
        if (sectionName(r.section) == name) return r.section;
    return std::nullopt;
}

QString sectionLabel(Section s) {
    switch (s) {
        case Section::security: return L("Vault Security", "库安全");
        case Section::data: return L("Data", "数据");
        case Section::repair: return L("Diagnostics & Repair", "诊断与修复");
        case Section::sync: return L("Sync", "同步");
        case Section::trash: return L("Trash", "回收站");
    }
    return L("Vault Center", "库中心");
}

MaintenanceCenterPanel::MaintenanceCenterPanel(const QString& initialSection, Values values, std::shared_ptr<Actions> actions,
                                               QWidget* parent)
    : QWidget(parent), values_(std::move(values)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("vaultCentre"));
    setAccessibleName(L("Vault Center", "库中心"));
    setAutoFillBackground(true);
    section_ = sectionFromName(initialSection).value_or(Section::security);
    localUnlockMode_ = values_.unlockMode;
    localSyncEnabled_ = values_.syncEnabled;
    localSyncInterval_ = values_.syncIntervalSeconds;
    localSyncReminders_ = values_.syncReminders;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    notices_ = new SnackBar(this);
    rebuild();
}

MaintenanceCenterPanel::~MaintenanceCenterPanel() { *alive_ = false; }

void MaintenanceCenterPanel::setValues(Values v) {
    if (v.unlockMode != values_.unlockMode) localUnlockMode_ = v.unlockMode;
    if (v.syncEnabled != values_.syncEnabled) localSyncEnabled_ = v.syncEnabled;
    if (v.syncIntervalSeconds != values_.syncIntervalSeconds) localSyncInterval_ = v.syncIntervalSeconds;
    if (v.syncReminders != values_.syncReminders) localSyncReminders_ = v.syncReminders;
    values_ = std::move(v);
    rebuild();
}

QSize MaintenanceCenterPanel::sizeHint() const {
    // Wide, the centre takes its full size (the host bounds it by the window) rather than the
    // least its rail and rows need, which cut their titles.
    const QSize own = QWidget::sizeHint();
    return narrow() ? own : own.expandedTo(QSize(kWideWidth, kWideHeight));
}

bool MaintenanceCenterPanel::narrow() const {
    if (narrowOverride_) return *narrowOverride_;
    const QWidget* w = window();
    return w && w->width() < kNarrowBelow;
}

void MaintenanceCenterPanel::setNarrowOverride(std::optional<bool> n) {
    narrowOverride_ = n;
    rebuild();
}

void MaintenanceCenterPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (lastNarrow_ != narrow()) rebuild();
}

MaintenanceCenterPanel::Badge MaintenanceCenterPanel::unlockModeBadge() const {
    const QString& mode = values_.unlockMode;
    const QPalette& p = palette();
    if (mode == QLatin1String("biometric"))
        return {unlockBadgeText(mode), QStringLiteral("☝"), values_.primaryColor.isValid() ? values_.primaryColor : p.color(QPalette::Highlight)};
    if (mode == QLatin1String("trust_device"))
        return {unlockBadgeText(mode), QStringLiteral("🛡"), values_.tertiaryColor.isValid() ? values_.tertiaryColor : p.color(QPalette::Link)};
    // The muted text colour.
    QColor muted = p.color(QPalette::WindowText);
    muted.setAlphaF(1.0);
    muted = QColor::fromRgbF(muted.redF() * 0.6 + p.color(QPalette::Window).redF() * 0.4,
                             muted.greenF() * 0.6 + p.color(QPalette::Window).greenF() * 0.4,
                             muted.blueF() * 0.6 + p.color(QPalette::Window).blueF() * 0.4);
    return {unlockBadgeText(mode), QStringLiteral("🔒"), muted};
}

void MaintenanceCenterPanel::snack(const QString& text) {
    actions_->showSnack(text);
}

template <typename F>
void MaintenanceCenterPanel::start(F&& f) {
    auto t = f();
    Q_UNUSED(t);
}

void MaintenanceCenterPanel::rebuild() {
    lastNarrow_ = narrow();
    // The window's own focus, which it keeps while another window (a file picker) is active.
    QWidget* focused = window() ? window()->focusWidget() : QApplication::focusWidget();
    const bool hadFocus = focused && isAncestorOf(focused);
    const QString focusedName = hadFocus ? focused->accessibleName() : QString();
    // Hiding the focused control would pass the keyboard to whatever follows in the window,
    // behind the centre: the panel holds it until the new controls show.
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    auto* col = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = col->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setProperty("dying", true);
            w->deleteLater();
        }
        delete item;
    }
    col->addWidget(buildHeader());
    col->addWidget(buildVaultCard());
    if (!narrow()) {
        auto* body = new QWidget(this);
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(buildRail());
        row->addWidget(buildContent(), 1);
        col->addWidget(body, 1);
    } else if (showDetail_) {
        col->addWidget(buildContent(), 1);
    } else {
        col->addWidget(buildSectionList(), 1);
    }
    if (hadFocus) refocusAfterRebuild(this, focusedName);
    emit rebuilt();
}

QWidget* MaintenanceCenterPanel::buildHeader() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("vaultCentreHeader"));
    bar->setStyleSheet(QStringLiteral("#vaultCentreHeader { border-bottom: 1px solid palette(midlight); }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 8, 8);
    const bool detail = narrow() && showDetail_;
    if (detail) {
        auto* back = new QToolButton(bar);
        back->setText(QStringLiteral("←"));
        back->setToolTip(L("Back", "返回"));
        back->setAccessibleName(L("Back", "返回"));
        connect(back, &QToolButton::clicked, this, [this] {
            showDetail_ = false;
            rebuild();
        });
        row->addWidget(back);
    } else {
        row->addWidget(new QLabel(QStringLiteral("🖥"), bar));
    }
    auto* title = heading(detail ? sectionLabel(section_) : L("Vault Center", "库中心"), bar, 14);
    title->setObjectName(QStringLiteral("vaultCentreTitle"));
    row->addWidget(title, 1);
    auto* close = new QToolButton(bar);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(L("Close", "关闭"));
    close->setAccessibleName(L("Close", "关闭"));
    connect(close, &QToolButton::clicked, this, [this] {
        actions_->close();
    });
    row->addWidget(close);
    return bar;
}

QWidget* MaintenanceCenterPanel::buildVaultCard() {
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("vaultCard"));
    card->setStyleSheet(QStringLiteral("#vaultCard { border-bottom: 1px solid palette(midlight); background: palette(alternate-base); }"));
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(16, 12, 16, 12);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("🔒"), card);
    icon->setFixedSize(48, 48);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background: palette(highlight); border-radius: 8px; font-size: 20px;"));
    row->addWidget(icon);
    auto* col = new QVBoxLayout;
    auto* line = new QHBoxLayout;
    auto* label = heading(values_.vaultLabel, card, 14);
    label->setObjectName(QStringLiteral("vaultCardLabel"));
    line->addWidget(label);
    auto* count = small(QStringLiteral("%1 %2").arg(values_.noteCount).arg(L("notes", "篇笔记")), card, 11);
    count->setObjectName(QStringLiteral("vaultCardCount"));
    count->setWordWrap(false);
    count->setStyleSheet(QStringLiteral("padding: 1px 6px; border-radius: 6px; background: palette(midlight);"));
    line->addWidget(count);
    const Badge b = unlockModeBadge();
    auto* badge = small(b.icon + QLatin1Char(' ') + b.text, card, 11);
    badge->setObjectName(QStringLiteral("unlockBadge"));
    badge->setAccessibleName(b.text);
    badge->setWordWrap(false);
    // The badge colour on itself at 15 %.
    badge->setStyleSheet(QStringLiteral("padding: 1px 6px; border-radius: 6px; color: %1; background: %2;")
                             .arg(b.color.name(), withAlpha(b.color.name(), 0.15)));
    line->addWidget(badge);
    line->addStretch(1);
    col->addLayout(line);
    auto* path = small(QDir::toNativeSeparators(values_.vaultDir), card, 11);
    path->setWordWrap(false);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(path);
    row->addLayout(col, 1);
    auto* actions = new QHBoxLayout;
    auto* sw = textButton(L("Switch Vault", "切换库"), card);
    connect(sw, &QPushButton::clicked, this, [this] {
        actions_->switchVault();
    });
    auto* rename = new QToolButton(card);
    rename->setText(QStringLiteral("✎"));
    rename->setToolTip(L("Rename", "重命名"));
    rename->setAccessibleName(L("Rename", "重命名"));
    connect(rename, &QToolButton::clicked, this, [this] {
        start([a = actions_] { return a->renameVault(); });
    });
    actions->addWidget(sw);
    actions->addWidget(rename);
    if (narrow()) {
        outer->addLayout(row);
        actions->insertStretch(0, 1);
        outer->addLayout(actions);
    } else {
        row->addLayout(actions);
        outer->addLayout(row);
    }
    return card;
}

QWidget* MaintenanceCenterPanel::buildRail() {
    auto* rail = new QScrollArea(this);
    rail->setObjectName(QStringLiteral("vaultCentreRail"));
    rail->setStyleSheet(
        QStringLiteral("#vaultCentreRail { border: none; border-right: 1px solid palette(midlight); }"));
    rail->setFocusPolicy(Qt::NoFocus);  // its buttons are the Tab stops
    rail->setWidgetResizable(true);
    rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(rail);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(6, 8, 6, 8);
    col->setSpacing(2);
    // As wide as its longest label (in bold, as when chosen), so that no section name is cut.
    QFont bold = rail->font();
    bold.setPixelSize(13);
    bold.setWeight(QFont::DemiBold);
    int widest = 0;
    for (const NavRow& r : navRows())
        widest = std::max(widest, QFontMetrics(bold).horizontalAdvance(r.selectedIcon + QLatin1Char(' ') +
                                                                        sectionLabel(r.section)));
    for (const NavRow& r : navRows()) {
        const bool selected = r.section == section_;
        QFont rf = rail->font();
        rf.setPixelSize(13);
        rf.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        // "&" is not a mnemonic.
        const QString shown = QString(sectionLabel(r.section)).replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* b = new QPushButton((selected ? r.selectedIcon : r.icon) + QLatin1Char(' ') + shown, inner);
        b->setFont(rf);
        b->setToolTip(sectionLabel(r.section));
        b->setObjectName(QStringLiteral("nav-") + sectionName(r.section));
        b->setAccessibleName(sectionLabel(r.section));
        b->setCheckable(true);
        b->setChecked(selected);
        b->setFlat(!selected);
        b->setStyleSheet(selected ? QStringLiteral("text-align: left; padding: 6px 4px; background: palette(highlight); color: palette(highlighted-text); border-radius: 8px;")
                                  : QStringLiteral("text-align: left; padding: 6px 4px;"));
        const Section s = r.section;
        connect(b, &QPushButton::clicked, this, [this, s] { selectSection(s); });
        col->addWidget(b);
    }
    col->addStretch(1);
    rail->setWidget(inner);
    // Label, button padding and a little air, the layout's margins and room for a scroll bar.
    rail->setFixedWidth(std::clamp(widest + 8 + 12 + 12 + rail->verticalScrollBar()->sizeHint().width(), 140, 240));
    return rail;
}

QWidget* MaintenanceCenterPanel::buildSectionList() {
    // Every section stays reachable in a low window: the list scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("vaultCentreSections"));
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(8, 8, 8, 8);
    for (const NavRow& r : navRows()) {
        auto* b = actionTile(r.icon, sectionLabel(r.section), QString(), QStringLiteral("›"), list);
        b->setObjectName(QStringLiteral("nav-") + sectionName(r.section));
        const Section s = r.section;
        connect(b, &QPushButton::clicked, this, [this, s] { selectSection(s); });
        col->addWidget(b);
    }
    col->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

void MaintenanceCenterPanel::selectSection(Section s) {
    section_ = s;
    if (narrow()) showDetail_ = true;
    rebuild();
    afterSelect(s);
}

void MaintenanceCenterPanel::afterSelect(Section s) {
    if (s == Section::trash && trashItems_.isEmpty() && !trashLoading_) start([this] { return loadTrash(); });
}

QWidget* MaintenanceCenterPanel::buildContent() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("vaultCentreContent"));
    scroll->setFocusPolicy(Qt::NoFocus);  // the section's controls are the Tab stops; it follows them
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    QWidget* content = nullptr;
    switch (section_) {
        case Section::security: content = buildSecurity(); break;
        case Section::data: content = buildData(); break;
        case Section::repair: content = buildRepair(); break;
        case Section::sync: content = buildSync(); break;
        case Section::trash: content = buildTrash(); break;
    }
    content->setObjectName(QStringLiteral("section-") + sectionName(section_));
    content->setAccessibleName(sectionLabel(section_));
    scroll->setWidget(content);
    return scroll;
}

// ---- security ----

QWidget* MaintenanceCenterPanel::buildSecurity() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 16, 20, 16);
    col->addWidget(heading(L("Vault Security", "库安全"), w));
    auto* change = actionTile(QStringLiteral("🔑"), L("Change Vault Password", "修改库密码"),
                              L("Change the password used to encrypt this vault", "更改用于加密此库的密码"), QStringLiteral("›"), w);
    connect(change, &QPushButton::clicked, this, [this] {
        start([a = actions_] { return a->changePassword(); });
    });
    col->addWidget(change);
    col->addWidget(divider(w));
    col->addWidget(subheading(L("Unlock Mode", "解锁方式"), w));
    struct Mode {
        QString value, icon, title, subtitle, warning;
        bool enabled;
    };
    const QString bioSubtitle = L("Verify with fingerprint/face to unlock.", "验证指纹/面容后自动解锁。");
    const QList<Mode> modes = {
        {QStringLiteral("password"), QStringLiteral("🔒"), L("Always Ask Password", "每次输入密码"),
         L("Maximum security. No credentials stored.", "最高安全性，不存储任何密钥材料。"), {}, true},
        {QStringLiteral("biometric"), QStringLiteral("☝"), L("Biometric Unlock", "生物识别解锁") + QLatin1Char(' ') + L("(Recommended)", "（推荐）"),
         values_.biometricSupported ? bioSubtitle
                                    : bioSubtitle + QLatin1Char('\n') + L("Biometrics not available on this device", "此设备不支持或未配置生物识别"),
         {}, values_.biometricSupported},
        {QStringLiteral("trust_device"), QStringLiteral("✔"), L("Trust This Device", "信任此设备"),
         L("Auto-unlock without verification. Private devices only.", "自动解锁，无需验证。仅限私人设备。"),
         L("Not recommended on shared devices", "不建议在共享设备上开启"), true},
    };
    for (const Mode& m : modes) {
        auto* b = new QPushButton(w);
        b->setObjectName(QStringLiteral("unlock-") + m.value);
        b->setFlat(true);
        b->setCheckable(true);
        b->setChecked(m.value == localUnlockMode_);
        b->setEnabled(m.enabled);
        b->setAccessibleName(m.title);
        b->setAccessibleDescription(m.subtitle);
        b->setMinimumHeight(m.warning.isEmpty() ? 56 : 72);
        auto* row = new QHBoxLayout(b);
        row->addWidget(new QLabel(m.value == localUnlockMode_ ? QStringLiteral("◉") : QStringLiteral("○"), b));
        row->addWidget(new QLabel(m.icon, b));
        auto* c = new QVBoxLayout;
        auto* t = new QLabel(m.title, b);
        QFont f = t->font();
        f.setPixelSize(14);
        if (m.value == localUnlockMode_) f.setWeight(QFont::DemiBold);
        t->setFont(f);
        c->addWidget(t);
        c->addWidget(small(m.subtitle, b));
        if (!m.warning.isEmpty()) {
            auto* warn = small(QStringLiteral("⚠ ") + m.warning, b, 11);
            warn->setStyleSheet(QStringLiteral("color: #c62828;"));
            c->addWidget(warn);
        }
        row->addLayout(c, 1);
        for (QLabel* l : b->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString mode = m.value;
        connect(b, &QPushButton::clicked, this, [this, mode] { start([this, mode] { return chooseUnlockMode(mode); }); });
        col->addWidget(b);
    }
    col->addStretch(1);
    return w;
}

QCoro::Task<void> MaintenanceCenterPanel::chooseUnlockMode(QString mode) {
    if (mode == localUnlockMode_) co_return;
    const QString previous = localUnlockMode_;
    localUnlockMode_ = mode;
    rebuild();
    bool ok = false;
    std::weak_ptr<bool> alive = alive_;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        ok = co_await actions->unlockModeChanged(mode);
    } catch (const std::exception&) {
        ok = false;
    }
    if (alive.expired()) co_return;
    if (!ok) {
        localUnlockMode_ = previous;
        rebuild();
    }
}

// ---- data ----

QWidget* MaintenanceCenterPanel::buildData() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 16, 20, 16);
    col->addWidget(heading(L("Data", "数据"), w));
    col->addWidget(subheading(L("Backup", "备份"), w));
    auto* backup = actionTile(QStringLiteral("💾"), L("Backup Now", "立即备份"), L("Create instant backup", "创建即时备份"), QStringLiteral("▶"), w);
    connect(backup, &QPushButton::clicked, this, [this] { start([this] { return backupNow(); }); });
    col->addWidget(backup);
    auto* open = actionTile(QStringLiteral("📂"), L("Open Backup Directory", "打开备份目录"), L("View all backups", "查看所有备份"), QStringLiteral("↗"), w);
    connect(open, &QPushButton::clicked, this, [this] {
        actions_->openBackupsFolder();
    });
    col->addWidget(open);
    col->addWidget(subheading(L("Scheduled Backup", "定时备份"), w));
    auto* daily = new QCheckBox(L("Daily Backup", "每日备份"), w);
    daily->setObjectName(QStringLiteral("dailyBackup"));
    daily->setAccessibleName(L("Daily Backup", "每日备份"));
    daily->setChecked(values_.autoBackupEnabled);
    auto* timeRow = new QHBoxLayout;
    auto* timeLabel = new QLabel(L("Backup Time", "备份时间"), w);
    auto* time = new QTimeEdit(QTime(std::clamp(values_.autoBackupHour, 0, 23), std::clamp(values_.autoBackupMinute, 0, 59)), w);
    time->setObjectName(QStringLiteral("dailyBackupTime"));
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    time->setAccessibleName(L("Backup Time", "备份时间"));
    if (auto* edit = time->findChild<QLineEdit*>()) edit->setAccessibleName(L("Backup Time", "备份时间"));
    time->setEnabled(values_.autoBackupEnabled);
    timeLabel->setBuddy(time);
    timeRow->addWidget(timeLabel);
    timeRow->addWidget(time);
    timeRow->addStretch(1);
    col->addWidget(daily);
    col->addLayout(timeRow);
    QString when = values_.autoBackupEnabled && values_.nextBackup
                       ? L("Next backup: ", "下次备份：") + QLocale().toString(*values_.nextBackup, QStringLiteral("yyyy-MM-dd HH:mm"))
                       : L("Daily backup is off", "每日备份已关闭");
    if (!values_.scheduledBackupsDir.isEmpty())
        when += QStringLiteral("\n") + L("Folder: ", "目录：") + QDir::toNativeSeparators(QDir::cleanPath(values_.scheduledBackupsDir));
    auto* next = new QLabel(when, w);
    next->setObjectName(QStringLiteral("nextBackup"));
    next->setWordWrap(true);
    QFont small = next->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    next->setFont(small);
    col->addWidget(next);
    auto changeSchedule = [this, daily, time] {
        const bool on = daily->isChecked();
        const QTime t = time->time();
        if (on == values_.autoBackupEnabled && t.hour() == values_.autoBackupHour && t.minute() == values_.autoBackupMinute) return;
        start([a = actions_, on, t] { return a->scheduledBackupChanged(on, t.hour(), t.minute()); });
    };
    connect(daily, &QCheckBox::toggled, this, [time, changeSchedule](bool on) {
        time->setEnabled(on);
        changeSchedule();
    });
    connect(time, &QTimeEdit::editingFinished, this, changeSchedule);
    col->addWidget(subheading(L("Vault Migration", "笔记库迁移"), w));
    auto* exportPkg = actionTile(QStringLiteral("📦⬇"), L("Export Vault Package (.nbk)", "导出笔记库包 (.nbk)"),
                                 L("Full vault backup for migration", "完整笔记库备份用于迁移"), QStringLiteral("▶"), w);
    exportPkg->setObjectName(QStringLiteral("exportVaultPackage"));
    exportPkg->setAccessibleName(L("Export Vault Package (.nbk)", "导出笔记库包 (.nbk)"));
    connect(exportPkg, &QPushButton::clicked, this, [this] {
        start([a = actions_] { return a->exportVaultPackage(); });
    });
    col->addWidget(exportPkg);
    auto* importPkg = actionTile(QStringLiteral("📦⬆"), L("Import Vault Package (.nbk)", "导入笔记库包 (.nbk)"),
                                 L("Full vault import and switch", "完整导入笔记库并切换"), QStringLiteral("›"), w);
    importPkg->setObjectName(QStringLiteral("importVaultPackage"));
    importPkg->setAccessibleName(L("Import Vault Package (.nbk)", "导入笔记库包 (.nbk)"));
    connect(importPkg, &QPushButton::clicked, this, [this] {
        start([a = actions_] { return a->importVaultPackage(); });
    });
    col->addWidget(importPkg);
    auto* notesPkg = actionTile(QStringLiteral("📝"), L("Import Notes Package (.qvn)", "导入笔记包 (.qvn)"),
                                L("Append selected notes to current vault", "将选中笔记追加到当前库"), QStringLiteral("›"), w);
    connect(notesPkg, &QPushButton::clicked, this, [this] {
        start([a = actions_] { return a->importNotesPackage(); });
    });
    col->addWidget(notesPkg);
    col->addWidget(subheading(L("Cleanup", "清理"), w));
    auto* clean = actionTile(QStringLiteral("🧹"), L("Clean Attachments", "清理附件"), L("Remove orphaned resources", "移除未引用的资源"), QStringLiteral("›"), w);
    connect(clean, &QPushButton::clicked, this, [this] {
        start([a = actions_] { return a->cleanOrphans(); });
    });
    col->addWidget(clean);
    col->addStretch(1);
    return w;
}

QCoro::Task<void> MaintenanceCenterPanel::backupNow() {
    std::weak_ptr<bool> alive = alive_;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        const QString file = co_await actions->backupNow();
        if (alive.expired()) co_return;
        snack(L("Backup complete: ", "备份完成：") + QFileInfo(file).fileName());
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        snack(L("Backup failed: ", "备份失败：") + errorText(e));
    }
}

// ---- repair ----

QWidget* MaintenanceCenterPanel::buildRepair() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 16, 20, 16);
    col->addWidget(heading(L("Diagnostics & Repair", "诊断与修复"), w));
    col->addWidget(subheading(L("Diagnostics & Repair", "诊断与修复"), w));
    auto* index = actionTile(QStringLiteral("↻"), L("Rebuild Index", "重建索引"),
                             L("Delete and rebuild search index, backlinks, and tag index", "删除并重新构建搜索索引、反向链接和标签索引"),
                             QStringLiteral("›"), w);
    connect(index, &QPushButton::clicked, this, [this] { start([this] { return runProgress(0); }); });
    col->addWidget(index);
    auto* registry = actionTile(QStringLiteral("🕘"), L("Recover Note Registry", "恢复笔记注册表"),
                                L("Restore note index from backup snapshot if notes are missing from the list",
                                  "从备份快照恢复笔记索引，适用于笔记列表意外为空的情况"),
                                QStringLiteral("›"), w);
    connect(registry, &QPushButton::clicked, this, [this] { start([this] { return runProgress(1); }); });
    col->addWidget(registry);
    auto* scan = actionTile(QStringLiteral("✅"), L("Check Note Integrity", "检查笔记完整性"),
                            L("Scan all note files and check data format integrity", "扫描所有笔记文件，检查数据格式是否正确"),
                            QStringLiteral("›"), w);
    connect(scan, &QPushButton::clicked, this, [this] { start([this] { return doScanNotes(); }); });
    col->addWidget(scan);
    auto* reset = actionTile(QStringLiteral("☁"), L("Rebuild Sync State", "重建同步状态"),
                             L("If sync appears stuck or out-of-sync, rebuild local sync state to re-align with the cloud.",
                               "如果同步看起来卡住或不一致，可重建本地同步状态让同步状态重新与云端一致。"),
                             QStringLiteral("›"), w);
    connect(reset, &QPushButton::clicked, this, [this] {
        start([a = actions_] { return a->resetSyncState(); });
    });
    col->addWidget(reset);
    col->addWidget(subheading(L("Restore Backup", "恢复备份"), w));
    auto* restore = textButton(QStringLiteral("⟲ ") + L("Select Backup File", "选择备份文件"), w);
    restore->setAccessibleName(L("Select Backup File", "选择备份文件"));
    connect(restore, &QPushButton::clicked, this, [this] { start([this] { return doRestoreBackup(); }); });
    auto* row = new QHBoxLayout;
    row->addWidget(restore);
    row->addStretch(1);
    col->addLayout(row);
    col->addWidget(subheading(L("Migration", "迁移"), w));
    migrationCountsLabel_ = small(migrationCountsText(migrationCounts_), w, 12);
    migrationCountsLabel_->setObjectName(QStringLiteral("migrationCounts"));
    migrationCountsLabel_->setAccessibleName(migrationCountsLabel_->text());
    migrationCountsLabel_->setWordWrap(true);
    col->addWidget(migrationCountsLabel_);
    auto* dry = textButton(L("Dry Run", "试运行"), w);
    dry->setAccessibleName(L("Dry Run", "试运行"));
    auto* migrate = textButton(L("Migrate", "迁移"), w);
    migrate->setAccessibleName(L("Migrate", "迁移"));
    connect(dry, &QPushButton::clicked, this, [this] { start([this] { return doMigrate(true); }); });
    connect(migrate, &QPushButton::clicked, this, [this] { start([this] { return doMigrate(false); }); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(dry);
    buttons->addWidget(migrate);
    buttons->addStretch(1);
    col->addLayout(buttons);
    migrationReportLabel_ = small(migrationReportText(migrationReport_), w, 11);
    migrationReportLabel_->setObjectName(QStringLiteral("migrationReport"));
    migrationReportLabel_->setAccessibleName(migrationReportLabel_->text());
    migrationReportLabel_->setWordWrap(true);
    col->addWidget(migrationReportLabel_);
    if (!migrationAsked_) {
        migrationAsked_ = true;
        start([this] { return refreshMigration(); });
    }
    col->addStretch(1);
    return w;
}

namespace {
// The progress dialog of a long action: a bar and a label, not closed by the user; with
// onCancel, a Cancel button that asks the action to stop.
struct ProgressDialog {
    QPointer<ModalOverlay> overlay;
    QPointer<QLabel> label;
    QPointer<QProgressBar> bar;
    static ProgressDialog show(QWidget* host, std::function<void()> onCancel = {}) {
        auto* panel = new QFrame;
        panel->setObjectName(QStringLiteral("vaultCentreProgress"));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAutoFillBackground(true);
        auto* col = new QVBoxLayout(panel);
        col->setContentsMargins(32, 24, 32, 24);
        auto* bar = new QProgressBar(panel);
        bar->setRange(0, 0);
        bar->setAccessibleName(L("Working", "处理中"));
        col->addWidget(bar);
        auto* label = new QLabel(L("Rebuilding index...", "正在重建索引..."), panel);
        label->setAlignment(Qt::AlignCenter);
        col->addWidget(label);
        if (onCancel) {
            auto* cancel = new QPushButton(L("Cancel", "取消"), panel);
            cancel->setObjectName(QStringLiteral("vaultCentreProgressCancel"));
            cancel->setAccessibleName(cancel->text());
            QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel, label, onCancel] {
                cancel->setEnabled(false);
                const QString stopping = L("Stopping after the current notes...", "正在当前笔记之后停止...");
                label->setText(stopping);
                label->setAccessibleName(stopping);
                onCancel();
            });
            col->addWidget(cancel, 0, Qt::AlignHCenter);
        }
        ModalOverlay::Options o;
        o.dismissOnBarrier = false;
        o.escapeCloses = false;
        auto* overlay = new ModalOverlay(host, panel, o);
        return {overlay, label, bar};
    }
    void close() {
        if (overlay) overlay->dismiss();
    }
};
}  // namespace

QCoro::Task<void> MaintenanceCenterPanel::runProgress(int kind) {
    std::weak_ptr<bool> alive = alive_;
    ProgressDialog dialog = ProgressDialog::show(this);
    QPointer<QLabel> label = dialog.label;
    QPointer<QProgressBar> bar = dialog.bar;
    RepairProgress progress = [label, bar](int done, int total) {
        if (bar) {
            bar->setRange(0, std::max(total, 1));
            bar->setValue(done);
        }
        if (label) label->setText(L("Checking %1/%2...", "正在检查 %1/%2...").arg(done).arg(total));
    };
    std::optional<RepairIndexReport> report;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        if (kind == 0) report = co_await actions->repairIndex(progress);
        if (kind == 1) report = co_await actions->recoverRegistry(progress);
    } catch (const std::exception&) {
        report.reset();
    }
    dialog.close();
    if (!report || alive.expired()) co_return;
    if (kind == 0) {
        if (!report->error)
            snack(localizedCount(report->count, QStringLiteral("Index rebuilt (%1 entry)"), QStringLiteral("Index rebuilt (%1 entries)"),
                                 QStringLiteral("索引已重建（%1 条记录）"))
                      .arg(report->count));
        else
            snack(L("Operation failed: ", "操作失败: ") + *report->error);
    } else {
        if (!report->error)
            snack(localizedCount(report->count, QStringLiteral("Note registry recovered (%1 note)"),
                                 QStringLiteral("Note registry recovered (%1 notes)"), QStringLiteral("笔记注册表已恢复（%1 条笔记）"))
                      .arg(report->count));
        else if (*report->error == QLatin1String("no_valid_snapshot"))
            snack(L("No valid backup snapshot found", "未找到可用的备份快照"));
        else
            snack(L("Operation failed: ", "操作失败: ") + *report->error);
    }
}

QCoro::Task<void> MaintenanceCenterPanel::doScanNotes() {
    std::weak_ptr<bool> alive = alive_;
    ProgressDialog dialog = ProgressDialog::show(this);
    QPointer<QLabel> label = dialog.label;
    RepairProgress progress = [label](int done, int total) {
        if (label) label->setText(L("Checking %1/%2...", "正在检查 %1/%2...").arg(done).arg(total));
    };
    std::optional<RepairNoteReport> report;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        report = co_await actions->scanNotes(progress);
    } catch (const std::exception&) {
        report.reset();
    }
    dialog.close();
    if (!report || alive.expired()) co_return;
    start([this, r = *report] { return showScanReport(r); });
}

QCoro::Task<void> MaintenanceCenterPanel::showScanReport(RepairNoteReport report) {
    std::weak_ptr<bool> alive = alive_;
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("scanReport"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    panel->setFixedWidth(420);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(24, 20, 24, 16);
    const int problems = report.problemCount();
    col->addWidget(heading((problems > 0 ? QStringLiteral("⚠ ") : QStringLiteral("✔ ")) + L("Scan Complete", "诊断完成"), panel, 15));
    auto line = [&](const QString& icon, const QString& color, const QString& text) {
        auto* l = new QLabel(icon.isEmpty() ? text : icon + QStringLiteral("  ") + text, panel);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
        l->setAccessibleName(text);
        col->addWidget(l);
    };
    if (problems == 0) line({}, QStringLiteral("#2e7d32"), L("All notes are valid", "所有笔记格式正常"));
    if (report.validCount() > 0)
        line(QStringLiteral("✓"), QStringLiteral("#2e7d32"), L("%1 note(s) are valid", "%1 个笔记格式正常").arg(report.validCount()));
    if (report.legacyCount() > 0)
        line(QStringLiteral("🕘"), QStringLiteral("#607d8b"),
             L("%1 legacy note(s) (Markdown only, no action needed)", "%1 个旧格式笔记（仅 Markdown，无需处理）").arg(report.legacyCount()));
    if (report.skippedNpCount() > 0)
        line(QStringLiteral("🔒"), QStringLiteral("#757575"), L("Skipped %1 password-locked note(s)", "跳过 %1 个加密锁定笔记").arg(report.skippedNpCount()));
    if (problems > 0) {
        line(QStringLiteral("⛔"), QStringLiteral("#c62828"), L("Found %1 problematic note(s)", "发现 %1 个问题笔记").arg(problems));
        if (const int left = problems - report.quarantinableCount(); left > 0)
            line(QStringLiteral("💾"), QStringLiteral("#8d6e63"),
                 L("%1 note(s) could not be read from disk and stay where they are",
                   "%1 个笔记无法从磁盘读取，保留原处")
                     .arg(left));
        col->addWidget(divider(panel));
        auto* scroll = new QScrollArea(panel);
        scroll->setAccessibleName(L("Problematic notes", "问题笔记"));  // a Tab stop that scrolls the list
        scroll->setMaximumHeight(240);
        scroll->setWidgetResizable(true);
        auto* list = new QWidget;
        auto* lc = new QVBoxLayout(list);
        for (const NoteCheckResult& r : report.results) {
            if (r.status != NoteCheckStatus::invalid && r.status != NoteCheckStatus::unreadable) continue;
            auto* t = new QLabel((r.status == NoteCheckStatus::invalid ? QStringLiteral("⛔ ") : QStringLiteral("🖼 ")) + r.title, list);
            t->setStyleSheet(QStringLiteral("color: #c62828; font-weight: 600;"));
            lc->addWidget(t);
            if (!r.errors.isEmpty()) {
                auto* e = small(r.errors.join(QStringLiteral("; ")), list, 11);
                e->setStyleSheet(QStringLiteral("color: #e57373; margin-left: 20px;"));
                lc->addWidget(e);
            }
        }
        scroll->setWidget(list);
        col->addWidget(scroll);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = textButton(L("Close", "关闭"), panel);
    buttons->addWidget(close);
    QPushButton* quarantine = nullptr;
    if (report.quarantinableCount() >= 1) {
        quarantine = textButton(QStringLiteral("📁 ") + L("Quarantine Problematic Files", "隔离问题文件"), panel);
        quarantine->setAccessibleName(L("Quarantine Problematic Files", "隔离问题文件"));
        quarantine->setStyleSheet(QStringLiteral("background: #ef6c00; color: white; padding: 4px 10px;"));
        buttons->addWidget(quarantine);
    }
    col->addLayout(buttons);
    auto* overlay = new ModalOverlay(this, panel);
    auto chosen = std::make_shared<bool>(false);
    connect(close, &QPushButton::clicked, overlay, &ModalOverlay::dismiss);
    if (quarantine)
        connect(quarantine, &QPushButton::clicked, overlay, [overlay, chosen] {
            *chosen = true;
            overlay->dismiss();
        });
    close->setFocus();
    QPointer<ModalOverlay> guard = overlay;
    if (guard && !guard->isDismissed()) co_await nextEmission(guard.data(), &ModalOverlay::closed);
    if (*chosen && !alive.expired()) co_await doQuarantine(report);
}

QCoro::Task<void> MaintenanceCenterPanel::doQuarantine(RepairNoteReport report) {
    std::weak_ptr<bool> alive = alive_;
    DialogService::Question q;
    q.title = L("Confirm Quarantine", "确认隔离");
    q.text = L("Move %1 problematic file(s) to quarantine.\nA backup will be created automatically before repair.",
               "将 %1 个问题文件移至隔离区。\n修复前会自动创建备份。")
                 .arg(report.quarantinableCount());
    q.confirm = L("Quarantine Problematic Files", "隔离问题文件");
    q.cancel = L("Cancel", "取消");
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (!yes || alive.expired()) co_return;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        const RepairNoteReport done = co_await actions->quarantine(report);
        if (alive.expired()) co_return;
        snack(L("%1 file(s) quarantined", "已隔离 %1 个文件").arg(done.quarantined));
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        snack(L("Operation failed: ", "操作失败: ") + errorText(e));
    }
}

QCoro::Task<void> MaintenanceCenterPanel::doRestoreBackup() {
    std::weak_ptr<bool> alive = alive_;
    DialogService::Question q;
    q.title = L("Confirm Restore", "确认恢复备份");
    // What the restore does: the backup unpacks into a new folder beside the open vault, which
    // stays as it is, and the window may switch to it.
    q.text = L("The backup is unpacked into an empty or new folder you choose; the current vault is not changed.\n"
               "You can switch to the restored vault afterwards.",
               "备份将解压到您选择的空文件夹或新文件夹，当前库不会被修改。\n之后可以切换到恢复的库。");
    q.acknowledge = L("I understand the risk, proceed with restore", "我了解风险，确认恢复");
    q.confirm = L("Restore", "恢复");
    q.cancel = L("Cancel", "取消");
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (!yes || alive.expired()) co_return;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        const RestoreOutcome outcome = co_await actions->restoreBackup();
        if (alive.expired()) co_return;
        if (outcome == RestoreOutcome::done) snack(L("Backup restored successfully", "备份恢复成功"));
        if (outcome == RestoreOutcome::cancelled) snack(L("Restore cancelled", "已取消恢复"));
        if (outcome == RestoreOutcome::failed) snack(L("Restore failed", "恢复失败"));
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        snack(L("Operation failed: ", "操作失败: ") + errorText(e));
    }
}

// ---- sync ----

QString MaintenanceCenterPanel::syncStatusText(bool enabled, const std::optional<QString>& status) {
    if (enabled && status) {
        if (*status == QLatin1String("syncing")) return L("Syncing...", "正在同步...");
        if (*status == QLatin1String("error")) return L("Sync Error", "同步出错");
        if (*status == QLatin1String("conflict")) return L("Conflicts to Resolve", "有冲突待解决");
        if (*status == QLatin1String("idle")) return L("Synced", "已同步");
    }
    return L("Sync Not Enabled", "同步未启用");
}

QString MaintenanceCenterPanel::syncTimeText(const QDateTime& t, const QDateTime& now) {
    const qint64 minutes = t.secsTo(now) / 60;
    if (minutes < 1) return L("Just now", "刚刚");
    if (minutes < 60) return L("%1 min ago", "%1分钟前").arg(minutes);
    if (minutes < 24 * 60) return localizedCount(minutes / 60, QStringLiteral("%1 hour ago"), QStringLiteral("%1 hours ago"), QStringLiteral("%1小时前")).arg(minutes / 60);
    return localizedCount(minutes / (24 * 60), QStringLiteral("%1 day ago"), QStringLiteral("%1 days ago"), QStringLiteral("%1天前"))
        .arg(minutes / (24 * 60));
}

QString MaintenanceCenterPanel::activityTimeText(const QDateTime& t, const QDateTime& now) {
    const qint64 minutes = t.secsTo(now) / 60;
    if (minutes < 1) return L("Just now", "刚刚");
    if (minutes < 60) return L("%1m ago", "%1分钟前").arg(minutes);
    if (minutes < 24 * 60) return L("%1h ago", "%1小时前").arg(minutes / 60);
    const QDateTime local = t.toLocalTime();
    return QStringLiteral("%1/%2 %3").arg(local.date().month()).arg(local.date().day()).arg(local.toString(QStringLiteral("HH:mm")));
}

QWidget* MaintenanceCenterPanel::buildSync() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 16, 20, 16);
    col->addWidget(heading(L("Sync", "同步"), w));
    const QDateTime now = QDateTime::currentDateTime();
    if (values_.webdavConfigured) {
        auto* card = new QFrame(w);
        card->setObjectName(QStringLiteral("syncStatusCard"));
        card->setStyleSheet(QStringLiteral("#syncStatusCard { border: 1px solid palette(mid); border-radius: 8px; }"));
        auto* cc = new QVBoxLayout(card);
        const bool syncing = values_.syncStatus && *values_.syncStatus == QLatin1String("syncing");
        const auto [statusIcon, statusColor] = syncStatusVisual(values_.syncEnabled, values_.syncStatus);
        card->setStyleSheet(QStringLiteral("#syncStatusCard { border: 1px solid %1; border-radius: 8px; background: %2; }")
                                .arg(withAlpha(statusColor, 0.3), withAlpha(statusColor, 0.1)));
        auto* status = heading(statusIcon + QStringLiteral("  ") + syncStatusText(values_.syncEnabled, values_.syncStatus) +
                                   (syncing ? QStringLiteral("  ◌") : QString()),
                               card, 13);
        status->setAccessibleName(syncStatusText(values_.syncEnabled, values_.syncStatus));
        status->setStyleSheet(QStringLiteral("color: %1;").arg(statusColor));
        status->setObjectName(QStringLiteral("syncStatusText"));
        cc->addWidget(status);
        // An error names its reason here, as the sidebar's signal does.
        if (values_.syncEnabled && values_.syncStatus == QLatin1String("error") && values_.syncErrorMessage &&
            !values_.syncErrorMessage->isEmpty()) {
            QLabel* reason = small(*values_.syncErrorMessage, card);
            reason->setObjectName(QStringLiteral("syncErrorReason"));
            reason->setWordWrap(true);
            reason->setAccessibleName(*values_.syncErrorMessage);
            cc->addWidget(reason);
        }
        if (values_.lastSyncTime) cc->addWidget(small(L("Last sync: ", "最近同步: ") + syncTimeText(*values_.lastSyncTime, now), card));
        if (values_.unreadableDownloads > 0) {
            auto* kept = small(S::current().sync_unreadable_kept(values_.unreadableDownloads), card);
            kept->setObjectName(QStringLiteral("syncUnreadableKept"));
            kept->setAccessibleName(kept->text());
            kept->setWordWrap(true);
            cc->addWidget(kept);
        }
        auto* buttons = new QHBoxLayout;
        auto* now_ = textButton(syncing ? L("Syncing…", "同步中…") : QStringLiteral("⟳ ") + L("Sync Now", "立即同步"), card);
        now_->setAccessibleName(syncing ? L("Syncing…", "同步中…") : L("Sync Now", "立即同步"));
        if (!syncing)
            connect(now_, &QPushButton::clicked, this, [this] {
                start([a = actions_] { return a->syncNow(); });
            });
        buttons->addWidget(now_);
        if (values_.conflictCount > 0) {
            auto* conflicts = textButton(L("View Conflicts (", "查看冲突 (") + QString::number(values_.conflictCount) + QLatin1Char(')'), card,
                                         QStringLiteral("#ef6c00"));
            connect(conflicts, &QPushButton::clicked, this, [this] {
                start([a = actions_] { return a->viewConflicts(); });
            });
            buttons->addWidget(conflicts);
        }
        buttons->addStretch(1);
        cc->addLayout(buttons);
        col->addWidget(card);

        auto* enabled = new QCheckBox(L("Enable Sync for This Vault", "启用此库同步"), w);
        enabled->setObjectName(QStringLiteral("syncEnabled"));
        enabled->setAccessibleName(L("Enable Sync for This Vault", "启用此库同步"));
        enabled->setAccessibleDescription(L("Allow this vault to sync with cloud", "允许此库与云端同步"));
        enabled->setChecked(localSyncEnabled_);
        connect(enabled, &QCheckBox::toggled, this, [this](bool on) {
            localSyncEnabled_ = on;
            rebuild();
            start([this, on] { return saveSyncChange([a = actions_, on] { return a->syncEnabledChanged(on); }); });
        });
        col->addWidget(enabled);
        col->addWidget(small(L("Allow this vault to sync with cloud", "允许此库与云端同步"), w));
        auto* intervalRow = new QHBoxLayout;
        intervalRow->addWidget(new QLabel(QStringLiteral("🕑 ") + L("Sync Interval", "同步间隔"), w));
        auto* interval = new QComboBox(w);
        interval->setObjectName(QStringLiteral("syncInterval"));
        interval->setAccessibleName(L("Sync Interval", "同步间隔"));
        const QList<std::pair<int, QString>> choices = {
            {60, L("Every 1 minute", "每 1 分钟")},   {120, L("Every 2 minutes", "每 2 分钟")},
            {300, L("Every 5 minutes", "每 5 分钟")}, {900, L("Every 15 minutes", "每 15 分钟")},
            {1800, L("Every 30 minutes", "每 30 分钟")}, {3600, L("Every hour", "每小时")}};
        for (const auto& [secs, label] : choices) interval->addItem(label, secs);
        interval->setCurrentIndex(interval->findData(localSyncInterval_));
        connect(interval, &QComboBox::activated, this, [this, interval](int i) {
            const int secs = interval->itemData(i).toInt();
            localSyncInterval_ = secs;
            start([this, secs] { return saveSyncChange([a = actions_, secs] { return a->syncIntervalChanged(secs); }); });
        });
        intervalRow->addWidget(interval);
        intervalRow->addStretch(1);
        col->addLayout(intervalRow);
        auto* reminders = new QCheckBox(L("Sync Reminders", "同步提醒"), w);
        reminders->setObjectName(QStringLiteral("syncReminders"));
        reminders->setAccessibleName(L("Sync Reminders", "同步提醒"));
        reminders->setChecked(localSyncReminders_);
        reminders->setEnabled(localSyncEnabled_);
        connect(reminders, &QCheckBox::clicked, this, [this](bool on) { start([this, on] { return setReminders(on); }); });
        col->addWidget(reminders);
        col->addWidget(small(L("Sync reminder data to other devices (off by default)", "将提醒数据同步到其他设备（默认关闭）"), w));
        auto* cloud = textButton(QStringLiteral("☁ ") + L("Sync from Cloud", "从云端同步"), w);
        cloud->setAccessibleName(L("Sync from Cloud", "从云端同步"));
        connect(cloud, &QPushButton::clicked, this, [this] {
            start([a = actions_] { return a->syncFromCloud(); });
        });
        col->addWidget(cloud);
        col->addWidget(divider(w));
        // "Sync Account" over the account (a folder's path cut in the middle to the width left).
        auto* account = new QHBoxLayout;
        auto* accountText = new QVBoxLayout;
        accountText->setSpacing(2);
        accountText->addWidget(new QLabel(QStringLiteral("👤 ") + L("Sync Account", "同步账号"), w));
        auto* accountLabel = new MiddleElided(values_.syncAccountLabel.value_or(QStringLiteral("WebDAV")), w);
        accountLabel->setObjectName(QStringLiteral("syncAccount"));
        accountLabel->setStyleSheet(secondaryTextStyle(w));
        accountText->addWidget(accountLabel);
        account->addLayout(accountText, 1);
        auto* manage = textButton(L("Manage Sync Account", "管理同步账号"), w);
        connect(manage, &QPushButton::clicked, this, [this] {
            actions_->openSyncSettings();
        });
        account->addWidget(manage);
        col->addLayout(account);
        col->addWidget(divider(w));
        // Activity log, newest first, folded until opened.
        auto* logHeader = new QHBoxLayout;
        auto* fold = new QToolButton(w);
        fold->setObjectName(QStringLiteral("activityLogToggle"));
        fold->setAutoRaise(true);
        fold->setCheckable(true);
        fold->setChecked(logOpen_);
        fold->setText(QStringLiteral("🕘  ") + L("Activity Log", "同步日志") +
                      (values_.activityLog.isEmpty() ? (logOpen_ ? QStringLiteral("  ▴") : QStringLiteral("  ▾")) : QString()));
        fold->setAccessibleName(L("Activity Log", "同步日志"));
        connect(fold, &QToolButton::clicked, this, [this] {
            logOpen_ = !logOpen_;
            rebuild();
        });
        logHeader->addWidget(fold);
        logHeader->addStretch(1);
        if (!values_.activityLog.isEmpty()) {
            auto* copy = new QToolButton(w);
            copy->setText(QStringLiteral("📋"));
            copy->setToolTip(L("Copy all logs", "复制全部日志"));
            copy->setAccessibleName(L("Copy all logs", "复制全部日志"));
            connect(copy, &QToolButton::clicked, this, [this] {
                QString text;
                const QDateTime n = QDateTime::currentDateTime();
                for (auto it = values_.activityLog.crbegin(); it != values_.activityLog.crend(); ++it)
                    text += activityTimeText(it->at, n) + QStringLiteral("  [") + it->type + QStringLiteral("]  ") + it->message + QLatin1Char('\n');
                QApplication::clipboard()->setText(text);
                actions_->showTimedSnack(L("Copied to clipboard", "已复制到剪贴板"), 2000);
            });
            logHeader->addWidget(copy);
        }
        col->addLayout(logHeader);
        if (logOpen_ && values_.activityLog.isEmpty()) {
            auto* none = small(L("No sync activity yet", "暂无同步记录"), w, 13);
            none->setObjectName(QStringLiteral("activityLogEmpty"));
            none->setStyleSheet(secondaryTextStyle(w));
            col->addWidget(none);
        } else if (logOpen_) {
            auto* scroll = new QScrollArea(w);
            scroll->setObjectName(QStringLiteral("activityLog"));
            scroll->setAccessibleName(L("Activity Log", "同步日志"));  // a Tab stop that scrolls the log
            scroll->setFixedHeight(400);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* list = new QWidget;
            auto* lc = new QVBoxLayout(list);
            lc->setContentsMargins(0, 0, 0, 0);
            for (auto it = values_.activityLog.crbegin(); it != values_.activityLog.crend(); ++it) {
                const ActivityVisual kind = activityTypeVisual(it->type);
                auto* row = new QHBoxLayout;
                auto* i = new QLabel(iconGlyph(kind.glyph), list);
                i->setObjectName(QStringLiteral("activityKind"));
                i->setFont(iconFont(16));
                i->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(kind.color));
                i->setAccessibleName(kind.name);
                i->setFixedWidth(22);
                row->addWidget(i, 0, Qt::AlignTop);
                auto* when = small(activityTimeText(it->at, now), list, 11);
                when->setWordWrap(false);
                QFont tf = when->font();
                tf.setStyleHint(QFont::Monospace);
                tf.setFamily(QStringLiteral("monospace"));
                when->setFont(tf);
                when->setStyleSheet(secondaryTextStyle(list));
                row->addWidget(when, 0, Qt::AlignTop);
                auto* msg = new ElidedLines(it->shown.isEmpty() ? it->message : it->shown, 2, 12, list);
                msg->setTextInteractionFlags(Qt::TextSelectableByMouse);
                msg->setObjectName(QStringLiteral("activityEntry"));
                row->addWidget(msg, 1);
                lc->addLayout(row);
            }
            lc->addStretch(1);
            scroll->setWidget(list);
            col->addWidget(scroll);
        }
    } else {
        col->addWidget(heading(QStringLiteral("☁ ") + L("Set Up Cloud Sync", "配置云同步"), w, 14));
        col->addWidget(small(L("Sync your notes across devices using WebDAV", "通过 WebDAV 在设备间同步笔记"), w));
        auto field = [&](const QString& label, QString* value, bool secret, const QString& hint) {
            auto* l = new QLabel(label, w);
            col->addWidget(l);
            auto* e = new QLineEdit(*value, w);
            e->setAccessibleName(label);
            e->setPlaceholderText(hint);
            if (secret && obscure_) e->setEchoMode(QLineEdit::Password);
            connect(e, &QLineEdit::textChanged, this, [value](const QString& t) { *value = t; });
            l->setBuddy(e);
            col->addWidget(e);
            return e;
        };
        auto* urlField = new UrlInputField(QStringLiteral("🔗 URL"), url_, QStringLiteral("dav.example.com/remote.php/dav/files/user"), w);
        urlField->setObjectName(QStringLiteral("syncUrl"));
        urlField->lineEdit()->setAccessibleName(QStringLiteral("URL"));
        connect(urlField, &UrlInputField::urlChanged, this, [this](const QString& u) { url_ = u; });
        col->addWidget(urlField);
        field(L("Username", "用户名"), &user_, false, {});
        QLineEdit* pass = field(L("Password", "密码"), &password_, true, {});
        auto* eye = new QToolButton(w);
        eye->setText(obscure_ ? QStringLiteral("👁̸") : QStringLiteral("👁"));
        eye->setAccessibleName(L("Show password", "显示密码"));
        connect(eye, &QToolButton::clicked, this, [this] {
            obscure_ = !obscure_;
            rebuild();
        });
        auto* pr = new QHBoxLayout;
        pr->addStretch(1);
        pr->addWidget(eye);
        col->addLayout(pr);
        Q_UNUSED(pass);
        col->addWidget(small(QStringLiteral("🔒 ") + L("Password stored securely in system keychain", "密码安全存储在系统密钥链中"), w));
        if (testError_) {
            auto* err = small(*testError_, w);
            err->setObjectName(QStringLiteral("testError"));
            err->setStyleSheet(QStringLiteral("color: #c62828;"));
            col->addWidget(err);
        }
        auto* test = textButton(testing_ ? L("Testing connection…", "正在测试连接…") : L("Test & Connect", "测试并连接"), w);
        test->setObjectName(QStringLiteral("testAndConnect"));
        test->setEnabled(!testing_);
        connect(test, &QPushButton::clicked, this, [this] { start([this] { return testAndConnect(); }); });
        col->addWidget(test);
        col->addWidget(small(QStringLiteral("—— ") + L("or", "或") + QStringLiteral(" ——"), w));
        auto* settings = textButton(QStringLiteral("⚙ ") + L("Already configured? Open Settings", "已有配置？打开设置"), w);
        settings->setAccessibleName(L("Already configured? Open Settings", "已有配置？打开设置"));
        connect(settings, &QPushButton::clicked, this, [this] {
            actions_->openSyncSettings();
        });
        col->addWidget(settings);
    }
    col->addStretch(1);
    return w;
}

QCoro::Task<void> MaintenanceCenterPanel::setReminders(bool on) {
    std::weak_ptr<bool> alive = alive_;
    if (on) {
        DialogService::Question q;
        q.title = L("Security Notice", "安全提示");
        q.text = L("When enabled, reminder data (including titles, times, and descriptions) will be synced to other devices via the cloud.\n\n"
                   "• Reminder data is encrypted with the same AES-256-GCM as your notes\n"
                   "• Only encrypted data is stored on the server — your provider cannot read it\n"
                   "• Notification delivery records always stay local to this device\n\n"
                   "Please confirm that you trust your current sync service.",
                   "开启后，提醒数据（包括标题、时间、描述）将通过云端同步到其他设备。\n\n"
                   "• 提醒数据使用与笔记相同的 AES-256-GCM 加密\n"
                   "• 云端存储的是密文，服务商无法读取内容\n"
                   "• 通知投递记录始终仅保留在本地\n\n"
                   "请确认您信任当前配置的同步服务。");
        q.confirm = L("I understand, enable sync", "我了解，开启同步");
        q.cancel = L("Cancel", "取消");
        const bool yes = co_await DialogService::instance().confirm(this, q);
        if (alive.expired()) co_return;
        if (!yes) {
            rebuild();  // the switch goes back
            co_return;
        }
    }
    localSyncReminders_ = on;
    rebuild();
    std::function<QCoro::Task<void>()> save = [a = actions_, on] { return a->syncRemindersChanged(on); };
    co_await saveSyncChange(std::move(save));
}

QCoro::Task<void> MaintenanceCenterPanel::saveSyncChange(std::function<QCoro::Task<void>()> save) {
    std::weak_ptr<bool> alive = alive_;
    ++syncSavesInFlight_;
    co_await save();
    if (alive.expired()) co_return;
    // The owner's values are what is stored: a save that failed left them as they were, so the
    // switches go back once no other save is in flight.
    if (--syncSavesInFlight_ > 0) co_return;
    if (localSyncEnabled_ == values_.syncEnabled && localSyncInterval_ == values_.syncIntervalSeconds &&
        localSyncReminders_ == values_.syncReminders)
        co_return;
    localSyncEnabled_ = values_.syncEnabled;
    localSyncInterval_ = values_.syncIntervalSeconds;
    localSyncReminders_ = values_.syncReminders;
    rebuild();
}

QCoro::Task<void> MaintenanceCenterPanel::testAndConnect() {
    std::weak_ptr<bool> alive = alive_;
    const QString url = url_.trimmed();
    const QString user = user_.trimmed();
    if (url.isEmpty() || user.isEmpty()) {
        testError_ = L("Please fill in URL and username first", "请先填写地址和用户名");
        rebuild();
        co_return;
    }
    testing_ = true;
    testError_.reset();
    rebuild();
    try {
        const std::shared_ptr<Actions> actions = actions_;
        co_await actions->testAndConnect(url, user, password_);
    } catch (const std::exception& e) {
        if (!alive.expired()) testError_ = errorText(e);
    }
    if (alive.expired()) co_return;
    testing_ = false;
    rebuild();
}

// ---- trash ----

QString MaintenanceCenterPanel::trashDateText(qint64 ms, const QDateTime& now) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    const qint64 days = t.msecsTo(now) / (24LL * 3600 * 1000);
    if (days <= 0) return L("Today", "今天");
    if (days == 1) return L("Yesterday", "昨天");
    if (days < 7) return localizedCount(days, QStringLiteral("%1 day ago"), QStringLiteral("%1 days ago"), QStringLiteral("%1天前")).arg(days);
    return t.toString(QStringLiteral("yyyy-MM-dd"));
}

QWidget* MaintenanceCenterPanel::buildTrash() {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 16, 20, 16);
    auto* head = new QHBoxLayout;
    head->addWidget(heading(L("Trash", "回收站"), w), 1);
    if (!trashItems_.isEmpty()) {
        auto* empty = textButton(QStringLiteral("🗑 ") + L("Empty Trash", "清空回收站"), w, QStringLiteral("#c62828"));
        empty->setObjectName(QStringLiteral("emptyTrash"));
        empty->setAccessibleName(L("Empty Trash", "清空回收站"));
        connect(empty, &QPushButton::clicked, this, [this] { start([this] { return emptyTrash(); }); });
        head->addWidget(empty);
    }
    auto* refresh = new QToolButton(w);
    refresh->setText(QStringLiteral("↻"));
    refresh->setToolTip(L("Refresh List", "刷新列表"));
    refresh->setAccessibleName(L("Refresh List", "刷新列表"));
    connect(refresh, &QToolButton::clicked, this, [this] { start([this] { return loadTrash(); }); });
    head->addWidget(refresh);
    col->addLayout(head);
    col->addSpacing(16);
    if (trashLoading_) {
        auto* bar = new QProgressBar(w);
        bar->setRange(0, 0);
        bar->setAccessibleName(L("Loading", "加载中"));
        col->addWidget(bar);
    } else if (trashItems_.isEmpty()) {
        auto* icon = new QLabel(QStringLiteral("🗑"), w);
        icon->setAlignment(Qt::AlignCenter);
        QFont f = icon->font();
        f.setPointSize(36);
        icon->setFont(f);
        col->addWidget(icon);
        auto* text = new QLabel(L("Trash is empty", "回收站为空"), w);
        text->setObjectName(QStringLiteral("trashEmpty"));
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        bool first = true;
        for (const TrashItem& item : trashItems_) {
            if (!first) col->addWidget(divider(w));
            first = false;
            auto* row = new QHBoxLayout;
            auto* info = new QVBoxLayout;
            const QString title = item.title.isEmpty() ? L("(Untitled)", "(无标题)") : item.title;
            auto* t = new QLabel(title, w);
            t->setObjectName(QStringLiteral("trashTitle"));
            info->addWidget(t);
            auto* sub = small(trashDateText(item.updatedMs, now) + QStringLiteral(" · ") +
                                  (item.tags.isEmpty() ? L("No tags", "无标签") : item.tags.join(QStringLiteral(", "))),
                              w);
            sub->setObjectName(QStringLiteral("trashSubtitle"));
            info->addWidget(sub);
            row->addLayout(info, 1);
            auto tool = [&](const QString& glyph, const QString& tip, const QString& color) {
                auto* b = new QToolButton(w);
                b->setText(glyph);
                b->setToolTip(tip);
                b->setAccessibleName(tip + QStringLiteral(": ") + title);
                if (!color.isEmpty()) b->setStyleSheet(QStringLiteral("color: %1;").arg(color));
                row->addWidget(b);
                return b;
            };
            connect(tool(QStringLiteral("👁"), L("Preview", "预览"), {}), &QToolButton::clicked, this,
                    [this, item] { start([this, item] { return previewTrashItem(item); }); });
            connect(tool(QStringLiteral("⟲"), L("Restore", "恢复"), {}), &QToolButton::clicked, this,
                    [this, item] { start([this, item] { return restoreTrashItem(item); }); });
            connect(tool(QStringLiteral("✖"), L("Delete", "删除"), QStringLiteral("#c62828")), &QToolButton::clicked, this,
                    [this, item] { start([this, item] { return deleteTrashItem(item); }); });
            col->addLayout(row);
        }
    }
    col->addStretch(1);
    return w;
}

QCoro::Task<void> MaintenanceCenterPanel::loadTrash() {
    std::weak_ptr<bool> alive = alive_;
    trashLoading_ = true;
    rebuild();
    try {
        const std::shared_ptr<Actions> actions = actions_;
        QList<TrashItem> items = co_await actions->loadTrash();
        if (alive.expired()) co_return;
        trashItems_ = std::move(items);
        trashLoading_ = false;
        rebuild();
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        trashLoading_ = false;
        rebuild();
        snack(L("Failed to load: ", "加载失败：") + errorText(e));
    }
}

QCoro::Task<void> MaintenanceCenterPanel::previewTrashItem(TrashItem item) {
    std::weak_ptr<bool> alive = alive_;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        const std::optional<QString> text = co_await actions->previewTrashItem(item.id);
        if (alive.expired()) co_return;
        if (!text) {
            snack(L("Cancelled or not unlocked, cannot preview", "已取消或未解锁，无法预览"));
            co_return;
        }
        auto* panel = new QFrame;
        panel->setObjectName(QStringLiteral("trashPreview"));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAutoFillBackground(true);
        panel->setMaximumSize(640, 560);
        auto* col = new QVBoxLayout(panel);
        col->addWidget(heading(item.title.isEmpty() ? L("(Untitled)", "(无标题)") : item.title, panel, 14));
        auto* body = new QTextEdit(panel);
        body->setReadOnly(true);
        body->setPlainText(*text);
        body->setAccessibleName(L("Preview", "预览"));
        body->setMaximumHeight(480);
        col->addWidget(body);
        auto* close = textButton(L("Close", "关闭"), panel);
        col->addWidget(close, 0, Qt::AlignRight);
        auto* overlay = new ModalOverlay(this, panel);
        connect(close, &QPushButton::clicked, overlay, &ModalOverlay::dismiss);
        close->setFocus();
    } catch (const std::exception& e) {
        if (!alive.expired()) snack(L("Preview failed: ", "预览失败：") + errorText(e));
    }
}

QCoro::Task<void> MaintenanceCenterPanel::restoreTrashItem(TrashItem item) {
    std::weak_ptr<bool> alive = alive_;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        co_await actions->restoreTrashItem(item.id);
        if (alive.expired()) co_return;
        snack(L("Restored", "已恢复"));
        co_await loadTrash();
    } catch (const std::exception& e) {
        if (!alive.expired()) snack(L("Restore failed: ", "恢复失败：") + errorText(e));
    }
}

QCoro::Task<void> MaintenanceCenterPanel::deleteTrashItem(TrashItem item) {
    std::weak_ptr<bool> alive = alive_;
    DialogService::Question q;
    q.title = L("Permanent Delete", "彻底删除");
    q.text = L("This action cannot be undone, confirm permanent deletion?", "该操作不可恢复，确定要永久删除吗？");
    q.confirm = L("Delete", "删除");
    q.cancel = L("Cancel", "取消");
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (!yes || alive.expired()) co_return;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        co_await actions->deleteTrashItem(item.id);
        if (alive.expired()) co_return;
        snack(L("Deleted permanently", "已永久删除"));
        co_await loadTrash();
    } catch (const std::exception& e) {
        if (!alive.expired()) snack(L("Operation failed: ", "操作失败: ") + errorText(e));
    }
}

QCoro::Task<void> MaintenanceCenterPanel::emptyTrash() {
    std::weak_ptr<bool> alive = alive_;
    DialogService::Question q;
    q.title = L("Empty Trash", "清空回收站");
    q.text = L("Permanently delete all items in trash? This action cannot be undone.", "永久删除回收站中的所有项目？此操作无法撤销。");
    q.confirm = L("Empty Trash", "清空回收站");
    q.cancel = L("Cancel", "取消");
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (!yes || alive.expired()) co_return;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        co_await actions->emptyTrash();
        if (alive.expired()) co_return;
        snack(L("Trash emptied", "回收站已清空"));
        co_await loadTrash();
    } catch (const std::exception& e) {
        if (!alive.expired()) snack(L("Failed to empty trash: ", "清空回收站失败：") + errorText(e));
    }
}

QCoro::Task<void> MaintenanceCenterPanel::refreshMigration() {
    std::weak_ptr<bool> alive = alive_;
    try {
        const std::shared_ptr<Actions> actions = actions_;
        const MigrationStatus status = co_await actions->migrationStatus();
        if (alive.expired()) co_return;
        migrationCounts_ = status;
        migrationReport_ = actions->latestMigrationReport();
    } catch (const std::exception& e) {
        log::swallowed(QStringLiteral("VaultCentre"), QStringLiteral("Reading the migration status"), e);
        if (alive.expired()) co_return;
    }
    for (auto [label, text] : {std::pair{migrationCountsLabel_, migrationCountsText(migrationCounts_)},
                               std::pair{migrationReportLabel_, migrationReportText(migrationReport_)}}) {
        if (!label) continue;
        label->setText(text);
        label->setAccessibleName(text);
    }
}

QCoro::Task<void> MaintenanceCenterPanel::doMigrate(bool dryRun) {
    std::weak_ptr<bool> alive = alive_;
    auto stopped = std::make_shared<bool>(false);
    std::function<void()> onCancel;
    onCancel = [stopped, a = actions_] {
        *stopped = true;
        a->cancelMigration();
    };
    ProgressDialog dialog = ProgressDialog::show(this, onCancel);
    QPointer<QLabel> label = dialog.label;
    QPointer<QProgressBar> bar = dialog.bar;
    if (label) label->setText(L("Migrating notes...", "正在迁移笔记..."));
    auto progress = [label, bar, stopped](int done, int total) {
        if (bar) {
            bar->setRange(0, std::max(total, 1));
            bar->setValue(done);
        }
        if (label && !*stopped)
            label->setText(L("Migrating notes... %1/%2", "正在迁移笔记... %1/%2").arg(done).arg(total));
    };
    try {
        const std::shared_ptr<Actions> actions = actions_;
        const MigrationReport report = co_await actions->migrate(dryRun, progress);
        dialog.close();
        if (alive.expired()) co_return;
        snack((*stopped ? L("Migration stopped: %1 of %2 note(s) done", "迁移已停止：%2 个笔记中已完成 %1 个")
               : dryRun ? L("Dry run complete: %1 of %2 note(s) can be migrated", "试运行完成：%2 个笔记中 %1 个可迁移")
                        : L("Migration complete: %1 of %2 note(s) migrated", "迁移完成：%2 个笔记中已迁移 %1 个"))
                  .arg(report.summary.success)
                  .arg(report.summary.total));
    } catch (const std::exception& e) {
        dialog.close();
        if (alive.expired()) co_return;
        snack(L("Migration failed: ", "迁移失败: ") + errorText(e));
    }
    co_await refreshMigration();
}

}  // namespace skerrow::vault_centre
