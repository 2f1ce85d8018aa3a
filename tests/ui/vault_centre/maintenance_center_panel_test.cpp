// The vault centre's panel driven the way a user does: sections, rows and buttons found by
// their accessible names, confirmations answered by a scripted dialog service, the callbacks
// recording what they were asked.

#include "ui/vault_centre/maintenance_center_panel.h"

#include "config/s.h"
#include "theme/theme_config.h"
#include "settle.h"
#include "utils/errors.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/url_input_field.h"
#include "quiet_dialogs.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <cmath>
#include <deque>
#include <tuple>
#include <type_traits>

namespace skerrow::test {
namespace {

using namespace vault_centre;

class ScriptedDialogs final : public skerrow::test::QuietDialogs {
public:
    std::deque<bool> confirms;
    QList<Question> asked;
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        asked << q;
        const bool a = !confirms.empty() && confirms.front();
        if (!confirms.empty()) confirms.pop_front();
        co_return a;
    }
};

template <typename R>
QCoro::Task<R> nothing() {
    if constexpr (std::is_void_v<R>) co_return;
    else co_return R{};
}

// Scripted answers for the centre: a test sets those it drives, the rest answer nothing.
class ScriptedActions final : public Actions {
public:
    struct Answers {
        std::function<void(QString)> showSnack;
        std::function<void(QString, int)> showTimedSnack;
        std::function<QCoro::Task<bool>(QString)> unlockModeChanged;
        std::function<QCoro::Task<QString>()> backupNow;
        std::function<QCoro::Task<void>(bool, int, int)> scheduledBackupChanged;
        std::function<QCoro::Task<RepairNoteReport>(RepairProgress)> scanNotes;
        std::function<QCoro::Task<RepairNoteReport>(RepairNoteReport)> quarantine;
        std::function<QCoro::Task<RestoreOutcome>()> restoreBackup;
        std::function<QCoro::Task<MigrationStatus>()> migrationStatus;
        std::function<QCoro::Task<MigrationReport>(bool, std::function<void(int, int)>)> migrate;
        std::function<std::optional<MigrationReport>()> latestMigrationReport;
        std::function<void()> cancelMigration;
        std::function<QCoro::Task<void>(bool)> syncEnabledChanged;
        std::function<QCoro::Task<void>(int)> syncIntervalChanged;
        std::function<QCoro::Task<void>(bool)> syncRemindersChanged;
        std::function<QCoro::Task<void>(QString, QString, QString)> testAndConnect;
        std::function<QCoro::Task<QList<TrashItem>>()> loadTrash;
        std::function<QCoro::Task<void>(QString)> deleteTrashItem;
        std::function<QCoro::Task<void>()> emptyTrash;
    };
    explicit ScriptedActions(Answers answers) : a_(std::move(answers)) {}

    void showSnack(QString text) override {
        if (a_.showSnack) a_.showSnack(std::move(text));
    }
    void showTimedSnack(QString text, int ms) override {
        if (a_.showTimedSnack) a_.showTimedSnack(std::move(text), ms);
    }
    void close() override {}
    void switchVault() override {}
    QCoro::Task<void> renameVault() override { return nothing<void>(); }
    QCoro::Task<void> changePassword() override { return nothing<void>(); }
    QCoro::Task<bool> unlockModeChanged(QString mode) override {
        return a_.unlockModeChanged ? a_.unlockModeChanged(std::move(mode)) : nothing<bool>();
    }
    QCoro::Task<QString> backupNow() override { return a_.backupNow ? a_.backupNow() : nothing<QString>(); }
    void openBackupsFolder() override {}
    QCoro::Task<void> exportVaultPackage() override { return nothing<void>(); }
    QCoro::Task<void> importVaultPackage() override { return nothing<void>(); }
    QCoro::Task<void> importNotesPackage() override { return nothing<void>(); }
    QCoro::Task<void> cleanOrphans() override { return nothing<void>(); }
    QCoro::Task<void> scheduledBackupChanged(bool on, int hour, int minute) override {
        return a_.scheduledBackupChanged ? a_.scheduledBackupChanged(on, hour, minute) : nothing<void>();
    }
    QCoro::Task<RepairIndexReport> repairIndex(RepairProgress) override { return nothing<RepairIndexReport>(); }
    QCoro::Task<RepairIndexReport> recoverRegistry(RepairProgress) override { return nothing<RepairIndexReport>(); }
    QCoro::Task<RepairNoteReport> scanNotes(RepairProgress progress) override {
        return a_.scanNotes ? a_.scanNotes(std::move(progress)) : nothing<RepairNoteReport>();
    }
    QCoro::Task<RepairNoteReport> quarantine(RepairNoteReport report) override {
        return a_.quarantine ? a_.quarantine(std::move(report)) : nothing<RepairNoteReport>();
    }
    QCoro::Task<void> resetSyncState() override { return nothing<void>(); }
    QCoro::Task<RestoreOutcome> restoreBackup() override {
        return a_.restoreBackup ? a_.restoreBackup() : nothing<RestoreOutcome>();
    }
    QCoro::Task<MigrationStatus> migrationStatus() override {
        return a_.migrationStatus ? a_.migrationStatus() : nothing<MigrationStatus>();
    }
    QCoro::Task<MigrationReport> migrate(bool dryRun, std::function<void(int, int)> progress) override {
        return a_.migrate ? a_.migrate(dryRun, std::move(progress)) : nothing<MigrationReport>();
    }
    std::optional<MigrationReport> latestMigrationReport() override {
        return a_.latestMigrationReport ? a_.latestMigrationReport() : std::nullopt;
    }
    void cancelMigration() override {
        if (a_.cancelMigration) a_.cancelMigration();
    }
    QCoro::Task<void> syncNow() override { return nothing<void>(); }
    QCoro::Task<void> viewConflicts() override { return nothing<void>(); }
    void openSyncSettings() override {}
    QCoro::Task<void> syncEnabledChanged(bool on) override {
        return a_.syncEnabledChanged ? a_.syncEnabledChanged(on) : nothing<void>();
    }
    QCoro::Task<void> syncIntervalChanged(int seconds) override {
        return a_.syncIntervalChanged ? a_.syncIntervalChanged(seconds) : nothing<void>();
    }
    QCoro::Task<void> syncRemindersChanged(bool on) override {
        return a_.syncRemindersChanged ? a_.syncRemindersChanged(on) : nothing<void>();
    }
    QCoro::Task<void> syncFromCloud() override { return nothing<void>(); }
    QCoro::Task<void> testAndConnect(QString url, QString user, QString password) override {
        return a_.testAndConnect ? a_.testAndConnect(std::move(url), std::move(user), std::move(password)) : nothing<void>();
    }
    QCoro::Task<QList<TrashItem>> loadTrash() override {
        return a_.loadTrash ? a_.loadTrash() : nothing<QList<TrashItem>>();
    }
    QCoro::Task<std::optional<QString>> previewTrashItem(QString) override { return nothing<std::optional<QString>>(); }
    QCoro::Task<void> restoreTrashItem(QString) override { return nothing<void>(); }
    QCoro::Task<void> deleteTrashItem(QString id) override {
        return a_.deleteTrashItem ? a_.deleteTrashItem(std::move(id)) : nothing<void>();
    }
    QCoro::Task<void> emptyTrash() override { return a_.emptyTrash ? a_.emptyTrash() : nothing<void>(); }

private:
    Answers a_;
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogService::install(&dialogs);
        window.resize(900, 700);
        values.vaultDir = QStringLiteral("/home/me/Vaults/Work");
        values.vaultLabel = QStringLiteral("Work");
        values.noteCount = 12;
        actions.showSnack = [this](QString t) { snacks << t; };
        actions.loadTrash = [this]() -> QCoro::Task<QList<TrashItem>> {
            ++loads;
            QList<TrashItem> copy = trash;
            co_return copy;
        };
        actions.emptyTrash = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("empty");
            trash.clear();
            co_return;
        };
        actions.deleteTrashItem = [this](QString id) -> QCoro::Task<void> {
            calls << QStringLiteral("delete ") + id;
            co_return;
        };
        actions.unlockModeChanged = [this](QString mode) -> QCoro::Task<bool> {
            calls << QStringLiteral("mode ") + mode;
            co_return answerMode;
        };
    }
    void TearDown() override {
        delete panel;
        DialogService::install(nullptr);
    }
    MaintenanceCenterPanel* make(const QString& section = {}) {
        panel = new MaintenanceCenterPanel(section, values, std::make_shared<ScriptedActions>(actions), &window);
        panel->resize(window.size());
        window.show();
        return panel;
    }
    template <typename T = QAbstractButton>
    T* find(const QString& name) const {
        for (T* b : panel->findChildren<T*>())
            if (b->accessibleName() == name && !b->property("dying").toBool() && b->isVisibleTo(panel)) return b;
        return nullptr;
    }
    void click(const QString& name) {
        QAbstractButton* b = find(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
        drain(30);
    }
    QString titleText() const {
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->objectName() == QLatin1String("vaultCentreTitle") && l->isVisibleTo(panel)) return l->text();
        return {};
    }

    ScopedLocalization loc{QStringLiteral("en")};
    ScriptedDialogs dialogs;
    QWidget window;
    Values values;
    ScriptedActions::Answers actions;
    MaintenanceCenterPanel* panel = nullptr;
    QStringList snacks, calls;
    QList<TrashItem> trash;
    int loads = 0;
    bool answerMode = false;
};

