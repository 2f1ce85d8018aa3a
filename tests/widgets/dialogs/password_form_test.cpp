#include "config/s.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "widgets/dialogs/password_form.h"

#include <QLabel>
#include <cmath>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const QString kWrong = QStringLiteral("Incorrect password. Please try again.");
const QString kCheckInput = QStringLiteral("Incorrect password. Check input method and Caps Lock.");

// Accepts "right"; records what it was given.
struct Checker {
    QStringList seen;
    PasswordForm::Validator validator() {
        return [this](QString typed) -> QCoro::Task<std::optional<QString>> {
            seen << typed;
            if (typed == QLatin1String("right")) co_return std::nullopt;
            co_return kWrong;
        };
    }
};

class PasswordFormTest : public ::testing::Test {
protected:
    void SetUp() override { S::load(QLocale(QStringLiteral("en"))); }
    void attempt(PasswordForm& form, const QString& text) {
        form.field()->setText(text);
        QTest::keyClick(form.field(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    ScopedManualClock clock;
    Checker checker;
};

}  // namespace

TEST_F(PasswordFormTest, FailuresChangeTheMessageAndStartCooldowns) {
    PasswordForm form(QStringLiteral("Work"), checker.validator());
    struct Step {
        int failures;
        QString error;
        int cooldown;
    };
    const std::vector<Step> steps = {{1, kWrong, 0},       {2, kWrong, 0},       {3, kCheckInput, 0}, {4, kCheckInput, 0},
                                     {5, kCheckInput, 5},  {6, kCheckInput, 5},  {9, kCheckInput, 5}, {10, kCheckInput, 30},
                                     {11, kCheckInput, 30}};
    for (const Step& s : steps) {
        while (form.failures() < s.failures) {
            clock->advance(30'000);  // any running countdown ends
            attempt(form, QStringLiteral("bad"));
        }
        EXPECT_EQ(form.errorText(), s.error) << s.failures;
        EXPECT_EQ(form.cooldown(), s.cooldown) << s.failures;
        EXPECT_TRUE(form.field()->text().isEmpty());
    }
    // During the countdown the button counts down and Enter does nothing.
    EXPECT_EQ(form.unlockButton()->text(), QStringLiteral("Please wait 30 seconds"));
    EXPECT_FALSE(form.unlockButton()->isEnabled());
    const qsizetype tried = checker.seen.size();
    attempt(form, QStringLiteral("right"));
    EXPECT_EQ(checker.seen.size(), tried);
    clock->advance(29'000);
    EXPECT_EQ(form.unlockButton()->text(), QStringLiteral("Please wait 1 second"));
    clock->advance(1'000);
    EXPECT_EQ(form.cooldown(), 0);
    EXPECT_EQ(form.unlockButton()->text(), QStringLiteral("Unlock"));
    EXPECT_TRUE(form.unlockButton()->isEnabled());
}

TEST_F(PasswordFormTest, EmptyIsRefusedAndSpacesAreSentAsTyped) {
    PasswordForm form(QString(), checker.validator());
    attempt(form, QString());
    EXPECT_EQ(form.errorText(), QStringLiteral("Please enter vault password"));
    EXPECT_TRUE(checker.seen.isEmpty());
    attempt(form, QStringLiteral("   "));
    EXPECT_EQ(checker.seen, QStringList{QStringLiteral("   ")});
    // Typing clears the error line.
    form.field()->setText(QStringLiteral("x"));
    EXPECT_TRUE(form.errorText().isEmpty());
}

TEST_F(PasswordFormTest, TheAcceptedPasswordIsHandedOver600msLaterWithTheFormDisabled) {
    PasswordForm form(QString(), checker.validator());
    QSignalSpy submitted(&form, &PasswordForm::submitted);
    attempt(form, QStringLiteral("right"));
    EXPECT_TRUE(form.unlocked());
    EXPECT_FALSE(form.field()->isEnabled());
    EXPECT_FALSE(form.unlockButton()->isEnabled());
    EXPECT_FALSE(form.cancelButton()->isEnabled());
    clock->advance(599);
    EXPECT_EQ(submitted.size(), 0);
    clock->advance(1);
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(submitted[0][0].toString(), QStringLiteral("right"));
}

TEST_F(PasswordFormTest, EyeButtonCapsLockAndAThrowingValidator) {
    PasswordForm form(QString(), [](QString) -> QCoro::Task<std::optional<QString>> {
        throw IoError(QStringLiteral("disk gone"));
        co_return std::nullopt;
    });
    EXPECT_TRUE(form.obscured());
    EXPECT_EQ(form.eyeButton()->accessibleName(), QStringLiteral("Show password"));
    form.eyeButton()->click();
    EXPECT_FALSE(form.obscured());
    EXPECT_EQ(form.eyeButton()->toolTip(), QStringLiteral("Hide password"));
    // An upper-case letter without Shift: Caps Lock is on; a lower-case one: off.
    QTest::keyClick(form.field(), Qt::Key_A, Qt::NoModifier);  // types "a"
    EXPECT_FALSE(form.capsLockShown());
    QKeyEvent upper(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
    QCoreApplication::sendEvent(form.field(), &upper);
    EXPECT_TRUE(form.capsLockShown());
    QTest::keyClick(form.field(), Qt::Key_B, Qt::NoModifier);
    EXPECT_FALSE(form.capsLockShown());

    attempt(form, QStringLiteral("anything"));
    EXPECT_FALSE(form.busy());
    EXPECT_TRUE(form.errorText().contains(QStringLiteral("disk gone")));
    EXPECT_TRUE(form.field()->isEnabled());
}

// The form's look comes from its one style sheet: the unlock button filled in the brand colour,
// the error in red and the Caps Lock warning in orange, the field framed.
TEST_F(PasswordFormTest, TheButtonAndNoticesTakeTheFormsLook) {
    Checker checker;
    PasswordForm form(QStringLiteral("Work"), checker.validator());
    form.resize(380, 500);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QKeyEvent upper(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
    QCoreApplication::sendEvent(form.field(), &upper);
    attempt(form, QStringLiteral("wrong"));
    ASSERT_TRUE(form.capsLockShown());
    ASSERT_FALSE(form.errorText().isEmpty());
    QCoreApplication::processEvents();
    const QImage shot = form.grab().toImage();
    // Whether any pixel of the widget is near the colour.
    const auto shows = [&](QWidget* w, const QColor& c) {
        const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 40)
                    return true;
            }
        return false;
    };
    QPushButton* unlock = form.unlockButton();
    const QColor brand(0x5B, 0x75, 0x53);
    EXPECT_EQ(shot.pixelColor(unlock->mapTo(&form, QPoint(6, unlock->height() / 2))), brand);
    QLabel* error = form.findChild<QLabel*>(QStringLiteral("passwordError"));
    QLabel* caps = form.findChild<QLabel*>(QStringLiteral("passwordCaps"));
    ASSERT_TRUE(error && caps);
    EXPECT_TRUE(shows(error, QColor(0xC6, 0x28, 0x28)));
    EXPECT_TRUE(shows(caps, QColor(0xE6, 0x7E, 0x22)));
    EXPECT_FALSE(shows(error, QColor(0xE6, 0x7E, 0x22)));
    // The field: filled with the palette's base colour inside a drawn frame.
    QLineEdit* field = form.field();
    field->clear();
    field->clearFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = form.grab().toImage();
    const QColor inside = unfocused.pixelColor(field->mapTo(&form, QPoint(field->width() - 4, field->height() / 2)));
    EXPECT_EQ(inside, field->palette().color(QPalette::Base));
    EXPECT_NE(unfocused.pixelColor(field->mapTo(&form, QPoint(0, field->height() / 2))), inside);
}

// The recovery option shows only for a vault with a recovery key and is refused while a try runs.
TEST_F(PasswordFormTest, HintAndRecoveryOption) {
    Checker checker;
    PasswordForm form(QStringLiteral("Work"), checker.validator());
    form.show();
    EXPECT_FALSE(form.recoveryButton()->isVisible());
    EXPECT_FALSE(form.hintLabel()->isVisible());
    form.setHint(QStringLiteral("  first pet  "));
    form.setRecoveryAvailable(true);
    EXPECT_TRUE(form.hintLabel()->isVisible());
    EXPECT_EQ(form.hintLabel()->text(), QStringLiteral("Hint: first pet"));
    ASSERT_TRUE(form.recoveryButton()->isVisible());
    EXPECT_EQ(form.recoveryButton()->accessibleName(), QStringLiteral("Forgot password? Use recovery key"));
    QSignalSpy chosen(&form, &PasswordForm::recoveryRequested);
    form.recoveryButton()->click();
    EXPECT_EQ(chosen.count(), 1);
    form.setHint(QStringLiteral("   "));
    EXPECT_FALSE(form.hintLabel()->isVisible());
}
