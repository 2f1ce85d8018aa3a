#include "main/home_top_row.h"

#include "config/s.h"
#include "core/commands/command_registry.h"
#include "core/update/update_service.h"
#include "l10n/app_localizations.h"
#include "main/notes_app.h"
#include "main/vault_opening.h"
#include "ui/home/top_bar.h"

#include <QHBoxLayout>
#include <QMenu>

namespace skerrow {

HomeTopRow::HomeTopRow(NotesApp& app, Actions actions, QWidget* parent) : app_(app), bar_(new TopBar(parent)) {
    bar_->setObjectName(QStringLiteral("topBar"));
    QHBoxLayout* row = bar_->row();
    row->setContentsMargins(12, 8, 12, 8);
    const auto button = [this](const char* icon, const char* name, bool flat, std::function<void()> run) {
        auto* b = new TopBarButton(QString::fromLatin1(icon), bar_);
        b->setObjectName(QString::fromLatin1(name));
        b->setFlat(flat);
        if (run) QObject::connect(b, &QPushButton::clicked, bar_, [run = std::move(run)] { run(); });
        return b;
    };
    vaultName_ = button("", "vaultSwitcherButton", true, std::move(actions.switchVault));
    QFont f = vaultName_->font();
    f.setBold(true);
    vaultName_->setFont(f);
    newNote_ = button("note_add", "newNote", false, std::move(actions.newNote));
    save_ = button("save", "saveNote", false, std::move(actions.save));
    sidebar_ = button("view_sidebar", "sidebarToggle", true, std::move(actions.toggleSidebar));
    centre_ = button("database", "vaultCentreButton", true, std::move(actions.openVaultCentre));
    theme_ = button("dark_mode", "themeButton", false, [&app] { app.toggleThemeMode(); });
    // A menu of the languages, each in its own name, not a cycle: a press that cycled moved the
    // bar's buttons under the pointer, and one aimed elsewhere changed the language.
    language_ = button("translate", "languageButton", false, {});
    auto* languages = new QMenu(language_);
    languages->setObjectName(QStringLiteral("languageMenu"));
    QObject::connect(language_, &QPushButton::clicked, language_, [&app, languages, b = language_] {
        languages->clear();
        const QString now = app.settings().locale;
        const std::pair<QString, QString> choices[] = {
            {S::current().lang_system(), QStringLiteral("system")},
            {QStringLiteral("中文"), QStringLiteral("zh")},
            {QStringLiteral("English"), QStringLiteral("en")},
        };
        for (const auto& [label, locale] : choices) {
            QAction* a = languages->addAction(label);
            a->setCheckable(true);
            a->setChecked(now == locale || (locale == QLatin1String("system") && now != QLatin1String("zh") && now != QLatin1String("en")));
            QObject::connect(a, &QAction::triggered, b, [&app, locale] {
                if (app.settings().locale != locale) app.updateFullSettings(app.settings().copyWith({.locale = locale}));
            });
        }
        languages->popup(b->mapToGlobal(QPoint(0, b->height())));
    });
    palette_ = button("terminal", "paletteButton", true, std::move(actions.commandPalette));
    shortcuts_ = button("keyboard", "shortcutsButton", true, std::move(actions.shortcuts));
    tour_ = button("explore", "tourButton", true, std::move(actions.featureTour));
    about_ = button("info", "aboutButton", true, std::move(actions.about));
    for (QPushButton* b : {static_cast<QPushButton*>(vaultName_), static_cast<QPushButton*>(sidebar_),
                           static_cast<QPushButton*>(newNote_), static_cast<QPushButton*>(save_),
                           static_cast<QPushButton*>(centre_)})
        row->addWidget(b);
    row->addStretch(1);
    for (QPushButton* b : wideOnlyButtons()) row->addWidget(b);
    // The least used give their labels up first; the vault's name is cut last.
    bar_->setCompactOrder({palette_, shortcuts_, tour_, about_, language_, theme_, centre_, sidebar_, save_, newNote_, vaultName_});
    // Held by the bar, which may outlive this owner by a moment as the page goes.
    QObject::connect(&UpdateService::instance(), &UpdateService::stateChanged, bar_,
                     [about = about_, centre = centre_] { labelAbout(*about, *centre); });
}

QPushButton* HomeTopRow::sidebarButton() const { return sidebar_; }

QPushButton* HomeTopRow::vaultCentreButton() const { return centre_; }

QList<QPushButton*> HomeTopRow::wideOnlyButtons() const { return {theme_, language_, palette_, shortcuts_, tour_, about_}; }

void HomeTopRow::setSaveEnabled(bool enabled) { save_->setEnabled(enabled); }

void HomeTopRow::labelAbout(QPushButton& about, QPushButton& centre) {
    const bool available = UpdateService::instance().state() == UpdateState::available;
    about.setText(commandLabel(QStringLiteral("cmd_about")) + (available ? QStringLiteral("  ●") : QString()));
    about.setAccessibleName(commandLabel(QStringLiteral("cmd_about")));
    centre.setText(localized(QStringLiteral("Vault Center"), QStringLiteral("库中心")));
    centre.setAccessibleName(centre.text());
}

void HomeTopRow::retranslate(const std::optional<QString>& vaultDir, bool vaultOpen, bool paneShown) {
    const AppLocalizations& s = S::current();
    const QString vaultName = vaultDir ? vaultDisplayName(*vaultDir) : s.vault_not_opened();
    vaultName_->setText(vaultName + QStringLiteral("  ▾"));
    vaultName_->setAccessibleName(localized(QStringLiteral("Switch Vault"), QStringLiteral("切换笔记库")) + QStringLiteral(": ") +
                                  vaultName);
    newNote_->setText(localized(QStringLiteral("New note"), QStringLiteral("新建笔记")));
    save_->setText(localized(QStringLiteral("Save"), QStringLiteral("保存")));
    switch (app_.themeMode()) {
    case ThemeMode::light:
        theme_->setText(s.theme_light());
        break;
    case ThemeMode::dark:
        theme_->setText(s.theme_dark());
        break;
    case ThemeMode::system:
        theme_->setText(s.theme_system());
        break;
    }
    // The buttons show their values; their names and tips say what they set.
    theme_->setAccessibleName(localized(QStringLiteral("Theme: %1"), QStringLiteral("主题：%1")).arg(theme_->text()));
    theme_->setToolTip(theme_->accessibleName());
    const QString locale = app_.settings().locale;
    language_->setText(locale == QLatin1String("zh")   ? QStringLiteral("中文")
                       : locale == QLatin1String("en") ? QStringLiteral("English")
                                                       : s.lang_system());
    language_->setAccessibleName(localized(QStringLiteral("Language: %1"), QStringLiteral("语言：%1")).arg(language_->text()));
    language_->setToolTip(language_->accessibleName());
    palette_->setText(buildTooltipWithShortcut(commandLabel(QStringLiteral("cmd_command_palette")),
                                               QStringLiteral("help.commandPalette")));
    shortcuts_->setText(buildTooltipWithShortcut(commandLabel(QStringLiteral("cmd_show_shortcuts")), QStringLiteral("help.shortcuts")));
    tour_->setText(localized(QStringLiteral("Feature Tour"), QStringLiteral("功能导览")));
    for (QPushButton* b : {static_cast<QPushButton*>(newNote_), static_cast<QPushButton*>(save_),
                           static_cast<QPushButton*>(palette_), static_cast<QPushButton*>(shortcuts_),
                           static_cast<QPushButton*>(tour_)})
        b->setAccessibleName(b->text());
    labelAbout(*about_, *centre_);
    newNote_->setEnabled(vaultOpen);
    save_->setEnabled(paneShown);
}

}  // namespace skerrow
