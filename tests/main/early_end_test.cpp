// A page test that stops early (a failed assertion returns from its body) leaves the next test
// of the same program a clean start: what it left running (the launch, an unlock, a vault's
// opening, a pane's save) ends with its teardown, and the next test opens a vault as usual. A
// hook left holding the body's locals shows at once in the address-sanitizer build.

#include "home_page_fixture.h"
#include "pane_text.h"

namespace {

// One page test run by hand: its setup, a body that stops where it is told, its teardown.
class PageRun final : public HomePageNoteActionsTest {
public:
    enum class Stop {
        wrongPasswordTyped,
        rightPasswordTyped,
        windowGoneMidUnlock,
        vaultOpening,
        windowGoneMidOpen,
        noteEdited,
        windowGoneWithSavePending
    };
    void TestBody() override {}
    void begin() { SetUp(); }
    // A start the services began before the window went may still be reading on a worker (the
    // reminders read three files in turn): the session goes once that read is back, not before.
    // An opening the body left running ends after the window went, and may then open its
    // session: the run waits for the opening itself, then closes what it opened.
    void end() {
        TearDown();
        if (opening_) {
            EXPECT_TRUE(waitUntil([this] { return opening_->isReady(); }, 120000));
            if (VaultSession* s = VaultSession::current()) run(s->close());
        }
        EXPECT_TRUE(waitUntil(
            [] { return VaultSession::current() == nullptr && QThreadPool::globalInstance()->activeThreadCount() == 0; },
            60000));
    }

    // Each case returns as soon as its work is under way, as a failed assertion would.
    void stopAt(Stop stop) {
        const QString vault = folder(QStringLiteral("Work"));
        switch (stop) {
            case Stop::wrongPasswordTyped:
            case Stop::rightPasswordTyped:
            case Stop::windowGoneMidUnlock: {
                makeVault(vault, QStringLiteral("right horse"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
                seedLastUsed(vault);
                HomePage& home = start();
                launch(home);
                typeOnUnlockScreen(
                    home, stop == Stop::wrongPasswordTyped ? QStringLiteral("wrong") : QStringLiteral("right horse"));
                if (stop == Stop::windowGoneMidUnlock) closeWindowAndWait();
                return;
            }
            case Stop::vaultOpening: {
                makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
                HomePage& home = start();
                ASSERT_TRUE(launchIdle(home));
                // The test's listener holds its locals, as the tests' step listeners do (one on
                // the heap: the sanitizer build tells its use once freed without asking).
                const auto steps = std::make_unique<QStringList>();
                home.windowVault().setStepListener([seen = steps.get()](const QString& step) { *seen << step; });
                dialogs.typedPasswords = {QStringLiteral("pw")};
                opening_ = home.windowVault().openVault(vault);
                ASSERT_TRUE(waitUntil([&] { return steps->contains(QStringLiteral("start:store")); }));
                return;
            }
            case Stop::windowGoneMidOpen: {
                // The window closes while its vault is still opening: the opening goes on
                // without the page, and ends without touching it.
                makeVault(vault, QStringLiteral("pw"), {QStringLiteral("Alpha"), QStringLiteral("Beta")});
                HomePage& home = start();
                ASSERT_TRUE(launchIdle(home));
                bool storeOpen = false;
                home.windowVault().setStepListener([&storeOpen](const QString& step) {
                    if (step == QStringLiteral("start:store")) storeOpen = true;
                });
                dialogs.typedPasswords = {QStringLiteral("pw")};
                opening_ = home.windowVault().openVault(vault);
                ASSERT_TRUE(waitUntil([&] { return storeOpen; }));
                home.windowVault().setStepListener({});
                closeWindowAndWait();
                return;
            }
            case Stop::noteEdited:
            case Stop::windowGoneWithSavePending: {
                HomePage& home = openWith({QStringLiteral("Alpha"), QStringLiteral("Beta")});
                ASSERT_NE(home.pane(), nullptr);
                ASSERT_TRUE(test::typeIntoPane(*home.pane(), QStringLiteral(" left unsaved")));
                if (stop == Stop::windowGoneWithSavePending) closeWindowAndWait();
                return;
            }
        }
    }

    // The window and the app go at once, as when the window closes; what they left running
    // then has its threads' turns.
    void closeWindowAndWait() {
        window.reset();
        app.reset();
        // Waits for the pool's threads to end; the bound only catches a hang, so a busy machine
        // does not fail the test.
        EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 120000));
        QTest::qWait(100);
    }

    // The whole of an ordinary test: the vault opens, its notes list and the first one shows.
    void openNormally() {
        const QString vault = folder(QStringLiteral("Next"));
        makeVault(vault, QStringLiteral("pw"), {QStringLiteral("One"), QStringLiteral("Two")});
        HomePage& home = start();
        ASSERT_TRUE(launchIdle(home));
        ASSERT_TRUE(openTyped(home, vault));
        EXPECT_TRUE(waitUntil([&] { return home.noteModel()->rowCount() == 2 && home.currentEntry(); }));
        EXPECT_EQ(home.windowVault().session()->vaultPath(), QDir::cleanPath(vault));
        EXPECT_EQ(home.screen(), HomePage::Screen::notes);
    }

private:
    // The opening a case started, held so that the run can wait for its end.
    std::optional<QCoro::Task<bool>> opening_;
};

TEST(PageTestStoppedEarly, TheNextTestOfTheProgramRunsCleanly) {
    using S = PageRun::Stop;
    const std::pair<S, const char*> cases[] = {
        {S::wrongPasswordTyped, "a wrong password typed on the unlock screen"},
        {S::rightPasswordTyped, "the right password typed on the unlock screen"},
        {S::windowGoneMidUnlock, "the window gone while the typed password is checked"},
        {S::vaultOpening, "a vault opening"},
        {S::windowGoneMidOpen, "the window gone while its vault opens"},
        {S::noteEdited, "a note edited with its save pending"},
        {S::windowGoneWithSavePending, "the window gone with a note's save pending"},
    };
    for (const auto& [stop, name] : cases) {
        SCOPED_TRACE(name);
        {
            PageRun early;
            early.begin();
            early.stopAt(stop);
            early.end();
        }
        EXPECT_EQ(VaultSession::current(), nullptr);
        PageRun next;
        next.begin();
        next.openNormally();
        next.end();
    }
}

}  // namespace
