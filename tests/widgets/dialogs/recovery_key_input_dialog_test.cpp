// The recovery-key entry's waits: seeded from the vault's throttle record, counted on in the
// dialog with the throttle's steps, and counting down once a second.

#include "widgets/dialogs/recovery_key_input_dialog.h"
#include "config/s.h"
#include "core/recovery_key.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/common/modal_overlay.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace skerrow;

namespace {

ModalOverlay* openOverlay(QWidget& host) {
    for (ModalOverlay* o : host.findChildren<ModalOverlay*>())
        if (!o->isDismissed()) return o;
    return nullptr;
}

class RecoveryKeyInputDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        S::load(QLocale(QStringLiteral("en")));
        host.resize(900, 700);
        host.show();
    }
    RecoveryKeyInputDialog* dialog() {
        ModalOverlay* o = openOverlay(host);
        return o ? o->findChild<RecoveryKeyInputDialog*>() : nullptr;
    }
    RecoveryAttempt wrongAlways() {
        return [this](QString) -> QCoro::Task<RecoveryVerdict> {
            ++calls;
            co_return RecoveryVerdict{RecoveryVerdict::Outcome::wrongKey, {}};
        };
    }
    QWidget host;
    int calls = 0;
};

TEST_F(RecoveryKeyInputDialogTest, ASeededRecordWaitsAtOnceAndShowsTheInputNote) {
    ScopedManualClock clock;
    auto shown = showRecoveryKeyInputDialog(&host, ThrottleState{7, 3'400}, wrongAlways());
    RecoveryKeyInputDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    d->keyField()->setPlainText(RecoveryKey::encode(RecoveryKey::generate()));
    EXPECT_EQ(d->verifyButton()->text(), QStringLiteral("Please wait 3 seconds"));
    EXPECT_FALSE(d->verifyButton()->isEnabled());
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("recoveryInputNote"))->isVisibleTo(d));
    d->verify();
    EXPECT_EQ(calls, 0);
    clock->advance(1000);
    EXPECT_EQ(d->verifyButton()->text(), QStringLiteral("Please wait 2 seconds"));
    clock->advance(2000);
    EXPECT_EQ(d->verifyButton()->accessibleName(), QStringLiteral("Verify & Reset Password"));
    EXPECT_TRUE(d->verifyButton()->isEnabled());
    // Closing during a wait stops the countdown.
    d->verify();
    EXPECT_EQ(d->cooldownSeconds(), 5);  // the eighth failure
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(test::run(std::move(shown)));
    QCoreApplication::processEvents();
    EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(RecoveryKeyInputDialogTest, WaitsFollowTheFailuresCountedAcrossOpenings) {
    ScopedManualClock clock;
    auto shown = showRecoveryKeyInputDialog(&host, ThrottleState{2, 0}, wrongAlways());
    RecoveryKeyInputDialog* d = dialog();
    d->keyField()->setPlainText(RecoveryKey::encode(RecoveryKey::generate()));
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("recoveryInputNote"))->isVisibleTo(d));
    for (int n = 3; n <= 11; ++n) {
        d->verify();
        EXPECT_EQ(d->failCount(), n);
        const int wait = n >= 10 ? 30 : n >= 5 ? 5 : 0;
        EXPECT_EQ(d->cooldownSeconds(), wait) << n;
        EXPECT_EQ(d->errorText(), QStringLiteral("Incorrect password. Please try again."));
        clock->advance(wait * 1000);
    }
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("recoveryInputNote"))->isVisibleTo(d));
    d->cancelButton()->click();
    EXPECT_FALSE(test::run(std::move(shown)));
}

TEST_F(RecoveryKeyInputDialogTest, ARaisedErrorIsShownAndCostsNothing) {
    auto shown = showRecoveryKeyInputDialog(&host, {}, [](QString) -> QCoro::Task<RecoveryVerdict> {
        co_return RecoveryVerdict{RecoveryVerdict::Outcome::failed, QStringLiteral("Failed to write mk.json")};
    });
    RecoveryKeyInputDialog* d = dialog();
    d->keyField()->setPlainText(RecoveryKey::encode(RecoveryKey::generate()));
    d->verify();
    EXPECT_EQ(d->errorText(), QStringLiteral("Failed to write mk.json"));
    EXPECT_EQ(d->failCount(), 0);
    EXPECT_TRUE(d->verifyButton()->isEnabled());
    d->cancelButton()->click();
    EXPECT_FALSE(test::run(std::move(shown)));
}

}  // namespace
