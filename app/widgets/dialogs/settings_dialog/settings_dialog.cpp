#include "widgets/dialogs/settings_dialog/settings_dialog.h"
#include "widgets/common/refocus.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/settings_dialog/ai_section.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QScopedValueRollback>
#include <QFontMetrics>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

using Section = SettingsDialog::Section;

bool always(const AppSettings&, bool) { return true; }

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

constexpr int kSectionRole = Qt::UserRole + 1;

}  // namespace

const AppSettings& SettingsPage::s() const { return dialog_.settings(); }

void SettingsPage::apply(const AppSettingsPatch& patch, bool redraw) { dialog_.applyPatch(patch, redraw); }

SettingsCard* SettingsPage::addCard(const QString& title) {
    auto* card = new SettingsCard(title, body_);
    body_->layout()->addWidget(card);
    return card;
}

QString SettingsDialog::sectionName(Section s) {
    switch (s) {
    case Section::security: return QStringLiteral("security");
    case Section::notifications: return QStringLiteral("notifications");
    case Section::backup: return QStringLiteral("backup");
    case Section::history: return QStringLiteral("history");
    case Section::sync: return QStringLiteral("sync");
    case Section::editor: return QStringLiteral("editor");
    case Section::appearance: return QStringLiteral("appearance");
    case Section::noteKind: return QStringLiteral("noteKind");
    case Section::extensions: return QStringLiteral("extensions");
    case Section::aiSettings: return QStringLiteral("aiSettings");
    case Section::tagCenter: return QStringLiteral("tagCenter");
    case Section::helpAndInfo: return QStringLiteral("helpAndInfo");
    }
    return QStringLiteral("security");
}

SettingsDialog::Section SettingsDialog::resolveInitialSection(const std::optional<QString>& name) {
    if (!name) return Section::security;
    // Only a section the dialog has: another name opens security.
    for (const Entry& e : registry())
        if (sectionName(e.section) == *name) return e.section;
    return Section::security;
}

const QList<SettingsDialog::Entry>& SettingsDialog::registry() {
    static const QList<Entry> entries = [] {
        QList<Entry> e;
        e.append({Section::security, QStringLiteral("🔒"), [] { return pair("Security", "安全"); }, always,
                  buildSecuritySection});
        e.append({Section::notifications, QStringLiteral("🔔"), [] { return pair("Notifications", "通知"); }, always,
                  buildNotificationsSection});
        e.append({Section::backup, QStringLiteral("☁"), [] { return pair("Backup & Restore", "备份与恢复"); }, always,
                  buildBackupSection});
        e.append({Section::history, QStringLiteral("🕘"), [] { return pair("History", "历史记录"); }, always,
                  buildHistorySection});
        e.append({Section::sync, QStringLiteral("⇅"), [] { return pair("Sync (WebDAV)", "同步（WebDAV）"); }, always,
                  buildSyncSection});
        e.append({Section::editor, QStringLiteral("✎"), [] { return pair("Editor", "编辑器"); }, always,
                  buildEditorSection});
        e.append({Section::appearance, QStringLiteral("🎨"), [] { return pair("Appearance & Language", "外观和语言"); },
                  always, buildAppearanceSection});
        auto dev = [](const AppSettings& s, bool) { return s.devModeEnabled; };
        e.append({Section::noteKind, QStringLiteral("▦"), [] { return pair("Note Types", "笔记类型"); }, dev,
                  buildNoteKindSection});
        e.append({Section::extensions, QStringLiteral("🧩"), [] { return pair("Extensions & Tools", "扩展与工具"); }, dev,
                  buildExtensionsSection});
        e.append({Section::aiSettings, QStringLiteral("✦"), [] { return pair("AI Assistant", "AI 助手"); }, always,
                  buildAiSection});
        // The tag centre's row opens the centre over the dialog; it has no section of its own.
        e.append({Section::tagCenter, QStringLiteral("🏷"), [] { return pair("Tag Management Center", "标签管理中心"); },
                  always, [](SettingsPage&) {}});
        e.append({Section::helpAndInfo, QStringLiteral("?"), [] { return pair("Help", "帮助"); },
                  [](const AppSettings&, bool compact) { return compact; }, buildHelpSection});
        return e;
    }();
    return entries;
}

QList<SettingsDialog::Entry> SettingsDialog::navItems(const AppSettings& s, bool compactLayout) {
    QList<Entry> out;
    for (const Entry& e : registry())
        if (e.present(s, compactLayout)) out.append(e);
    return out;
}

