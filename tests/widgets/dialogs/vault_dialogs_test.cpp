// The vault dialogs: the folder check's debounce and time limit, the create dialog's proposal,
// marks and refusals, the open dialog's status and ways out, the picker's rows, refusals and
// results, and the welcome screen's two layouts.

#include "config/s.h"
#include "quiet_dialogs.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/dialogs/folder_browser_dialog.h"
#include "widgets/dialogs/vault_create_dialog.h"
#include "widgets/dialogs/vault_folder_check.h"
#include "widgets/dialogs/vault_open_dialog.h"
#include "widgets/dialogs/vault_picker_dialog.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/dialogs/vault_welcome_screen.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>
#include <deque>

using namespace skerrow;

namespace {

// Answers the browser and the name prompt from a script.
class ScriptedBrowser final : public test::QuietDialogs {
public:
    std::deque<std::optional<QString>> folders;
    QList<std::pair<QString, FolderBrowserMode>> asked;
    QCoro::Task<std::optional<QString>> browseFolder(QWidget*, QString start, FolderBrowserMode mode) override {
        asked.append({start, mode});
        if (folders.empty()) co_return std::nullopt;
        const std::optional<QString> f = folders.front();
        folders.pop_front();
        co_return f;
    }
    std::deque<std::optional<QString>> texts;
    QCoro::Task<std::optional<QString>> askText(QWidget*, TextRequest) override {
        if (texts.empty()) co_return std::nullopt;
        const std::optional<QString> t = texts.front();
        texts.pop_front();
        co_return t;
    }
};

class VaultDialogs : public ::testing::Test {
protected:
    void SetUp() override { DialogService::install(&dialogs); }
    void TearDown() override { DialogService::install(nullptr); }
    // A vault folder (its key file, with the key's salt and iteration count) with an optional label.
    QString vault(const QString& name, const QString& label = {}) {
        const QString path = tmp.file(name);
        EXPECT_TRUE(QDir().mkpath(path));
        test::writeFile(path + QStringLiteral("/mk.json"), R"({"salt":"c2FsdHNhbHRzYWx0c2FsdA==","iter":300000})");
        if (!label.isNull()) {
            QDir().mkpath(path + QStringLiteral("/.sync"));
            test::writeFile(path + QStringLiteral("/.sync/vault.label"), label.toUtf8());
        }
        return path;
    }
    QString dir(const QString& name) {
        const QString path = tmp.file(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    ScriptedBrowser dialogs;
    test::TempDir tmp;
};

template <typename Pred>
bool settled(Pred pred) {
    return QTest::qWaitFor(pred, 5000);
}

// ---- The folder check ----

TEST(VaultFolderCheckTest, StartsAfterTheQuietSpellAndGivesUpWaitingAfterTwoSeconds) {
    ScopedManualClock clock;
    std::atomic<int> runs{0};
    QSemaphore gate;
    VaultFolderCheck check([&](QString path) -> std::optional<QString> {
        ++runs;
        if (path == QLatin1String("/slow")) gate.acquire();
        if (path == QLatin1String("/bad")) return QStringLiteral("refused");
        return std::nullopt;
    });
    check.setPath(QStringLiteral("  /bad  "));
    EXPECT_EQ(check.state(), VaultFolderCheck::State::checking);
    EXPECT_EQ(check.path(), QStringLiteral("/bad"));
    clock->advance(VaultFolderCheck::kDebounceMs - 1);
    QTest::qWait(20);
    EXPECT_EQ(runs.load(), 0);  // typing on: nothing has run
    check.setPath(QStringLiteral("/bad"));
    clock->advance(1);
    ASSERT_TRUE(settled([&] { return check.state() == VaultFolderCheck::State::done; }));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(check.refusal(), QStringLiteral("refused"));

    // A check that hangs reads as not answered after two seconds; its late answer still lands.
    check.setPath(QStringLiteral("/slow"));
    clock->advance(VaultFolderCheck::kDebounceMs);
    ASSERT_TRUE(settled([&] { return runs.load() == 2; }));
    clock->advance(VaultFolderCheck::kTimeoutMs - 1);
    EXPECT_EQ(check.state(), VaultFolderCheck::State::checking);
    clock->advance(1);
    EXPECT_EQ(check.state(), VaultFolderCheck::State::timedOut);
    gate.release();
    ASSERT_TRUE(settled([&] { return check.state() == VaultFolderCheck::State::done; }));
    EXPECT_FALSE(check.refusal());

    // The same path again is not checked again; an answer for a path given up meanwhile is dropped.
    check.setPath(QStringLiteral("/slow"));
    EXPECT_EQ(check.state(), VaultFolderCheck::State::done);
    check.setPath(QString());
    check.setPath(QStringLiteral("/slow"));
    check.checkNow();
    ASSERT_TRUE(settled([&] { return runs.load() == 3; }));
    check.setPath(QStringLiteral("/bad"));
    gate.release();
    QTest::qWait(50);
    EXPECT_EQ(check.state(), VaultFolderCheck::State::checking);
    check.setPath(QString());
    EXPECT_EQ(check.state(), VaultFolderCheck::State::idle);
}

// ---- The create dialog ----

TEST_F(VaultDialogs, TheCreateDialogProposesAFolderFromTheNameUntilTheUserSetsOne) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString base = dir(QStringLiteral("Vaults"));
    const QString sep = QDir::separator();
    const struct {
        const char* name;
        QString typed;
        QString folder;
    } cases[] = {
        {"blanks, slash and question mark", QStringLiteral("  Work/Plans? "), QStringLiteral("Work_Plans_")},
        {"all nine", QStringLiteral("a\\b/c:d*e?f\"g<h>i|j"), QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
        {"only blanks", QStringLiteral("   "), QStringLiteral("New Vault")},
        {"Chinese kept", QStringLiteral("工作日志"), QStringLiteral("工作日志")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(proposedVaultLocation(base, c.typed), base + sep + c.folder);
        EXPECT_EQ(proposedVaultLocation(base + sep, c.typed), base + sep + c.folder);
    }
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_EQ(proposedVaultLocation(base, QString()), base + sep + QStringLiteral("新笔记库"));
    }

    CreateVaultDialog dialog(base);
    EXPECT_EQ(dialog.locationField()->text(), base + sep + QStringLiteral("New Vault"));
    dialog.nameField()->setText(QStringLiteral(" Work/Plans? "));
    EXPECT_EQ(dialog.locationField()->text(), base + sep + QStringLiteral("Work_Plans_"));
    EXPECT_FALSE(dialog.locationSetByUser());
    QSignalSpy finished(&dialog, &CreateVaultDialog::finished);
    ASSERT_TRUE(settled([&] { return dialog.markState() == QLatin1String("ok"); }));
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Directory will be created automatically"));
    dialog.submit();
    ASSERT_EQ(finished.size(), 1);
    const auto result = finished[0][0].value<std::optional<CreateVaultResult>>();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name, QStringLiteral("Work/Plans?"));  // the name itself is not sanitised
    EXPECT_EQ(result->path, base + sep + QStringLiteral("Work_Plans_"));

    // One keystroke in the location: the name no longer moves it.
    QTest::keyClick(dialog.locationField(), Qt::Key_X);
    EXPECT_TRUE(dialog.locationSetByUser());
    const QString typed = dialog.locationField()->text();
    dialog.nameField()->setText(QStringLiteral("Other"));
    EXPECT_EQ(dialog.locationField()->text(), typed);
}

TEST_F(VaultDialogs, TheCreateDialogRefusesAMissingNameAndABadLocationOnlyWhenCreateIsPressed) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString base = dir(QStringLiteral("Vaults"));
    const QString work = vault(QStringLiteral("Vaults/Work"), QStringLiteral("Work Label"));
    const QString inside = work + QStringLiteral("/sub");
    const struct {
        const char* name;
        QString vaultName;
        QString location;
        QString mark;
        QString status;
        QString nameError;
        QString locationError;
    } cases[] = {
        {"empty location", QStringLiteral("A"), QString(), QString(), QStringLiteral("Directory will be created automatically"),
         QString(), QStringLiteral("Please enter storage directory")},
        {"a vault already", QStringLiteral("A"), work, QStringLiteral("refused"), QStringLiteral("This directory is already a vault"),
         QString(), QStringLiteral("This directory is already a vault")},
        {"inside a vault", QStringLiteral("A"), inside, QStringLiteral("refused"),
         QStringLiteral("This directory is inside vault \"Work Label\". Cannot create a vault inside another vault"), QString(),
         QStringLiteral("This directory is inside vault \"Work Label\". Cannot create a vault inside another vault")},
        {"holds a vault", QStringLiteral("A"), base, QStringLiteral("refused"),
         QStringLiteral("This directory already contains vault \"Work Label\". Cannot create a vault here"), QString(),
         QStringLiteral("This directory already contains vault \"Work Label\". Cannot create a vault here")},
        {"blank name", QStringLiteral("   "), tmp.file(QStringLiteral("fresh")), QStringLiteral("ok"),
         QStringLiteral("Directory will be created automatically"), QStringLiteral("Please enter vault name"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CreateVaultDialog dialog(base);
        QSignalSpy finished(&dialog, &CreateVaultDialog::finished);
        dialog.nameField()->setText(c.vaultName);
        dialog.locationField()->setText(c.location);
        ASSERT_TRUE(settled([&] {
            return c.location.isEmpty() || dialog.markState() == c.mark;
        }));
        EXPECT_EQ(dialog.markState(), c.mark);
        if (c.mark == QLatin1String("refused")) {
            EXPECT_EQ(dialog.markTip(), c.status);
        }
        EXPECT_EQ(dialog.statusText(), c.status);
        // Nothing under the fields while typing.
        EXPECT_EQ(dialog.nameError(), QString());
        EXPECT_EQ(dialog.locationError(), QString());
        dialog.submit();
        EXPECT_EQ(dialog.nameError(), c.nameError);
        EXPECT_EQ(dialog.locationError(), c.locationError);
        EXPECT_EQ(finished.size(), 0);
    }
    // In Chinese, the refusal names the vault between corner brackets.
    ScopedLocalization zh(QStringLiteral("zh"));
    CreateVaultDialog dialog(base);
    dialog.locationField()->setText(inside);
    ASSERT_TRUE(settled([&] { return dialog.markState() == QLatin1String("refused"); }));
    EXPECT_EQ(dialog.statusText(), QStringLiteral("该目录位于笔记库「Work Label」内部，不能在库内创建新库"));
}

TEST_F(VaultDialogs, CreateWaitsForARunningCheckAndBrowseSetsTheLocationAsChosen) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString base = dir(QStringLiteral("Vaults"));
    CreateVaultDialog dialog(base);
    QSignalSpy finished(&dialog, &CreateVaultDialog::finished);
    dialog.nameField()->setText(QStringLiteral("Quick"));
    // Pressed at once: the check is still to run; the answer comes when it does.
    dialog.submit();
    EXPECT_TRUE(dialog.submitWaiting());
    ASSERT_TRUE(settled([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0][0].value<std::optional<CreateVaultResult>>()->path, base + QDir::separator() + QStringLiteral("Quick"));

    // Browse: dismissed changes nothing; a folder becomes the location itself.
    const QString picked = dir(QStringLiteral("Elsewhere/Mine"));
    dialogs.folders = {std::nullopt, picked};
    test::run(dialog.browse());
    EXPECT_FALSE(dialog.locationSetByUser());
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].first, base + QDir::separator() + QStringLiteral("Quick"));
    EXPECT_EQ(dialogs.asked[0].second, FolderBrowserMode::browse);
    test::run(dialog.browse());
    EXPECT_EQ(dialog.locationField()->text(), picked);
    EXPECT_TRUE(dialog.locationSetByUser());
    dialog.nameField()->setText(QStringLiteral("Renamed"));
    EXPECT_EQ(dialog.locationField()->text(), picked);
}

// ---- The folder browser ----

TEST_F(VaultDialogs, TheBrowserListsSubFoldersByNameWithoutLinksAndShowsCrumbs) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString root = dir(QStringLiteral("list"));
    for (const char* n : {"beta", "Alpha", "gamma", ".hidden"}) dir(QStringLiteral("list/") + QLatin1String(n));
    test::writeFile(root + QStringLiteral("/a file"), "x");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/beta"), root + QStringLiteral("/linked")));
    QStringList names;
    for (const QString& p : listSubFolders(root)) names << QFileInfo(p).fileName();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".hidden"), QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_EQ(listSubFolders(tmp.file(QStringLiteral("missing"))), QStringList());

    EXPECT_EQ(folderBreadcrumbs(QStringLiteral("/")), QStringList{QStringLiteral("/")});
    EXPECT_EQ(folderBreadcrumbs(QStringLiteral("/a/b/")),
              (QStringList{QStringLiteral("/"), QStringLiteral("/a"), QStringLiteral("/a/b")}));
    const QList<FolderQuickLocation> quick = folderQuickLocations();
    ASSERT_FALSE(quick.isEmpty());
    EXPECT_EQ(quick.front().path, QStringLiteral("/"));
    for (const FolderQuickLocation& q : quick) EXPECT_FALSE(q.path.startsWith(QLatin1String("/proc"))) << q.path.toStdString();
    EXPECT_EQ(folderBrowserStart(QStringLiteral("  ") + root + QStringLiteral(" ")), root);
    EXPECT_EQ(folderBrowserStart(tmp.file(QStringLiteral("missing/deep"))), QStringLiteral("/"));  // no parent is tried

    FolderBrowserDialog browser(root, FolderBrowserMode::browse);
    ASSERT_TRUE(settled([&] { return !browser.loading(); }));
    EXPECT_EQ(browser.subDirs().size(), 4);
    EXPECT_EQ(browser.crumbs().back(), root);
    browser.activateRow(1);  // Alpha, a plain folder: entered
    ASSERT_TRUE(settled([&] { return !browser.loading() && browser.current() == root + QStringLiteral("/Alpha"); }));
    EXPECT_TRUE(browser.subDirs().isEmpty());
    browser.navigateTo(tmp.file(QStringLiteral("gone")));  // ignored
    EXPECT_EQ(browser.current(), root + QStringLiteral("/Alpha"));
    browser.goUp();
    EXPECT_EQ(browser.current(), root);
    FolderBrowserDialog atRoot(QStringLiteral("/"), FolderBrowserMode::browse);
    atRoot.goUp();
    EXPECT_EQ(atRoot.current(), QStringLiteral("/"));
    EXPECT_EQ(atRoot.crumbs(), QStringList{QStringLiteral("/")});
}