TEST_F(PanelTest, NarrowShowsTheSectionListAndWideTheRail) {
    window.resize(599, 700);
    make();
    drain(30);
    EXPECT_TRUE(panel->narrow());
    EXPECT_EQ(titleText(), QStringLiteral("Vault Center"));
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("vaultCentreRail")), nullptr);
    click(QStringLiteral("Sync"));
    EXPECT_TRUE(panel->showingSectionDetail());
    EXPECT_EQ(titleText(), QStringLiteral("Sync"));
    click(QStringLiteral("Back"));
    EXPECT_FALSE(panel->showingSectionDetail());
    EXPECT_EQ(titleText(), QStringLiteral("Vault Center"));
    window.resize(600, 700);
    panel->resize(600, 700);
    drain(30);
    EXPECT_FALSE(panel->narrow());
    EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("vaultCentreRail")), nullptr);
}

namespace {

double luminance(const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast between the drawn text of a label and the background around it.
double drawnContrast(QWidget& window, QLabel* label) {
    const QImage shot = window.grab(QRect(label->mapTo(&window, QPoint(0, 0)), label->size())).toImage();
    const QColor background = shot.pixelColor(0, 0);
    double best = 1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) best = std::max(best, contrast(shot.pixelColor(x, y), background));
    return best;
}

}  // namespace