SettingsDialog::SettingsDialog(Inputs inputs, QWidget* parent)
    : QFrame(parent), inputs_(std::move(inputs)), s_(inputs_.current ? inputs_.current() : AppSettings()),
      current_(resolveInitialSection(inputs_.initialSection)), recoveryKeySet_(inputs_.recoveryKeySet) {
    setObjectName(QStringLiteral("settingsDialog"));
    setAccessibleName(S::current().settings_title());
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    rebuild();
}

SettingsDialog::~SettingsDialog() = default;

ModalOverlay* SettingsDialog::show(QWidget* host, Inputs inputs) {
    auto* dialog = new SettingsDialog(std::move(inputs));
    // A click outside goes nowhere: one that missed a control near the edge closed the whole
    // dialog. Esc and the close button close it.
    auto* overlay = new ModalOverlay(host, dialog, {.dismissOnBarrier = false, .escapeCloses = true});
    overlay->setPlacement([](const QSize& area, const QWidget&) {
        if (area.width() < kNarrowBelow) return QRect(QPoint(0, 0), area);
        const QRect inner = QRect(QPoint(0, 0), area).marginsRemoved(QMargins(24, 24, 24, 24));
        const QSize size = QSize(kMaxWidth, kMaxHeight).boundedTo(inner.size());
        return QRect(inner.x() + (inner.width() - size.width()) / 2, inner.y() + (inner.height() - size.height()) / 2,
                     size.width(), size.height());
    });
    overlay->installEventFilter(dialog);
    dialog->rebuild();
    // The credential store and the migration status are read once the dialog has painted.
    QTimer::singleShot(0, dialog, [dialog] {
        auto task = dialog->sync().refreshPasswordFlag();
        Q_UNUSED(task);
        auto status = dialog->migration().refreshStatus();
        Q_UNUSED(status);
    });
    return overlay;
}

bool SettingsDialog::narrow() const {
    if (narrowOverride_) return *narrowOverride_;
    const QWidget* area = parentWidget() ? parentWidget() : window();
    return area && area != this && area->width() < kNarrowBelow;
}

void SettingsDialog::setNarrowOverride(std::optional<bool> n) {
    narrowOverride_ = n;
    rebuild();
}

QString SettingsDialog::currentSectionLabel() const {
    for (const Entry& e : navItems(s_, inputs_.compactLayout))
        if (e.section == current_) return e.label();
    return S::current().settings_title();
}

QString SettingsDialog::themeMode() const {
    return inputs_.themeMode ? inputs_.themeMode() : QStringLiteral("system");
}

QColor SettingsDialog::accentColor() const { return inputs_.accentColor ? inputs_.accentColor() : QColor(0xFF5B7553); }

void SettingsDialog::setRecoveryKeySet(bool set) {
    recoveryKeySet_ = set;
    rebuild();
}

void SettingsDialog::applyPatch(const AppSettingsPatch& patch, bool redraw) {
    // The owner may announce the change while applying it: that is this patch, not a change made
    // elsewhere, and redrawing for it would rebuild the field being typed in at every key.
    {
        const QScopedValueRollback<bool> applying(applying_, true);
        if (inputs_.apply) inputs_.apply(patch);
    }
    const AppSettings next = inputs_.current ? inputs_.current() : s_.copyWith(patch);
    const bool wasDev = s_.devModeEnabled;
    s_ = next;
    if (wasDev && !s_.devModeEnabled && (current_ == Section::noteKind || current_ == Section::extensions))
        current_ = Section::security;
    if (redraw) rebuild();
}

namespace {

// Whether the two differ only in the window's own state, which no section shows (the open tabs,
// the toolbox tab and its one-time intro, recent colours and formulas, the last update check).
bool sameAsShown(const AppSettings& next, const AppSettings& shown) {
    AppSettings a = next;
    a.openedNotePaths = shown.openedNotePaths;
    a.lastActiveTabIndex = shown.lastActiveTabIndex;
    a.toolboxLastTab = shown.toolboxLastTab;
    a.toolboxHandleIntroShown = shown.toolboxHandleIntroShown;
    a.latexFavoriteIds = shown.latexFavoriteIds;
    a.inkCanvasRecentColors = shown.inkCanvasRecentColors;
    a.lastUpdateCheckMs = shown.lastUpdateCheckMs;
    return a == shown;
}

}  // namespace

void SettingsDialog::followSettings() {
    if (!inputs_.current || applying_) return;
    const AppSettings next = inputs_.current();
    if (next == s_) return;
    // Taken in without building the page again: a rebuild replaces the field being typed in
    // (the vault's open tabs are saved into the settings a while after it opens).
    const bool unchangedOnScreen = sameAsShown(next, s_);
    s_ = next;
    if (!unchangedOnScreen) rebuild();
}

void SettingsDialog::close() {
    if (ModalOverlay* overlay = ModalOverlay::of(this)) overlay->dismiss();
}

