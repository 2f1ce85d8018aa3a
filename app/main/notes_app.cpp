#include "main/notes_app.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "config/settings_service.h"
#include "core/ai/agent_api/agent_api_server.h"
#include "core/distribution_channel.h"
#include "main/home_page.h"
#include "platform/system_color_scheme.h"
#include "platform/window_host.h"
#include "platform/window_native.h"
#include "services/process/signal_service.h"
#include "services/process/window_message_bus.h"
#include "theme/theme_config.h"
#include "ui/editor_pane/pane_editor_params.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/common/glyph_button_names.h"

#include <QApplication>
#include <QMainWindow>
#include <optional>
#include <tuple>
#include <utility>

namespace skerrow {

namespace {
const QString kTag = QStringLiteral("NotesApp");
}

QString themeModeText(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode themeModeFromText(const QString& text) {
    if (text == QLatin1String("light")) return ThemeMode::light;
    if (text == QLatin1String("dark")) return ThemeMode::dark;
    return ThemeMode::system;
}

double clampEditorFont(double size) { return std::clamp(size, 12.0, 80.0); }

QString getLocalizedMonthName(int month) {
    static const char* const en[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (month < 1 || month > 12) return QString::number(month);
    return localized(QLatin1String(en[month - 1]), QString::number(month) + QStringLiteral("月"));
}

NotesApp::NotesApp(SettingsService& settings, QObject* parent)
    : QObject(parent),
      store_(settings),
      seed_(QVTheme::defaultSeed()),
      highlight_(QColor::fromRgba(0xFFFFEB3B)),
      agentApi_(std::make_unique<AgentApiServer>()) {
    installGlyphButtonNames();
    connect(&SystemColorScheme::instance(), &SystemColorScheme::changed, this, [this] {
        if (themeMode_ == ThemeMode::system) build();
        if (window_) applyTitleBarTheme(window_->windowHandle());
    });
}

NotesApp::~NotesApp() = default;

bool NotesApp::effectiveDark() const {
    return themeMode_ == ThemeMode::dark ||
           (themeMode_ == ThemeMode::system && SystemColorScheme::instance().isDark());
}

QCoro::Task<void> NotesApp::loadAppSettings(Secrets secrets) {
    QPointer<NotesApp> self(this);
    // The window may be gone when the credential store answers: nothing of it is touched then.
    SettingsService& store = store_;
    try {
        AppSettings loaded;
        if (secrets == Secrets::later)
            loaded = store.readAppDeferringSecrets();
        else
            loaded = co_await store.loadApp();
        if (!self) co_return;
        const json::Object ui = store.loadUiAndEditor();
        // Assigned in this order; a member of the wrong type stops here and the rest keep their values.
        const QString mode = json::optString(ui, "mode").value_or(loaded.themeMode);
        loaded.themeMode = mode;
        settings_ = loaded;
        themeMode_ = themeModeFromText(mode);
        seed_ = parseHex(json::optString(ui, "seed").value_or(QStringLiteral("#5B7553")));
        highlight_ = parseHex(json::optString(ui, "highlight").value_or(QStringLiteral("#FFEB3B")));
    } catch (const AppError& e) {
        log::error(kTag, QStringLiteral("loading the settings failed; defaults kept: ") + e.message());
    }
    if (self) build();
}

QCoro::Task<void> NotesApp::loadSecrets() {
    QPointer<NotesApp> self(this);
    SettingsService& store = store_;
    const AppSettings before = settings_;
    try {
        const AppSettings read = co_await store.loadApp();
        if (!self) co_return;
        bool changed = false;
        for (QString AppSettings::*key :
             {&AppSettings::aiApiKey, &AppSettings::aiEmbeddingApiKey, &AppSettings::aiAgentApiToken}) {
            if (settings_.*key != before.*key || settings_.*key == read.*key) continue;
            settings_.*key = read.*key;
            changed = true;
        }
        // Saves of this record carry the keys from here on.
        store.endDeferredSecrets();
        // The services that follow the settings (the chat provider) take the keys.
        if (changed) build();
    } catch (const AppError& e) {
        log::error(kTag, QStringLiteral("reading the AI keys failed: ") + e.message());
    }
}

QCoro::Task<void> NotesApp::saveAppSettings() {
    QPointer<NotesApp> self(this);
    SettingsService& store = store_;  // a save goes on after the window is gone
    ++savesInFlight_;
    // Two fields are written to the store by their own services (the drawings' recent colours,
    // the last update check): this copy's values are older and would undo theirs.
    const AppSettings stored = store.readApp();
    settings_.inkCanvasRecentColors = stored.inkCanvasRecentColors;
    settings_.lastUpdateCheckMs = stored.lastUpdateCheckMs;
    const AppSettings record = settings_;
    json::Object ui;
    ui["mode"] = json::str(themeModeText(themeMode_));
    ui["seed"] = json::str(colorToHexRgb(seed_));
    ui["highlight"] = json::str(colorToHexRgb(highlight_));
    bool saved = false;
    try {
        co_await store.saveApp(record);
        co_await store.saveUiAndEditor(std::move(ui));
        saved = true;
    } catch (const AppError& e) {
        log::error(kTag, QStringLiteral("saving the settings failed: ") + e.message());
        // The values stay in memory and go with the next save; the user is told and may retry.
        if (self) {
            SignalService::instance().emitSignal(
                SignalType::error,
                localized(QStringLiteral("Settings not saved: "), QStringLiteral("设置未保存：")) + e.message(),
                [self] {
                    if (!self) return;
                    auto again = self->saveAppSettings();
                    Q_UNUSED(again);
                });
        }
    }
    if (!self) co_return;
    --savesInFlight_;
    // A burst of saves gives one announcement, 500 ms after the last one.
    if (saved) broadcast_.start(500, [this] { announceSettingsChanged(); });
}

void NotesApp::announceSettingsChanged() {
    emit settingsChangedBroadcast();
    // Editor windows reload their settings when they read this from the window bus.
    auto told = WindowMessageBus::instance().broadcast(
        WindowMessage(QStringLiteral("settings_changed"), {}, WindowHost::kMainWindow));
    Q_UNUSED(told);  // completes on its own; a failed write is logged
}

void NotesApp::changed() {
    build();
    auto save = saveAppSettings();
    Q_UNUSED(save);
}

void NotesApp::updateFullSettings(const AppSettings& settings) {
    settings_ = settings.copyWith({.themeMode = themeModeText(themeMode_)});
    changed();
}

void NotesApp::toggleThemeMode() {
    themeMode_ = themeMode_ == ThemeMode::system ? ThemeMode::light
                 : themeMode_ == ThemeMode::light ? ThemeMode::dark
                                                   : ThemeMode::system;
    settings_ = settings_.copyWith({.themeMode = themeModeText(themeMode_)});
    changed();
}

void NotesApp::pickSeed(const QColor& color) {
    seed_ = color;
    changed();
}

void NotesApp::pickHighlight(const QColor& color) {
    highlight_ = color;
    changed();
}

void NotesApp::updateWeights(double title, double tag, double body, double pin) {
    settings_ = settings_.copyWith(
        {.searchWeightTitle = title, .searchWeightTag = tag, .searchWeightBody = body, .searchWeightPin = pin});
    changed();
}

void NotesApp::applyEditorStylePick(const EditorStylePick& p) {
    settings_ = settingsWithStylePick(settings_, p);
    changed();
}

void NotesApp::setEditorFontSize(double size) {
    settings_ = settings_.copyWith({.editorFontSize = clampEditorFont(size)});
    changed();
}

QLocale NotesApp::resolvedLocale() const {
    if (kLanguageLocked()) return QLocale(*kChannelConfig().locale);
    return chooseSupportedLocale(localeFromSetting(settings_.locale));
}

namespace {

// Every widget of the process hears of the new language (QEvent::LanguageChange through its
// changeEvent, handed on to its children by Qt) and retranslates itself in place, at once.
// Only windows without a parent get it: the others hear it through their parent.
void announceLanguageChange() {
    QEvent change(QEvent::LanguageChange);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget()) QCoreApplication::sendEvent(w, &change);
}

}  // namespace

void NotesApp::build() {
    const std::optional<QString> before = S::isLoaded() ? std::optional(S::current().localeName()) : std::nullopt;
    S::load(resolvedLocale());
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Applying a style sheet polishes every widget again: only when the theme itself changed
        // (settings saves such as the open tabs' come through here too).
        // The application has one theme, whichever window applied it: dark, seed.
        // The language too: a Chinese interface reads in a Han face first, an English one in a Latin one.
        static std::optional<std::tuple<bool, QRgb, bool>> applied;
        const bool hanFirst = S::current().isZh();
        const std::tuple<bool, QRgb, bool> wanted{effectiveDark(), seed_.rgba(), hanFirst};
        if (applied != wanted) {
            const AppTheme theme = std::get<0>(wanted) ? QVTheme::getDarkTheme(seed_) : QVTheme::getLightTheme(seed_);
            theme.applyTo(*app, hanFirst);
            applied = wanted;
        }
    }
    if (before && *before != S::current().localeName()) announceLanguageChange();
    if (home_) home_->rebuild();
    emit rebuilt();
}

void NotesApp::setMainWindow(QMainWindow* window) {
    window_ = window;
    home_ = new HomePage(*this, window);
    window->setCentralWidget(home_);
    home_->rebuild();
}

void NotesApp::raiseMainWindow() {
    if (!window_) return;
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    callWindowNative(window_->windowHandle(), true, QStringLiteral("focusWindow"));
    window_->activateWindow();
}

HomePage* NotesApp::homePage() const { return home_.data(); }

}  // namespace skerrow
