#include "config/s.h"
#include "config/settings_service.h"
#include "core/update/update_service.h"
#include "loopback_server.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "widgets/dialogs/oss_licenses_page.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/about_dialog.h"
#include "widgets/help/welcome_dialog.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace skerrow;
using test::LoopbackServer;

namespace {

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(appData.path());
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override { AppPaths::setAppDataDirOverride({}); }

    std::unique_ptr<UpdateService> updates(const QString& path) {
        UpdateService::Options o;
        o.feedUrl = QUrl(server.base() + path);
        o.runningBuild = [] { return QStringLiteral("100"); };
        return std::make_unique<UpdateService>(SettingsService::instance(), o);
    }
    CustomAboutDialog* open(UpdateService& service, CustomAboutDialog::Config config = {}) {
        overlay = CustomAboutDialog::show(&window, std::move(config), service);
        return qobject_cast<CustomAboutDialog*>(overlay->panel());
    }
    static void key(QEvent::Type type, int k) {
        QKeyEvent e(type, k, Qt::NoModifier);
        QObject* target = QApplication::focusWidget();
        QApplication::sendEvent(target ? target : static_cast<QObject*>(qApp), &e);
    }
    static void tap(CustomAboutDialog* d, int times) {
        for (int i = 0; i < times; ++i) QTest::mouseClick(d->versionLine(), Qt::LeftButton);
    }
    void waitUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    }

    ScopedLocalization en{QStringLiteral("en")};
    test::TempDir appData;
    LoopbackServer server;
    QWidget window;
    QPointer<ModalOverlay> overlay;
};

}  // namespace