TEST_F(VaultDialogs, TheBrowsersModesDecideWhatAVaultRowAndTheConfirmButtonDo) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString root = dir(QStringLiteral("b"));
    const QString work = vault(QStringLiteral("b/Work"), QStringLiteral("Work Label"));
    dir(QStringLiteral("b/plain"));
    dir(QStringLiteral("b/Work/inner"));
    const struct {
        const char* name;
        FolderBrowserMode mode;
        QString at;
        bool enabled;
        QString status;
    } cases[] = {
        {"browse, holds a vault", FolderBrowserMode::browse, root, false,
         QStringLiteral("This directory already contains vault \"Work Label\". Cannot create a vault here")},
        {"browse, a vault", FolderBrowserMode::browse, work, false, QStringLiteral("This directory is already a vault")},
        {"browse, inside", FolderBrowserMode::browse, work + QStringLiteral("/inner"), false,
         QStringLiteral("This directory is inside vault \"Work Label\". Cannot create a vault inside another vault")},
        {"browse, plain", FolderBrowserMode::browse, root + QStringLiteral("/plain"), true, QStringLiteral("Can create a new vault here")},
        {"open, plain", FolderBrowserMode::openVault, root + QStringLiteral("/plain"), false, QStringLiteral("This directory is not a vault")},
        {"open, inside", FolderBrowserMode::openVault, work + QStringLiteral("/inner"), false,
         QStringLiteral("This is not a vault root. You may want to open \"Work Label\"")},
        {"open, a vault", FolderBrowserMode::openVault, work, true, QStringLiteral("Directory exists, will open as vault")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderBrowserDialog browser(c.at, c.mode);
        ASSERT_TRUE(settled([&] { return browser.statusText() == c.status; })) << browser.statusText().toStdString();
        EXPECT_EQ(browser.confirmButton()->isEnabled(), c.enabled);
        EXPECT_EQ(browser.newFolderButton() != nullptr, c.mode == FolderBrowserMode::browse);
    }

    // A vault row: ignored in mode browse, returned at once in mode openVault.
    for (const FolderBrowserMode mode : {FolderBrowserMode::browse, FolderBrowserMode::openVault}) {
        FolderBrowserDialog browser(root, mode);
        QSignalSpy finished(&browser, &FolderBrowserDialog::finished);
        ASSERT_TRUE(settled([&] { return !browser.loading(); }));
        const int row = int(browser.subDirs().indexOf(work));
        ASSERT_GE(row, 0);
        EXPECT_TRUE(browser.rowIsVault(row));
        EXPECT_FALSE(browser.rowIsVault(int(browser.subDirs().indexOf(root + QStringLiteral("/plain")))));
        browser.activateRow(row);
        if (mode == FolderBrowserMode::browse) {
            EXPECT_EQ(finished.size(), 0);
            EXPECT_EQ(browser.current(), root);
        } else {
            ASSERT_EQ(finished.size(), 1);
            EXPECT_EQ(finished[0][0].value<std::optional<QString>>(), work);
        }
    }
}

