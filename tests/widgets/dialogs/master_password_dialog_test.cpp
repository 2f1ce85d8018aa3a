// The password prompt's six modes: their texts, the checks before a try, the strength and hint
// warnings, refusals counted with their waits and offers, Escape, and removing a note password.

#include "widgets/dialogs/master_password_dialog.h"
#include "config/s.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "widgets/common/modal_overlay.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace skerrow;

namespace {

using Mode = MasterPasswordMode;

ModalOverlay* openOverlay(QWidget& host) {
    for (ModalOverlay* o : host.findChildren<ModalOverlay*>())
        if (!o->isDismissed()) return o;
    return nullptr;
}

bool shown(QWidget* root, const char* name) {
    auto* w = root->findChild<QWidget*>(QString::fromLatin1(name));
    return w && w->isVisibleTo(root);
}

QString labelText(QWidget* root, const char* name) {
    auto* l = root->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QString();
}

class MasterPasswordDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::load(QLocale(QStringLiteral("en")));
        host.resize(900, 760);
        host.show();
    }
    void TearDown() override { S::load(QLocale(QStringLiteral("en"))); }

    MasterPasswordDialog* dialog() {
        ModalOverlay* o = openOverlay(host);
        return o ? o->findChild<MasterPasswordDialog*>() : nullptr;
    }
    // A validator that refuses every password and counts its calls.
    MasterPasswordRequest::Validator refuser() {
        return [this](QString) -> QCoro::Task<std::optional<QString>> {
            ++calls;
            co_return QStringLiteral("Incorrect password. Please try again.");
        };
    }
    void typeAndSubmit(MasterPasswordDialog* d, const QString& password) {
        d->passwordField()->setText(password);
        d->submit();
    }

    QWidget host;
    int calls = 0;
};

