#include "widgets/dialogs/dialog_service.h"
#include "config/s.h"
#include "core/recovery_key.h"
#include "test_support.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/math_edit_dialog.h"
#include "widgets/dialogs/password_form.h"
#include "widgets/dialogs/vault_screens.h"
#include "widgets/dialogs/vault_switcher_panel.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

using namespace skerrow;

namespace {

ModalOverlay* openOverlay(QWidget& host) {
    for (ModalOverlay* o : host.findChildren<ModalOverlay*>())
        if (!o->isDismissed()) return o;
    return nullptr;
}

QStringList unnamed(QWidget* root) {
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w)) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty()) out << QString::fromLatin1(w->metaObject()->className());
    }
    return out;
}

QPushButton* buttonNamed(QWidget* root, const QString& text) {
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(root)) return b;  // a hidden part's button is no choice
    return nullptr;
}

}  // namespace

TEST(DialogService, OverlayDialogsAreNamedAndAnswerThroughTheirButtons) {
    QWidget host;
    host.resize(900, 700);
    host.show();
    DialogService& dialogs = DialogService::instance();
    for (const char* locale : {"en", "zh"}) {
        S::load(QLocale(QString::fromLatin1(locale)));
        auto asked = dialogs.confirm(&host, {.title = QStringLiteral("T"), .text = QStringLiteral("X"),
                                             .confirm = QStringLiteral("Yes"), .cancel = QStringLiteral("No")});
        ModalOverlay* overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        buttonNamed(overlay, QStringLiteral("Yes"))->click();
        EXPECT_TRUE(test::run(std::move(asked)));

        auto made = dialogs.askNewPassword(&host, QStringLiteral("Work"));
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        const QList<QLineEdit*> fields = overlay->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 3);
        fields[0]->setText(QStringLiteral("one"));
        fields[1]->setText(QStringLiteral("two"));
        const QString createVault = localized(QStringLiteral("Create Vault"), QStringLiteral("确认并创建库"));
        buttonNamed(overlay, createVault)->click();
        EXPECT_FALSE(overlay->isDismissed());  // the two differ: it says so and stays
        fields[1]->setText(QStringLiteral("one"));
        fields[2]->setText(QStringLiteral("  my hint  "));
        buttonNamed(overlay, createVault)->click();
        const std::optional<DialogService::NewPassword> answer = test::run(std::move(made));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->password, QStringLiteral("one"));
        EXPECT_EQ(answer->hint, QStringLiteral("my hint"));

        auto key = dialogs.showRecoveryKey(&host, QStringLiteral("ABCD-EFGH"), false);
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        overlay->findChild<QAbstractButton*>(QStringLiteral("recoveryKeyConfirm"))->click();
        overlay->findChild<QPushButton*>(QStringLiteral("recoveryKeySaved"))->click();
        test::run(std::move(key));

        auto told = dialogs.inform(&host, {.title = QStringLiteral("T"), .text = QStringLiteral("X"),
                                           .details = {QStringLiteral("a"), QStringLiteral("b")}});
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        buttonNamed(overlay, localized(QStringLiteral("OK"), QStringLiteral("确定")))->click();
        test::run(std::move(told));

        auto vault = dialogs.askNewVault(&host, QStringLiteral("/root/vaults"));
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        overlay->findChildren<QLineEdit*>().first()->setText(QStringLiteral("a/b:c"));
        buttonNamed(overlay, localized(QStringLiteral("Create Vault"), QStringLiteral("创建笔记库")))->click();
        const std::optional<DialogService::NewVault> v = test::run(std::move(vault));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->path, QStringLiteral("/root/vaults/a_b_c"));
    }
    S::load(QLocale(QStringLiteral("en")));
}

// The heights of the panel's shown fields and buttons, top to bottom.
QList<int> controlHeights(QWidget* panel) {
    QList<QWidget*> shown;
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (w->isVisibleTo(panel) && (qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w))) shown << w;
    std::sort(shown.begin(), shown.end(),
              [panel](QWidget* a, QWidget* b) {
                  return a->mapTo(panel, QPoint()).y() < b->mapTo(panel, QPoint()).y();
              });
    QList<int> out;
    for (QWidget* w : shown) out << w->height();
    return out;
}