TEST_F(VaultDialogs, NewFolderInTheBrowserMakesAListedFolderOrSaysWhyNot) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString root = dir(QStringLiteral("nf"));
    FolderBrowserDialog browser(root, FolderBrowserMode::browse);
    ASSERT_TRUE(settled([&] { return !browser.loading(); }));
    dialogs.texts = {QStringLiteral("   "), QStringLiteral("../out"), QStringLiteral(" Fresh ")};
    test::run(browser.createFolder());  // blank: nothing
    EXPECT_TRUE(browser.errorLabel()->isHidden());
    test::run(browser.createFolder());
    EXPECT_FALSE(browser.errorLabel()->isHidden());
    EXPECT_EQ(browser.errorLabel()->text(), QStringLiteral("Failed to create directory: \"../out\" is not a folder name"));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("out"))));
    test::run(browser.createFolder());
    ASSERT_TRUE(settled([&] { return browser.subDirs() == QStringList{root + QStringLiteral("/Fresh")}; }));
    EXPECT_EQ(browser.current(), root);  // listed, not entered
    EXPECT_TRUE(browser.errorLabel()->isHidden());
}

// ---- The open dialog ----

TEST_F(VaultDialogs, TheOpenDialogsStatusFollowsThePathAndOpenLetsOnlyAVaultRootThrough) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString work = vault(QStringLiteral("Work"), QStringLiteral("Work Label"));
    const QString idLabelled = vault(QStringLiteral("Hexed"), QString(64, QLatin1Char('a')));
    const struct {
        const char* name;
        QString path;
        QString state;
        QString status;
    } cases[] = {
        {"empty", QString(), QStringLiteral("hint"),
         QStringLiteral("Enter path or click \"Browse\" to select, or choose from recent vaults below")},
        {"vault", work, QStringLiteral("ok"), QStringLiteral("Directory exists, will open as vault")},
        {"inside", work + QStringLiteral("/notes/x"), QStringLiteral("refused"),
         QStringLiteral("This is not a vault root. You may want to open \"Work Label\"")},
        {"inside, id label", idLabelled + QStringLiteral("/x"), QStringLiteral("refused"),
         QStringLiteral("This is not a vault root. You may want to open \"Hexed\"")},
        {"nowhere", tmp.file(QStringLiteral("none/at/all")), QStringLiteral("refused"), QStringLiteral("This directory is not a vault")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenVaultDialog dialog(c.path, {});
        QSignalSpy finished(&dialog, &OpenVaultDialog::finished);
        ASSERT_TRUE(settled([&] { return dialog.statusState() == c.state; }));
        EXPECT_EQ(dialog.statusText(), c.status);
        EXPECT_EQ(dialog.recentList(), nullptr);
        dialog.submit();
        if (c.state == QLatin1String("ok")) {
            ASSERT_EQ(finished.size(), 1);
            EXPECT_EQ(finished[0][0].value<DialogService::OpenVaultAnswer>().path, c.path);
        } else {
            EXPECT_EQ(finished.size(), 0);
            EXPECT_EQ(dialog.refusalShown(), c.state == QLatin1String("refused") ? c.status : QString());
        }
    }
}