TEST_F(MasterPasswordDialogTest, EachModeHasItsTextsAndSections) {
    struct Case {
        const char* locale;
        Mode mode;
        QString title, subtitle, label, left, confirm;
        bool confirmSection;
    };
    const Case cases[] = {
        {"en", Mode::create, QStringLiteral("Set Vault Password (Required)"),
         QStringLiteral("Used to encrypt this vault. Cannot be recovered if forgotten."),
         QStringLiteral("Vault Password"), QStringLiteral("Go Back"), QStringLiteral("Create Vault"), true},
        {"en", Mode::unlock, QStringLiteral("Unlock Vault"), QStringLiteral("「Work」"),
         QStringLiteral("Vault Password"), QStringLiteral("Cancel"), QStringLiteral("Unlock"), false},
        {"en", Mode::setNotePassword, QStringLiteral("Lock Note"),
         QStringLiteral("Add password protection to this note."), QStringLiteral("Note Password"),
         QStringLiteral("Cancel"), QStringLiteral("Confirm"), true},
        {"en", Mode::unlockNote, QStringLiteral("Unlock Note"), QStringLiteral("This note is locked."),
         QStringLiteral("Note Password"), QStringLiteral("Cancel"), QStringLiteral("Unlock"), false},
        {"en", Mode::enterOldMaster, QStringLiteral("Verify Current Vault Password"),
         QStringLiteral("Please enter your current vault password."), QStringLiteral("Vault Password"),
         QStringLiteral("Cancel"), QStringLiteral("Verify"), false},
        {"en", Mode::setNewMaster, QStringLiteral("Set New Vault Password"),
         QStringLiteral("The new password will be used to encrypt this vault."), QStringLiteral("Vault Password"),
         QStringLiteral("Cancel"), QStringLiteral("Confirm Change"), true},
        {"zh", Mode::create, QStringLiteral("设置库密码（必需）"), QStringLiteral("用于加密此库，忘记无法恢复。"),
         QStringLiteral("库密码"), QStringLiteral("返回上一步"), QStringLiteral("确认并创建库"), true},
        {"zh", Mode::unlock, QStringLiteral("解锁笔记库"), QStringLiteral("「Work」"), QStringLiteral("库密码"),
         QStringLiteral("取消"), QStringLiteral("解锁"), false},
        {"zh", Mode::setNotePassword, QStringLiteral("锁定笔记"), QStringLiteral("为此笔记添加密码保护。"),
         QStringLiteral("笔记密码"), QStringLiteral("取消"), QStringLiteral("确认设置"), true},
        {"zh", Mode::unlockNote, QStringLiteral("解锁笔记"), QStringLiteral("此笔记已锁定。"),
         QStringLiteral("笔记密码"), QStringLiteral("取消"), QStringLiteral("解锁"), false},
        {"zh", Mode::enterOldMaster, QStringLiteral("验证当前库密码"), QStringLiteral("请输入当前的库密码。"),
         QStringLiteral("库密码"), QStringLiteral("取消"), QStringLiteral("验证"), false},
        {"zh", Mode::setNewMaster, QStringLiteral("设置新库密码"), QStringLiteral("新密码将用于加密此库。"),
         QStringLiteral("库密码"), QStringLiteral("取消"), QStringLiteral("确认修改"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(int(c.mode)));
        S::load(QLocale(QString::fromLatin1(c.locale)));
        MasterPasswordRequest request;
        request.vaultName = QStringLiteral("Work");
        auto asked = showMasterPasswordDialog(&host, c.mode, request);
        MasterPasswordDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(labelText(d, "masterPasswordTitle"), c.title);
        EXPECT_EQ(labelText(d, "masterPasswordSubtitle"), c.subtitle);
        EXPECT_EQ(d->passwordField()->accessibleName(), c.label);
        EXPECT_EQ(d->leftButton()->text(), c.left);
        EXPECT_EQ(d->confirmButton()->text(), c.confirm);
        EXPECT_EQ(d->confirmField() != nullptr, c.confirmSection);
        EXPECT_EQ(shown(d, "importantBox"), c.confirmSection);
        EXPECT_EQ(shown(d, "passwordTip"), c.confirmSection);
        EXPECT_EQ(host.focusWidget(), d->passwordField());
        d->leftButton()->click();
        const MasterPasswordResult r = test::run(std::move(asked));
        EXPECT_FALSE(r.password.has_value());
        EXPECT_EQ(r.isGoBack, c.mode == Mode::create);
    }
}

TEST_F(MasterPasswordDialogTest, AnEmptyPasswordIsRefusedInEveryModeWithoutATry) {
    for (Mode mode : {Mode::create, Mode::unlock, Mode::setNotePassword, Mode::unlockNote, Mode::enterOldMaster,
                      Mode::setNewMaster}) {
        SCOPED_TRACE(int(mode));
        MasterPasswordRequest request;
        request.onValidate = refuser();
        auto asked = showMasterPasswordDialog(&host, mode, request);
        MasterPasswordDialog* d = dialog();
        typeAndSubmit(d, QString());
        EXPECT_EQ(d->errorText(), QStringLiteral("Please enter vault password"));
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(d->failCount(), 0);
        // Typing clears the error.
        d->passwordField()->setText(QStringLiteral("x"));
        EXPECT_EQ(d->errorText(), QString());
        d->cancel();
        test::run(std::move(asked));
    }
}

TEST_F(MasterPasswordDialogTest, SetPasswordModesCheckTheConfirmationAndShowStrengthAndMatch) {
    auto asked = showMasterPasswordDialog(&host, Mode::create, {});
    MasterPasswordDialog* d = dialog();
    // Tab goes from the password to its confirmation, not to the eye between them.
    QApplication::setActiveWindow(&host);
    d->passwordField()->setFocus();
    QTest::keyClick(d->passwordField(), Qt::Key_Tab);
    EXPECT_TRUE(d->confirmField()->hasFocus());
    EXPECT_FALSE(shown(d, "passwordStrength"));
    d->passwordField()->setText(QStringLiteral("a"));
    EXPECT_EQ(labelText(d, "passwordStrength"), QStringLiteral("Weak"));
    d->passwordField()->setText(QStringLiteral("abcdefghijk1"));
    EXPECT_EQ(labelText(d, "passwordStrength"), QStringLiteral("Strong"));
    EXPECT_FALSE(shown(d, "passwordMatch"));  // no mark while the confirmation is empty
    d->submit();
    EXPECT_EQ(d->errorText(), QStringLiteral("Please confirm your password"));
    d->confirmField()->setText(QStringLiteral("a"));
    EXPECT_TRUE(shown(d, "passwordMatch"));
    EXPECT_EQ(labelText(d, "passwordMatch"), QStringLiteral("✗ Mismatch"));
    d->submit();
    EXPECT_EQ(d->errorText(), QStringLiteral("Passwords do not match"));
    // One character with a matching confirmation is accepted: the meter only advises. Spaces
    // stay in the password; the hint is trimmed.
    d->passwordField()->setText(QStringLiteral(" a"));
    d->confirmField()->setText(QStringLiteral(" a"));
    EXPECT_EQ(labelText(d, "passwordMatch"), QStringLiteral("✓ Match"));
    EXPECT_EQ(labelText(d, "passwordStrength"), QStringLiteral("Weak"));
    d->hintField()->setText(QStringLiteral("  the usual  "));
    d->submit();
    const MasterPasswordResult r = test::run(std::move(asked));
    EXPECT_EQ(r.password, QStringLiteral(" a"));
    EXPECT_EQ(r.hint, QStringLiteral("the usual"));
    EXPECT_TRUE(r.isSuccess());
}

// The strength and match lines appear as the user types without moving what lies below them:
// the Create button stays where the pointer aims.
TEST_F(MasterPasswordDialogTest, TheLinesShownWhileTypingMoveNothingBelowThem) {
    auto asked = showMasterPasswordDialog(&host, Mode::create, {});
    MasterPasswordDialog* d = dialog();
    ASSERT_TRUE(d);
    const auto place = [&] {
        QApplication::processEvents();
        QApplication::processEvents();
        return std::pair{d->confirmButton()->mapTo(&host, QPoint(0, 0)), d->height()};
    };
    const auto before = place();
    d->passwordField()->setText(QStringLiteral("abcdefghijk1"));
    ASSERT_TRUE(shown(d, "passwordStrength"));
    EXPECT_EQ(place(), before);
    d->confirmField()->setText(QStringLiteral("abc"));
    ASSERT_TRUE(shown(d, "passwordMatch"));
    EXPECT_EQ(place(), before);
    d->passwordField()->clear();
    d->confirmField()->clear();
    EXPECT_EQ(place(), before);
    // Answered, so that the dialog's task ends with the test.
    d->passwordField()->setText(QStringLiteral("abcdefghijk1"));
    d->confirmField()->setText(QStringLiteral("abcdefghijk1"));
    d->submit();
    EXPECT_TRUE(test::run(std::move(asked)).isSuccess());
}

TEST_F(MasterPasswordDialogTest, ATooSimilarHintWarnsOnceThenIsKept) {
    auto asked = showMasterPasswordDialog(&host, Mode::setNewMaster, {.existingHint = QStringLiteral("old hint")});
    MasterPasswordDialog* d = dialog();
    EXPECT_EQ(d->hintField()->text(), QStringLiteral("old hint"));
    EXPECT_EQ(d->hintField()->maxLength(), 200);
    d->passwordField()->setText(QStringLiteral("tiger1984"));
    d->confirmField()->setText(QStringLiteral("tiger1984"));
    d->hintField()->setText(QStringLiteral("born 1984"));
    d->submit();
    EXPECT_TRUE(d->hintTooSimilarShown());
    EXPECT_TRUE(shown(d, "hintTooSimilar"));
    ASSERT_NE(openOverlay(host), nullptr);  // the first submit only warns
    // Editing the hint hides the warning, and the next submit judges it afresh.
    d->hintField()->setText(QStringLiteral("tiger"));
    EXPECT_FALSE(shown(d, "hintTooSimilar"));
    d->submit();
    EXPECT_TRUE(d->hintTooSimilarShown());
    d->submit();  // a second submit with the warning standing goes on
    const MasterPasswordResult r = test::run(std::move(asked));
    EXPECT_EQ(r.hint, QStringLiteral("tiger"));
    // A blank hint gives none.
    auto again = showMasterPasswordDialog(&host, Mode::setNotePassword, {});
    d = dialog();
    d->passwordField()->setText(QStringLiteral("p"));
    d->confirmField()->setText(QStringLiteral("p"));
    d->hintField()->setText(QStringLiteral("   "));
    d->submit();
    EXPECT_EQ(test::run(std::move(again)).hint, std::nullopt);
}

TEST_F(MasterPasswordDialogTest, RefusalsCountWithTheirTextsWaitsAndOffers) {
    ScopedManualClock clock;
    bool recoveryUsed = false;
    MasterPasswordRequest request;
    request.onValidate = refuser();
    request.initialThrottleState = ThrottleState{2, 0};
    request.passwordHint = QStringLiteral("the usual");
    request.hasRecoveryKey = true;
    request.onUseRecoveryKey = [&] { recoveryUsed = true; };
    auto asked = showMasterPasswordDialog(&host, Mode::unlock, request);
    MasterPasswordDialog* d = dialog();
    EXPECT_FALSE(shown(d, "inputCheck"));
    EXPECT_FALSE(shown(d, "viewPasswordHint"));
    // Refusals 3 and 4: the fixed text, the input check and the hint offer, no wait.
    for (int n = 3; n <= 4; ++n) {
        typeAndSubmit(d, QStringLiteral("wrong"));
        EXPECT_EQ(d->failCount(), n);
        EXPECT_EQ(d->errorText(), QStringLiteral("Incorrect password. Check input method and Caps Lock."));
        EXPECT_EQ(d->passwordField()->text(), QString());
        EXPECT_EQ(d->cooldownSeconds(), 0);
    }
    EXPECT_TRUE(shown(d, "inputCheck"));
    EXPECT_TRUE(shown(d, "viewPasswordHint"));
    EXPECT_FALSE(shown(d, "passwordHintBox"));
    d->findChild<QPushButton*>(QStringLiteral("viewPasswordHint"))->click();
    EXPECT_TRUE(shown(d, "passwordHintBox"));
    EXPECT_FALSE(shown(d, "viewPasswordHint"));
    // Refusal 5 starts 5 s, during which a submit does nothing.
    typeAndSubmit(d, QStringLiteral("wrong"));
    EXPECT_EQ(d->cooldownSeconds(), 5);
    EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Please wait 5 seconds"));
    EXPECT_FALSE(d->confirmButton()->isEnabled());
    typeAndSubmit(d, QStringLiteral("wrong"));
    EXPECT_EQ(calls, 3);
    clock->advance(5000);
    EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Unlock"));
    EXPECT_TRUE(d->confirmButton()->isEnabled());
    for (int n = 6; n <= 9; ++n) {
        typeAndSubmit(d, QStringLiteral("wrong"));
        EXPECT_EQ(d->cooldownSeconds(), 5);
        clock->advance(5000);
    }
    EXPECT_FALSE(shown(d, "tooManyAttempts"));
    // Refusal 10: 30 s and the too-many box with the recovery key.
    typeAndSubmit(d, QStringLiteral("wrong"));
    EXPECT_EQ(d->failCount(), 10);
    EXPECT_EQ(d->cooldownSeconds(), 30);
    EXPECT_TRUE(shown(d, "tooManyAttempts"));
    EXPECT_TRUE(shown(d, "enterRecoveryKey"));
    EXPECT_FALSE(shown(d, "noRecoveryKey"));
    d->findChild<QPushButton*>(QStringLiteral("enterRecoveryKey"))->click();
    const MasterPasswordResult r = test::run(std::move(asked));
    EXPECT_FALSE(r.password.has_value());
    EXPECT_TRUE(recoveryUsed);
}

TEST_F(MasterPasswordDialogTest, ASeededThrottleOpensWithItsWaitAndBoxes) {
    ScopedManualClock clock;
    struct Case {
        Mode mode;
        bool hasKey;
        bool withAction;
        qint64 remainingMs;
        int seconds;
        bool recoveryButton, noKeyText;
    };
    const Case cases[] = {
        {Mode::unlock, true, true, 12'700, 12, true, false},
        {Mode::unlock, true, false, 900, 0, false, true},  // a key but nothing to open it with
        {Mode::enterOldMaster, false, false, 0, 0, false, true},
        {Mode::unlockNote, true, true, 0, 0, false, false},  // the note's own text only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        MasterPasswordRequest request;
        request.initialThrottleState = ThrottleState{10, c.remainingMs};
        request.hasRecoveryKey = c.hasKey;
        if (c.withAction) request.onUseRecoveryKey = [] {};
        auto asked = showMasterPasswordDialog(&host, c.mode, request);
        MasterPasswordDialog* d = dialog();
        EXPECT_EQ(d->cooldownSeconds(), c.seconds);
        EXPECT_TRUE(shown(d, "inputCheck"));
        EXPECT_TRUE(shown(d, "tooManyAttempts"));
        EXPECT_EQ(shown(d, "enterRecoveryKey"), c.recoveryButton);
        EXPECT_EQ(shown(d, "noRecoveryKey"), c.noKeyText);
        const QString tooMany = labelText(d, "tooManyBox");
        EXPECT_EQ(tooMany.contains(QStringLiteral("this note will be inaccessible")), c.mode == Mode::unlockNote);
        if (c.seconds > 0) {
            EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Please wait 12 seconds"));
            EXPECT_FALSE(d->confirmButton()->isEnabled());
            clock->advance(1000);
            EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Please wait 11 seconds"));
            clock->advance(11'000);
            EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Unlock"));
            EXPECT_TRUE(d->confirmButton()->isEnabled());
        }
        d->cancel();
        test::run(std::move(asked));
    }
}

TEST_F(MasterPasswordDialogTest, WhileVerifyingNothingElseRunsAndARaisedErrorCostsNothing) {
    Completion<std::optional<QString>> verdict;
    bool raise = false;
    MasterPasswordRequest request;
    request.onValidate = [&](QString) -> QCoro::Task<std::optional<QString>> {
        if (raise) throw std::runtime_error("disk gone");
        co_return co_await verdict;
    };
    auto asked = showMasterPasswordDialog(&host, Mode::unlock, request);
    MasterPasswordDialog* d = dialog();
    typeAndSubmit(d, QStringLiteral("typed"));
    EXPECT_TRUE(d->verifying());
    EXPECT_EQ(d->confirmButton()->text(), QStringLiteral("Verifying..."));
    EXPECT_FALSE(d->passwordField()->isEnabled());
    EXPECT_FALSE(d->leftButton()->isEnabled());
    QTest::keyClick(d, Qt::Key_Escape);
    d->cancel();
    EXPECT_NE(openOverlay(host), nullptr);
    verdict.complete(QStringLiteral("Incorrect password. Please try again."));
    EXPECT_FALSE(d->verifying());
    EXPECT_EQ(d->failCount(), 1);
    EXPECT_EQ(d->errorText(), QStringLiteral("Incorrect password. Please try again."));
    raise = true;
    typeAndSubmit(d, QStringLiteral("again"));
    EXPECT_FALSE(d->verifying());
    EXPECT_EQ(d->failCount(), 1);
    EXPECT_EQ(d->passwordField()->text(), QStringLiteral("again"));
    EXPECT_TRUE(d->errorText().contains(QStringLiteral("disk gone")));
    // Escape cancels once idle.
    QTest::keyClick(d->passwordField(), Qt::Key_Escape);
    const MasterPasswordResult r = test::run(std::move(asked));
    EXPECT_FALSE(r.password.has_value());
    EXPECT_FALSE(r.isGoBack);
}

TEST_F(MasterPasswordDialogTest, EscapeInCreateGoesBack) {
    auto asked = showMasterPasswordDialog(&host, Mode::create, {});
    QTest::keyClick(dialog()->passwordField(), Qt::Key_Escape);
    EXPECT_TRUE(test::run(std::move(asked)).isGoBack);
}

TEST_F(MasterPasswordDialogTest, AnAcceptedPasswordClosesWithItAsTyped) {
    MasterPasswordRequest request;
    request.onValidate = [](QString p) -> QCoro::Task<std::optional<QString>> {
        if (p == QStringLiteral(" right ")) co_return std::nullopt;
        co_return QStringLiteral("no");
    };
    request.existingHint = QStringLiteral("kept only by the set modes");
    auto asked = showMasterPasswordDialog(&host, Mode::enterOldMaster, request);
    typeAndSubmit(dialog(), QStringLiteral(" right "));
    const MasterPasswordResult r = test::run(std::move(asked));
    EXPECT_EQ(r.password, QStringLiteral(" right "));
    EXPECT_EQ(r.hint, std::nullopt);
}

TEST_F(MasterPasswordDialogTest, RemovingANotePasswordNeedsThePasswordAndTheConfirmation) {
    auto validator = [](QString p) -> QCoro::Task<std::optional<QString>> {
        if (p == QStringLiteral("np")) co_return std::nullopt;
        co_return QStringLiteral("Incorrect password. Please try again.");
    };
    enum class Step { cancelFirst, cancelConfirm, remove };
    for (Step step : {Step::cancelFirst, Step::cancelConfirm, Step::remove}) {
        SCOPED_TRACE(int(step));
        auto asked = showRemoveNotePasswordDialog(&host, validator, QStringLiteral("pet"));
        MasterPasswordDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->mode(), Mode::unlockNote);
        if (step == Step::cancelFirst) {
            d->cancel();
            EXPECT_FALSE(test::run(std::move(asked)));
            continue;
        }
        typeAndSubmit(d, QStringLiteral("bad"));
        EXPECT_EQ(d->failCount(), 1);
        typeAndSubmit(d, QStringLiteral("np"));
        QCoreApplication::processEvents();
        ModalOverlay* o = openOverlay(host);
        ASSERT_NE(o, nullptr);
        auto* confirm = o->findChild<QPushButton*>(QStringLiteral("removeNoteConfirm"));
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->text(), QStringLiteral("Remove Password"));
        o->findChild<QPushButton*>(step == Step::remove ? QStringLiteral("removeNoteConfirm")
                                                        : QStringLiteral("removeNoteCancel"))
            ->click();
        EXPECT_EQ(test::run(std::move(asked)), step == Step::remove);
    }
}

}  // namespace
