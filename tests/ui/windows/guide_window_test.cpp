#include "ui/windows/guide_window.h"

#include "config/s.h"
#include "main/sub_windows.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "theme/theme_config.h"
#include "ui/user_guide_page/user_guide_content.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

class GuideWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp_.file("appdata"));
        installSubWindowFactory();
        WindowHost::instance().registerWindow(
            WindowHost::kMainWindow, [this](QString method, json::Value, WindowHost::WindowId) -> QCoro::Task<json::Value> {
                if (method == QLatin1String("ping") && !mainAnswers_) co_await sleepFor(60'000);
                co_return json::Value("pong");
            });
    }
    void TearDown() override {
        WindowHost::instance().resetForTesting();
        clock_->advance(120'000);
        drain(20);
        AppPaths::setAppDataDirOverride({});
    }
    GuideWindow* open(const QString& argument) {
        const WindowHost::WindowId id = WindowHost::instance().createWindow(argument);
        WindowHost::instance().show(id);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* g = qobject_cast<GuideWindow*>(w); g && g->windowId() == id) return g;
        return nullptr;
    }

    TempDir tmp_;
    ScopedManualClock clock_;
    ScopedLocalization loc_{QStringLiteral("en")};
    bool mainAnswers_ = true;
};

}  // namespace

TEST_F(GuideWindowTest, ShowsTheGuideInTheLanguageOfItsLocale) {
    struct Case {
        const char* argument;
        const char* language;
        const char* firstTitle;
    };
    const std::vector<Case> cases = {{R"({"type":"user_guide","locale":"zh_CN"})", "zh", "界面概览"},
                                     {R"({"type":"user_guide","locale":"en"})", "en", "Interface Overview"},
                                     {R"({"type":"user_guide","locale":null})", "en", "Interface Overview"},
                                     {R"({"type":"user_guide"})", "en", "Interface Overview"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        GuideWindow* window = open(QString::fromUtf8(c.argument));
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->content()->guideLanguage(), c.language);
        EXPECT_EQ(window->content()->sections().front().title, QString::fromUtf8(c.firstTitle));
        EXPECT_EQ(window->content()->sections().size(), 18u);
        // The side navigation is always there, however narrow the window.
        window->resize(500, 400);
        EXPECT_TRUE(window->content()->isNavigationShown());
    }
    GuideWindow* window = open(QStringLiteral(R"({"type":"user_guide","locale":null})"));
    EXPECT_FALSE(window->locale());
}

TEST_F(GuideWindowTest, TheSectionSearchFiltersTheNavigation) {
    GuideWindow* window = open(QStringLiteral(R"({"type":"user_guide","locale":"en"})"));
    ASSERT_NE(window, nullptr);
    window->content()->setSearchQuery(QStringLiteral("SYNC"));
    // The sync section by its title, two more by headings of their bodies.
    EXPECT_EQ(window->content()->listedSectionIds(), (QStringList{"reminders", "ink_canvas", "sync"}));
    window->content()->setSearchQuery(QString());
    EXPECT_EQ(window->content()->listedSectionIds().size(), 18);
}

TEST_F(GuideWindowTest, ClosesWhenTheMainWindowStopsAnsweringWhileVisible) {
    GuideWindow* window = open(QStringLiteral(R"({"type":"user_guide","locale":"en"})"));
    ASSERT_NE(window, nullptr);
    const WindowHost::WindowId id = window->windowId();
    clock_->advance(1000);
    drain(20);
    EXPECT_TRUE(WindowHost::instance().hasWindow(id));
    mainAnswers_ = false;
    const qint64 start = clock_->nowMs();
    ASSERT_TRUE(advanceUntil(*clock_, [&] { return !WindowHost::instance().hasWindow(id); }, 20, 10'000));
    // The first unanswered ping starts within 500 ms and gives up after 2 s.
    EXPECT_LE(clock_->nowMs() - start, 2600);
    EXPECT_GE(clock_->nowMs() - start, 2000);
}

TEST_F(GuideWindowTest, OnceHiddenItStaysWhenTheMainWindowGoes) {
    GuideWindow* window = open(QStringLiteral(R"({"type":"user_guide","locale":"en"})"));
    ASSERT_NE(window, nullptr);
    const WindowHost::WindowId id = window->windowId();
    WindowHost::instance().hide(id);
    EXPECT_FALSE(window->isLivenessActive());
    WindowHost::instance().show(id);
    mainAnswers_ = false;
    clock_->advance(10'000);
    drain(30);
    EXPECT_TRUE(WindowHost::instance().hasWindow(id));
}

// The guide takes the program's theme (the one the main window applied), not the system's alone,
// and follows it when it switches while the guide is open.
TEST_F(GuideWindowTest, FollowsTheProgramsThemeAndItsSwitch) {
    const QPalette before = QApplication::palette();
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{before};
    const auto dark = [](const QWidget& w) { return w.palette().color(QPalette::Window).lightness() < 128; };
    QApplication::setPalette(QVTheme::getDarkTheme(QColor(0x5B, 0x75, 0x53)).palette());
    GuideWindow* guide = open(R"({"type":"user_guide","locale":"en"})");
    ASSERT_NE(guide, nullptr);
    ASSERT_TRUE(settle([&] { return guide->isVisible(); }));
    EXPECT_TRUE(dark(*guide));
    auto* content = guide->findChild<UserGuideContent*>();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(dark(*content));
    QApplication::setPalette(QVTheme::getLightTheme(QColor(0x5B, 0x75, 0x53)).palette());
    EXPECT_TRUE(settle([&] { return !dark(*guide); }));
}