TEST_F(VaultDialogs, TheOpenDialogsRecentsBrowseAndSyncEachEndItTheirWay) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString work = vault(QStringLiteral("Work"), QStringLiteral("  Work Label \n"));
    const QString blank = vault(QStringLiteral("Blank"), QStringLiteral("   "));
    const QString gone = tmp.file(QStringLiteral("Gone"));
    OpenVaultDialog dialog(QString(), {work, blank, gone});
    QSignalSpy finished(&dialog, &OpenVaultDialog::finished);
    EXPECT_EQ(dialog.displayName(work), QStringLiteral("Work Label"));
    EXPECT_EQ(dialog.displayName(blank), QStringLiteral("Blank"));
    ASSERT_NE(dialog.recentList(), nullptr);
    ASSERT_EQ(dialog.recentList()->count(), 3);
    EXPECT_EQ(dialog.recentList()->item(0)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("Work Label"));
    // One tap fills the field; a double tap returns the path unchecked, even a gone one.
    emit dialog.recentList()->itemClicked(dialog.recentList()->item(0));
    EXPECT_EQ(dialog.pathField()->text(), work);
    emit dialog.recentList()->itemActivated(dialog.recentList()->item(2));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].value<DialogService::OpenVaultAnswer>().path, gone);

    // Browse: a vault closes the dialog with it; another folder goes into the field.
    const QString plain = dir(QStringLiteral("Plain"));
    dialogs.folders = {plain, work};
    test::run(dialog.browse());
    EXPECT_EQ(dialog.pathField()->text(), plain);
    EXPECT_EQ(dialogs.asked.back().second, FolderBrowserMode::openVault);
    test::run(dialog.browse());
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(finished[1][0].value<DialogService::OpenVaultAnswer>().path, work);
    EXPECT_EQ(dialogs.asked.back().first, plain);

    dialog.syncButton()->click();
    ASSERT_EQ(finished.size(), 3);
    const auto synced = finished[2][0].value<DialogService::OpenVaultAnswer>();
    EXPECT_FALSE(synced.path);
    EXPECT_TRUE(synced.syncFromCloud);

    // Narrow: the sync button has a line of its own above Cancel and Open.
    dialog.resize(560, 500);
    dialog.setNarrow(true);
    dialog.show();
    dialog.setNarrow(true);
    QApplication::processEvents();
    EXPECT_LT(dialog.syncButton()->mapTo(&dialog, QPoint(0, 0)).y(), dialog.openButton()->mapTo(&dialog, QPoint(0, 0)).y());
    dialog.setNarrow(false);
    QApplication::processEvents();
    EXPECT_NEAR(dialog.syncButton()->mapTo(&dialog, dialog.syncButton()->rect().center()).y(),
                dialog.openButton()->mapTo(&dialog, dialog.openButton()->rect().center()).y(), 2);
}