void SettingsDialog::closeThen(const std::function<void()>& action) {
    // The dialog is gone before the action opens its own window or panel.
    close();
    if (action) action();
}

void SettingsDialog::selectSection(Section s) { activateEntry(s, narrow()); }

void SettingsDialog::activateEntry(Section s, bool fromList) {
    if (s == Section::tagCenter) {
        // Opens over the dialog, which keeps its section and selected row.
        if (inputs_.onOpenTagCenter) inputs_.onOpenTagCenter();
        if (rail_) {
            for (int i = 0; i < rail_->count(); ++i)
                if (rail_->item(i)->data(kSectionRole).toInt() == int(current_)) rail_->setCurrentRow(i);
        }
        return;
    }
    current_ = s;
    if (fromList) sectionOpen_ = true;
    typed_.clear();  // the number fields of the section shown next start from the settings
    rebuild();
}

void SettingsDialog::back() {
    sectionOpen_ = false;
    rebuild();
}

QWidget* SettingsDialog::content() const { return scroll_ ? scroll_->widget() : nullptr; }

void SettingsDialog::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (lastNarrow_ != narrow()) rebuild();
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && lastNarrow_ != narrow())
        QTimer::singleShot(0, this, [this] {
            if (lastNarrow_ != narrow()) rebuild();
        });
    return QFrame::eventFilter(watched, event);
}

void SettingsDialog::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && !rebuilding_) {
        setAccessibleName(S::current().settings_title());
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
}

void SettingsDialog::rebuild() {
    if (rebuilding_) return;
    rebuilding_ = true;
    lastNarrow_ = narrow();
    QWidget* focused = window() ? window()->focusWidget() : QApplication::focusWidget();
    const bool hadFocus = focused && isAncestorOf(focused);
    const QString focusedName = hadFocus ? focused->accessibleName() : QString();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
    // The same section built again keeps its place: a change far down must not jump to the top
    // and leave the control just used out of sight.
    const QString shownSection = QStringLiteral("settingsSection-") + sectionName(current_);
    const int offset = scroll_ && scroll_->widget() && scroll_->widget()->objectName() == shownSection
                           ? scroll_->verticalScrollBar()->value()
                           : 0;
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setProperty("dying", true);
            w->deleteLater();
        }
        delete item;
    }
    rail_ = nullptr;
    list_ = nullptr;
    scroll_ = nullptr;
    back_ = nullptr;
    column_->addWidget(buildHeader());
    if (!narrow()) {
        auto* body = new QWidget(this);
        auto* row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(buildRail());
        row->addWidget(buildContent(), 1);
        column_->addWidget(body, 1);
    } else if (sectionOpen_) {
        column_->addWidget(buildContent(), 1);
    } else {
        column_->addWidget(buildList(), 1);
    }
    rebuilding_ = false;
    if (hadFocus) refocusAfterRebuild(this, focusedName);
    if (scroll_ && (offset > 0 || hadFocus)) {
        // Once laid out: the scroll range is known only then.
        QTimer::singleShot(0, scroll_, [area = scroll_, offset] {
            area->verticalScrollBar()->setValue(offset);
            QWidget* focused = QApplication::focusWidget();
            if (focused && area->widget() && area->widget()->isAncestorOf(focused)) area->ensureWidgetVisible(focused);
        });
    }
    emit rebuilt();
}