// Under the application's theme, light and dark, the section captions are drawn as legible
// text, not the border grey.
TEST_F(PanelTest, CaptionsAreLegibleUnderTheTheme) {
    const QPalette palette = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    const QFont font = QApplication::font();
    for (const bool dark : {false, true}) {
        const QColor seed = QVTheme::defaultSeed();
        const AppTheme theme = dark ? QVTheme::getDarkTheme(seed) : QVTheme::getLightTheme(seed);
        theme.applyTo(*qApp);  // as the program does
        make()->show();
        drain(30);
        QLabel* caption = nullptr;
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->text() == QLatin1String("Unlock Mode") && l->isVisibleTo(panel)) caption = l;
        ASSERT_NE(caption, nullptr);
        EXPECT_GE(drawnContrast(window, caption), 4.5) << (dark ? "dark" : "light");
        // Drawn on the theme's own background.
        const QImage corner = window.grab(QRect(caption->mapTo(&window, QPoint(0, 0)), QSize(1, 1))).toImage();
        EXPECT_EQ(corner.pixelColor(0, 0).lightness() < 128, dark);
        delete panel;
        panel = nullptr;
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

// The sync section holds a long external folder's account line without growing past the centre
// (the line cut in the middle, "Manage Sync Account" inside), light and dark; in dark an
// unticked box is still drawn apart from the background.
TEST_F(PanelTest, TheSyncSectionFitsALongFolderAndItsBoxesShowInDark) {
    const QPalette palette = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    const QFont font = QApplication::font();
    const QString folder = QStringLiteral("/media/shared/") + QString(QStringLiteral("deeper/")).repeated(30) + QStringLiteral("sync");
    window.resize(MaintenanceCenterPanel::kWideWidth, MaintenanceCenterPanel::kWideHeight);
    values.webdavConfigured = true;
    values.syncEnabled = true;
    values.syncAccountLabel = QStringLiteral("External Folder · ") + folder;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppTheme theme = dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        theme.applyTo(*qApp);
        make(QStringLiteral("sync"))->show();
        drain(30);
        QAbstractButton* manage = nullptr;
        for (QAbstractButton* b : panel->findChildren<QAbstractButton*>())
            if (b->text() == QLatin1String("Manage Sync Account") && b->isVisibleTo(panel)) manage = b;
        ASSERT_NE(manage, nullptr);
        const QRect shown(manage->mapTo(panel, QPoint(0, 0)), manage->size());
        EXPECT_LE(shown.right(), panel->width()) << shown.right() << " past " << panel->width();
        for (QScrollArea* area : panel->findChildren<QScrollArea*>())
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << area->objectName().toStdString();
        QLabel* account = panel->findChild<QLabel*>(QStringLiteral("syncAccount"));
        ASSERT_NE(account, nullptr);
        EXPECT_TRUE(account->text().contains(QStringLiteral("…"))) << account->text().toStdString();
        EXPECT_TRUE(account->accessibleName().endsWith(folder));

        QCheckBox* reminders = find<QCheckBox>(QStringLiteral("Sync Reminders"));
        ASSERT_NE(reminders, nullptr);
        ASSERT_FALSE(reminders->isChecked());
        QStyleOptionButton option;
        option.initFrom(reminders);
        const QRect box = reminders->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, reminders);
        const QImage drawn = reminders->grab().toImage();
        // The box shows by its edge or its fill: the most any of its pixels stands out.
        const int beside = drawn.pixelColor(reminders->width() - 2, box.center().y()).lightness();
        int apart = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) apart = std::max(apart, std::abs(drawn.pixelColor(x, y).lightness() - beside));
        EXPECT_GE(apart, 40) << "the box stands out by " << apart << " from " << beside;
        delete panel;
        panel = nullptr;
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
}

// Every section can be reached whole: wide, the rail shows each name uncut; narrow and low,
// the list scrolls to its last section.
TEST_F(PanelTest, EverySectionIsShownWholeOrScrollsIntoView) {
    const QStringList names{"Vault Security", "Data", "Diagnostics & Repair", "Sync", "Trash"};
    make();
    drain(30);
    ASSERT_FALSE(panel->narrow());
    for (const QString& name : names) {
        QAbstractButton* b = find(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        EXPECT_TRUE(b->text().contains(QString(name).replace("&", "&&"))) << b->text().toStdString();
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width()) << name.toStdString();
    }
    delete panel;
    window.resize(599, 330);
    make()->show();
    drain(30);
    ASSERT_TRUE(panel->narrow());
    QAbstractButton* last = find(names.last());
    ASSERT_NE(last, nullptr);
    // Scrolled to, as the keyboard's focus would.
    for (QWidget* w = last->parentWidget(); w && w != panel; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(last);
    drain(10);
    const QRect shown(last->mapTo(panel, QPoint(0, 0)), last->size());
    EXPECT_TRUE(panel->rect().contains(shown)) << shown.y() << "+" << shown.height() << " in " << panel->height();
    EXPECT_GE(last->height(), last->minimumHeight());
}

TEST_F(PanelTest, InitialSectionByNameUnknownOpensSecurity) {
    for (const auto& [name, want] : std::vector<std::pair<QString, Section>>{
             {QStringLiteral("sync"), Section::sync}, {QStringLiteral("trash"), Section::trash},
             {QStringLiteral("unknown"), Section::security}, {QString(), Section::security}}) {
        make(name);
        EXPECT_EQ(panel->section(), want) << name.toStdString();
        delete panel;
        panel = nullptr;
    }
    EXPECT_EQ(loads, 0);  // opening at the trash loads nothing by itself
}

TEST_F(PanelTest, TrashLoadsOnceOnSelectionAndEmptiesOnlyOnConfirm) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    trash = {{QStringLiteral("n1"), QStringLiteral("Old plan"), now - 30LL * 3600 * 1000, {}},
             {QStringLiteral("n2"), QString(), now - 8LL * 24 * 3600 * 1000, {QStringLiteral("a"), QStringLiteral("b")}}};
    make();
    click(QStringLiteral("Trash"));
    ASSERT_TRUE(settle([&] { return !panel->trashLoading(); }));
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(panel->trashItems().size(), 2);
    QStringList subtitles;
    for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("trashSubtitle"))) subtitles << l->text();
    EXPECT_TRUE(subtitles.contains(QStringLiteral("Yesterday · No tags"))) << subtitles.join(QStringLiteral("|")).toStdString();
    EXPECT_TRUE(subtitles.contains(QDateTime::fromMSecsSinceEpoch(trash[1].updatedMs).toString(QStringLiteral("yyyy-MM-dd")) +
                                   QStringLiteral(" · a, b")));
    ASSERT_NE(find(QStringLiteral("Delete: (Untitled)")), nullptr);

    dialogs.confirms = {false};  // dismissed: nothing deleted
    click(QStringLiteral("Delete: Old plan"));
    EXPECT_TRUE(calls.isEmpty());
    dialogs.confirms = {true};
    click(QStringLiteral("Empty Trash"));
    ASSERT_TRUE(settle([&] { return !panel->trashLoading() && panel->trashItems().isEmpty(); }));
    EXPECT_EQ(calls, QStringList{QStringLiteral("empty")});
    EXPECT_TRUE(snacks.contains(QStringLiteral("Trash emptied")));
    EXPECT_EQ(find(QStringLiteral("Empty Trash")), nullptr);
    EXPECT_NE(panel->findChild<QLabel*>(QStringLiteral("trashEmpty")), nullptr);
}