// ---- The vault picker ----

TEST_F(VaultDialogs, ThePickerListsOtherExistingVaultsAndShortensLongPaths) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString current = vault(QStringLiteral("Current"));
    const QString other = vault(QStringLiteral("Other"), QStringLiteral("Other Label"));
    const QString plain = dir(QStringLiteral("Plain"));
    const QList<VaultPickerRow> rows =
        vaultPickerRows(current, {current.toUpper() == current ? current : current.toUpper(), QDir::cleanPath(current) + QStringLiteral("/"),
                                  tmp.file(QStringLiteral("gone")), other, plain, QStringLiteral("  ")});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].path, other);
    EXPECT_EQ(rows[0].label, QStringLiteral("Other Label"));
    EXPECT_TRUE(rows[0].isEncrypted);
    EXPECT_FALSE(rows[1].isEncrypted);
    EXPECT_FALSE(rows[0].isBrowsed);

    const struct {
        QString path;
        QString shown;
    } paths[] = {
        // 50 characters: as they are.
        {QStringLiteral("/aaaaaaaaaa/bbbbbbbbbb/cccccccccc/dddddddddddddddd"), QStringLiteral("/aaaaaaaaaa/bbbbbbbbbb/cccccccccc/dddddddddddddddd")},
        // 51 with 4 components: shortened; 51 with 3: as they are.
        {QStringLiteral("/aaaaaaaaaa/bbbbbbbbbb/cccccccccc/ddddddddddddddddd"), QStringLiteral("/aaaaaaaaaa/.../cccccccccc/ddddddddddddddddd")},
        {QStringLiteral("/aaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbb/cccccccccccc"), QStringLiteral("/aaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbb/cccccccccccc")},
    };
    for (const auto& p : paths) EXPECT_EQ(truncateVaultPath(p.path), p.shown) << p.path.toStdString();

    VaultPickerDialog single({current, true, 1, {}, {}, {}});
    EXPECT_EQ(single.titleText(), QStringLiteral("Move to…"));
    EXPECT_TRUE(single.emptyLabel()->isVisibleTo(&single));
    VaultPickerDialog three({current, false, 3, {}, {}, {}});
    EXPECT_EQ(three.titleText(), QStringLiteral("Copy to… (3)"));
}