// An error line that appears grows the panel: the fields and buttons keep their heights and
// the line is shown whole.
TEST(DialogService, AnErrorLineGrowsThePanelInsteadOfSqueezingItsFields) {
    S::load(QLocale(QStringLiteral("en")));
    QWidget host;
    host.resize(900, 700);
    host.show();
    DialogService& dialogs = DialogService::instance();
    const auto settle = [] {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    const auto check = [&](const char* name, const std::function<void(ModalOverlay*)>& fail,
                           const std::function<QLabel*(ModalOverlay*)>& errorLine) {
        ModalOverlay* overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr) << name;
        settle();
        QWidget* panel = overlay->panel();
        const QList<int> before = controlHeights(panel);
        const int panelBefore = panel->height();
        fail(overlay);
        settle();
        QLabel* error = errorLine(overlay);
        ASSERT_TRUE(error && error->isVisible()) << name;
        EXPECT_EQ(controlHeights(panel), before) << name;
        // Whole at its width (a wrapped line's own hint may be for another width).
        EXPECT_GE(error->height(),
                  error->hasHeightForWidth() ? error->heightForWidth(error->width()) : error->sizeHint().height())
            << name;
        EXPECT_GT(panel->height(), panelBefore) << name;
        overlay->dismiss();
    };
    const auto visibleLabel = [](const QString& text) {
        return [text](ModalOverlay* o) -> QLabel* {
            for (QLabel* l : o->findChildren<QLabel*>())
                if (l->isVisible() && l->text().contains(text)) return l;
            return nullptr;
        };
    };

    auto made = dialogs.askNewPassword(&host, QStringLiteral("Work"));
    check(
        "new password",
        [](ModalOverlay* o) {
            const QList<QLineEdit*> fields = o->findChildren<QLineEdit*>();
            fields[0]->setText(QStringLiteral("one"));
            fields[1]->setText(QStringLiteral("two"));
            buttonNamed(o, QStringLiteral("Create Vault"))->click();
        },
        visibleLabel(QStringLiteral("Passwords do not match")));
    EXPECT_FALSE(test::run(std::move(made)));

    DialogService::Unlock unlock;
    unlock.vaultName = QStringLiteral("Work");
    unlock.validator = [](QString) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("Wrong password");
    };
    auto opened = dialogs.askPassword(&host, unlock);
    check(
        "unlock",
        [&](ModalOverlay* o) {
            o->findChild<QLineEdit*>(QStringLiteral("masterPasswordField"))->setText(QStringLiteral("guess"));
            o->findChild<QPushButton*>(QStringLiteral("masterPasswordConfirmButton"))->click();
            for (int i = 0; i < 20 && !o->findChild<QLabel*>(QStringLiteral("masterPasswordError"))->isVisible(); ++i)
                QApplication::processEvents();
        },
        [](ModalOverlay* o) { return o->findChild<QLabel*>(QStringLiteral("masterPasswordError")); });
    EXPECT_FALSE(test::run(std::move(opened)).password);
}