TEST_F(PanelTest, RefusedUnlockModeGoesBackToTheEarlierMode) {
    values.unlockMode = QStringLiteral("password");
    make();
    answerMode = false;
    click(QStringLiteral("Trust This Device"));
    ASSERT_TRUE(settle([&] { return calls.size() == 1; }));
    drain(30);
    EXPECT_EQ(calls, QStringList{QStringLiteral("mode trust_device")});
    EXPECT_EQ(panel->localUnlockMode(), QStringLiteral("password"));
    answerMode = true;
    click(QStringLiteral("Trust This Device"));
    drain(30);
    EXPECT_EQ(panel->localUnlockMode(), QStringLiteral("trust_device"));
    // The badge keeps the owner's value until the owner passes a new one.
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("unlockBadge"))->accessibleName(), QStringLiteral("Password"));
    // No biometric support: the row is dimmed and does not react.
    QAbstractButton* bio = find(QStringLiteral("Biometric Unlock (Recommended)"));
    ASSERT_NE(bio, nullptr);
    EXPECT_FALSE(bio->isEnabled());
}

TEST_F(PanelTest, ScanReportOffersQuarantineAndRestoreReportsItsOutcome) {
    RepairNoteReport report;
    report.results = {{QStringLiteral("a"), QStringLiteral("Good"), NoteCheckStatus::valid, {}},
                      {QStringLiteral("b"), QStringLiteral("Bad"), NoteCheckStatus::invalid, {QStringLiteral("Unknown schema")}, true},
                      {QStringLiteral("c"), QStringLiteral("Gone"), NoteCheckStatus::unreadable, {}, true}};
    std::shared_ptr<std::function<void(int, int)>> lastProgress = std::make_shared<std::function<void(int, int)>>();
    actions.scanNotes = [report, lastProgress](RepairProgress p) -> QCoro::Task<RepairNoteReport> {
        p(5, 40);
        co_return report;
    };
    actions.quarantine = [this](RepairNoteReport r) -> QCoro::Task<RepairNoteReport> {
        calls << QStringLiteral("quarantine %1").arg(r.problemCount());
        r.quarantined = 2;
        co_return r;
    };
    std::deque<RestoreOutcome> outcomes = {RestoreOutcome::cancelled, RestoreOutcome::done};
    actions.restoreBackup = [&outcomes]() -> QCoro::Task<RestoreOutcome> {
        const RestoreOutcome o = outcomes.front();
        outcomes.pop_front();
        co_return o;
    };
    make(QStringLiteral("repair"));
    auto scan = panel->doScanNotes();
    QWidget* reportPanel = nullptr;
    ASSERT_TRUE(settle([&] { return (reportPanel = window.findChild<QWidget*>(QStringLiteral("scanReport"))) != nullptr; }));
    QStringList lines;
    for (QLabel* l : reportPanel->findChildren<QLabel*>()) lines << l->accessibleName();
    EXPECT_TRUE(lines.contains(QStringLiteral("Found 2 problematic note(s)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("1 note(s) are valid")));
    EXPECT_FALSE(lines.contains(QStringLiteral("All notes are valid")));
    QAbstractButton* q = nullptr;
    for (QAbstractButton* b : reportPanel->findChildren<QAbstractButton*>())
        if (b->accessibleName() == QLatin1String("Quarantine Problematic Files")) q = b;
    ASSERT_NE(q, nullptr);
    dialogs.confirms = {true};
    q->click();
    ASSERT_TRUE(settle([&] { return snacks.contains(QStringLiteral("2 file(s) quarantined")); }));
    EXPECT_EQ(calls, QStringList{QStringLiteral("quarantine 2")});
    EXPECT_TRUE(dialogs.asked.last().text.startsWith(QStringLiteral("Move 2 problematic file(s) to quarantine.")));

    // The restore's confirmation asks for the acknowledgement and the panel says what happened.
    dialogs.confirms = {true, true};
    click(QStringLiteral("Select Backup File"));
    ASSERT_TRUE(settle([&] { return snacks.contains(QStringLiteral("Restore cancelled")); }));
    EXPECT_FALSE(snacks.contains(QStringLiteral("Backup restored successfully")));
    EXPECT_EQ(dialogs.asked.last().acknowledge, QStringLiteral("I understand the risk, proceed with restore"));
    click(QStringLiteral("Select Backup File"));
    ASSERT_TRUE(settle([&] { return snacks.contains(QStringLiteral("Backup restored successfully")); }));
}

// The set-up form: the address through the URL field, the user and password as typed; empty
// parts refused before the callback, a failing callback's text shown under the form.
TEST_F(PanelTest, SyncSetUpFormTestsOnlyCompleteAccountsAndShowsTheFailure) {
    QStringList asked;
    std::optional<QString> failWith = QStringLiteral("Authentication failed (401)");
    actions.testAndConnect = [&](QString url, QString user, QString password) -> QCoro::Task<void> {
        asked << url + QLatin1Char('|') + user + QLatin1Char('|') + password;
        if (failWith) throw IoError(*failWith);
        co_return;
    };
    make(QStringLiteral("sync"));
    auto* url = panel->findChild<UrlInputField*>(QStringLiteral("syncUrl"));
    ASSERT_NE(url, nullptr);
    url->lineEdit()->setText(QStringLiteral("http://nas.local/dav/"));
    EXPECT_TRUE(url->showsWarning());  // plain http to another machine
    find<QLineEdit>(QStringLiteral("Username"))->setText(QStringLiteral("   "));
    click(QStringLiteral("Test & Connect"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_NE(panel->findChild<QLabel*>(QStringLiteral("testError")), nullptr);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("testError"))->text(), QStringLiteral("Please fill in URL and username first"));
    find<QLineEdit>(QStringLiteral("Username"))->setText(QStringLiteral(" me "));
    click(QStringLiteral("Test & Connect"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front(), QStringLiteral("http://nas.local/dav/|me|"));  // the empty password passed on
    settle([&] { return find(QStringLiteral("Test & Connect")) != nullptr; });
    QLabel* error = nullptr;
    for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("testError")))
        if (!l->property("dying").toBool()) error = l;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Authentication failed (401)"));
    EXPECT_TRUE(find(QStringLiteral("Test & Connect"))->isEnabled());
    // What was typed stays across sections.
    panel->selectSection(Section::data);
    panel->selectSection(Section::sync);
    EXPECT_EQ(panel->findChild<UrlInputField*>(QStringLiteral("syncUrl"))->url(), QStringLiteral("http://nas.local/dav/"));
}

// A sync setting's save that failed leaves the owner's values as stored; the control goes back
// to them, and one that held keeps the new value. The owner answers later, as a file write does.
TEST_F(PanelTest, SyncControlsShowWhatIsStoredAfterTheirSave) {
    struct Case {
        const char* name;
        std::function<int()> read;
        std::function<void()> drive;
        int before, after;
    };
    const QList<Case> cases = {
        {"enable", [&] { return int(find<QCheckBox>(QStringLiteral("Enable Sync for This Vault"))->isChecked()); },
         [&] { click(QStringLiteral("Enable Sync for This Vault")); }, 0, 1},
        {"interval", [&] { return find<QComboBox>(QStringLiteral("Sync Interval"))->currentData().toInt(); },
         [&] {
             QComboBox* box = find<QComboBox>(QStringLiteral("Sync Interval"));
             const int i = box->findData(900);
             box->setCurrentIndex(i);
             emit box->activated(i);
         },
         300, 900},
        {"reminders", [&] { return int(find<QCheckBox>(QStringLiteral("Sync Reminders"))->isChecked()); },
         [&] {
             dialogs.confirms = {true};
             click(QStringLiteral("Sync Reminders"));
         },
         0, 1},
    };
    for (const Case& c : cases) {
        for (const bool saved : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (saved ? " saved" : " not saved"));
            values.syncEnabled = QLatin1String(c.name) != QLatin1String("enable");
            values.syncIntervalSeconds = 300;
            values.syncReminders = false;
            values.webdavConfigured = true;
            QList<int> asked;
            int answered = 0;
            auto owner = [&, saved](int v, std::function<void(Values&)> store) -> QCoro::Task<void> {
                asked << v;
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                if (saved) store(values);
                panel->setValues(values);  // the owner reads the file again either way
                ++answered;
            };
            actions.syncEnabledChanged = [&](bool on) { return owner(on, [on](Values& x) { x.syncEnabled = on; }); };
            actions.syncIntervalChanged = [&](int s) { return owner(s, [s](Values& x) { x.syncIntervalSeconds = s; }); };
            actions.syncRemindersChanged = [&](bool on) { return owner(on, [on](Values& x) { x.syncReminders = on; }); };
            make(QStringLiteral("sync"));
            ASSERT_EQ(c.read(), c.before);
            c.drive();
            ASSERT_TRUE(settle([&] { return answered == 1; }));
            drain(30);
            EXPECT_EQ(asked, QList<int>{c.after});
            EXPECT_EQ(c.read(), saved ? c.after : c.before);
            delete panel;
            panel = nullptr;
        }
    }
}

// The activity log folds until opened, shows the newest entry first, and copies every entry.
TEST_F(PanelTest, ActivityLogFoldsAndCopiesNewestFirst) {
    const QDateTime now = QDateTime::currentDateTime();
    values.webdavConfigured = true;
    values.activityLog = {{now.addSecs(-600), QStringLiteral("upload"), QStringLiteral("older")},
                          {now.addSecs(-120), QStringLiteral("syncComplete"), QStringLiteral("newer")}};
    std::vector<std::pair<QString, int>> timed;
    actions.showTimedSnack = [&](QString t, int ms) { timed.emplace_back(t, ms); };
    make(QStringLiteral("sync"));
    auto entries = [&] {
        QStringList out;
        for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("activityEntry")))
            if (!l->property("dying").toBool() && l->isVisibleTo(panel)) out << l->text();
        return out;
    };
    EXPECT_TRUE(entries().isEmpty());
    click(QStringLiteral("Activity Log"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("newer"), QStringLiteral("older")}));
    click(QStringLiteral("Copy all logs"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2m ago  [syncComplete]  newer\n10m ago  [upload]  older\n"));
    // Its own time: 2 s, not the centre's 4 s.
    EXPECT_EQ(timed, (std::vector<std::pair<QString, int>>{{QStringLiteral("Copied to clipboard"), 2000}}));
    // An empty log has no copy button and says so when opened.
    delete panel;
    values.activityLog.clear();
    make(QStringLiteral("sync"));
    EXPECT_EQ(find(QStringLiteral("Copy all logs")), nullptr);
    click(QStringLiteral("Activity Log"));
    EXPECT_NE(panel->findChild<QLabel*>(QStringLiteral("activityLogEmpty")), nullptr);
}

// Each entry's mark is drawn in its kind's colour and speaks the kind: an emoji mark (the bin)
// draws its own colours whatever the style says.
TEST_F(PanelTest, ActivityMarksAreDrawnInTheirKindsColourAndNamed) {
    struct Kind {
        const char* type;
        const char* color;
        const char* en;
        const char* zh;
    };
    const Kind kinds[] = {{"upload", "#1e88e5", "Upload", "上传"},           {"download", "#00897b", "Download", "下载"},
                          {"merge", "#8e24aa", "Merge", "合并"},             {"conflict", "#ef6c00", "Conflict", "冲突"},
                          {"delete", "#e57373", "Delete", "删除"},           {"error", "#e53935", "Error", "错误"},
                          {"info", "#9e9e9e", "Info", "信息"},               {"syncComplete", "#43a047", "Sync complete", "同步完成"},
                          {"no such kind", "#9e9e9e", "Info", "信息"}};
    values.webdavConfigured = true;
    const QDateTime now = QDateTime::currentDateTime();
    for (const Kind& k : kinds) values.activityLog.prepend({now, QString::fromUtf8(k.type), QString::fromUtf8(k.type)});
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("zh")}) {
        ScopedLocalization l(lang);
        delete panel;
        make(QStringLiteral("sync"));
        click(lang == QLatin1String("zh") ? QStringLiteral("同步日志") : QStringLiteral("Activity Log"));
        QList<QLabel*> marks;
        for (QLabel* m : panel->findChildren<QLabel*>(QStringLiteral("activityKind")))
            if (!m->property("dying").toBool()) marks << m;
        ASSERT_EQ(marks.size(), int(std::size(kinds))) << lang.toStdString();
        for (int i = 0; i < marks.size(); ++i) {
            const Kind& k = kinds[i];
            SCOPED_TRACE(std::string(k.type) + " " + lang.toStdString());
            EXPECT_EQ(marks[i]->accessibleName(), QString::fromUtf8(lang == QLatin1String("zh") ? k.zh : k.en));
            const QImage image = marks[i]->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QColor want(QString::fromLatin1(k.color));
            int inColour = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) <= 30)
                        ++inColour;
                }
            EXPECT_GE(inColour, 8) << "the mark shows few pixels of " << k.color;
        }
    }
}

