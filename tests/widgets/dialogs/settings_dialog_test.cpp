#include "config/s.h"
#include "l10n/app_localizations.h"
#include "theme/theme_config.h"
#include "utils/color_utils.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/settings_dialog/color_hex_picker.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_dialog.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using Section = SettingsDialog::Section;

namespace {

// The owner's side: the settings as they are now and the patches applied to them.
struct Owner {
    AppSettings settings;
    int applied = 0;
    SettingsDialog::Inputs inputs(std::optional<QString> section = std::nullopt) {
        SettingsDialog::Inputs in;
        in.current = [this] { return settings; };
        in.apply = [this](const AppSettingsPatch& p) {
            settings = settings.copyWith(p);
            ++applied;
        };
        in.initialSection = std::move(section);
        in.vaultLabel = QStringLiteral("Work");
        return in;
    }
};

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 700);
        window.show();
    }
    SettingsDialog* open(SettingsDialog::Inputs in) {
        overlay = SettingsDialog::show(&window, std::move(in));
        QCoreApplication::processEvents();
        return qobject_cast<SettingsDialog*>(overlay->panel());
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    template <typename W>
    W* named(SettingsDialog* d, const QString& name) {
        for (W* w : d->content()->findChildren<W*>())
            if (w->accessibleName() == name && !w->property("dying").toBool()) return w;
        return nullptr;
    }
    // One edit that leaves the whole text in the field (typing key by key would apply each prefix).
    static void edit(QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->textEdited(text);
    }
    ScopedLocalization en{QStringLiteral("en")};
    QWidget window;
    QPointer<ModalOverlay> overlay;
    Owner owner;
};

TEST_F(SettingsDialogTest, StartSectionByName) {
    const QList<std::pair<std::optional<QString>, Section>> cases{
        {std::nullopt, Section::security},
        {QStringLiteral("backup"), Section::backup},
        {QStringLiteral("no such"), Section::security},
        {QStringLiteral("aiSettings"), Section::aiSettings},
        {QStringLiteral("Backup"), Section::security},     // names match exactly
    };
    for (const auto& [name, section] : cases)
        EXPECT_EQ(SettingsDialog::resolveInitialSection(name), section) << name.value_or(QStringLiteral("<none>")).toStdString();
    SettingsDialog* d = open(owner.inputs(QStringLiteral("backup")));
    ASSERT_TRUE(d->rail());
    EXPECT_EQ(d->currentSection(), Section::backup);
    EXPECT_EQ(d->rail()->currentItem()->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Backup & Restore"));
}

// A click beside the dialog leaves it open; Esc closes it.
TEST_F(SettingsDialogTest, AClickOutsideKeepsItOpenAndEscapeClosesIt) {
    SettingsDialog* d = open(owner.inputs());
    ASSERT_TRUE(d && overlay);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->isDismissed());
    QTest::keyClick(overlay, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(!overlay || overlay->isDismissed());
}

TEST_F(SettingsDialogTest, RailEntriesFollowTheCompactLayout) {
    auto names = [](bool compact) {
        QStringList out;
        for (const SettingsDialog::Entry& e : SettingsDialog::navItems(AppSettings(), compact))
            out << SettingsDialog::sectionName(e.section);
        return out;
    };
    const QStringList wide{QStringLiteral("security"), QStringLiteral("notifications"), QStringLiteral("backup"),
                           QStringLiteral("history"), QStringLiteral("sync"),   QStringLiteral("editor"),
                           QStringLiteral("appearance"), QStringLiteral("aiSettings"), QStringLiteral("tagCenter")};
    EXPECT_EQ(names(false), wide);
    EXPECT_EQ(names(true), QStringList(wide) << QStringLiteral("helpAndInfo"));
    // Developer mode adds the note types and the extensions, after appearance.
    const AppSettings dev = AppSettings().copyWith({.devModeEnabled = true});
    QStringList withDev = wide.mid(0, 7);
    withDev << QStringLiteral("noteKind") << QStringLiteral("extensions") << QStringLiteral("aiSettings")
            << QStringLiteral("tagCenter");
    QStringList devNames;
    for (const SettingsDialog::Entry& e : SettingsDialog::navItems(dev, false)) devNames << SettingsDialog::sectionName(e.section);
    EXPECT_EQ(devNames, withDev);
    EXPECT_EQ(SettingsDialog::navItems(dev, true).size(), withDev.size() + 1);
    // Asked for while developer mode is off, a developer section opens but the header says
    // "Settings".
    EXPECT_EQ(SettingsDialog::resolveInitialSection(QStringLiteral("noteKind")), Section::noteKind);
}

TEST_F(SettingsDialogTest, NarrowBelow600Pixels) {
    window.resize(599, 700);
    SettingsDialog* d = open(owner.inputs());
    settle();
    EXPECT_TRUE(d->narrow());
    EXPECT_EQ(d->size(), window.size());
    EXPECT_TRUE(d->sectionList());
    EXPECT_FALSE(d->rail());
    window.resize(600, 700);
    settle();
    EXPECT_FALSE(d->narrow());
    EXPECT_TRUE(d->rail());
    EXPECT_LE(d->width(), SettingsDialog::kMaxWidth);
    EXPECT_LE(d->height(), SettingsDialog::kMaxHeight);
    window.resize(1400, 1000);
    settle();
    EXPECT_EQ(d->size(), QSize(SettingsDialog::kMaxWidth, SettingsDialog::kMaxHeight));
}

TEST_F(SettingsDialogTest, NarrowListOpensASectionAndBackReturns) {
    window.resize(500, 700);
    SettingsDialog* d = open(owner.inputs());
    settle();
    ASSERT_TRUE(d->sectionList());
    QListWidget* list = d->sectionList();
    int editor = -1;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::AccessibleTextRole).toString() == QStringLiteral("Editor")) editor = i;
    ASSERT_GE(editor, 0);
    emit list->itemActivated(list->item(editor));
    settle();
    EXPECT_TRUE(d->sectionOpen());
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Editor"));
    ASSERT_TRUE(d->backButton());
    d->backButton()->click();
    settle();
    EXPECT_FALSE(d->sectionOpen());
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Settings"));
    EXPECT_TRUE(d->sectionList());
}