// Panels sit in the middle of the window whatever their text; the recovery key shows whole
// and is copied by its button.
TEST(DialogService, PanelsAreCentredAndTheRecoveryKeyShowsWholeAndCopies) {
    S::load(QLocale(QStringLiteral("en")));
    QWidget host;
    host.resize(1100, 720);
    host.show();
    DialogService& dialogs = DialogService::instance();
    const QString key = QStringLiteral("ABCD-EFGH-IJKL-MNOP-QRST-UVWX-YZ23-4567-ABCD-EFGH-IJKL-MNOP-QRST");
    auto shown = dialogs.showRecoveryKey(&host, key, false);
    ModalOverlay* overlay = openOverlay(host);
    ASSERT_NE(overlay, nullptr);
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(overlay->panel()->geometry().center().x() - overlay->rect().center().x()), 1);
    auto* text = overlay->findChild<QLabel*>(QStringLiteral("recoveryKeyText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QString(text->text()).remove(QLatin1Char('\n')), key);
    // Tall and wide enough for all of it.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GE(text->width(), text->minimumSizeHint().width());
    overlay->findChild<QPushButton*>(QStringLiteral("copyRecoveryKey"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), key);
    overlay->findChild<QAbstractButton*>(QStringLiteral("recoveryKeyConfirm"))->click();
    overlay->findChild<QPushButton*>(QStringLiteral("recoveryKeySaved"))->click();
    test::run(std::move(shown));

    auto vault = dialogs.askNewVault(&host, QStringLiteral("/root/vaults"));
    overlay = openOverlay(host);
    ASSERT_NE(overlay, nullptr);
    QCoreApplication::processEvents();
    EXPECT_LE(std::abs(overlay->panel()->geometry().center().x() - overlay->rect().center().x()), 1);
    overlay->dismiss();
    EXPECT_FALSE(test::run(std::move(vault)).has_value());
}

// The recovery entry checks the checksum as typed, runs one verification per press with the key
// trimmed, stays open with its error or after a cancelled new password, and closes on a reset.
TEST(DialogService, RecoveryEntryVerifiesTheKeyUntilTheResetSucceeds) {
    S::load(QLocale(QStringLiteral("en")));
    QWidget host;
    host.resize(900, 700);
    host.show();
    QStringList tried;
    const QString good = RecoveryKey::encode(RecoveryKey::generate());
    const QString bad = RecoveryKey::encode(RecoveryKey::generate());
    bool cancelOnce = true;
    RecoveryAttempt reset = [&](QString key) -> QCoro::Task<RecoveryVerdict> {
        tried << key;
        if (key != good) co_return RecoveryVerdict{RecoveryVerdict::Outcome::wrongKey, {}};
        if (cancelOnce) {
            cancelOnce = false;
            co_return RecoveryVerdict{RecoveryVerdict::Outcome::cancelled, {}};
        }
        co_return RecoveryVerdict{RecoveryVerdict::Outcome::reset, {}};
    };
    auto asked = DialogService::instance().askRecoveryReset(&host, {QStringLiteral("Work"), {}, reset});
    ModalOverlay* overlay = openOverlay(host);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(unnamed(overlay), QStringList());
    auto* key = overlay->findChild<QPlainTextEdit*>(QStringLiteral("recoveryKeyField"));
    EXPECT_EQ(overlay->findChildren<QLineEdit*>().size(), 0);  // the key only: the new password comes after
    auto* error = overlay->findChild<QLabel*>(QStringLiteral("recoveryError"));
    auto* go = overlay->findChild<QPushButton*>(QStringLiteral("recoveryReset"));
    auto* checksum = overlay->findChild<QLabel*>(QStringLiteral("recoveryChecksum"));
    EXPECT_EQ(go->accessibleName(), QStringLiteral("Verify & Reset Password"));
    // Nothing for an empty field, a mismatch from the first character, and the button only for
    // a key whose checksum holds (with or without hyphens, on several lines).
    EXPECT_FALSE(checksum->isVisible());
    EXPECT_FALSE(go->isEnabled());
    key->setPlainText(good.left(1));
    EXPECT_EQ(checksum->text(), QStringLiteral("✗ Checksum mismatch, please check input"));
    EXPECT_FALSE(go->isEnabled());
    go->click();
    EXPECT_TRUE(tried.isEmpty());  // a mistyped key costs nothing
    key->setPlainText(QString(good).remove(QLatin1Char('-')));
    EXPECT_EQ(checksum->text(), QStringLiteral("✓ Checksum valid"));
    EXPECT_TRUE(go->isEnabled());
    key->setPlainText(QString(good).replace(QLatin1Char('-'), QStringLiteral("-\n")));
    EXPECT_TRUE(go->isEnabled());
    key->setPlainText(QString());
    EXPECT_FALSE(checksum->isVisible());
    key->setPlainText(QStringLiteral(" ") + bad + QStringLiteral("\n"));
    go->click();
    EXPECT_EQ(error->text(), QStringLiteral("Incorrect password. Please try again."));
    EXPECT_EQ(key->toPlainText(), QStringLiteral(" ") + bad + QStringLiteral("\n"));  // the key stays
    EXPECT_FALSE(overlay->isDismissed());
    key->setPlainText(good);
    EXPECT_FALSE(error->isHidden());  // still a valid checksum: the error stays until the next try
    go->click();
    EXPECT_FALSE(overlay->isDismissed());  // the new password was cancelled: verify again
    EXPECT_TRUE(go->isEnabled());
    EXPECT_TRUE(error->isHidden());
    go->click();
    EXPECT_TRUE(test::run(std::move(asked)));
    EXPECT_EQ(tried, (QStringList{bad, good, good}));
}

// A panel that opens takes the keyboard: the field it chose, else its first field or button,
// so that typing goes into the panel and not into the window behind the barrier.
TEST(DialogService, PanelsOpenWithTheKeyboardInThem) {
    S::load(QLocale(QStringLiteral("en")));
    QWidget host;
    host.resize(900, 700);
    auto* behind = new QLineEdit(&host);
    host.show();
    host.activateWindow();
    QApplication::setActiveWindow(&host);
    behind->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), behind);
    DialogService& dialogs = DialogService::instance();

    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> open;
        std::function<QWidget*(ModalOverlay*)> expected;
    };
    auto nthField = [](int n) {
        return [n](ModalOverlay* o) -> QWidget* { return o->findChildren<QLineEdit*>().value(n); };
    };
    const Case cases[] = {
        {"new password", [&]() -> QCoro::Task<void> { co_await dialogs.askNewPassword(&host, QStringLiteral("Work")); },
         nthField(0)},
        {"new vault", [&]() -> QCoro::Task<void> { co_await dialogs.askNewVault(&host, QStringLiteral("/v")); },
         nthField(0)},
        {"unlock",
         [&]() -> QCoro::Task<void> { co_await dialogs.askPassword(&host, {.vaultName = QStringLiteral("Work")}); },
         [](ModalOverlay* o) -> QWidget* { return o->findChild<QLineEdit*>(QStringLiteral("masterPasswordField")); }},
        {"recovery reset",
         [&]() -> QCoro::Task<void> {
             RecoveryAttempt never = [](QString) -> QCoro::Task<RecoveryVerdict> { co_return RecoveryVerdict{}; };
             DialogService::RecoveryEntry entry{QStringLiteral("Work"), {}, never};
             co_await dialogs.askRecoveryReset(&host, std::move(entry));
         },
         [](ModalOverlay* o) -> QWidget* { return o->findChild<QPlainTextEdit*>(QStringLiteral("recoveryKeyField")); }},
        {"confirm",
         [&]() -> QCoro::Task<void> {
             co_await dialogs.confirm(&host, {.title = QStringLiteral("T"), .text = QStringLiteral("X"),
                                              .confirm = QStringLiteral("Yes"), .cancel = QStringLiteral("No")});
         },
         [](ModalOverlay* o) -> QWidget* { return buttonNamed(o, QStringLiteral("Yes")); }},
        {"recovery key",
         [&]() -> QCoro::Task<void> { co_await dialogs.showRecoveryKey(&host, QStringLiteral("AB-CD"), false); },
         [](ModalOverlay* o) -> QWidget* { return o->findChild<QPushButton*>(QStringLiteral("copyRecoveryKey")); }},
    };
    for (const Case& c : cases) {
        auto shown = c.open();
        ModalOverlay* overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr) << c.name;
        QWidget* expected = c.expected(overlay);
        ASSERT_NE(expected, nullptr) << c.name;
        EXPECT_EQ(QApplication::focusWidget(), expected) << c.name;
        overlay->dismiss();
        test::run(std::move(shown));
        // Closed, it gives the keyboard back.
        EXPECT_EQ(QApplication::focusWidget(), behind) << c.name;
    }

    // A panel that chose nothing: its first field that takes Tab.
    auto* panel = new QWidget;
    auto* label = new QLabel(QStringLiteral("Name"), panel);
    auto* field = new QLineEdit(panel);
    auto* col = new QVBoxLayout(panel);
    col->addWidget(label);
    col->addWidget(field);
    auto* overlay = new ModalOverlay(&host, panel);
    EXPECT_EQ(QApplication::focusWidget(), field);
    overlay->dismiss();
}