QWidget* SettingsDialog::buildHeader() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("settingsHeader"));
    bar->setStyleSheet(QStringLiteral("#settingsHeader { border-bottom: 1px solid palette(midlight); }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 8, 8);
    const bool detail = narrow() && sectionOpen_;
    if (detail) {
        back_ = new QToolButton(bar);
        back_->setText(QStringLiteral("←"));
        back_->setToolTip(pair("Back", "返回"));
        back_->setAccessibleName(pair("Back", "返回"));
        connect(back_, &QToolButton::clicked, this, [this] { back(); });
        row->addWidget(back_);
    } else {
        auto* gear = new QLabel(QStringLiteral("⚙"), bar);
        gear->setStyleSheet(QStringLiteral("color: palette(highlight); font-size: 18px;"));
        row->addWidget(gear);
    }
    title_ = new QLabel(detail ? currentSectionLabel() : S::current().settings_title(), bar);
    title_->setObjectName(QStringLiteral("settingsTitle"));
    title_->setAccessibleName(title_->text());
    QFont f = title_->font();
    f.setWeight(QFont::DemiBold);
    f.setPixelSize(15);
    title_->setFont(f);
    title_->setMinimumWidth(40);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    auto* close = new QToolButton(bar);
    close->setText(QStringLiteral("✕"));
    close->setToolTip(S::current().btn_close());
    close->setAccessibleName(S::current().btn_close());
    connect(close, &QToolButton::clicked, this, [this] { this->close(); });
    row->addWidget(close);
    return bar;
}

QWidget* SettingsDialog::buildRail() {
    rail_ = new QListWidget(this);
    rail_->setObjectName(QStringLiteral("settingsRail"));
    rail_->setAccessibleName(pair("Settings sections", "设置分区"));
    rail_->setFixedWidth(kRailWidth);
    rail_->setFrameShape(QFrame::NoFrame);
    rail_->setStyleSheet(QStringLiteral(
        "#settingsRail { border-right: 1px solid palette(midlight); padding: 6px; }"
        "#settingsRail::item { padding: 6px 4px; border-radius: 8px; }"
        "#settingsRail::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    rail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rail_->setTextElideMode(Qt::ElideRight);
    int selected = -1;
    for (const Entry& e : navItems(s_, inputs_.compactLayout)) {
        auto* item = new QListWidgetItem(e.icon + QLatin1Char(' ') + e.label(), rail_);
        item->setData(kSectionRole, int(e.section));
        item->setData(Qt::AccessibleTextRole, e.label());
        item->setToolTip(e.label());
        if (e.section == current_) {
            selected = rail_->count() - 1;
            QFont bold = rail_->font();
            bold.setWeight(QFont::DemiBold);
            item->setFont(bold);
        }
    }
    if (selected >= 0) rail_->setCurrentRow(selected);
    // 160 px, wider when a label (in bold, as when selected) would be cut: "Appearance &
    // Language" is; at most kRailMaxWidth, past which the label is cut with an ellipsis.
    QFont bold = rail_->font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics fm(bold);
    int widest = 0;
    for (int i = 0; i < rail_->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(rail_->item(i)->text()));
    rail_->setFixedWidth(std::clamp(widest + 2 * 6 + 2 * 4 + 12, int(kRailWidth), int(kRailMaxWidth)));
    // Arrows move along the rail and show each section at once; the tag centre opens only on
    // a click or Enter, never by passing over it.
    connect(rail_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item || rebuilding_) return;
        const auto s = Section(item->data(kSectionRole).toInt());
        if (s == Section::tagCenter || s == current_) return;
        QTimer::singleShot(0, this, [this, s] {
            current_ = s;
            typed_.clear();
            rebuild();
            if (rail_) rail_->setFocus(Qt::OtherFocusReason);
        });
    });
    auto open = [this](QListWidgetItem* item) {
        if (!item) return;
        const auto s = Section(item->data(kSectionRole).toInt());
        if (s == Section::tagCenter) activateEntry(s, false);
    };
    connect(rail_, &QListWidget::itemClicked, this, open);
    connect(rail_, &QListWidget::itemActivated, this, open);
    return rail_;
}

QWidget* SettingsDialog::buildList() {
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("settingsSectionList"));
    list_->setAccessibleName(pair("Settings sections", "设置分区"));
    list_->setFrameShape(QFrame::NoFrame);
    for (const Entry& e : navItems(s_, inputs_.compactLayout)) {
        auto* item = new QListWidgetItem(list_);
        item->setData(kSectionRole, int(e.section));
        item->setData(Qt::AccessibleTextRole, e.label());
        item->setSizeHint(QSize(0, 44));
        // Icon and label, and at the end a chevron into the section (an arrow out of a box
        // for the tag centre, which opens elsewhere).
        auto* row = new QWidget(list_);
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* r = new QHBoxLayout(row);
        r->setContentsMargins(12, 0, 16, 0);
        auto* icon = new QLabel(e.icon, row);
        icon->setFixedWidth(22);
        r->addWidget(icon);
        r->addWidget(new QLabel(e.label(), row), 1);
        r->addWidget(new QLabel(e.section == Section::tagCenter ? QStringLiteral("↗") : QStringLiteral("›"), row));
        list_->setItemWidget(item, row);
    }
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(kSectionRole).toInt() == int(current_)) list_->setCurrentRow(i);
    auto open = [this](QListWidgetItem* item) {
        if (!item) return;
        const auto s = Section(item->data(kSectionRole).toInt());
        QTimer::singleShot(0, this, [this, s] { activateEntry(s, true); });
    };
    connect(list_, &QListWidget::itemClicked, this, open);
    connect(list_, &QListWidget::itemActivated, this, open);
    return list_;
}

QWidget* SettingsDialog::buildContent() {
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsContent"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget(scroll_);
    body->setObjectName(QStringLiteral("settingsSection-") + sectionName(current_));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(14);
    for (const Entry& e : registry()) {
        if (e.section != current_ || !e.build) continue;
        SettingsPage page(*this, body);
        e.build(page);
    }
    col->addStretch(1);
    scroll_->setWidget(body);
    return scroll_;
}

}  // namespace skerrow
