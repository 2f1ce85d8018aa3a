#include "main/home_page.h"

#include "config/s.h"
#include "core/commands/command_registry.h"
#include "core/update/update_service.h"
#include "main/home_page_commands.h"
#include "main/notes_app.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow {

HomePage::HomePage(NotesApp& app, QWidget* parent) : QWidget(parent), app_(app) {
    setObjectName(QStringLiteral("homePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 24, 32, 24);
    title_ = new QLabel(this);
    title_->setProperty("role", QStringLiteral("title"));
    outer->addWidget(title_);

    auto* card = new QFrame(this);
    card->setProperty("card", true);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 20, 24, 20);
    vaultState_ = new QLabel(card);
    QFont big = vaultState_->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setWeight(QFont::DemiBold);
    vaultState_->setFont(big);
    hint_ = new QLabel(card);
    hint_->setWordWrap(true);
    cardLayout->addWidget(vaultState_);
    cardLayout->addWidget(hint_);
    outer->addWidget(card);

    auto* prefs = new QFrame(this);
    prefs->setProperty("card", true);
    auto* grid = new QGridLayout(prefs);
    grid->setContentsMargins(24, 16, 24, 16);
    themeLabel_ = new QLabel(prefs);
    themeButton_ = new QPushButton(prefs);
    themeButton_->setObjectName(QStringLiteral("themeButton"));
    languageLabel_ = new QLabel(prefs);
    languageButton_ = new QPushButton(prefs);
    languageButton_->setObjectName(QStringLiteral("languageButton"));
    grid->addWidget(themeLabel_, 0, 0);
    grid->addWidget(themeButton_, 0, 1);
    grid->addWidget(languageLabel_, 1, 0);
    grid->addWidget(languageButton_, 1, 1);
    grid->setColumnStretch(0, 1);
    outer->addWidget(prefs);

    // Help: the palette, the shortcut sheet, the feature tour and the About dialog.
    auto* help = new QFrame(this);
    help->setProperty("card", true);
    auto* helpRow = new QHBoxLayout(help);
    helpRow->setContentsMargins(24, 12, 24, 12);
    for (auto* b : {&paletteButton_, &shortcutsButton_, &tourButton_, &aboutButton_}) {
        *b = new QPushButton(help);
        (*b)->setFlat(true);
        helpRow->addWidget(*b);
    }
    helpRow->addStretch(1);
    outer->addWidget(help);
    outer->addStretch(1);

    connect(themeButton_, &QPushButton::clicked, this, [this] { app_.toggleThemeMode(); });
    connect(languageButton_, &QPushButton::clicked, this, &HomePage::cycleLanguage);

    // Commands are bound after the first frame, while the page still exists.
    commands_ = new HomePageCommands(app_, *this);
    QTimer::singleShot(0, commands_, [this] { commands_->bind(); });
    connect(paletteButton_, &QPushButton::clicked, commands_, &HomePageCommands::openCommandPalette);
    connect(shortcutsButton_, &QPushButton::clicked, commands_, &HomePageCommands::openShortcuts);
    connect(tourButton_, &QPushButton::clicked, commands_, &HomePageCommands::openFeatureTour);
    connect(aboutButton_, &QPushButton::clicked, commands_, &HomePageCommands::openAbout);
    connect(&UpdateService::instance(), &UpdateService::stateChanged, this, [this] { showAboutLabel(); });
}

void HomePage::cycleLanguage() {
    const QString now = app_.settings().locale;
    const QString next = now == QLatin1String("zh") ? QStringLiteral("en")
                         : now == QLatin1String("en") ? QStringLiteral("system")
                                                       : QStringLiteral("zh");
    app_.updateFullSettings(app_.settings().copyWith({.locale = next}));
}

void HomePage::showAboutLabel() {
    // A dot while a newer build is announced.
    const bool available = UpdateService::instance().state() == UpdateState::available;
    aboutButton_->setText(commandLabel(QStringLiteral("cmd_about")) + (available ? QStringLiteral("  ●") : QString()));
}

void HomePage::rebuild() {
    const AppLocalizations& s = S::current();
    commands_->rebuild();
    title_->setText(QStringLiteral("Skerrow Notes"));
    vaultState_->setText(s.vault_not_opened());
    hint_->setText(localized(QStringLiteral("Open or create a vault from the Vault Center to start writing."),
                             QStringLiteral("请在库中心打开或新建一个笔记库，然后开始写作。")));
    themeLabel_->setText(s.settings_theme_mode());
    switch (app_.themeMode()) {
    case ThemeMode::light:
        themeButton_->setText(s.theme_light());
        break;
    case ThemeMode::dark:
        themeButton_->setText(s.theme_dark());
        break;
    case ThemeMode::system:
        themeButton_->setText(s.theme_system());
        break;
    }
    paletteButton_->setText(buildTooltipWithShortcut(commandLabel(QStringLiteral("cmd_command_palette")),
                                                     QStringLiteral("help.commandPalette")));
    shortcutsButton_->setText(
        buildTooltipWithShortcut(commandLabel(QStringLiteral("cmd_show_shortcuts")), QStringLiteral("help.shortcuts")));
    tourButton_->setText(localized(QStringLiteral("Feature Tour"), QStringLiteral("功能导览")));
    showAboutLabel();
    languageLabel_->setText(s.settings_language());
    const QString locale = app_.settings().locale;
    languageButton_->setText(locale == QLatin1String("zh")   ? s.lang_zh()
                             : locale == QLatin1String("en") ? QStringLiteral("English")
                                                             : s.lang_system());
}

}  // namespace skerrow