// A message longer than two lines ends in "…" on its second line instead of losing its end
// unseen; screen readers and the tooltip get it whole, and a short one shows as it is.
TEST_F(PanelTest, ActivityMessagesPastTwoLinesEndInAnEllipsis) {
    const QString longText = QStringLiteral("[BlockMerge] notes/9326eda7-b0bb-4d9a-804b-dd4f887761ac.json.enc: 3 block(s) taken "
                                            "from the newer version; the replaced version is in the note's history. ")
                                 .repeated(3);
    const QString shortText = QStringLiteral("↓ notes/a.json.enc");
    values.webdavConfigured = true;
    const QDateTime now = QDateTime::currentDateTime();
    values.activityLog = {{now, QStringLiteral("info"), longText}, {now, QStringLiteral("download"), shortText}};
    make(QStringLiteral("sync"));
    click(QStringLiteral("Activity Log"));
    drain(30);
    QLabel* cut = nullptr;
    QLabel* whole = nullptr;
    for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("activityEntry"))) {
        if (l->property("dying").toBool()) continue;
        if (l->accessibleName() == longText) cut = l;
        if (l->accessibleName() == shortText) whole = l;
    }
    ASSERT_NE(cut, nullptr);
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(cut->text().endsWith(QStringLiteral("…"))) << cut->text().toStdString();
    const QStringList lines = cut->text().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 2);
    for (const QString& line : lines) EXPECT_LE(cut->fontMetrics().horizontalAdvance(line), cut->contentsRect().width());
    EXPECT_TRUE(longText.startsWith(lines.first()));
    EXPECT_EQ(cut->toolTip(), longText);
    EXPECT_EQ(whole->text(), shortText);
    EXPECT_TRUE(whole->toolTip().isEmpty());
    // Wider, the cut moves with the width and still fills two lines at most.
    window.resize(1400, 700);
    panel->resize(window.size());
    drain(30);
    EXPECT_TRUE(cut->text().endsWith(QStringLiteral("…")));
    EXPECT_LE(cut->text().count(QLatin1Char('\n')), 1);
}