TEST_F(VaultDialogs, ThePickerChecksThePasswordAndCarriesTheCreationDateChoice) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString current = vault(QStringLiteral("Current"));
    const QString other = vault(QStringLiteral("Other"));
    const QString bare = vault(QStringLiteral("Bare"));
    const QString plain = dir(QStringLiteral("Plain"));
    QStringList verified;
    auto request = [&](bool move) {
        VaultPickerRequest r;
        r.currentVaultPath = current;
        r.move = move;
        r.recentPaths = {other, plain, bare};
        r.verify = [&verified](QString path, QString password) -> QCoro::Task<std::optional<QString>> {
            verified << password;
            if (password == QLatin1String("right")) co_return std::nullopt;
            if (password == QLatin1String("broken")) co_return QStringLiteral("mk.json not found in target vault");
            Q_UNUSED(path);
            co_return QStringLiteral("wrong_password");
        };
        r.refuse = [bare](QString path) -> std::optional<QString> {
            if (path == bare) return QStringLiteral("nothing to check against");
            return std::nullopt;
        };
        return r;
    };
    VaultPickerDialog picker(request(false));
    QSignalSpy finished(&picker, &VaultPickerDialog::finished);
    EXPECT_FALSE(picker.confirmButton()->isEnabled());
    EXPECT_FALSE(picker.preserveBox()->isVisibleTo(&picker));
    picker.select(0);
    EXPECT_TRUE(picker.needsPassword());
    EXPECT_TRUE(picker.passwordField()->isVisibleTo(&picker));
    EXPECT_TRUE(picker.preserveBox()->isChecked());
    EXPECT_TRUE(picker.preserveBox()->isEnabled());
    const struct {
        QString typed;
        QString error;
    } tries[] = {
        {QString(), QStringLiteral("Enter vault password")},
        {QStringLiteral(" right "), QStringLiteral("Wrong vault password")},  // used as typed
        {QStringLiteral("broken"), QStringLiteral("Transfer failed: mk.json not found in target vault")},
    };
    for (const auto& t : tries) {
        picker.passwordField()->setText(t.typed);
        test::run(picker.confirm());
        EXPECT_EQ(picker.passwordError(), t.error);
        EXPECT_EQ(picker.passwordField()->text(), t.typed);  // left as typed
        EXPECT_EQ(finished.size(), 0);
    }
    EXPECT_EQ(verified, (QStringList{QStringLiteral(" right "), QStringLiteral("broken")}));
    picker.preserveBox()->setChecked(false);
    picker.passwordField()->setText(QStringLiteral("right"));
    test::run(picker.confirm());
    ASSERT_EQ(finished.size(), 1);
    auto result = finished[0][0].value<std::optional<VaultPickerResult>>();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->vaultPath, other);
    EXPECT_TRUE(result->verified);
    EXPECT_FALSE(result->preserveCreationDate);

    // A folder without "mk.json": no password, back at once; in mode move the date is kept.
    VaultPickerDialog move(request(true));
    QSignalSpy moved(&move, &VaultPickerDialog::finished);
    move.select(1);
    EXPECT_FALSE(move.needsPassword());
    EXPECT_FALSE(move.preserveBox()->isEnabled());
    EXPECT_TRUE(move.preserveBox()->isChecked());
    test::run(move.confirm());
    ASSERT_EQ(moved.size(), 1);
    result = moved[0][0].value<std::optional<VaultPickerResult>>();
    EXPECT_FALSE(result->verified);
    EXPECT_TRUE(result->preserveCreationDate);

    // A target with nothing to prove a password against is refused, whatever is typed.
    VaultPickerDialog refused(request(false));
    QSignalSpy none(&refused, &VaultPickerDialog::finished);
    refused.select(2);
    EXPECT_EQ(refused.passwordError(), QStringLiteral("nothing to check against"));
    refused.passwordField()->setText(QStringLiteral("right"));
    test::run(refused.confirm());
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(verified.size(), 3);
}

TEST_F(VaultDialogs, ThePickersBrowseRefusesTheCurrentVaultAndNonVaultsAndAddsANewOneOnTop) {
    ScopedLocalization en(QStringLiteral("en"));
    const QString current = vault(QStringLiteral("Current"));
    const QString other = vault(QStringLiteral("Other"));
    const QString found = dir(QStringLiteral("Found/notes"));
    const QString plain = dir(QStringLiteral("Plain"));
    VaultPickerRequest r;
    r.currentVaultPath = current;
    r.recentPaths = {other};
    VaultPickerDialog picker(r);
    const struct {
        QString picked;
        QString error;
        int rows;
        int selected;
    } cases[] = {
        {current.toUpper() == current ? current : current.toUpper(), QStringLiteral("Target vault cannot be the current vault"), 1, -1},
        {plain, QStringLiteral("Selected folder is not a valid vault"), 1, -1},
        {other, QString(), 1, 0},
        {QFileInfo(found).path(), QString(), 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked.toStdString());
        dialogs.folders = {c.picked};
        test::run(picker.browse());
        EXPECT_EQ(picker.browseError(), c.error);
        EXPECT_EQ(picker.rows().size(), c.rows);
        EXPECT_EQ(picker.selectedIndex(), c.selected);
    }
    EXPECT_EQ(dialogs.asked.front().first, tmp.path());  // the current vault's parent
    EXPECT_EQ(dialogs.asked.front().second, FolderBrowserMode::openVault);
    EXPECT_TRUE(picker.rows()[0].isBrowsed);
    EXPECT_FALSE(picker.rows()[0].isEncrypted);
    EXPECT_TRUE(picker.list()->item(0)->data(Qt::AccessibleTextRole).toString().endsWith(QStringLiteral("(browsed)")));
}