TEST_F(SettingsDialogTest, ArrowsInTheRailShowEachSection) {
    SettingsDialog* d = open(owner.inputs());
    d->rail()->setFocus();
    QTest::keyClick(d->rail(), Qt::Key_Down);
    settle();
    EXPECT_EQ(d->currentSection(), Section::notifications);
    QTest::keyClick(d->rail(), Qt::Key_Down);
    settle();
    EXPECT_EQ(d->currentSection(), Section::backup);
}

// Each switch changes its own field and nothing else, at once.
TEST_F(SettingsDialogTest, EverySwitchChangesOnlyItsField) {
    struct Case {
        Section section;
        QString name;
        std::function<bool(const AppSettings&)> field;
    };
    const AppLocalizations& t = S::current();
    const QList<Case> cases{
        {Section::security, t.settings_open_last_vault(), [](const AppSettings& s) { return s.openLastVaultOnLaunch; }},
        {Section::security, t.settings_force_reauth(), [](const AppSettings& s) { return s.forceReauthOnSwitch; }},
        {Section::security, QStringLiteral("Clear clipboard on exit"), [](const AppSettings& s) { return s.clearClipboardOnExit; }},
        {Section::notifications, t.settings_system_notifications(), [](const AppSettings& s) { return s.systemNotificationsEnabled; }},
        {Section::backup, t.settings_daily_backup(), [](const AppSettings& s) { return s.autoBackupEnabled; }},
        {Section::history, t.settings_history_enabled(), [](const AppSettings& s) { return s.historyEnabled; }},
        {Section::history, t.settings_storage_log_enabled(), [](const AppSettings& s) { return s.storageLogEnabled; }},
        {Section::sync, t.deco_sync_settings_label(), [](const AppSettings& s) { return s.enableDecorationSync; }},
        {Section::editor, t.settings_enable_welcome_panel(), [](const AppSettings& s) { return s.enableWelcomePanel; }},
        {Section::editor, t.settings_editor_show_footer_stats(), [](const AppSettings& s) { return s.editorShowFooterStats; }},
        {Section::editor, t.settings_show_mini_toolbar(), [](const AppSettings& s) { return s.showMiniToolbar; }},
        {Section::appearance, t.settings_remember_window_layout(), [](const AppSettings& s) { return s.rememberWindowLayout; }},
    };
    SettingsDialog* d = open(owner.inputs());
    for (const Case& c : cases) {
        d->selectSection(c.section);
        settle();
        QCheckBox* box = named<QCheckBox>(d, c.name);
        ASSERT_TRUE(box) << (c.name).toStdString();
        const AppSettings before = owner.settings;
        const int applied = owner.applied;
        box->click();
        settle();
        EXPECT_EQ(owner.applied, applied + 1) << (c.name).toStdString();
        EXPECT_NE(c.field(owner.settings), c.field(before)) << (c.name).toStdString();
        // Flipping it back gives exactly the settings before: nothing else moved.
        box = named<QCheckBox>(d, c.name);
        ASSERT_TRUE(box) << (c.name).toStdString();
        box->click();
        settle();
        EXPECT_EQ(owner.settings, before) << (c.name).toStdString();
    }
}

// A value changed elsewhere while the dialog is open is not written back stale.
TEST_F(SettingsDialogTest, ChangesApplyToTheCurrentSettings) {
    SettingsDialog* d = open(owner.inputs());
    owner.settings.editorFontSize = 30;  // the tag centre, another window ...
    named<QCheckBox>(d, S::current().settings_force_reauth())->click();
    settle();
    EXPECT_DOUBLE_EQ(owner.settings.editorFontSize, 30);
    EXPECT_TRUE(owner.settings.forceReauthOnSwitch);
    EXPECT_DOUBLE_EQ(d->settings().editorFontSize, 30);
    // Told of an outside change, the dialog shows it.
    owner.settings.openLastVaultOnLaunch = false;
    d->followSettings();
    settle();
    EXPECT_FALSE(named<QCheckBox>(d, S::current().settings_open_last_vault())->isChecked());
}