// The filled buttons draw no platform focus frame: a ring of their own shows where the keyboard is.
TEST(DialogService, FilledButtonsShowWhenTheyHaveTheKeyboard) {
    S::load(QLocale(QStringLiteral("en")));
    QWidget host;
    host.resize(900, 700);
    auto* col = new QVBoxLayout(&host);
    auto* gate = new VaultGate(&host);
    auto* form = new PasswordForm(QStringLiteral("Work"), {}, &host);
    col->addWidget(gate);
    col->addWidget(form);
    host.show();
    host.activateWindow();
    QApplication::setActiveWindow(&host);
    auto asked = DialogService::instance().confirm(&host, {.title = QStringLiteral("T"), .text = QStringLiteral("X"),
                                                           .confirm = QStringLiteral("Yes"), .cancel = QStringLiteral("No")});
    ModalOverlay* overlay = openOverlay(host);
    ASSERT_NE(overlay, nullptr);
    struct Case {
        const char* name;
        QPushButton* filled;
        QWidget* elsewhere;
    };
    const Case cases[] = {
        {"dialog", buttonNamed(overlay, QStringLiteral("Yes")), buttonNamed(overlay, QStringLiteral("No"))},
        {"gate", gate->createButton(), gate->openButton()},
        {"unlock", form->unlockButton(), form->cancelButton()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.filled, nullptr) << c.name;
        c.elsewhere->setFocus();
        ASSERT_FALSE(c.filled->hasFocus()) << c.name;
        const QImage without = c.filled->grab().toImage();
        c.filled->setFocus();
        ASSERT_TRUE(c.filled->hasFocus()) << c.name;
        const QImage with = c.filled->grab().toImage();
        // The edge differs; the middle (its label) does not.
        const int y = with.height() / 2;
        EXPECT_NE(with.pixel(1, y), without.pixel(1, y)) << c.name;
        EXPECT_NE(with.pixel(with.width() - 2, y), without.pixel(with.width() - 2, y)) << c.name;
    }
    overlay->dismiss();
    EXPECT_FALSE(test::run(std::move(asked)));
}