// A message with one long word (a server address) stays inside the log's width.
TEST_F(PanelTest, ALongWordInAnActivityMessageKeepsTheLogInsideItsView) {
    const QString address = QStringLiteral("https://dav.example.com/") + QStringLiteral("segment").repeated(60);
    values.webdavConfigured = true;
    values.activityLog = {{QDateTime::currentDateTime(), QStringLiteral("error"), QStringLiteral("Upload failed: ") + address}};
    make(QStringLiteral("sync"));
    click(QStringLiteral("Activity Log"));
    drain(30);
    auto* log = panel->findChild<QScrollArea*>(QStringLiteral("activityLog"));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(log->widget(), nullptr);
    EXPECT_LE(log->widget()->width(), log->viewport()->width());
    EXPECT_EQ(log->horizontalScrollBar()->maximum(), 0);
}

TEST_F(PanelTest, UnlockBadgeShowsTheStoredModeInItsColourTable) {
    values.primaryColor = QColor(QStringLiteral("#1a5c2b"));
    values.tertiaryColor = QColor(QStringLiteral("#7a3d8c"));
    struct Case {
        const char* mode;
        const char* text;
        QColor color;  // invalid: neither theme colour (the muted text colour)
    };
    const Case cases[] = {
        {"biometric", "Biometric", values.primaryColor},
        {"trust_device", "Trusted", values.tertiaryColor},
        {"password", "Password", QColor()},
        {"something_else", "Password", QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        values.unlockMode = QString::fromLatin1(c.mode);
        delete panel;
        make();
        const MaintenanceCenterPanel::Badge b = panel->unlockModeBadge();
        EXPECT_EQ(b.text, QString::fromLatin1(c.text));
        auto* label = panel->findChild<QLabel*>(QStringLiteral("unlockBadge"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->accessibleName(), QString::fromLatin1(c.text));
        if (c.color.isValid()) {
            EXPECT_EQ(b.color, c.color);
        } else {
            EXPECT_NE(b.color, values.primaryColor);
            EXPECT_NE(b.color, values.tertiaryColor);
        }
        // Text in the colour, on the colour at 15 %.
        EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("color: ") + b.color.name())) << label->styleSheet().toStdString();
        EXPECT_TRUE(label->styleSheet().contains(
            QStringLiteral("rgba(%1, %2, %3, 38)").arg(b.color.red()).arg(b.color.green()).arg(b.color.blue())));
    }
}