TEST_F(SettingsDialogTest, NumberFieldsTakeWholeNumbersInsideTheirBounds) {
    SettingsDialog* d = open(owner.inputs());
    QLineEdit* clip = named<QLineEdit>(d, S::current().settings_clear_clipboard());
    ASSERT_TRUE(clip);
    const QList<std::pair<QString, qint64>> cases{
        {QStringLiteral("5"), 5},         {QStringLiteral("-1"), 5},  {QStringLiteral("abc"), 5},
        {QStringLiteral("86401"), 5},     {QStringLiteral("86400"), 86400},
        {QStringLiteral("99999999999999999999"), 86400},  {QStringLiteral("0"), 0},
    };
    for (const auto& [text, expected] : cases) {
        edit(clip, text);
        EXPECT_EQ(owner.settings.clearClipboardAfterSeconds, expected) << (text).toStdString();
        EXPECT_EQ(clip->text(), text);  // the typed text stays
    }
    const QList<std::tuple<qint64, qint64, QString>> bounds{
        {settings_rows::kMaxSeconds, 86'400, QStringLiteral("s")},
        {settings_rows::kMaxMinutes, 1'440, QStringLiteral("min")},
        {settings_rows::kMaxDays, 36'500, QStringLiteral("days")},
        {settings_rows::kMaxBackups, 100'000, QStringLiteral("backups")}};
    for (const auto& [bound, expected, what] : bounds) EXPECT_EQ(bound, expected) << (what).toStdString();
    EXPECT_EQ(settings_rows::parseBounded(QStringLiteral(" 12 "), 0, 20), 12);
    EXPECT_EQ(settings_rows::parseBounded(QStringLiteral("1.5"), 0, 20), std::nullopt);

    // The idle lock field takes minutes up to a day.
    QLineEdit* lock = named<QLineEdit>(d, QStringLiteral("Lock vault after idle (min, 0=off)"));
    ASSERT_TRUE(lock);
    edit(lock, QStringLiteral("1441"));
    EXPECT_EQ(owner.settings.autoLockMinutes, 0);
    edit(lock, QStringLiteral("15"));
    EXPECT_EQ(owner.settings.autoLockMinutes, 15);
}

TEST_F(SettingsDialogTest, IdleFieldOnlyWhilePasswordsStayForTheSession) {
    SettingsDialog* d = open(owner.inputs());
    const QString idle = S::current().settings_np_idle_timeout();
    ASSERT_TRUE(named<QLineEdit>(d, idle));
    QComboBox* policy = named<QComboBox>(d, S::current().settings_np_cache_policy());
    ASSERT_TRUE(policy);
    emit policy->activated(1);
    settle();
    EXPECT_EQ(owner.settings.npCachePolicy, QStringLiteral("none"));
    EXPECT_FALSE(named<QLineEdit>(d, idle));
    owner.settings.npIdleTimeoutMinutes = 7;
    policy = named<QComboBox>(d, S::current().settings_np_cache_policy());
    emit policy->activated(0);
    settle();
    QLineEdit* field = named<QLineEdit>(d, idle);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("7"));
}

TEST_F(SettingsDialogTest, ReLockButtonFollowsTheUnlockedNotes) {
    bool unlocked = true;
    int locks = 0;
    SettingsDialog::Inputs in = owner.inputs();
    in.notesUnlocked = [&] { return unlocked; };
    in.onLockAll = [&] {
        ++locks;
        unlocked = false;
    };
    SettingsDialog* d = open(std::move(in));
    auto* relock = d->content()->findChild<QPushButton*>(QStringLiteral("relockAll"));
    ASSERT_TRUE(relock);
    EXPECT_TRUE(relock->isEnabled());
    relock->click();
    settle();
    EXPECT_EQ(locks, 1);
    relock = d->content()->findChild<QPushButton*>(QStringLiteral("relockAll"));
    for (QPushButton* b : d->content()->findChildren<QPushButton*>(QStringLiteral("relockAll")))
        if (!b->property("dying").toBool() && b->isVisibleTo(d)) relock = b;
    EXPECT_FALSE(relock->isEnabled());
}

TEST_F(SettingsDialogTest, RecoveryCardShowsTheStateAfterTheFlow) {
    SettingsDialog::Inputs in = owner.inputs();
    in.recoveryKeySet = false;
    in.onSetupRecoveryKey = []() -> QCoro::Task<bool> { co_return true; };
    SettingsDialog* d = open(std::move(in));
    auto state = [&] {
        for (QLabel* l : d->content()->findChildren<QLabel*>(QStringLiteral("recoveryState")))
            if (!l->property("dying").toBool() && l->isVisibleTo(d)) return l->text();
        return QString();
    };
    EXPECT_EQ(state(), S::current().recovery_not_set_card());
    d->content()->findChild<QPushButton*>(QStringLiteral("recoveryButton"))->click();
    settle();
    EXPECT_EQ(state(), S::current().recovery_set_card());
}

TEST_F(SettingsDialogTest, NotificationPrivacyKeptWhileSwitchedOff) {
    owner.settings.notificationPrivacyLevel = QStringLiteral("normal");
    SettingsDialog* d = open(owner.inputs(QStringLiteral("notifications")));
    const AppLocalizations& t = S::current();
    ASSERT_TRUE(named<QRadioButton>(d, t.settings_privacy_normal())->isChecked());
    named<QCheckBox>(d, t.settings_system_notifications())->click();
    settle();
    EXPECT_FALSE(named<QRadioButton>(d, t.settings_privacy_normal()));
    EXPECT_EQ(owner.settings.notificationPrivacyLevel, QStringLiteral("normal"));
    named<QCheckBox>(d, t.settings_system_notifications())->click();
    settle();
    EXPECT_TRUE(named<QRadioButton>(d, t.settings_privacy_normal())->isChecked());
    named<QRadioButton>(d, t.settings_privacy_full())->click();
    settle();
    EXPECT_EQ(owner.settings.notificationPrivacyLevel, QStringLiteral("full"));
    EXPECT_FALSE(named<QRadioButton>(d, t.settings_privacy_strict())->isChecked());
}

TEST_F(SettingsDialogTest, BackupTimeInOneChangeAndFolderBackToDefault) {
    SettingsDialog::Inputs in = owner.inputs(QStringLiteral("backup"));
    in.pickTime = [](QTime) -> QCoro::Task<std::optional<QTime>> { co_return QTime(23, 59); };
    owner.settings.backupDir = QStringLiteral("/srv/backups");
    SettingsDialog* d = open(std::move(in));
    const AppLocalizations& t = S::current();
    const int applied = owner.applied;
    named<QPushButton>(d, t.settings_select_time())->click();
    settle();
    EXPECT_EQ(owner.applied, applied + 1);
    EXPECT_EQ(owner.settings.autoBackupHour, 23);
    EXPECT_EQ(owner.settings.autoBackupMinute, 59);
    EXPECT_EQ(d->content()->findChild<QLabel*>(QStringLiteral("backupTime"))->text(), QStringLiteral("Time: 23:59"));

    named<QPushButton>(d, t.settings_restore_default())->click();
    settle();
    EXPECT_EQ(owner.settings.backupDir, std::nullopt);
    for (QLabel* l : d->content()->findChildren<QLabel*>(QStringLiteral("backupDir")))
        if (!l->property("dying").toBool()) {
            EXPECT_TRUE(l->text().contains(QStringLiteral("(Default) "))) << l->text().toStdString();
        }
    // Already the default: nothing more is applied.
    const int after = owner.applied;
    named<QPushButton>(d, t.settings_restore_default())->click();
    EXPECT_EQ(owner.applied, after);

    // Off, the time stays shown and its button is disabled.
    named<QCheckBox>(d, t.settings_daily_backup())->click();
    settle();
    EXPECT_FALSE(named<QPushButton>(d, t.settings_select_time())->isEnabled());

    QLineEdit* keep = named<QLineEdit>(d, t.settings_history_retention_days());
    ASSERT_TRUE(keep);
    edit(keep, QStringLiteral("0"));
    EXPECT_EQ(owner.settings.backupKeepDays, 14);
    edit(keep, QStringLiteral("-3"));
    EXPECT_EQ(owner.settings.backupKeepDays, 14);
    edit(keep, QStringLiteral("30"));
    EXPECT_EQ(owner.settings.backupKeepDays, 30);
    EXPECT_EQ(keep->text(), QStringLiteral("30"));
    QLineEdit* count = named<QLineEdit>(d, t.settings_max_backup());
    edit(count, QStringLiteral("100001"));
    EXPECT_EQ(owner.settings.backupMaxCount, 0);
    edit(count, QStringLiteral("5"));
    EXPECT_EQ(owner.settings.backupMaxCount, 5);
    edit(count, QStringLiteral("0"));  // no limit
    EXPECT_EQ(owner.settings.backupMaxCount, 0);
}

TEST(SettingsBackupFolder, RefusedInsideTheOpenVault) {
    QTemporaryDir root;
    const QString vault = root.path() + QStringLiteral("/vault");
    QDir().mkpath(vault + QStringLiteral("/inner"));
    QDir().mkpath(root.path() + QStringLiteral("/vault-backups"));
    const QList<std::pair<QString, bool>> cases{
        {vault, false},
        {vault + QStringLiteral("/inner"), false},
        {vault + QStringLiteral("/inner/../inner/"), false},
        {vault + QStringLiteral("/new/not/made"), false},
        {root.path() + QStringLiteral("/vault-backups"), true},  // a sibling sharing the prefix
        {root.path(), true},
    };
    for (const auto& [folder, allowed] : cases)
        EXPECT_EQ(settings_rows::backupDirAllowed(folder, vault), allowed) << (folder).toStdString();
    EXPECT_TRUE(settings_rows::backupDirAllowed(vault, std::nullopt));
    // Through a link into the vault it is still inside.
    ASSERT_TRUE(QFile::link(vault, root.path() + QStringLiteral("/link")));
    EXPECT_FALSE(settings_rows::backupDirAllowed(root.path() + QStringLiteral("/link/inner"), vault));
}

// Chosen in the picker, a folder inside the open vault is refused with a message; one beside
// it is taken, trimmed.
TEST_F(SettingsDialogTest, PickedBackupFolderInsideTheVaultIsRefused) {
    struct Picker final : test::QuietDialogs {
        QString answer;
        QCoro::Task<std::optional<QString>> pickFolder(QWidget*, QString, QString) override {
            const std::optional<QString> a = answer;
            co_return a;
        }
    } picker;
    DialogService::install(&picker);
    QTemporaryDir root;
    const QString vault = root.path() + QStringLiteral("/vault");
    QDir().mkpath(vault + QStringLiteral("/backups"));
    SettingsDialog::Inputs in = owner.inputs(QStringLiteral("backup"));
    in.vaultDir = vault;
    QStringList warnings;
    in.snack = [&warnings](QString text, bool warning) {
        if (warning) warnings << text;
    };
    SettingsDialog* d = open(std::move(in));
    picker.answer = vault + QStringLiteral("/backups");
    named<QPushButton>(d, S::current().settings_select_dir())->click();
    settle();
    EXPECT_EQ(owner.settings.backupDir, std::nullopt);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("The backups folder cannot be inside the open vault")});
    picker.answer = QStringLiteral("  ") + root.path() + QStringLiteral("/elsewhere ");
    named<QPushButton>(d, S::current().settings_select_dir())->click();
    settle();
    EXPECT_EQ(owner.settings.backupDir, root.path() + QStringLiteral("/elsewhere"));
    DialogService::install(nullptr);
}

TEST_F(SettingsDialogTest, HistoryDropDownWithAStoredValueThatIsNoOption) {
    owner.settings.historyMaxEntriesPerNote = 75;
    SettingsDialog* d = open(owner.inputs(QStringLiteral("history")));
    QComboBox* max = named<QComboBox>(d, S::current().settings_history_max_entries());
    ASSERT_TRUE(max);
    EXPECT_EQ(max->currentIndex(), -1);
    emit max->activated(0);
    settle();
    EXPECT_EQ(owner.settings.historyMaxEntriesPerNote, 50);
    EXPECT_EQ(owner.settings.historyRetentionDays, 90);
}

TEST_F(SettingsDialogTest, EditorSectionWithoutDeveloperMode) {
    SettingsDialog* d = open(owner.inputs(QStringLiteral("editor")));
    const AppLocalizations& t = S::current();
    QStringList switches;
    for (QCheckBox* b : d->content()->findChildren<QCheckBox*>()) switches << b->accessibleName();
    EXPECT_EQ(switches, (QStringList{t.settings_enable_welcome_panel(), t.settings_editor_show_footer_stats(),
                                     t.settings_show_mini_toolbar()}));
    EXPECT_EQ(d->content()->findChildren<QComboBox*>().size(), 2);
    // The Chinese legal numbering is not offered in English; stored, it shows no selection.
    owner.settings.orderedListStyle = QStringLiteral("chinese");
    d->followSettings();
    settle();
    QComboBox* style = named<QComboBox>(d, t.settings_ordered_list_style());
    EXPECT_EQ(style->currentIndex(), -1);
    EXPECT_EQ(style->findData(QStringLiteral("chinese")), -1);
}

TEST_F(SettingsDialogTest, HelpRowsCloseTheDialogFirst) {
    bool closedFirst = false;
    SettingsDialog::Inputs in = owner.inputs(QStringLiteral("helpAndInfo"));
    in.compactLayout = true;
    QPointer<ModalOverlay>* watched = &overlay;
    in.onOpenUserGuide = [&closedFirst, watched] { closedFirst = !*watched || (*watched)->isDismissed(); };
    SettingsDialog* d = open(std::move(in));
    EXPECT_EQ(d->currentSection(), Section::helpAndInfo);
    named<QPushButton>(d, S::current().help_user_guide())->click();
    EXPECT_TRUE(closedFirst);
}

// The help page says where the program's log is kept: the user's state folder.
TEST_F(SettingsDialogTest, TheHelpPageSaysWhereTheLogIs) {
    const QByteArray before = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/tmp/some-state");
    SettingsDialog* d = open(owner.inputs(QStringLiteral("helpAndInfo")));
    auto* row = d->findChild<QPushButton*>(QStringLiteral("settingsProgramLog"));
    ASSERT_TRUE(row);
    QStringList shown;
    for (const QLabel* label : row->findChildren<QLabel*>()) shown << label->text();
    shown << row->text() << row->accessibleName() << row->accessibleDescription();
    EXPECT_TRUE(shown.join('\n').contains("/tmp/some-state/skerrownotes/skerrownotes.log")) << shown.join(" | ").toStdString();
    if (before.isEmpty()) qunsetenv("XDG_STATE_HOME");
    else qputenv("XDG_STATE_HOME", before);
}

// The tag centre's row opens the centre over the dialog, by click or Enter, and the rail keeps
// the section that was showing; passing over it with the arrows opens nothing.
TEST_F(SettingsDialogTest, TheTagCentreRowOpensTheCentreAndKeepsTheSection) {
    int opened = 0;
    SettingsDialog::Inputs in = owner.inputs(QStringLiteral("editor"));
    in.onOpenTagCenter = [&opened] { ++opened; };
    SettingsDialog* d = open(std::move(in));
    ASSERT_TRUE(d->rail());
    QListWidgetItem* row = nullptr;
    for (int i = 0; i < d->rail()->count(); ++i)
        if (d->rail()->item(i)->text().endsWith(QStringLiteral("Tag Management Center"))) row = d->rail()->item(i);
    ASSERT_TRUE(row);
    d->rail()->setCurrentItem(row);  // an arrow passing over it
    settle();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(d->currentSection(), Section::editor);
    emit d->rail()->itemActivated(row);
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(d->currentSection(), Section::editor);
    EXPECT_NE(d->rail()->currentItem(), row);
}

TEST(SettingsAppearance, HexTexts) {
    using settings_rows::parseHex;
    const QList<std::pair<QString, std::optional<QRgb>>> cases{
        {QStringLiteral("#5b7553"), 0xFF5B7553},
        {QStringLiteral("5B7553"), 0xFF5B7553},
        {QStringLiteral("#80112233"), 0x80112233},
        {QStringLiteral("#12345"), 0xFF6750A4},
        {QStringLiteral("#GG1122"), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<QColor> c = parseHex(text);
        ASSERT_EQ(c.has_value(), expected.has_value()) << (text).toStdString();
        if (c) {
            EXPECT_EQ(c->rgba(), *expected) << text.toStdString();
        }
    }
    EXPECT_EQ(settings_rows::colorToHex(QColor::fromRgba(0xFF006E1C)), QStringLiteral("#006E1C"));
    EXPECT_EQ(settings_rows::colorToHex(QColor::fromRgba(0x80112233)), QStringLiteral("#112233"));
    EXPECT_EQ(settings_rows::accentColors().size(), 9);
}

TEST_F(SettingsDialogTest, ThemeButtonCyclesAndAccentChipsPick) {
    QString mode = QStringLiteral("system");
    QColor accent = QColor::fromRgba(0xFF5B7553);
    SettingsDialog::Inputs in = owner.inputs(QStringLiteral("appearance"));
    in.themeMode = [&] { return mode; };
    in.onToggleThemeMode = [&] {
        mode = mode == QLatin1String("system") ? QStringLiteral("light") : mode == QLatin1String("light") ? QStringLiteral("dark") : QStringLiteral("system");
    };
    in.accentColor = [&] { return accent; };
    in.onAccentColorPicked = [&](QColor c) { accent = c; };
    SettingsDialog* d = open(std::move(in));
    auto name = [&] {
        for (QLabel* l : d->content()->findChildren<QLabel*>(QStringLiteral("themeModeName")))
            if (!l->property("dying").toBool() && l->isVisibleTo(d)) return l->text();
        return QString();
    };
    const QStringList seen{S::current().theme_light(), S::current().theme_dark(), S::current().theme_system()};
    for (const QString& expected : seen) {
        named<QToolButton>(d, S::current().settings_theme_mode() + QStringLiteral(": ") + name())->click();
        settle();
        EXPECT_EQ(name(), expected);
    }
    named<QAbstractButton>(d, QStringLiteral("#5D5F5F"))->click();
    settle();
    EXPECT_EQ(accent.rgba(), 0xFF5D5F5FU);
    EXPECT_TRUE(named<QAbstractButton>(d, QStringLiteral("#5D5F5F"))->isChecked());
    QComboBox* language = named<QComboBox>(d, S::current().settings_language());
    ASSERT_TRUE(language);
    emit language->activated(language->findData(QStringLiteral("zh")));
    settle();
    EXPECT_EQ(owner.settings.locale, QStringLiteral("zh"));
}

// The custom-colour chip: the picker starts from the accent in use; its answer becomes the
// accent (the check then on the matching chip); a cancel or a text that is no colour changes nothing.
TEST_F(SettingsDialogTest, TheCustomColourChipPicksAnAccentThroughThePicker) {
    QColor accent = QColor::fromRgba(0xFF006E1C);
    int picks = 0;
    std::deque<std::optional<QString>> answers{QStringLiteral("#5D5F5F"), std::nullopt, QStringLiteral("#GG0000"),
                                               QStringLiteral("#80112233")};
    QStringList asked;
    SettingsDialog::Inputs in = owner.inputs(QStringLiteral("appearance"));
    in.accentColor = [&] { return accent; };
    in.onAccentColorPicked = [&](QColor c) {
        accent = c;
        ++picks;
    };
    in.pickColorHex = [&](QString hex) -> QCoro::Task<std::optional<QString>> {
        asked << hex;
        std::optional<QString> a = answers.front();
        answers.pop_front();
        return [](std::optional<QString> a) -> QCoro::Task<std::optional<QString>> { co_return a; }(a);
    };
    SettingsDialog* d = open(std::move(in));
    auto custom = [&] {
        for (QAbstractButton* b : d->content()->findChildren<QAbstractButton*>(QStringLiteral("accentCustom")))
            if (!b->property("dying").toBool()) return b;
        return static_cast<QAbstractButton*>(nullptr);
    };
    ASSERT_TRUE(custom());
    EXPECT_EQ(custom()->accessibleName(), QStringLiteral("Custom color"));
    custom()->click();
    settle();
    EXPECT_EQ(asked, QStringList{QStringLiteral("#006E1C")});
    EXPECT_EQ(accent.rgba(), 0xFF5D5F5FU);
    EXPECT_TRUE(named<QAbstractButton>(d, QStringLiteral("#5D5F5F"))->isChecked());
    EXPECT_FALSE(named<QAbstractButton>(d, QStringLiteral("#006E1C"))->isChecked());
    custom()->click();  // cancelled
    settle();
    custom()->click();  // not a colour
    settle();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(asked.last(), QStringLiteral("#5D5F5F"));
    custom()->click();  // eight digits keep their alpha
    settle();
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(accent.rgba(), 0x80112233U);
}

// The picker itself: typed text trimmed and upper-cased becomes the value once it reads as a
// colour (the field keeps what was typed), a preset circle sets both, Enter answers the value,
// the close button and a dismissal answer none.
TEST(ColorHexPickerTest, TypedTextsAndPresets) {
    const QList<std::pair<QString, std::optional<QString>>> typed{
        {QStringLiteral("  ff5722 "), QStringLiteral("#FF5722")}, {QStringLiteral("#abc"), std::nullopt},
        {QStringLiteral("#00bcd4"), QStringLiteral("#00BCD4")},   {QStringLiteral("##00BCD4"), std::nullopt},
        {QStringLiteral("#12345G"), std::nullopt},                {QString(), std::nullopt}};
    for (const auto& [text, expected] : typed)
        EXPECT_EQ(ColorHexPicker::acceptTyped(text), expected) << text.toStdString();
    EXPECT_EQ(ColorHexPicker::colorOf(QStringLiteral("#80112233")).rgba(), 0x80112233U);
    EXPECT_EQ(ColorHexPicker::colorOf(QStringLiteral("nope")), QColor(Qt::gray));
    EXPECT_EQ(ColorHexPicker::presets().size(), 16u);

    ScopedLocalization en(QStringLiteral("en"));
    ColorHexPicker picker(QStringLiteral("#5b7553"));
    EXPECT_EQ(picker.current(), QStringLiteral("#5B7553"));
    QStringList applied;
    QObject::connect(&picker, &ColorHexPicker::applied, [&](const QString& hex) { applied << hex; });
    picker.field()->clear();
    QTest::keyClicks(picker.field(), QStringLiteral("ff57"));
    EXPECT_EQ(picker.current(), QStringLiteral("#5B7553"));  // not a colour yet
    QTest::keyClicks(picker.field(), QStringLiteral("22"));
    EXPECT_EQ(picker.current(), QStringLiteral("#FF5722"));
    EXPECT_EQ(picker.field()->text(), QStringLiteral("ff5722"));
    QTest::keyClick(picker.field(), Qt::Key_Return);
    EXPECT_EQ(applied, QStringList{QStringLiteral("#FF5722")});
    auto* rouge = picker.findChild<QAbstractButton*>(QStringLiteral("hexPreset_E91E63"));
    ASSERT_TRUE(rouge);
    EXPECT_EQ(rouge->toolTip(), QStringLiteral("Rouge"));
    rouge->click();
    EXPECT_TRUE(rouge->isChecked());
    EXPECT_EQ(picker.field()->text(), QStringLiteral("#E91E63"));
    picker.findChild<QPushButton*>(QStringLiteral("hexApply"))->click();
    EXPECT_EQ(applied.last(), QStringLiteral("#E91E63"));
}

TEST(ColorHexPickerTest, ShownOverAWindowAnswersApplyAndNoneWhenClosed) {
    ScopedLocalization en(QStringLiteral("en"));
    QWidget window;
    window.resize(800, 600);
    window.show();
    std::optional<std::optional<QString>> answer;
    auto ask = [&](QString initial) {
        answer.reset();
        auto t = [](QWidget* w, QString i, std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
            *out = co_await pickColorHex(w, std::move(i));
        }(&window, std::move(initial), &answer);
        Q_UNUSED(t);
        QCoreApplication::processEvents();
    };
    auto picker = [&] {
        ColorHexPicker* found = nullptr;
        for (ColorHexPicker* p : window.findChildren<ColorHexPicker*>())
            if (p->isVisible()) found = p;
        return found;
    };
    ask(QStringLiteral("#006E1C"));
    ASSERT_TRUE(picker());
    QTest::keyClick(picker()->field(), Qt::Key_Return);  // unchanged: the start value
    for (int i = 0; i < 5 && !answer; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, QStringLiteral("#006E1C"));
    ask(QStringLiteral("#006E1C"));
    ASSERT_TRUE(picker());
    picker()->findChild<QToolButton*>(QStringLiteral("hexClose"))->click();
    for (int i = 0; i < 5 && !answer; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
    ask(QStringLiteral("#006E1C"));
    ASSERT_TRUE(picker());
    ModalOverlay::of(picker())->dismiss();
    for (int i = 0; i < 5 && !answer; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
}

// The rail is 160 px, wider (to 220) when a label in bold would be cut: every English and
// Chinese label reads whole.
TEST_F(SettingsDialogTest, TheRailFitsItsLongestLabel) {
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l(QString::fromLatin1(lang));
        owner.settings.devModeEnabled = true;
        SettingsDialog* d = open(owner.inputs(QStringLiteral("appearance")));
        ASSERT_TRUE(d->rail());
        QFont bold = d->rail()->font();
        bold.setWeight(QFont::DemiBold);
        const QFontMetrics fm(bold);
        EXPECT_GE(d->rail()->width(), SettingsDialog::kRailWidth);
        EXPECT_LE(d->rail()->width(), SettingsDialog::kRailMaxWidth);
        for (int i = 0; i < d->rail()->count(); ++i)
            EXPECT_LE(fm.horizontalAdvance(d->rail()->item(i)->text()) + 20, d->rail()->width())
                << lang << " " << d->rail()->item(i)->text().toStdString();
        ModalOverlay::of(d)->dismiss();
        settle();
    }
}

TEST_F(SettingsDialogTest, NoteTypeNames) {
    owner.settings.devModeEnabled = true;
    SettingsDialog* d = open(owner.inputs(QStringLiteral("noteKind")));
    auto head = [&](const QString& name) {
        for (QToolButton* b : d->content()->findChildren<QToolButton*>())
            if (!b->property("dying").toBool() && b->accessibleDescription() == name) return b;
        return static_cast<QToolButton*>(nullptr);
    };
    auto field = [&](const QString& name) {
        for (QLineEdit* e : d->content()->findChildren<QLineEdit*>(name))
            if (!e->property("dying").toBool()) return e;
        return static_cast<QLineEdit*>(nullptr);
    };
    ASSERT_TRUE(head(QStringLiteral("task")));
    EXPECT_EQ(head(QStringLiteral("task"))->accessibleName(), QStringLiteral("Task"));
    head(QStringLiteral("task"))->click();
    settle();
    QLineEdit* en = field(QStringLiteral("kind-task-en"));
    ASSERT_TRUE(en);
    EXPECT_EQ(field(QStringLiteral("kind-task-zh"))->placeholderText(), QStringLiteral("Task"));  // the English UI
    en->setText(QStringLiteral("  To do "));
    settle();
    ASSERT_TRUE(owner.settings.kindCustomizations.contains(QStringLiteral("task")));
    EXPECT_EQ(owner.settings.kindCustomizations.value(QStringLiteral("task")).displayNameEn, QStringLiteral("To do"));
    EXPECT_EQ(owner.settings.kindCustomizations.value(QStringLiteral("task")).displayNameZh, std::nullopt);
    field(QStringLiteral("kind-task-en"))->setText(QStringLiteral("   "));
    settle();
    EXPECT_FALSE(owner.settings.kindCustomizations.contains(QStringLiteral("task")));

    // The table of the store itself.
    KindCustomizations names = settings_rows::withKindNames({}, NoteKind::journal, QString(), QStringLiteral(" 日记 "));
    EXPECT_EQ(names.value(QStringLiteral("journal")).displayNameZh, QStringLiteral("日记"));
    EXPECT_EQ(names.value(QStringLiteral("journal")).displayNameEn, std::nullopt);
    EXPECT_TRUE(settings_rows::withKindNames(names, NoteKind::journal, {}, {}).isEmpty());
    EXPECT_EQ(settings_rows::defaultKindLabel(NoteKind::note, QStringLiteral("zh")), QStringLiteral("Note"));
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_EQ(settings_rows::defaultKindLabel(NoteKind::note, QStringLiteral("zh")), QStringLiteral("笔记"));
        EXPECT_EQ(settings_rows::defaultKindLabel(NoteKind::note, QStringLiteral("en")), QStringLiteral("Note"));
    }
    // With the settings' language "zh" the titles are the Chinese ones.
    owner.settings.locale = QStringLiteral("zh");
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        d->followSettings();
        settle();
        EXPECT_EQ(head(QStringLiteral("task"))->accessibleName(), QStringLiteral("任务"));
    }
}

TEST_F(SettingsDialogTest, MigrationPillsRunAndReport) {
    owner.settings.devModeEnabled = true;
    SettingsDialog::Inputs in = owner.inputs(QStringLiteral("extensions"));
    in.migrationStatus = []() -> QCoro::Task<MigrationStatus> {
        co_return MigrationStatus{.total = 15, .alreadyMigrated = 5, .needsMigration = 10, .requiresNp = 2, .npUnlocked = 1};
    };
    int passes = 0;
    std::optional<bool> dry;
    in.migrate = [&passes, &dry](bool dryRun, std::function<void(int, int, QString)> progress) {
        ++passes;
        dry = dryRun;
        progress(1, 1, QStringLiteral("One"));
        MigrationReport r;
        r.dryRun = dryRun;
        r.summary = MigrationSummary{.total = 3, .success = 1, .failed = 1, .skipped = 1};
        return [](MigrationReport r) -> QCoro::Task<MigrationReport> { co_return r; }(r);
    };
    QStringList snacks;
    in.snack = [&snacks](QString text, bool) { snacks << text; };
    in.latestMigrationReport = []() -> std::optional<MigrationReport> {
        MigrationReport r;
        r.dryRun = true;
        r.startedAt = QStringLiteral("2025-03-07T09:05:00.000");
        NoteMigrationResult one;
        one.title = QStringLiteral("Grown");
        one.success = true;
        one.oldSizeBytes = 2048;
        one.newSizeBytes = 3072;
        r.results = {one};
        r.summary = MigrationReport::summarize(r.results);
        return r;
    };
    SettingsDialog* d = open(std::move(in));
    settle();
    QStringList chips;
    for (StatusChip* c : d->content()->findChildren<StatusChip*>())
        if (!c->property("dying").toBool()) chips << c->accessibleName();
    EXPECT_EQ(chips, (QStringList{QStringLiteral("5 Migrated"), QStringLiteral("7 Pending"), QStringLiteral("1 Unlocked"),
                                  QStringLiteral("2 Requires NP")}));
    named<QPushButton>(d, S::current().ext_dry_run())->click();
    settle();
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(dry, true);
    EXPECT_FALSE(d->migration().running);
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last(), QStringLiteral("Migration Complete: Success 1, Failed 1, Skipped 1"));

    named<QPushButton>(d, S::current().ext_view_report())->click();
    settle();
    QWidget* report = nullptr;
    for (QWidget* w : window.findChildren<QWidget*>(QStringLiteral("migrationReport"))) report = w;
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->findChild<QLabel*>(QStringLiteral("dryRunBadge")));
    auto* results = report->findChild<QListWidget*>(QStringLiteral("migrationResults"));
    ASSERT_EQ(results->count(), 1);
    EXPECT_TRUE(results->item(0)->text().contains(QStringLiteral("2.0 KB → 3.0 KB")));
    ModalOverlay::of(report)->dismiss();
    settle();

    // Developer mode off: back to security, the developer sections gone from the rail.
    named<QPushButton>(d, S::current().dev_mode_deactivate())->click();
    settle();
    EXPECT_FALSE(owner.settings.devModeEnabled);
    EXPECT_EQ(d->currentSection(), Section::security);
    EXPECT_EQ(d->rail()->count(), 9);  // the eight sections and the tag centre's row
}