// Enter works the way a keyboard user expects: it presses the focused button, moves from the
// first password field to the second, and creates the vault from the hint field.
TEST(DialogService, EnterPressesTheFocusedButtonAndMovesThroughThePasswordFields) {
    S::load(QLocale(QStringLiteral("en")));
    QWidget host;
    host.resize(900, 700);
    auto* col = new QVBoxLayout(&host);
    auto* gate = new VaultGate(&host);
    col->addWidget(gate);
    host.show();
    host.activateWindow();
    QApplication::setActiveWindow(&host);
    DialogService& dialogs = DialogService::instance();

    int creates = 0, opens = 0;
    QObject::connect(gate, &VaultGate::createRequested, [&] { ++creates; });
    QObject::connect(gate, &VaultGate::openFolderRequested, [&] { ++opens; });
    gate->openButton()->setFocus();
    QTest::keyClick(gate->openButton(), Qt::Key_Return);
    gate->createButton()->setFocus();
    QTest::keyClick(gate->createButton(), Qt::Key_Enter);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(creates, 1);

    auto asked = dialogs.confirm(&host, {.title = QStringLiteral("T"), .text = QStringLiteral("X"),
                                         .confirm = QStringLiteral("Yes"), .cancel = QStringLiteral("No")});
    ModalOverlay* overlay = openOverlay(host);
    ASSERT_NE(overlay, nullptr);
    QPushButton* no = buttonNamed(overlay, QStringLiteral("No"));
    no->setFocus();
    QTest::keyClick(no, Qt::Key_Return);
    EXPECT_TRUE(overlay->isDismissed());
    EXPECT_FALSE(test::run(std::move(asked)));

    auto made = dialogs.askNewPassword(&host, QStringLiteral("Work"));
    overlay = openOverlay(host);
    ASSERT_NE(overlay, nullptr);
    const QList<QLineEdit*> fields = overlay->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 3);
    QTest::keyClicks(fields[0], QStringLiteral("pass word"));
    QTest::keyClick(fields[0], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), fields[1]);
    EXPECT_FALSE(overlay->isDismissed());
    QTest::keyClicks(fields[1], QStringLiteral("pass word"));
    fields[2]->setFocus();
    QTest::keyClicks(fields[2], QStringLiteral("a hint"));
    QTest::keyClick(fields[2], Qt::Key_Return);
    const std::optional<DialogService::NewPassword> answer = test::run(std::move(made));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->password, QStringLiteral("pass word"));
    EXPECT_EQ(answer->hint, QStringLiteral("a hint"));
}