// ---- The welcome screen ----

TEST(VaultWelcomeScreenTest, BlankRecentsShowTheFirstUseLayoutAndOthersTheRecentCard) {
    ScopedLocalization en(QStringLiteral("en"));
    test::TempDir tmp;
    const QString labelled = tmp.file(QStringLiteral("Labelled"));
    QDir().mkpath(labelled + QStringLiteral("/.sync"));
    test::writeFile(labelled + QStringLiteral("/.sync/vault.label"), "Journal");
    const QString hexed = tmp.file(QStringLiteral("Hexed"));
    QDir().mkpath(hexed + QStringLiteral("/.sync"));
    test::writeFile(hexed + QStringLiteral("/.sync/vault.label"), QByteArray(64, 'f'));
    const QString gone = tmp.file(QStringLiteral("Gone"));
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded);
        VaultWelcomeScreen screen(embedded);
        EXPECT_EQ(screen.header() != nullptr, !embedded);
        QSignalSpy create(&screen, &VaultWelcomeScreen::createRequested);
        QSignalSpy open(&screen, &VaultWelcomeScreen::openOtherRequested);
        QSignalSpy recent(&screen, &VaultWelcomeScreen::openRecentRequested);
        QSignalSpy sync(&screen, &VaultWelcomeScreen::syncRequested);
        screen.setRecents({QStringLiteral(" "), QString()});
        EXPECT_FALSE(screen.showsRecent());
        EXPECT_EQ(screen.createButton()->text(), QStringLiteral("Create a vault to get started"));
        EXPECT_EQ(screen.openButton()->text(), QStringLiteral("Open Existing Vault"));
        screen.createButton()->click();
        screen.openButton()->click();
        screen.syncButton()->click();
        screen.setRecents({labelled, QStringLiteral("  "), hexed, gone});
        EXPECT_TRUE(screen.showsRecent());
        EXPECT_EQ(screen.badge()->text(), QStringLiteral("3"));
        ASSERT_EQ(screen.recentList()->count(), 3);
        QStringList labels;
        for (int i = 0; i < 3; ++i) labels << screen.recentList()->item(i)->data(Qt::AccessibleTextRole).toString();
        EXPECT_EQ(labels, (QStringList{QStringLiteral("Journal"), QStringLiteral("Hexed"), QStringLiteral("Gone")}));
        EXPECT_EQ(screen.createButton()->text(), QStringLiteral("Create New Vault"));
        EXPECT_EQ(screen.openButton()->text(), QStringLiteral("Open Other"));
        screen.createButton()->click();
        screen.openButton()->click();
        screen.syncButton()->click();
        emit screen.recentList()->itemActivated(screen.recentList()->item(2));
        EXPECT_EQ(create.size(), 2);
        EXPECT_EQ(open.size(), 2);
        EXPECT_EQ(sync.size(), 2);
        ASSERT_EQ(recent.size(), 1);
        EXPECT_EQ(recent[0][0].toString(), gone);
    }
    ScopedLocalization zh(QStringLiteral("zh"));
    VaultWelcomeScreen screen(false);
    EXPECT_EQ(screen.createButton()->text(), QStringLiteral("创建笔记库，开始旅程"));
    screen.setRecents({labelled});
    EXPECT_EQ(screen.createButton()->text(), QStringLiteral("新建笔记库"));
}

}  // namespace