TEST(SettingsFormats, BytesAndTimes) {
    const QList<std::pair<qint64, QString>> bytes{{512, QStringLiteral("512 B")},
                                                  {1536, QStringLiteral("1.5 KB")},
                                                  {1048576, QStringLiteral("1.00 MB")}};
    for (const auto& [n, text] : bytes) EXPECT_EQ(settings_rows::formatBytes(n), text);
    EXPECT_EQ(settings_rows::formatDateTime(QDateTime(QDate(2025, 3, 7), QTime(9, 5, 59))), QStringLiteral("2025-03-07 09:05"));
}

TEST(SettingsCardTest, ChipShowsCountAndLabel) {
    StatusChip chip(QStringLiteral("migrated"), 10, QColor(Qt::darkGreen));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("10 migrated"));
    QStringList texts;
    for (QLabel* l : chip.findChildren<QLabel*>()) texts << l->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("10"), QStringLiteral("migrated")}));
    SettingsCard card(QStringLiteral("Security"));
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("settingsCardTitle"))->text(), QStringLiteral("Security"));
}

// The status colours are light-theme tones; drawn as they are, a pending, success or total
// count all but vanished on the dark window.
TEST(SettingsCardTest, ChipTextReadsOnItsTintInBothThemes) {
    const QPalette before = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    for (const bool dark : {false, true}) {
        const AppTheme theme = dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        theme.applyTo(*qApp);
        const QColor mid = theme.palette().color(QPalette::Mid);
        for (const QColor& colour : {QColor(0x7D5260), QColor(0x2E7D32), QColor(0xBA1A1A), mid}) {
            SCOPED_TRACE(std::string(dark ? "dark " : "light ") + colour.name(QColor::HexArgb).toStdString());
            QWidget window;
            auto* chip = new StatusChip(QStringLiteral("Pending"), 6, colour, &window);
            window.resize(200, 60);
            chip->adjustSize();
            window.ensurePolished();
            chip->ensurePolished();
            const QImage drawn = window.grab().toImage();
            const QList<QLabel*> labels = chip->findChildren<QLabel*>();
            ASSERT_EQ(labels.size(), 2);
            const QRect number = labels[0]->geometry().translated(chip->pos());
            // Between the count and the label lies only the chip's tint.
            const QColor tint = drawn.pixelColor(number.right() + 2, number.center().y());
            for (QLabel* label : labels) {
                const QRect box = label->geometry().translated(chip->pos());
                double best = 1;
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        best = std::max(best, contrastRatio(drawn.pixelColor(x, y), tint));
                EXPECT_GE(best, 4.5) << label->text().toStdString() << " reads at " << best << ":1";
            }
        }
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(before);
}

}  // namespace
