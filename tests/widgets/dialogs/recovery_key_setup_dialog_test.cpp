// The recovery-key setup dialog: its two forms, the box that gates OK, and the clipboard that
// gives the copied key up again 30 seconds after the last copy.

#include "widgets/dialogs/recovery_key_setup_dialog.h"
#include "config/s.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace skerrow;

namespace {

const QString kKey = QStringLiteral("3xK9a-Qw2Lm-ZZ8pq-7hHtr-aaaaa");

ModalOverlay* openOverlay(QWidget& host) {
    for (ModalOverlay* o : host.findChildren<ModalOverlay*>())
        if (!o->isDismissed()) return o;
    return nullptr;
}

QStringList buttonNames(QWidget* root) {
    QStringList out;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(root)) out << b->text();
    return out;
}

class RecoveryKeySetupDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(900, 700);
        host.show();
    }
    QWidget host;
};

TEST_F(RecoveryKeySetupDialogTest, EachFormHasItsTextsAndOkWaitsForTheBox) {
    struct Case {
        const char* locale;
        bool mandatory;
        QString title;
        QStringList buttons;  // in the order made: copy, box, then the row
    };
    const Case cases[] = {
        {"en",
         false,
         QStringLiteral("Set Up Recovery Key"),
         {QStringLiteral("Copy to clipboard"), QStringLiteral("I have securely saved the recovery key"),
          QStringLiteral("Later"), QStringLiteral("OK")}},
        {"en",
         true,
         QStringLiteral("New Recovery Key"),
         {QStringLiteral("Copy to clipboard"), QStringLiteral("I have securely saved the new recovery key"),
          QStringLiteral("OK")}},
        {"zh",
         false,
         QStringLiteral("设置恢复密钥"),
         {QStringLiteral("复制到剪贴板"), QStringLiteral("我已安全保存恢复密钥"), QStringLiteral("稍后再说"),
          QStringLiteral("确定")}},
        {"zh",
         true,
         QStringLiteral("新的恢复密钥"),
         {QStringLiteral("复制到剪贴板"), QStringLiteral("我已安全保存新的恢复密钥"), QStringLiteral("确定")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.mandatory ? " mandatory" : " ordinary"));
        S::load(QLocale(QString::fromLatin1(c.locale)));
        auto shown = showRecoveryKeySetupDialog(&host, kKey, c.mandatory);
        ModalOverlay* overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->findChild<QLabel*>(QStringLiteral("recoveryKeyTitle"))->text(), c.title);
        EXPECT_EQ(buttonNames(overlay), c.buttons);
        EXPECT_EQ(overlay->findChild<QLabel*>(QStringLiteral("recoveryKeyText"))->text().remove(QLatin1Char('\n')),
                  kKey);
        auto* ok = overlay->findChild<QPushButton*>(QStringLiteral("recoveryKeySaved"));
        auto* box = overlay->findChild<QAbstractButton*>(QStringLiteral("recoveryKeyConfirm"));
        EXPECT_FALSE(ok->isEnabled());
        ok->click();
        EXPECT_FALSE(overlay->isDismissed());
        // The mandatory form cannot be left before the box is ticked, not even by Escape.
        QTest::keyClick(overlay, Qt::Key_Escape);
        EXPECT_EQ(overlay->isDismissed(), !c.mandatory);
        if (!overlay->isDismissed()) {
            box->click();
            EXPECT_TRUE(ok->isEnabled());
            box->click();
            EXPECT_FALSE(ok->isEnabled());  // unticking disables OK again
            box->click();
            ok->click();
        }
        EXPECT_EQ(test::run(std::move(shown)), c.mandatory);
    }
    S::load(QLocale(QStringLiteral("en")));
}

TEST_F(RecoveryKeySetupDialogTest, LaterClosesWithFalse) {
    S::load(QLocale(QStringLiteral("en")));
    auto shown = showRecoveryKeySetupDialog(&host, kKey, false);
    ModalOverlay* overlay = openOverlay(host);
    ASSERT_NE(overlay, nullptr);
    overlay->findChild<QPushButton*>(QStringLiteral("recoveryKeyLater"))->click();
    EXPECT_FALSE(test::run(std::move(shown)));
}

// Cleared 30 s after the last copy, also when the dialog closed long before; text the user
// copied since is not the key and stays.
TEST_F(RecoveryKeySetupDialogTest, TheCopiedKeyLeavesTheClipboardThirtySecondsAfterTheLastCopy) {
    S::load(QLocale(QStringLiteral("en")));
    ScopedManualClock clock;
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto copyAndClose = [&](std::function<void()> meanwhile) {
        auto shown = showRecoveryKeySetupDialog(&host, kKey, false);
        ModalOverlay* overlay = openOverlay(host);
        auto* copy = overlay->findChild<QPushButton*>(QStringLiteral("copyRecoveryKey"));
        copy->click();
        EXPECT_EQ(copy->text(), QStringLiteral("Copied (clipboard auto-clears in 30s)"));
        EXPECT_EQ(clipboard->text(), kKey);
        if (meanwhile) meanwhile();
        overlay->findChild<QAbstractButton*>(QStringLiteral("recoveryKeyConfirm"))->click();
        overlay->findChild<QPushButton*>(QStringLiteral("recoveryKeySaved"))->click();
        EXPECT_TRUE(test::run(std::move(shown)));
    };

    copyAndClose({});
    clock->advance(29'900);
    EXPECT_EQ(clipboard->text(), kKey);
    clock->advance(100);
    EXPECT_EQ(clipboard->text(), QString());

    // A second copy 20 s after the first starts the 30 s again.
    copyAndClose({});
    clock->advance(20'000);
    copyAndClose({});
    clock->advance(29'000);
    EXPECT_EQ(clipboard->text(), kKey);
    clock->advance(1'000);
    EXPECT_EQ(clipboard->text(), QString());

    copyAndClose({});
    clock->advance(5'000);
    clipboard->setText(QStringLiteral("something else"));
    clock->advance(30'000);
    EXPECT_EQ(clipboard->text(), QStringLiteral("something else"));
}

}  // namespace