namespace {

// In the sidebar's narrowest width each pillar still gives its description three whole lines
// (the wrapped label used to get less than two and showed halves of its first and last).
TEST(VaultWelcomeScreenTest, PillarDescriptionsKeepThreeLinesInTheSidebarsWidth) {
    for (const QString& locale : {QStringLiteral("en"), QStringLiteral("zh")}) {
        ScopedLocalization language(locale);
        VaultWelcomeScreen screen(false);
        screen.resize(240, 600);
        screen.show();
        QCoreApplication::processEvents();
        int checked = 0;
        for (QLabel* label : screen.findChildren<QLabel*>()) {
            if (!label->text().contains(QStringLiteral("·")) || label->parentWidget() == screen.header()) continue;
            EXPECT_GE(label->height(), 3 * QFontMetrics(label->font()).lineSpacing())
                << locale.toStdString() << ": " << label->text().toStdString();
            EXPECT_TRUE(label->isVisible());
            ++checked;
        }
        EXPECT_EQ(checked, 3) << locale.toStdString();
    }
}

namespace {

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    const auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

}  // namespace

// The gate's look comes from one style sheet on the screen: the filled button in the brand
// colour, the outlined ones clear, the cards tinted with it, the recent count's badge filled.
TEST(VaultWelcomeScreenTest, TheCardsButtonsAndBadgeTakeTheScreensLook) {
    ScopedLocalization en(QStringLiteral("en"));
    test::TempDir tmp;
    for (const bool recent : {false, true}) {
        SCOPED_TRACE(recent ? "recent layout" : "first-use layout");
        QWidget window;
        window.resize(900, 900);
        auto* col = new QVBoxLayout(&window);
        auto* gate = new VaultGate(&window);
        col->addWidget(gate);
        if (recent) gate->setRecents({tmp.path()});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        const auto at = [&](QWidget* w, QPoint p) { return shot.pixelColor(w->mapTo(&window, p)); };
        VaultWelcomeScreen* welcome = gate->welcome();
        // Left of the caption and icon, inside the border.
        const auto inside = [](QWidget* w) { return QPoint(6, w->height() / 2); };
        const QColor ground = at(welcome, QPoint(0, 0));
        EXPECT_TRUE(near(at(welcome->createButton(), inside(welcome->createButton())), brandColor()));
        EXPECT_TRUE(near(at(welcome->openButton(), inside(welcome->openButton())), ground));
        EXPECT_TRUE(near(at(welcome->syncButton(), inside(welcome->syncButton())), ground));
        const QList<QFrame*> cards = welcome->findChildren<QFrame*>(QStringLiteral("welcomeCard"));
        QList<QFrame*> shown;
        for (QFrame* card : cards)
            if (card->isVisible()) shown << card;
        ASSERT_EQ(shown.size(), recent ? 1 : 3);
        QColor tint = brandColor();
        tint.setAlphaF(0.07);
        for (QFrame* card : std::as_const(shown)) EXPECT_TRUE(near(at(card, QPoint(card->width() / 2, 4)), over(tint, ground)));
        if (recent) {
            QLabel* badge = welcome->badge();
            EXPECT_TRUE(near(at(badge, QPoint(3, badge->height() / 2)), brandColor()));
        }
    }
}

// The gate's recent layout is walked by Tab: from "Create New Vault" the keyboard comes round
// to the recent list and "Open Other".
TEST(VaultWelcomeScreenTest, TabComesRoundToEveryControlOfTheRecentLayout) {
    ScopedLocalization en(QStringLiteral("en"));
    test::TempDir tmp;
    QWidget window;
    window.resize(900, 700);
    auto* col = new QVBoxLayout(&window);
    auto* gate = new VaultGate(&window);
    col->addWidget(gate);
    gate->setRecents({tmp.path()});
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    gate->createButton()->setFocus();
    ASSERT_TRUE(gate->createButton()->hasFocus());
    QStringList stops;
    for (int i = 0; i < 12 && !gate->openButton()->hasFocus(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        stops << (f ? QString::fromLatin1(f->metaObject()->className()) + QLatin1Char(':') + f->accessibleName() : QStringLiteral("none"));
    }
    EXPECT_TRUE(gate->openButton()->hasFocus()) << stops.join(QStringLiteral(" > ")).toStdString();
    EXPECT_TRUE(gate->recentList()->hasFocus() || stops.contains(QStringLiteral("QListWidget:Open Recent Vault")))
        << stops.join(QStringLiteral(" > ")).toStdString();
    // Backwards from create, "Open Other" is the next stop; the gate itself hands the keyboard on.
    gate->createButton()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(gate->openButton()->hasFocus());
    window.setFocus();
    gate->setFocus();
    EXPECT_TRUE(gate->createButton()->hasFocus());
}

// A first start builds only the first-use layout. The recent one, built when recents come after
// the window's later controls exist, keeps its place in the Tab order: between the control
// before the gate and the one after it, in the order of the layout.
TEST(VaultWelcomeScreenTest, RecentLayoutBuiltLateKeepsItsPlaceInTheTabOrder) {
    ScopedLocalization en(QStringLiteral("en"));
    test::TempDir tmp;
    QWidget window;
    window.resize(900, 900);
    auto* col = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    before->setAccessibleName(QStringLiteral("before"));
    col->addWidget(before);
    auto* gate = new VaultGate(&window);
    col->addWidget(gate);
    EXPECT_EQ(gate->findChild<QListWidget*>(), nullptr);
    auto* after = new QLineEdit(&window);
    after->setAccessibleName(QStringLiteral("after"));
    col->addWidget(after);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    gate->setRecents({tmp.path()});
    QCoreApplication::processEvents();
    ASSERT_TRUE(gate->welcome()->showsRecent());
    before->setFocus();
    QStringList stops;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        stops << (f ? QString::fromLatin1(f->metaObject()->className()) + QLatin1Char(':') + f->accessibleName() : QStringLiteral("none"));
    }
    EXPECT_EQ(stops.join(QStringLiteral(" > ")).toStdString(),
              "QListWidget:Open Recent Vault > QPushButton:Open Other > QPushButton:Create New Vault > "
              "QPushButton:Sync from Cloud > QLineEdit:after > QLineEdit:before");
}

}  // namespace
