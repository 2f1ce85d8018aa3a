#include "main/notes_app.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "config/settings_service.h"
#include "core/ink_canvas/ink_color_model.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "platform/window_host.h"
#include "services/process/signal_service.h"
#include "services/process/window_message_bus.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "utils/encoding.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

namespace {

class NotesAppTest : public ::testing::Test {
protected:
    void SetUp() override { AppPaths::setAppDataDirOverride(dir.path()); }
    void TearDown() override {
        AppPaths::setAppDataDirOverride({});
        S::setCurrent(nullptr);
    }
    void write(const char* text) { test::writeFile(dir.file(QStringLiteral("app_settings.json")), text); }
    json::Object onDisk() const {
        return json::parseUtf8(test::readFile(dir.file(QStringLiteral("app_settings.json")))).as_object();
    }
    void settle(NotesApp& app) {
        while (app.savesInFlight() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    test::TempDir dir;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    SettingsService settings{store};
};

}  // namespace

TEST_F(NotesAppTest, LoadingTakesTheThemeFromTheUiSection) {
    struct Case {
        const char* file;
        ThemeMode mode;
        const char* settingsMode;
    };
    for (const Case& c : {Case{R"({"app":{"themeMode":"dark"}})", ThemeMode::dark, "dark"},
                          Case{R"({"app":{"themeMode":"dark"},"ui_editor":{"mode":"light"}})", ThemeMode::light, "light"},
                          Case{R"({"ui_editor":{"mode":"auto"}})", ThemeMode::system, "auto"}}) {
        write(c.file);
        NotesApp app(settings);
        run(app.loadAppSettings());
        EXPECT_EQ(app.themeMode(), c.mode) << c.file;
        EXPECT_EQ(app.settings().themeMode, QString::fromLatin1(c.settingsMode)) << c.file;
    }
}

TEST_F(NotesAppTest, KeysReadAfterTheFirstPaintReachTheSettingsAndSurviveAnEarlierSave) {
    run(store.write(SettingsService::aiApiKeyEntry(), QStringLiteral("sk-late")));
    NotesApp app(settings);
    int rebuilt = 0;
    QObject::connect(&app, &NotesApp::rebuilt, [&] { ++rebuilt; });
    run(app.loadAppSettings(NotesApp::Secrets::later));
    EXPECT_TRUE(app.settings().aiApiKey.isEmpty());
    app.toggleThemeMode();  // saves the record that has no key yet
    settle(app);
    EXPECT_EQ(run(store.read(SettingsService::aiApiKeyEntry())), QStringLiteral("sk-late"));

    const int before = rebuilt;
    run(app.loadSecrets());
    EXPECT_EQ(app.settings().aiApiKey, QStringLiteral("sk-late"));
    EXPECT_GT(rebuilt, before) << "the services were not told of the key";
    EXPECT_EQ(app.settings().themeMode, QStringLiteral("light"));
    run(store.remove(SettingsService::aiApiKeyEntry()));
}

TEST_F(NotesAppTest, ColoursAreReadAsTheyAreStored) {
    write(R"({"ui_editor":{"seed":"#abc","highlight":"not hex"}})");
    NotesApp app(settings);
    run(app.loadAppSettings());
    EXPECT_EQ(app.seed().rgba(), 0x00000ABCu);
    EXPECT_EQ(app.highlight().rgba(), 0xFF9E9E9Eu);

    // A seed that is not a text stops the assignments there: the colours keep what they had.
    write(R"({"app":{"locale":"zh"},"ui_editor":{"mode":"dark","seed":5,"highlight":"#000000"}})");
    NotesApp other(settings);
    run(other.loadAppSettings());
    EXPECT_EQ(other.themeMode(), ThemeMode::dark);
    EXPECT_EQ(other.settings().locale, QStringLiteral("zh"));
    EXPECT_EQ(other.seed().rgba(), 0xFF5B7553u);
    EXPECT_EQ(other.highlight().rgba(), 0xFFFFEB3Bu);

    // An unreadable record makes the file damaged: it is kept aside and the defaults read, as
    // with no file at all.
    write(R"({"app":{"aiMaxToolRounds":10.0},"ui_editor":{"mode":"dark"}})");
    NotesApp failed(settings);
    run(failed.loadAppSettings());
    EXPECT_EQ(failed.themeMode(), ThemeMode::system);
    EXPECT_EQ(failed.settings(), AppSettings::fromJson({}));
}

TEST_F(NotesAppTest, ChangesAreSavedAndAnnouncedOnceAfterTheLastSave) {
    ScopedManualClock clock;
    NotesApp app(settings);
    int broadcasts = 0;
    QObject::connect(&app, &NotesApp::settingsChangedBroadcast, [&] { ++broadcasts; });
    app.toggleThemeMode();
    app.pickSeed(QColor::fromRgba(0xFF123456));
    settle(app);
    clock->advance(499);
    EXPECT_EQ(broadcasts, 0);
    clock->advance(1);
    EXPECT_EQ(broadcasts, 1);
    clock->advance(5000);
    EXPECT_EQ(broadcasts, 1);
    // Other windows hear of it through the window bus: one "settings_changed" from the main window.
    auto sent = [] {
        int n = 0;
        QFile f(WindowMessageBus::filePath());
        const QByteArray file = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        const json::Value list = json::parseUtf8(file.isEmpty() ? QByteArray("[]") : file);
        for (const json::Value& m : list.as_array()) {
            const WindowMessage message = WindowMessage::fromJson(m);
            if (message.type == QLatin1String("settings_changed") && message.fromWindowId == WindowHost::kMainWindow) ++n;
        }
        return n;
    };
    QElapsedTimer waited;
    waited.start();
    while (sent() == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(sent(), 1);

    const json::Object all = onDisk();
    EXPECT_EQ(json::write(all.at("ui_editor")), QStringLiteral(R"({"mode":"light","seed":"#123456","highlight":"#FFEB3B"})"));
    EXPECT_EQ(AppSettings::fromJson(all.at("app").as_object()).themeMode, QStringLiteral("light"));
}

TEST_F(NotesAppTest, ThemeModeCyclesAndEditorSizesAreClampedOnlyThroughTheSizeControl) {
    ScopedManualClock clock;
    NotesApp app(settings);
    app.toggleThemeMode();
    EXPECT_EQ(app.themeMode(), ThemeMode::light);
    app.toggleThemeMode();
    EXPECT_EQ(app.themeMode(), ThemeMode::dark);
    EXPECT_EQ(app.settings().themeMode, QStringLiteral("dark"));
    app.toggleThemeMode();
    EXPECT_EQ(app.themeMode(), ThemeMode::system);

    app.setEditorFontSize(8);
    EXPECT_EQ(app.settings().editorFontSize, 12);
    app.setEditorFontSize(100);
    EXPECT_EQ(app.settings().editorFontSize, 80);
    EditorStylePick pick;
    pick.fontSize = 8;
    pick.fontFamily = QStringLiteral("Serif");
    app.applyEditorStylePick(pick);
    EXPECT_EQ(app.settings().editorFontSize, 8);
    EXPECT_EQ(app.settings().editorFontFamily, QStringLiteral("Serif"));

    // A full settings record keeps the app's own theme mode.
    app.updateFullSettings(AppSettings().copyWith({.themeMode = QStringLiteral("dark"), .locale = QStringLiteral("en")}));
    EXPECT_EQ(app.settings().themeMode, QStringLiteral("system"));
    EXPECT_EQ(app.settings().locale, QStringLiteral("en"));
    app.updateWeights(1, 2, 3, 4);
    EXPECT_EQ(app.settings().searchWeightPin, 4);
    settle(app);
}

TEST_F(NotesAppTest, LocaleAndThemeAreAppliedOnBuild) {
    ScopedManualClock clock;
    NotesApp app(settings);
    app.updateFullSettings(AppSettings().copyWith({.locale = QStringLiteral("zh_TW")}));
    EXPECT_EQ(S::current().localeName(), QStringLiteral("zh"));
    EXPECT_EQ(getLocalizedMonthName(3), QStringLiteral("3月"));
    app.updateFullSettings(AppSettings().copyWith({.locale = QStringLiteral("fr")}));
    EXPECT_EQ(S::current().localeName(), QStringLiteral("en"));
    EXPECT_EQ(getLocalizedMonthName(12), QStringLiteral("Dec"));
    EXPECT_EQ(getLocalizedMonthName(13), QStringLiteral("13"));

    app.toggleThemeMode();  // light
    app.toggleThemeMode();  // dark
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF141414u);
    app.toggleThemeMode();  // system: no desktop preference here, so light
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFFAF9F6u);
    settle(app);
}

namespace {

// Counts the language changes it hears and reads the language it was told of each time.
class LanguageListener : public QWidget {
public:
    using QWidget::QWidget;
    QStringList heard;

protected:
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LanguageChange) heard << S::current().localeName();
    }
};

}  // namespace

TEST_F(NotesAppTest, ANewLanguageIsAnnouncedToEveryWidgetOnlyWhenItChanges) {
    ScopedManualClock clock;
    NotesApp app(settings);
    app.updateFullSettings(AppSettings().copyWith({.locale = QStringLiteral("en")}));
    LanguageListener window;
    auto* child = new LanguageListener(&window);
    auto* popup = new LanguageListener(&window);
    popup->setWindowFlags(Qt::Popup);  // a window of its own with a parent: told once, through it
    LanguageListener other;

    app.updateFullSettings(app.settings().copyWith({.locale = QStringLiteral("zh")}));
    for (LanguageListener* w : {&window, child, popup, &other}) EXPECT_EQ(w->heard, QStringList{"zh"});
    // Another setting, or another name of the same language, changes no language.
    app.updateFullSettings(app.settings().copyWith({.locale = QStringLiteral("zh_TW"), .editorFontSize = 20}));
    app.toggleThemeMode();
    EXPECT_EQ(child->heard, QStringList{"zh"});
    app.updateFullSettings(app.settings().copyWith({.locale = QStringLiteral("system")}));
    for (LanguageListener* w : {&window, child, popup, &other}) EXPECT_EQ(w->heard, (QStringList{"zh", "en"}));
    settle(app);
}

TEST_F(NotesAppTest, AFailedSettingsWriteKeepsTheValuesAndTellsTheUser) {
    // A folder where the file should be: no write can land.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("app_settings.json"))));
    SignalService::instance().resetForTesting();
    std::vector<SignalState> told;
    const int listener = SignalService::instance().addListener([&](const SignalState& s) { told.push_back(s); });
    NotesApp app(settings);
    app.updateWeights(8, 0, 2.5, 1);
    app.pickHighlight(QColor::fromRgb(0xC8E6C9));
    settle(app);
    SignalService::instance().removeListener(listener);
    EXPECT_EQ(app.settings().searchWeightTitle, 8);
    EXPECT_EQ(app.settings().searchWeightTag, 0);
    EXPECT_EQ(colorToHexRgb(app.highlight()), QStringLiteral("#C8E6C9"));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().type, SignalType::error);
    ASSERT_TRUE(told.back().message);
    EXPECT_TRUE(told.back().message->startsWith(QStringLiteral("Settings not saved"))) << told.back().message->toStdString();
    EXPECT_TRUE(bool(told.back().onAction));
    SignalService::instance().resetForTesting();
}

// The drawings' recent colours and the last update check are saved by their own services; a
// later save of the application's settings keeps them instead of its older copy.
TEST_F(NotesAppTest, ASettingsSaveKeepsWhatOtherServicesStoredMeanwhile) {
    NotesApp app(settings);
    InkRecentColors recent(settings);
    run(recent.remember(0xFFE53935u));
    AppSettings withCheck = settings.readApp();
    withCheck.lastUpdateCheckMs = 1234;
    run(settings.saveApp(withCheck));
    app.updateWeights(8, 0, 2.5, 1);
    settle(app);
    const AppSettings saved = AppSettings::fromJson(onDisk().at("app").as_object());
    EXPECT_EQ(saved.inkCanvasRecentColors, WholeList{qint64(0xFFE53935u)});
    EXPECT_EQ(saved.lastUpdateCheckMs, 1234);
    EXPECT_EQ(saved.searchWeightTitle, 8);
    EXPECT_EQ(app.settings().inkCanvasRecentColors, WholeList{qint64(0xFFE53935u)});
}