TEST(DialogService, TheVaultSwitcherTextAndNewPasswordPanelsAreNamedAndAnswer) {
    QWidget host;
    host.resize(900, 700);
    host.show();
    QApplication::setActiveWindow(&host);
    DialogService& dialogs = DialogService::instance();
    DialogService::VaultSwitcher content;
    content.current = DialogService::VaultRow{QStringLiteral("/v/Work"), QStringLiteral("Work"), false};
    content.others = {DialogService::VaultRow{QStringLiteral("/v/Home"), QStringLiteral("Home"), false},
                      DialogService::VaultRow{QStringLiteral("/v/Travel"), QStringLiteral("Travel"), true}};
    for (const char* locale : {"en", "zh"}) {
        S::load(QLocale(QString::fromLatin1(locale)));
        auto shown = dialogs.showVaultSwitcher(&host, content);
        ModalOverlay* overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        // The keyboard starts on the first other vault; Enter opens it.
        EXPECT_EQ(QApplication::focusWidget()->accessibleDescription(), QStringLiteral("/v/Home"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        DialogService::VaultChoice choice = test::run(std::move(shown));
        EXPECT_EQ(choice.action, DialogService::VaultAction::open);
        EXPECT_EQ(choice.path, QStringLiteral("/v/Home"));

        // Only the biometric vault offers the fingerprint; the current card has no Remove.
        shown = dialogs.showVaultSwitcher(&host, content);
        overlay = openOverlay(host);
        const QString finger = localized(QStringLiteral("Fingerprint Unlock"), QStringLiteral("指纹解锁"));
        QList<QToolButton*> fingers;
        for (QToolButton* b : overlay->findChildren<QToolButton*>())
            if (b->toolTip() == finger) fingers << b;
        ASSERT_EQ(fingers.size(), 1);
        const QList<QToolButton*> menus = overlay->findChild<VaultSwitcherPanel*>()->menuButtons();
        ASSERT_EQ(menus.size(), 3);
        // The current vault: rename, folder, change password, recovery key, lock.
        ASSERT_EQ(menus[0]->menu()->actions().size(), 5);
        EXPECT_EQ(menus[0]->menu()->actions()[2]->text(), localized(QStringLiteral("Change Password"), QStringLiteral("修改密码")));
        EXPECT_EQ(menus[0]->menu()->actions()[3]->text(),
                  localized(QStringLiteral("Set Up Recovery Key"), QStringLiteral("设置恢复密钥")));
        EXPECT_EQ(menus[0]->menu()->actions()[4]->text(), localized(QStringLiteral("Lock Vault"), QStringLiteral("锁定笔记库")));
        EXPECT_EQ(menus[1]->menu()->actions().size(), 3);
        EXPECT_EQ(menus[2]->menu()->actions().size(), 4);
        menus[2]->menu()->actions().last()->trigger();
        choice = test::run(std::move(shown));
        EXPECT_EQ(choice.action, DialogService::VaultAction::remove);
        EXPECT_EQ(choice.path, QStringLiteral("/v/Travel"));

        auto typed = dialogs.askText(&host, {.title = QStringLiteral("Rename"), .label = QStringLiteral("Display Name"),
                                             .detail = QStringLiteral("/v/Work"), .hint = QString(),
                                             .text = QStringLiteral("Work"), .maxLength = 50});
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        auto* field = overlay->findChild<QLineEdit*>(QStringLiteral("textField"));
        EXPECT_EQ(field->maxLength(), 50);
        field->setText(QStringLiteral("  Office  "));
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(test::run(std::move(typed)), QStringLiteral("Office"));

        auto changed = dialogs.askChangedPassword(&host, {QStringLiteral("Work"), QStringLiteral("old hint")});
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        const QList<QLineEdit*> fields = overlay->findChildren<QLineEdit*>();
        ASSERT_EQ(fields.size(), 3);
        EXPECT_EQ(fields[2]->text(), QStringLiteral("old hint"));
        fields[0]->setText(QStringLiteral("new secret"));
        fields[1]->setText(QStringLiteral("new secret"));
        QTest::keyClick(fields[1], Qt::Key_Return);
        const std::optional<DialogService::NewPassword> np = test::run(std::move(changed));
        ASSERT_TRUE(np);
        EXPECT_EQ(np->password, QStringLiteral("new secret"));
        EXPECT_EQ(np->hint, QStringLiteral("old hint"));
    }
    S::load(QLocale(QStringLiteral("en")));
}

// The math dialog: the source shown trimmed and selected, the mode switch, the trimmed
// answer, and nothing on cancel; every control named in both languages.
TEST(DialogService, TheMathDialogAnswersItsModeAndTheTrimmedSource) {
    QWidget host;
    host.resize(900, 700);
    host.show();
    DialogService& dialogs = DialogService::instance();
    for (const char* locale : {"en", "zh"}) {
        S::load(QLocale(QString::fromLatin1(locale)));
        auto asked = dialogs.editMath(&host, {.latex = QStringLiteral("  x^2 \n"), .isBlock = false});
        ModalOverlay* overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(unnamed(overlay), QStringList()) << locale;
        auto* source = overlay->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(source);
        EXPECT_EQ(source->toPlainText(), "x^2");
        EXPECT_EQ(source->textCursor().selectedText(), "x^2");
        EXPECT_FALSE(source->accessibleName().isEmpty());
        auto* dialog = overlay->findChild<MathEditDialog*>();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->inlineSegment()->isChecked());
        EXPECT_FALSE(dialog->blockSegment()->isChecked());
        source->setPlainText(QStringLiteral("  \\frac{1}{2}  "));
        dialog->blockSegment()->click();
        buttonNamed(overlay, localized(QStringLiteral("OK"), QStringLiteral("确定")))->click();
        const std::optional<DialogService::MathAnswer> answer = test::run(std::move(asked));
        ASSERT_TRUE(answer) << locale;
        EXPECT_TRUE(answer->isBlock);
        EXPECT_EQ(answer->latex, "\\frac{1}{2}");

        auto cancelled = dialogs.editMath(&host, {.latex = QStringLiteral("y"), .isBlock = true});
        overlay = openOverlay(host);
        ASSERT_NE(overlay, nullptr);
        EXPECT_TRUE(overlay->findChild<MathEditDialog*>()->blockSegment()->isChecked());
        buttonNamed(overlay, localized(QStringLiteral("Cancel"), QStringLiteral("取消")))->click();
        EXPECT_FALSE(test::run(std::move(cancelled)));
    }
    S::load(QLocale(QStringLiteral("en")));
}
