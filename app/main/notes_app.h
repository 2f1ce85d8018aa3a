#pragma once

// The root of the main window: owns the theme mode, the seed and highlight
// colours and the settings record, loads them at start, applies theme and
// locale, and saves every change (then announces it, 500 ms after the last save).

#include "config/app_settings.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "widgets/editor/editor_style_dialog.h"

#include <QColor>
#include <QMainWindow>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace skerrow {

class AgentApiServer;
class HomePage;
class SettingsService;

enum class ThemeMode { system, light, dark };
SKERROW_APP_API QString themeModeText(ThemeMode mode);
SKERROW_APP_API ThemeMode themeModeFromText(const QString& text);  // anything unknown is system

// The editor font size kept between 12 and 80.
SKERROW_APP_API double clampEditorFont(double size);
// "Jan".."Dec" or "1月".."12月" by the current localisation; other numbers as digits.
SKERROW_APP_API QString getLocalizedMonthName(int month);

class SKERROW_APP_API NotesApp : public QObject {
    Q_OBJECT
public:
    explicit NotesApp(SettingsService& settings, QObject* parent = nullptr);
    // The one service over the settings file: every writer of the file goes through it, so
    // that no save of one section can carry an older copy of another.
    SettingsService& settingsStore() { return store_; }
    // The process's one Agent API server (its limiters and audit ring outlive every vault).
    AgentApiServer& agentApiServer() { return *agentApi_; }
    ~NotesApp() override;

    ThemeMode themeMode() const { return themeMode_; }
    QColor seed() const { return seed_; }
    QColor highlight() const { return highlight_; }
    const AppSettings& settings() const { return settings_; }
    bool effectiveDark() const;

    // Reads "app" and "ui_editor"; a failure keeps the values the app had. With
    // secretsLater the AI keys are not read from the credential store: loadSecrets does that.
    enum class Secrets { now, later };
    QCoro::Task<void> loadAppSettings(Secrets secrets = Secrets::now);
    // Reads the AI keys loadAppSettings left for later; a key changed meanwhile stays.
    QCoro::Task<void> loadSecrets();
    // Saves "app" and the theme members of "ui_editor"; a failure keeps the values, is told
    // through the error signal (with a retry) and the store writes them again with the next save.
    QCoro::Task<void> saveAppSettings();

    void updateFullSettings(const AppSettings& settings);
    void toggleThemeMode();
    void pickSeed(const QColor& color);
    void pickHighlight(const QColor& color);
    void updateWeights(double title, double tag, double body, double pin);
    void applyEditorStylePick(const EditorStylePick& pick);
    void setEditorFontSize(double size);

    // The locale the settings ask for (the edition's when it locks the language).
    QLocale resolvedLocale() const;

    // Applies theme and locale to the application, then rebuilds the window's content. A new
    // language is first announced to every widget (QEvent::LanguageChange), which retranslates
    // itself in place.
    void build();
    QMainWindow* mainWindow() const { return window_; }
    // Saves started by changes that have not finished yet.
    int savesInFlight() const { return savesInFlight_; }
    // A completed save's announcement not yet made (tests wait for it to have gone).
    bool settingsAnnouncementPending() const { return broadcast_.isActive(); }
    void setMainWindow(QMainWindow* window);
    // Shows the main window in front (a later start asked for it).
    void raiseMainWindow();

signals:
    // Every rebuild: the values changed.
    void rebuilt();
    // 500 ms after the last completed save: other windows should reload the settings.
    void settingsChangedBroadcast();

private:
    void changed();
    // The settings_changed announcement: to this process and, through the window bus, to every window.
    void announceSettingsChanged();

    SettingsService& store_;
    ThemeMode themeMode_ = ThemeMode::system;
    QColor seed_;
    QColor highlight_;
    AppSettings settings_;
    Timer broadcast_;
    int savesInFlight_ = 0;
    QPointer<QMainWindow> window_;
    QPointer<HomePage> home_;
    std::unique_ptr<AgentApiServer> agentApi_;
public:
    HomePage* homePage() const;
};

}  // namespace skerrow