TEST_F(PanelTest, DailyBackupSwitchAndTimeReachTheOwner) {
    std::vector<std::tuple<bool, int, int>> changes;
    actions.scheduledBackupChanged = [&](bool on, int h, int m) -> QCoro::Task<void> {
        changes.emplace_back(on, h, m);
        co_return;
    };
    values.autoBackupEnabled = false;
    values.autoBackupHour = 3;
    values.autoBackupMinute = 0;
    make(QStringLiteral("data"));
    auto* time = panel->findChild<QTimeEdit*>(QStringLiteral("dailyBackupTime"));
    ASSERT_NE(time, nullptr);
    EXPECT_FALSE(time->isEnabled());
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("nextBackup"))->text(), QStringLiteral("Daily backup is off"));
    click(QStringLiteral("Daily Backup"));
    EXPECT_EQ(changes, (std::vector<std::tuple<bool, int, int>>{{true, 3, 0}}));
    // The owner's new values: on, with its next time and folder.
    values.autoBackupEnabled = true;
    values.nextBackup = QDateTime(QDate(2026, 3, 2), QTime(3, 0));
    values.scheduledBackupsDir = QStringLiteral("/home/me/backups");
    panel->setValues(values);
    drain(30);
    time = nullptr;
    for (QTimeEdit* t : panel->findChildren<QTimeEdit*>(QStringLiteral("dailyBackupTime")))
        if (!t->property("dying").toBool() && t->isVisibleTo(panel)) time = t;
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->isEnabled());
    QLabel* next = nullptr;
    for (QLabel* l : panel->findChildren<QLabel*>(QStringLiteral("nextBackup")))
        if (!l->property("dying").toBool() && l->isVisibleTo(panel)) next = l;
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text(), QStringLiteral("Next backup: 2026-03-02 03:00\nFolder: /home/me/backups"));
    time->setTime(QTime(4, 30));
    emit time->editingFinished();
    drain(30);
    EXPECT_EQ(changes.back(), std::make_tuple(true, 4, 30));
    // Leaving the field unchanged asks nothing.
    const size_t before = changes.size();
    values.autoBackupHour = 4;
    values.autoBackupMinute = 30;
    panel->setValues(values);
    drain(30);
    EXPECT_EQ(changes.size(), before);
}

// The keyboard alone reaches a section and runs a row: Tab moves through the controls, Space
// presses the focused one.
TEST_F(PanelTest, KeyboardReachesASectionAndRunsItsRow) {
    actions.backupNow = [this]() -> QCoro::Task<QString> {
        calls << QStringLiteral("backup");
        co_return QStringLiteral("/backups/work-1.nbk");
    };
    make();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    drain(30);
    auto tabTo = [&](const QString& name) {
        for (int i = 0; i < 60; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (f && f->accessibleName() == name && panel->isAncestorOf(f)) return f;
            QTest::keyClick(f ? f : panel, Qt::Key_Tab);
            drain(5);
        }
        return static_cast<QWidget*>(nullptr);
    };
    QWidget* data = tabTo(QStringLiteral("Data"));
    ASSERT_NE(data, nullptr);
    QTest::keyClick(data, Qt::Key_Space);
    drain(30);
    EXPECT_EQ(panel->section(), Section::data);
    QWidget* backup = tabTo(QStringLiteral("Backup Now"));
    ASSERT_NE(backup, nullptr);
    QTest::keyClick(backup, Qt::Key_Space);
    drain(30);
    EXPECT_EQ(calls, QStringList{QStringLiteral("backup")});
    ASSERT_FALSE(snacks.isEmpty());
    EXPECT_EQ(snacks.last(), QStringLiteral("Backup complete: work-1.nbk"));
}

// New values rebuild the centre's controls: the keyboard stays on the control of the same name
// and never falls to the window's controls behind the centre.
TEST_F(PanelTest, TheKeyboardStaysInTheCentreWhenItsValuesChange) {
    auto* behind = new QLineEdit(&window);  // after the panel in the window's focus chain
    behind->setAccessibleName(QStringLiteral("Behind"));
    make();
    behind->raise();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    drain(30);
    QAbstractButton* data = find(QStringLiteral("Data"));
    ASSERT_NE(data, nullptr);
    data->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), data);
    for (int round = 0; round < 2; ++round) {
        values.noteCount += 1;
        panel->setValues(values);
        drain(30);
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr) << round;
        EXPECT_TRUE(panel->isAncestorOf(f)) << round << " " << f->accessibleName().toStdString();
        EXPECT_EQ(f->accessibleName(), QStringLiteral("Data")) << round;
        EXPECT_TRUE(f->isVisible()) << round;
    }
    // Values that come while another window (a file picker) is active: the window's focus
    // stays in the centre and is there again when it comes back.
    QWidget picker;
    picker.show();
    QApplication::setActiveWindow(&picker);
    drain(30);
    values.noteCount += 1;
    panel->setValues(values);
    drain(30);
    ASSERT_NE(window.focusWidget(), nullptr);
    EXPECT_TRUE(panel->isAncestorOf(window.focusWidget())) << window.focusWidget()->accessibleName().toStdString();
    picker.hide();
    QApplication::setActiveWindow(&window);
    drain(30);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Data"));
}

// Wide, the centre asks for its full size; narrow, for what it needs.
TEST_F(PanelTest, WideTheCentreAsksForItsFullSize) {
    make();
    panel->setNarrowOverride(false);
    EXPECT_EQ(panel->sizeHint().expandedTo(QSize(MaintenanceCenterPanel::kWideWidth, MaintenanceCenterPanel::kWideHeight)),
              panel->sizeHint());
    panel->setNarrowOverride(true);
    EXPECT_LT(panel->sizeHint().width(), MaintenanceCenterPanel::kWideWidth);
}

TEST(PanelTexts, RelativeTimesTable) {
    ScopedLocalization loc(QStringLiteral("en"));
    const QDateTime now(QDate(2025, 3, 6), QTime(10, 0));
    EXPECT_EQ(MaintenanceCenterPanel::syncTimeText(now.addSecs(-59 * 60), now), QStringLiteral("59 min ago"));
    EXPECT_EQ(MaintenanceCenterPanel::syncTimeText(now.addSecs(-60 * 60), now), QStringLiteral("1 hour ago"));
    EXPECT_EQ(MaintenanceCenterPanel::syncTimeText(now.addSecs(-24 * 3600), now), QStringLiteral("1 day ago"));
    EXPECT_EQ(MaintenanceCenterPanel::syncTimeText(now.addSecs(60), now), QStringLiteral("Just now"));
    EXPECT_EQ(MaintenanceCenterPanel::activityTimeText(QDateTime(QDate(2025, 3, 5), QTime(9, 7)), now), QStringLiteral("3/5 09:07"));
    EXPECT_EQ(MaintenanceCenterPanel::activityTimeText(now.addSecs(-5 * 60), now), QStringLiteral("5m ago"));
    EXPECT_EQ(MaintenanceCenterPanel::syncStatusText(false, QStringLiteral("idle")), QStringLiteral("Sync Not Enabled"));
    EXPECT_EQ(MaintenanceCenterPanel::syncStatusText(true, QStringLiteral("conflict")), QStringLiteral("Conflicts to Resolve"));
    EXPECT_EQ(MaintenanceCenterPanel::trashDateText(now.addDays(-3).toMSecsSinceEpoch(), now), QStringLiteral("3 days ago"));
}