TEST_F(AboutTest, DeveloperModeGesture) {
    ScopedManualClock clock;
    auto service = updates("/feed");
    int enabled = 0;
    CustomAboutDialog::Config config;
    config.onDevModeEnabled = [&enabled] { ++enabled; };
    CustomAboutDialog* d = open(*service, config);

    // Only S held: nothing.
    key(QEvent::KeyPress, Qt::Key_S);
    tap(d, 10);
    EXPECT_EQ(d->tapCount(), 0);
    EXPECT_FALSE(d->isDevMode());

    // Nine taps with S and F, a pause of 12 s, one more: the count restarts.
    key(QEvent::KeyPress, Qt::Key_F);
    tap(d, 9);
    EXPECT_EQ(d->tapCount(), 9);
    clock->advance(12'000);
    tap(d, 1);
    EXPECT_EQ(d->tapCount(), 1);
    // A pause of 10.9 s keeps counting.
    clock->advance(10'900);
    tap(d, 8);
    EXPECT_EQ(d->tapCount(), 9);
    EXPECT_EQ(enabled, 0);
    tap(d, 1);
    EXPECT_TRUE(d->isDevMode());
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(d->tapCount(), 0);
    EXPECT_NE(window.findChild<QLabel*>("windowMessage"), nullptr);
    EXPECT_EQ(window.findChild<QLabel*>("windowMessage")->text(), "Developer mode enabled");
    // Already on: further taps change nothing.
    tap(d, 10);
    EXPECT_EQ(enabled, 1);
    // Releasing F stops the gesture.
    key(QEvent::KeyRelease, Qt::Key_F);
    key(QEvent::KeyRelease, Qt::Key_S);
}

TEST_F(AboutTest, AlreadyOnChangesNothing) {
    auto service = updates("/feed");
    int enabled = 0;
    CustomAboutDialog::Config config;
    config.devModeEnabled = true;
    config.onDevModeEnabled = [&enabled] { ++enabled; };
    CustomAboutDialog* d = open(*service, config);
    key(QEvent::KeyPress, Qt::Key_S);
    key(QEvent::KeyPress, Qt::Key_F);
    tap(d, 10);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(window.findChild<QLabel*>("windowMessage"), nullptr);
    key(QEvent::KeyRelease, Qt::Key_S);
    key(QEvent::KeyRelease, Qt::Key_F);
}

TEST_F(AboutTest, UpdateRowFollowsTheCheck) {
    server.set("/feed", {200, {}, R"({"version":"9.9.9","build":101,"downloads":{"windows":"https://x.example/d"}})"});
    auto service = updates("/feed");
    CustomAboutDialog* d = open(*service);
    EXPECT_EQ(d->status(), CustomAboutDialog::Status::none);
    EXPECT_EQ(d->statusText(), "Check for Updates");
    EXPECT_FALSE(d->downloadVisible());
    QTest::mouseClick(d->statusButton(), Qt::LeftButton);
    EXPECT_TRUE(d->isChecking());
    EXPECT_FALSE(d->statusButton()->isEnabled());
    waitUntil([d] { return !d->isChecking(); });
    EXPECT_EQ(d->status(), CustomAboutDialog::Status::available);
    EXPECT_EQ(d->statusText(), "New version 9.9.9 available");
    EXPECT_TRUE(d->downloadVisible());
    EXPECT_TRUE(d->findChild<QLabel*>("statusLabel")->text().contains("<b"));

    // Opening again after the check found a newer build shows it at once.
    overlay->dismiss();
    CustomAboutDialog* again = open(*service);
    EXPECT_EQ(again->status(), CustomAboutDialog::Status::available);
    EXPECT_TRUE(again->downloadVisible());
}

TEST_F(AboutTest, NetworkFailureShowsTheErrorText) {
    UpdateService::Options o;
    o.feedUrl = QUrl("http://127.0.0.1:1/feed");
    o.runningBuild = [] { return QStringLiteral("1"); };
    UpdateService refused(SettingsService::instance(), o);
    CustomAboutDialog* d = open(refused);
    d->startCheck();
    waitUntil([d] { return !d->isChecking(); });
    EXPECT_EQ(refused.state(), UpdateState::idle);
    EXPECT_EQ(d->status(), CustomAboutDialog::Status::error);
    EXPECT_EQ(d->statusText(), "Update check failed. Please try again later.");
}

TEST_F(AboutTest, AutoCheckSwitchAndSizes) {
    auto service = updates("/feed");
    std::vector<bool> seen;
    CustomAboutDialog::Config config;
    config.autoCheckUpdates = true;
    config.onAutoCheckChanged = [&seen](bool on) { seen.push_back(on); };
    CustomAboutDialog* d = open(*service, config);
    EXPECT_TRUE(d->autoCheckSwitch()->isChecked());
    d->autoCheckSwitch()->click();
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_LE(d->width(), 360);
    window.resize(599, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->size(), overlay->size());  // fills the window
    window.resize(600, 700);
    QCoreApplication::processEvents();
    EXPECT_LE(d->width(), 360);
}

TEST(LicenseTypes, FromTexts) {
    EXPECT_EQ(licenseTypeOf(""), "Unknown");
    EXPECT_EQ(licenseTypeOf("Permission is hereby granted, free of charge, to any person obtaining a copy"), "MIT");
    EXPECT_EQ(licenseTypeOf("Redistribution and use in source and binary forms ... Neither the name of"), "BSD-3");
    EXPECT_EQ(licenseTypeOf("Redistribution and use in source and binary forms"), "BSD-2");
    EXPECT_EQ(licenseTypeOf("Apache License\nVersion 2.0, January 2004"), "Apache 2.0");
    EXPECT_EQ(licenseTypeOf("Do what you like."), "Custom");
    const auto items = buildLicenseItems();
    ASSERT_GE(items.size(), 5u);
    EXPECT_TRUE(items[0].extra);
    for (const auto& i : items) {
        EXPECT_FALSE(i.licenseText.isEmpty()) << i.name.toStdString();
        EXPECT_NE(i.licenseType, "Unknown") << i.name.toStdString();
    }
}

// Every package whose code the diagram renderer's script holds is listed with its licence.
TEST(LicenseTypes, TheDiagramScriptsPackagesAreListed) {
    const auto items = buildLicenseItems();
    auto find = [&](const char* name) -> const LicenseItem* {
        for (const auto& i : items)
            if (i.name == QLatin1String(name)) return &i;
        return nullptr;
    };
    const struct {
        const char* name;
        const char* type;
        bool direct;
    } expected[] = {{"Mermaid", "MIT", true},       {"dompurify", "(MPL-2.0 OR Apache-2.0)", false},
                    {"d3-sankey", "BSD-3", false},  {"elkjs", "EPL-2.0", false},
                    {"katex", "MIT", false},        {"cytoscape", "MIT", false},
                    {"dagre-d3-es", "MIT", false},  {"micromark", "MIT", false},
                    {"robust-predicates", "Unlicense", false}};
    for (const auto& e : expected) {
        const LicenseItem* i = find(e.name);
        ASSERT_NE(i, nullptr) << e.name;
        EXPECT_EQ(i->licenseType, QString::fromLatin1(e.type)) << e.name;
        EXPECT_EQ(i->direct, e.direct) << e.name;
        EXPECT_FALSE(i->version.isEmpty()) << e.name;
        EXPECT_FALSE(i->licenseText.isEmpty()) << e.name;
    }
    EXPECT_EQ(find("Mermaid")->version, QStringLiteral("10.9.3"));
    // Only what the bundle holds: type packages and command-line tools are not.
    EXPECT_EQ(find("@types/d3-scale"), nullptr);
    EXPECT_EQ(find("commander"), nullptr);
}

TEST_F(AboutTest, LicencesPageSearch) {
    overlay = OssLicensesPage::show(&window);
    auto* page = qobject_cast<OssDialogContent*>(overlay->panel());
    ASSERT_NE(page, nullptr);
    const QString count = page->countText();
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(*page->selected(), page->allItems().front());
    page->searchField()->setText("MiT");
    ASSERT_FALSE(page->filteredItems().empty());
    bool mit = false;
    for (const auto& i : page->filteredItems()) {
        const QString all = (i.name + i.description + i.licenseType).toLower();
        EXPECT_TRUE(all.contains("mit")) << i.name.toStdString();
        mit = mit || i.licenseType == "MIT";
    }
    EXPECT_TRUE(mit);
    // The selection moved to the first match; a search without matches keeps it.
    EXPECT_EQ(*page->selected(), page->filteredItems().front());
    const LicenseItem kept = *page->selected();
    page->searchField()->setText("zzzz-nothing");
    EXPECT_EQ(page->emptyListText(), "No matching packages found");
    EXPECT_EQ(*page->selected(), kept);
    page->searchField()->clear();
    EXPECT_EQ(*page->selected(), kept);  // clearing selects nothing new
    EXPECT_EQ(page->countText(), count);
    page->select(2);
    EXPECT_EQ(*page->selected(), page->allItems()[2]);
}

TEST(LicenseDetail, VersionAndEmptyText) {
    LicenseItem item;
    item.name = "x";
    item.version = "—";
    item.licenseType = "Unknown";
    QWidget parent;
    QWidget* pane = buildLicenseDetail(item, &parent);
    EXPECT_EQ(pane->findChild<QLabel*>("detailVersion"), nullptr);
    ASSERT_NE(pane->findChild<QLabel*>("detailNoText"), nullptr);
    EXPECT_EQ(pane->findChild<QLabel*>("detailNoText")->text(), "No license text available.");
}

TEST_F(AboutTest, WelcomePages) {
    overlay = showWelcomeDialog(&window);
    auto* w = qobject_cast<WelcomeDialog*>(overlay->panel());
    EXPECT_EQ(w->currentPage(), 0);
    EXPECT_FALSE(w->previousButton()->isVisibleTo(w));
    EXPECT_EQ(w->nextButton()->text(), "Next");
    w->previousPage();
    EXPECT_EQ(w->currentPage(), 0);
    w->nextButton()->click();
    EXPECT_TRUE(w->previousButton()->isVisibleTo(w));
    EXPECT_EQ(w->nextButton()->text(), "Next");
    QWheelEvent swipe(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &swipe);
    EXPECT_EQ(w->currentPage(), 2);
    EXPECT_EQ(w->nextButton()->text(), "Get Started");
    // A click outside does nothing.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(overlay->isDismissed());
    w->nextButton()->click();
    EXPECT_TRUE(overlay->isDismissed());
}

TEST_F(AboutTest, WelcomeInChinese) {
    ScopedLocalization zh(QStringLiteral("zh"));
    overlay = showWelcomeDialog(&window);
    auto* w = qobject_cast<WelcomeDialog*>(overlay->panel());
    QStringList chips;
    for (QLabel* l : w->findChildren<QLabel*>("featureLabel")) chips << l->text();
    EXPECT_EQ(chips.size(), 15);
    EXPECT_TRUE(chips.contains("AI Agent API"));
    EXPECT_TRUE(chips.contains(QStringLiteral("双向链接")));
    EXPECT_EQ(w->nextButton()->text(), QStringLiteral("下一步"));
}

TEST_F(AboutTest, NarrowLicencesOpenADraggableSheet) {
    window.resize(500, 800);
    QCoreApplication::processEvents();
    overlay = OssLicensesPage::show(&window);
    auto* page = qobject_cast<OssDialogContent*>(overlay->panel());
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isWide());
    EXPECT_EQ(page->size(), window.size());  // fills the window
    page->select(1);
    LicenseSheet* sheet = window.findChild<LicenseSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NEAR(sheet->height(), 800 * 0.85, 2);
    ModalOverlay* sheetOverlay = ModalOverlay::of(sheet);
    sheet->dragTo(sheetOverlay->mapToGlobal(QPoint(0, 400)).y());
    EXPECT_NEAR(sheet->height(), 400, 2);
    sheet->release();
    EXPECT_FALSE(sheetOverlay->isDismissed());
    sheet->dragTo(sheetOverlay->mapToGlobal(QPoint(0, 700)).y());
    sheet->release();
    EXPECT_TRUE(sheetOverlay->isDismissed());
}

TEST_F(AboutTest, WithoutAFeedUpdatesComeWithTheSystemPackages) {
    // A build that names no release feed never asks the network and says so, in both languages.
    UpdateService::Options o;
    o.runningBuild = [] { return QStringLiteral("100"); };
    UpdateService none(SettingsService::instance(), o);
    EXPECT_FALSE(none.hasFeed());
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language{QString::fromLatin1(locale)};
        CustomAboutDialog* d = open(none);
        ASSERT_NE(d->packagesNote(), nullptr);
        EXPECT_FALSE(d->packagesNote()->isHidden());
        EXPECT_EQ(d->packagesNote()->text(), QString::fromLatin1(locale) == "en"
                                                 ? QStringLiteral("Updates come with your system's packages.")
                                                 : QStringLiteral("更新随系统的软件包提供。"));
        EXPECT_TRUE(d->statusButton()->isHidden());
        EXPECT_TRUE(d->autoCheckSwitch()->isHidden());
        d->startCheck();
        EXPECT_FALSE(d->isChecking());
        overlay->dismiss();
    }
    test::run(none.checkForUpdate(true));
    EXPECT_EQ(none.state(), UpdateState::idle);
    EXPECT_TRUE(server.requests.isEmpty());
    // A service with a feed shows the check and no such note.
    auto service = updates("/feed");
    CustomAboutDialog* d = open(*service);
    EXPECT_EQ(d->packagesNote(), nullptr);
    EXPECT_FALSE(d->statusButton()->isHidden());
}
