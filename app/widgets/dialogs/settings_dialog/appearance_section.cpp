#include "config/s.h"
#include "l10n/app_localizations.h"
#include "widgets/dialogs/settings_dialog/color_hex_picker.h"
#include "widgets/dialogs/settings_dialog/settings_card.h"
#include "widgets/dialogs/settings_dialog/settings_sections.h"
#include "utils/log_file.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace skerrow {

using namespace settings_rows;

namespace {

// A round chip filled with an accent colour; the chosen one has a border and a check mark.
class AccentChip : public QAbstractButton {
public:
    AccentChip(const QColor& color, bool chosen, QWidget* parent) : QAbstractButton(parent), color_(color), chosen_(chosen) {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::StrongFocus);
        setCheckable(true);
        setChecked(chosen);
        setAccessibleName(colorToHex(color));
        setToolTip(colorToHex(color));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(chosen_ ? QPen(palette().color(QPalette::Highlight), 2) : Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(r);
        if (chosen_) {
            const double lum = 0.2126 * color_.redF() + 0.7152 * color_.greenF() + 0.0722 * color_.blueF();
            p.setPen(QPen(lum > 0.5 ? Qt::black : Qt::white, 2));
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("✓"));
        }
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    QColor color_;
    bool chosen_;
};

// The custom-colour chip: an outline and a palette mark.
class CustomColorChip : public QAbstractButton {
public:
    explicit CustomColorChip(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("accentCustom"));
        setFixedSize(28, 28);
        setFocusPolicy(Qt::StrongFocus);
        const QString name = localized(QStringLiteral("Custom color"), QStringLiteral("自定义颜色"));
        setAccessibleName(name);
        setToolTip(name);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        p.setPen(QPen(QColor(ink.red(), ink.green(), ink.blue(), 90), 1));
        p.setBrush(Qt::NoBrush);
        const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        p.drawEllipse(r);
        // Four small paint dots: the palette.
        const QColor dots[] = {QColor(0xE9, 0x1E, 0x63), QColor(0x15, 0x65, 0xC0), QColor(0x2E, 0x7D, 0x32),
                               QColor(0xFF, 0xC1, 0x07)};
        const QPointF c = r.center();
        const QPointF at[] = {{-4, -4}, {4, -4}, {-4, 4}, {4, 4}};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            p.setBrush(dots[i]);
            p.drawEllipse(c + at[i], 2.6, 2.6);
        }
        if (hasFocus()) {
            p.setPen(QPen(ink, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
};

// The picker starts from the accent in use; an answer that does not read as a colour changes nothing.
QCoro::Task<void> pickCustomAccent(SettingsDialog* dialog) {
    const std::weak_ptr<bool> alive = dialog->alive();
    const QString start = colorToHex(dialog->accentColor());
    std::optional<QString> picked;
    if (dialog->inputs().pickColorHex)
        picked = co_await dialog->inputs().pickColorHex(start);
    else
        picked = co_await pickColorHex(dialog->window(), start);
    if (alive.expired() || !picked) co_return;
    const std::optional<QColor> color = parseHex(*picked);
    if (!color) co_return;
    if (dialog->inputs().onAccentColorPicked) dialog->inputs().onAccentColorPicked(*color);
    dialog->rebuild();
}

QString themeName(const QString& mode) {
    const AppLocalizations& t = S::current();
    if (mode == QLatin1String("light")) return t.theme_light();
    if (mode == QLatin1String("dark")) return t.theme_dark();
    return t.theme_system();
}

}  // namespace

const QList<QRgb>& settings_rows::accentColors() {
    static const QList<QRgb> colors{0xFF5B7553, 0xFF6750A4, 0xFF0061A4, 0xFF006E1C, 0xFFBA1A1A,
                                    0xFF7D5700, 0xFF006874, 0xFF984061, 0xFF5D5F5F};
    return colors;
}

QString settings_rows::colorToHex(const QColor& color) {
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<QColor> settings_rows::parseHex(const QString& text) {
    QString t = text;
    const qsizetype hash = t.indexOf(QLatin1Char('#'));
    if (hash >= 0) t.remove(hash, 1);
    if (t.size() == 6)
        t.prepend(QStringLiteral("FF"));
    else if (t.size() != 8)
        return QColor::fromRgba(0xFF6750A4);
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return QColor::fromRgba(v);
}

void buildAppearanceSection(SettingsPage& page) {
    const AppLocalizations& t = S::current();
    const AppSettings& s = page.s();
    SettingsDialog* dialog = &page.dialog();
    SettingsCard* card = page.addCard(t.settings_section_appearance());

    auto* modeRow = new QWidget(card);
    auto* mr = new QHBoxLayout(modeRow);
    mr->setContentsMargins(0, 0, 0, 0);
    mr->addWidget(new QLabel(t.settings_theme_mode(), modeRow), 1);
    const QString mode = dialog->themeMode();
    auto* modeName = new QLabel(themeName(mode), modeRow);
    modeName->setObjectName(QStringLiteral("themeModeName"));
    mr->addWidget(modeName);
    auto* toggle = new QToolButton(modeRow);
    toggle->setText(mode == QLatin1String("light") ? QStringLiteral("☀") : mode == QLatin1String("dark") ? QStringLiteral("☾") : QStringLiteral("◐"));
    toggle->setAccessibleName(t.settings_theme_mode() + QStringLiteral(": ") + themeName(mode));
    QObject::connect(toggle, &QToolButton::clicked, toggle, [dialog] {
        if (dialog->inputs().onToggleThemeMode) dialog->inputs().onToggleThemeMode();
        dialog->rebuild();
    });
    mr->addWidget(toggle);
    card->addRow(modeRow);

    card->addRow(new QLabel(t.settings_theme_color(), card));
    auto* chips = new QWidget(card);
    auto* cr = new QHBoxLayout(chips);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->setSpacing(6);
    const QRgb accent = dialog->accentColor().rgba();
    for (QRgb c : accentColors()) {
        auto* chip = new AccentChip(QColor::fromRgba(c), c == accent, chips);
        QObject::connect(chip, &QAbstractButton::clicked, chip, [dialog, c] {
            if (dialog->inputs().onAccentColorPicked) dialog->inputs().onAccentColorPicked(QColor::fromRgba(c));
            dialog->rebuild();
        });
        cr->addWidget(chip);
    }
    auto* custom = new CustomColorChip(chips);
    QObject::connect(custom, &QAbstractButton::clicked, custom, [dialog] {
        auto task = pickCustomAccent(dialog);
        Q_UNUSED(task);
    });
    cr->addWidget(custom);
    cr->addStretch(1);
    card->addRow(chips);

    if (!dialog->inputs().languageLocked)
        comboRow(card, t.settings_language(), {},
                 {{t.lang_system(), QStringLiteral("system")},
                  {QStringLiteral("中文"), QStringLiteral("zh")},  // each language in its own name
                  {QStringLiteral("English"), QStringLiteral("en")}},
                 s.locale, [dialog](const QString& v) {
                     if (dialog->settings().locale != v) dialog->applyPatch({.locale = v});
                 });

    SettingsCard* layout = page.addCard(t.settings_remember_window_layout());
    switchRow(layout, t.settings_remember_window_layout(), t.settings_remember_window_layout_desc(),
              s.rememberWindowLayout, [dialog](bool on) { dialog->applyPatch({.rememberWindowLayout = on}); });
}

void buildHelpSection(SettingsPage& page) {
    const AppLocalizations& t = S::current();
    SettingsDialog* dialog = &page.dialog();
    SettingsCard* card = page.addCard(t.tooltip_help());
    // Each row closes the settings first, then opens its window or sheet.
    actionRow(card, QStringLiteral("📖"), t.help_user_guide(), {},
              [dialog] { dialog->closeThen(dialog->inputs().onOpenUserGuide); });
    actionRow(card, QStringLiteral("⌨"), t.help_keyboard_shortcuts(), {},
              [dialog] { dialog->closeThen(dialog->inputs().onShowShortcuts); });
    actionRow(card, QStringLiteral("🖥"), t.vault_center_title(), {},
              [dialog] { dialog->closeThen(dialog->inputs().onOpenVaultCenter); });
    card->addDivider();
    actionRow(card, QStringLiteral("ⓘ"), t.pref_about(), {}, [dialog] { dialog->closeThen(dialog->inputs().onShowAbout); });
    // Where support asks for the log: its path said, its folder opened on a press.
    const QString logPath = log::logFilePath();
    QPushButton* logRow = actionRow(card, QStringLiteral("🗎"), t.help_program_log(), t.help_program_log_where(logPath),
                                    [logPath] { QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(logPath).absolutePath())); });
    logRow->setObjectName(QStringLiteral("settingsProgramLog"));
}

}  // namespace skerrow
