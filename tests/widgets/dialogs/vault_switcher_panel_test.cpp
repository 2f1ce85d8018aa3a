#include "widgets/dialogs/vault_switcher_panel.h"

#include "config/s.h"
#include "theme/theme_config.h"
#include "utils/color_utils.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QStyle>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

int distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

}  // namespace

// The vaults' paths read at 4.5:1 or better in the light and the dark theme: on the current
// vault's tinted card (the brand colour at 0.18 over the card surface) and on the other rows.
// The background is worked out from the theme's roles and checked against what is drawn; the
// ink is the label's colour laid over it, and the most contrasting pixel of the drawn text
// shows that colour is what is painted.
TEST(VaultSwitcherPanelTest, PathsReadAtFourAndAHalfToOneInBothThemes) {
    ScopedLocalization en{QStringLiteral("en")};
    DialogService::VaultSwitcher content;
    content.current = DialogService::VaultRow{QStringLiteral("/mnt/Hill/Work"), QStringLiteral("Work"), false};
    content.others = {DialogService::VaultRow{QStringLiteral("/mnt/Hill/Home"), QStringLiteral("Home"), false}};
    const QPalette before = qApp->palette();
    const QString sheetBefore = qApp->styleSheet();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppTheme theme = dark ? QVTheme::getDarkTheme(QVTheme::defaultSeed()) : QVTheme::getLightTheme(QVTheme::defaultSeed());
        theme.applyTo(*qApp);
        QWidget host;
        host.resize(900, 700);
        auto* panel = new VaultSwitcherPanel(content);
        auto* overlay = new ModalOverlay(&host, panel);
        host.show();
        QCoreApplication::processEvents();
        const QImage shot = panel->grab().toImage();
        const QList<QLabel*> paths = panel->findChildren<QLabel*>(QStringLiteral("vaultPath"));
        ASSERT_EQ(paths.size(), 2);
        // The current card: the brand tint over the card surface the theme gives the panel. The
        // other rows lie in a scroll area, on the window surface.
        QColor tint(0x5B, 0x75, 0x53);
        tint.setAlphaF(0.18f);
        for (QLabel* label : paths) {
            const bool current = label->property("onCurrentCard").toBool();
            SCOPED_TRACE(current ? "current" : "other");
            const QColor expected = current ? over(tint, theme.scheme.surfaceContainerLow) : theme.scheme.surface;
            // Right of the short path the label is empty: the background shows there.
            const QPoint empty = label->mapTo(panel, QPoint(label->width() - 3, label->height() / 2));
            const QColor drawn = shot.pixelColor(empty);
            EXPECT_LE(distance(drawn, expected), 3) << drawn.name().toStdString() << " " << expected.name().toStdString();
            const QColor ink = over(label->palette().color(label->foregroundRole()), expected);
            const double ratio = contrastRatio(ink, expected);
            EXPECT_GE(ratio, 4.5) << ink.name().toStdString() << " on " << expected.name().toStdString();
            // Dimmer than the vault's name, which is in the full text colour.
            EXPECT_LT(ratio, contrastRatio(theme.textColor, expected));
            double strongest = 1;
            const QRect box(label->mapTo(panel, QPoint(0, 0)), label->size());
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    strongest = std::max(strongest, contrastRatio(shot.pixelColor(x, y), expected));
            EXPECT_GE(strongest, 0.9 * ratio);
            EXPECT_LE(strongest, ratio + 0.05);
        }
        overlay->dismiss();
        QCoreApplication::processEvents();
    }
    qApp->setStyleSheet(sheetBefore);
    qApp->setPalette(before);
}

// The open vault's menu offers Lock Vault (in both languages), the other vaults' menus do not;
// choosing it hands the lock back for the open vault.
TEST(VaultSwitcherPanelTest, TheOpenVaultsMenuLocksIt) {
    for (const auto& [locale, text] : {std::pair{"en", "Lock Vault"}, std::pair{"zh", "锁定笔记库"}}) {
        ScopedLocalization l{QString::fromLatin1(locale)};
        DialogService::VaultSwitcher content;
        content.current = DialogService::VaultRow{QStringLiteral("/mnt/Hill/Work"), QStringLiteral("Work"), false};
        content.others = {DialogService::VaultRow{QStringLiteral("/mnt/Hill/Home"), QStringLiteral("Home"), false}};
        VaultSwitcherPanel panel(content);
        std::optional<DialogService::VaultChoice> chosen;
        QObject::connect(&panel, &VaultSwitcherPanel::chosen, [&](DialogService::VaultChoice c) { chosen = c; });
        ASSERT_EQ(panel.menuButtons().size(), 2);
        const auto find = [&](QToolButton* b) -> QAction* {
            for (QAction* a : b->menu()->actions())
                if (a->text() == QString::fromUtf8(text)) return a;
            return nullptr;
        };
        EXPECT_EQ(find(panel.menuButtons()[1]), nullptr) << locale;
        QAction* lock = find(panel.menuButtons()[0]);
        ASSERT_NE(lock, nullptr) << locale;
        lock->trigger();
        ASSERT_TRUE(chosen) << locale;
        EXPECT_EQ(chosen->action, DialogService::VaultAction::lock);
        EXPECT_EQ(chosen->path, QStringLiteral("/mnt/Hill/Work"));
    }
}