// Every control of every section has an accessible name, in English and in Chinese.
TEST_F(PanelTest, EveryControlIsNamedInBothLanguages) {
    trash = {{QStringLiteral("n1"), QStringLiteral("T"), QDateTime::currentMSecsSinceEpoch(), {}}};
    values.webdavConfigured = true;
    values.conflictCount = 3;
    values.activityLog = {{QDateTime::currentDateTime(), QStringLiteral("upload"), QStringLiteral("up")}};
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("zh")}) {
        ScopedLocalization l(lang);
        for (bool configured : {true, false}) {
            values.webdavConfigured = configured;
            make();
            for (Section s : {Section::security, Section::data, Section::repair, Section::sync, Section::trash}) {
                panel->selectSection(s);
                settle([&] { return !panel->trashLoading(); });
                for (QWidget* w : panel->findChildren<QWidget*>()) {
                    if (!w->isVisibleTo(panel) || w->property("dying").toBool()) continue;
                    // Every control, and every other stop of the Tab key.
                    const bool tabStop = (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled();
                    if (!qobject_cast<QAbstractButton*>(w) && !w->inherits("QComboBox") && !w->inherits("QLineEdit") && !tabStop)
                        continue;
                    EXPECT_FALSE(w->accessibleName().trimmed().isEmpty())
                        << lang.toStdString() << " " << sectionName(s).toStdString() << " " << w->metaObject()->className();
                }
            }
            if (lang == QLatin1String("zh")) {
                EXPECT_NE(find(QStringLiteral("回收站")), nullptr);
            }
            delete panel;
            panel = nullptr;
        }
    }
}

TEST_F(PanelTest, MigrationSectionShowsTheCountsRunsAndTheNewestReport) {
    MigrationStatus status;
    status.total = 5;
    status.alreadyMigrated = 2;
    status.needsMigration = 3;
    status.requiresNp = 1;
    std::optional<MigrationReport> latest;
    QList<bool> runs;
    actions.migrationStatus = [&]() -> QCoro::Task<MigrationStatus> { co_return status; };
    actions.latestMigrationReport = [&] { return latest; };
    actions.migrate = [&](bool dryRun, std::function<void(int, int)> progress) -> QCoro::Task<MigrationReport> {
        runs << dryRun;
        progress(1, 3);
        MigrationReport r;
        r.startedAt = QStringLiteral("2026-03-01T10:20:30.400");
        r.dryRun = dryRun;
        r.summary = {3, 2, 0, 0, 1};
        latest = r;
        co_return r;
    };
    make(QStringLiteral("repair"));
    auto textOf = [&](const char* name) {
        QLabel* l = window.findChild<QLabel*>(QLatin1String(name));
        return l ? l->accessibleName() : QString();
    };
    ASSERT_TRUE(settle([&] { return textOf("migrationCounts").startsWith(QStringLiteral("5 note(s)")); }));
    EXPECT_EQ(textOf("migrationCounts"),
              QStringLiteral("5 note(s): 2 in the current format, 2 to migrate, 1 waiting for their note password"));
    EXPECT_EQ(textOf("migrationReport"), QStringLiteral("No migration report yet"));

    QAbstractButton* dry = nullptr;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->accessibleName() == QLatin1String("Dry Run")) dry = b;
    ASSERT_NE(dry, nullptr);
    dry->click();
    ASSERT_TRUE(settle([&] { return textOf("migrationReport").startsWith(QStringLiteral("Newest report (dry run")); }));
    EXPECT_EQ(runs, QList<bool>{true});
    EXPECT_TRUE(snacks.contains(QStringLiteral("Dry run complete: 2 of 3 note(s) can be migrated")));
    EXPECT_EQ(textOf("migrationReport"),
              QStringLiteral("Newest report (dry run, 2026-03-01 10:20:30): 2 succeeded, 0 failed, 0 skipped, 1 need a note password"));
}

// The migration's progress offers Cancel: it asks the running migration to stop, and the run's
// end is told as stopped rather than complete.
TEST_F(PanelTest, TheMigrationProgressCancelAsksTheRunToStop) {
    int cancels = 0;
    bool clicked = false;
    actions.migrationStatus = []() -> QCoro::Task<MigrationStatus> { co_return MigrationStatus{}; };
    actions.latestMigrationReport = [] { return std::optional<MigrationReport>(); };
    actions.cancelMigration = [&] { ++cancels; };
    actions.migrate = [&](bool, std::function<void(int, int)> progress) -> QCoro::Task<MigrationReport> {
        progress(1, 4);
        QProgressBar* bar = nullptr;
        for (QProgressBar* b : window.findChildren<QProgressBar*>())
            if (b->isVisible()) bar = b;
        EXPECT_TRUE(bar && bar->maximum() == 4 && bar->value() == 1);
        for (QPushButton* b : window.findChildren<QPushButton*>(QStringLiteral("vaultCentreProgressCancel")))
            if (b->accessibleName() == QLatin1String("Cancel")) {
                b->click();
                clicked = true;
                EXPECT_FALSE(b->isEnabled());
            }
        MigrationReport r;
        r.startedAt = QStringLiteral("2026-03-01T10:20:30.400");
        r.summary = {4, 1, 3, 0, 0};
        co_return r;
    };
    make(QStringLiteral("repair"));
    QAbstractButton* migrate = nullptr;
    ASSERT_TRUE(settle([&] {
        for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
            if (b->accessibleName() == QLatin1String("Migrate")) migrate = b;
        return migrate != nullptr && migrate->isEnabled();
    }));
    migrate->click();
    ASSERT_TRUE(settle([&] { return !snacks.isEmpty(); }));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(snacks.contains(QStringLiteral("Migration stopped: 1 of 4 note(s) done")))
        << snacks.join(QStringLiteral("|")).toStdString();
}

}  // namespace
}  // namespace skerrow::test
