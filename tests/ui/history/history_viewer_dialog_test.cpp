// The history viewer driven offscreen: a real vault with planted snapshots, clicks through
// QTest, in English and Chinese, narrow (599) and wide (600).

#include "../../services/note_service_fixture.h"
#include "../../support/paragraph_document.h"

#include "services/session/vault_session.h"
#include "ui/history/history_viewer_dialog.h"
#include "core/history/canonical_serialization.h"
#include "services/session/note_history_hooks.h"
#include "utils/atomic_file.h"
#include "widgets/common/modal_overlay.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace skerrow::test {
namespace {

using Body = HistoryViewerDialog::Body;
using Preview = HistoryViewerDialog::Preview;

// Wednesday 16 December 2026, 12:00 local time.
const QDateTime kNoon(QDate(2026, 12, 16), QTime(12, 0, 0));

json::Object document(const QStringList& lines) { return paragraphDocument(lines); }

QCoro::Task<void> keepRestored(std::shared_ptr<std::optional<json::Object>> out, json::Object content) {
    *out = std::move(content);
    co_return;
}
QCoro::Task<void> failRestore(json::Object) {
    throw StateError(QStringLiteral("disk full"));
    co_return;
}
QCoro::Task<bool> answer(std::shared_ptr<int> asked, bool yes, HistoryViewerDialog::Confirmation) {
    ++*asked;
    co_return yes;
}

struct Planted {
    QDateTime time;
    QStringList lines;
    QString trigger = QStringLiteral("periodic");
    bool important = false;
};

class HistoryViewerTest : public NoteServiceTest {
protected:
    void SetUp() override {
        NoteServiceTest::SetUp();
        setSettings(QStringLiteral(R"({"noteHistory":{"enabled":false}})"));  // no checkpoints of our own writes
        clock_->setNowMs(kNoon.toMSecsSinceEpoch());
        noteId_ = run(repo_->create(QStringLiteral("note"), {}, QStringLiteral("Plans"))).id;
        run(repo_->writePrimaryJson(noteId_, document({"alpha", "beta", "gamma"})));
    }
    void TearDown() override {
        dialog_.reset();
        drain(20);
        NoteServiceTest::TearDown();
    }

    QString dir() const { return vault_ + QStringLiteral("/history/") + noteId_; }

    // A list with its snapshot files, newest first, as earlier snapshots would have left them.
    void plant(const QList<Planted>& entries, std::optional<qint64> forcedSize = std::nullopt) {
        StoreHistoryVault vault(session_->shared());
        fileio::ensureDir(dir());
        QList<SnapshotMeta> list;
        qint64 total = 0;
        for (const Planted& p : entries) {
            SnapshotMeta s;
            s.timestamp = p.time;
            s.filename = NoteHistoryService::formatFilename(p.time);
            const json::Object content = document(p.lines);
            const QByteArray bytes = vault.encrypt(noteId_, json::write(content)).toUtf8();
            writeFile(dir() + QLatin1Char('/') + s.filename, bytes);
            s.size = forcedSize.value_or(bytes.size());
            s.contentHash = CanonicalSerializer::computeHash(content);
            s.trigger = p.trigger;
            s.important = p.important;
            total += s.size;
            list.push_back(s);
        }
        const HistoryMeta meta{noteId_, list, total, std::nullopt};
        writeFile(dir() + QStringLiteral("/meta.json.enc"), vault.encrypt(noteId_, json::write(meta.toJson())).toUtf8());
    }

    HistoryViewerDialog& open(int width, int height = 560) {
        restored_ = std::make_shared<std::optional<json::Object>>();
        auto restoredInto = restored_;
        dialog_ = std::make_unique<HistoryViewerDialog>(
            session_->shared(), vault_, noteId_, QStringLiteral("Plans"),
            [restoredInto](json::Object content) { return keepRestored(restoredInto, std::move(content)); });
        dialog_->resize(width, height);
        dialog_->show();
        EXPECT_TRUE(settle([this] { return dialog_->body() != Body::loading && dialog_->preview() != Preview::loading; }));
        return *dialog_;
    }
    void answerConfirmations(bool yes) {
        auto asked = asked_;
        dialog_->askConfirmation = [asked, yes](HistoryViewerDialog::Confirmation q) { return answer(asked, yes, q); };
    }
    void settleDialog() {
        EXPECT_TRUE(settle([this] { return dialog_->preview() != Preview::loading; }));
    }
    // A row built by the list's last rebuild shows a turn or more later (sooner under no load).
    static void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        const QPointer<QWidget> target(w);
        ASSERT_TRUE(settle([&target] { return !target || target->isVisible(); }));
        ASSERT_FALSE(target.isNull());
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    QStringList headers() const {
        QStringList out;
        for (QWidget* w : dialog_->listRows())
            if (w->objectName() == QLatin1String("dateHeader")) out << static_cast<QLabel*>(w)->text();
        return out;
    }
    QString detailOf(int item) const {
        return dialog_->snapshotItems().at(item)->findChild<QLabel*>(QStringLiteral("detail"))->text();
    }

    QString noteId_;
    std::unique_ptr<HistoryViewerDialog> dialog_;
    std::shared_ptr<std::optional<json::Object>> restored_;
    std::shared_ptr<int> asked_ = std::make_shared<int>(0);
};

TEST_F(HistoryViewerTest, NoteWithoutHistoryShowsTheEmptyState) {
    HistoryViewerDialog& d = open(800);
    EXPECT_EQ(d.body(), Body::empty);
    EXPECT_FALSE(d.bottomBarShown());
    EXPECT_FALSE(d.deleteButton()->isVisible());
    EXPECT_EQ(d.countLabel()->text(), QStringLiteral("0 snapshots"));
    EXPECT_EQ(d.titleLabel()->text(), QStringLiteral("Version History · Plans"));
}

TEST_F(HistoryViewerTest, NarrowAndWideLayoutsInBothLanguages) {
    plant({{kNoon.addSecs(-600), {"alpha", "beta", "delta"}}, {kNoon.addSecs(-7200), {"alpha"}}});
    struct Case {
        const char* locale;
        const char* time;
        const char* title;
        const char* count;
        const char* back;
    };
    for (const Case& c : {Case{"en", "Dec 16 11:50", "Version History · Plans", "2 snapshots", "Back"},
                          Case{"zh", "12月16日 11:50", "版本历史 · Plans", "2 个快照", "返回"}}) {
        ScopedLocalization language{QString::fromLatin1(c.locale)};
        SCOPED_TRACE(c.locale);

        HistoryViewerDialog& wide = open(600);
        EXPECT_FALSE(wide.isNarrow());
        ASSERT_TRUE(wide.selectedSnapshot());
        EXPECT_EQ(wide.selectedSnapshot()->timestamp, kNoon.addSecs(-600));  // the newest, selected at once
        EXPECT_TRUE(wide.listShown());
        EXPECT_TRUE(wide.previewShown());
        EXPECT_TRUE(wide.bottomBarShown());
        EXPECT_FALSE(wide.backButton()->isVisible());
        EXPECT_EQ(wide.titleLabel()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(wide.countLabel()->text(), QString::fromUtf8(c.count));
        EXPECT_EQ(wide.preview(), Preview::diff);
        EXPECT_TRUE(wide.diffHeaderLabel()->text().contains(QString::fromUtf8(c.time)));

        HistoryViewerDialog& narrow = open(599);
        EXPECT_TRUE(narrow.isNarrow());
        EXPECT_FALSE(narrow.listShown());
        EXPECT_TRUE(narrow.previewShown());
        EXPECT_TRUE(narrow.bottomBarShown());
        EXPECT_TRUE(narrow.backButton()->isVisible());
        EXPECT_EQ(narrow.backButton()->toolTip(), QString::fromUtf8(c.back));
        EXPECT_EQ(narrow.titleLabel()->text(), QString::fromUtf8(c.time));
        EXPECT_FALSE(narrow.countLabel()->isVisible());

        click(narrow.backButton());
        EXPECT_TRUE(narrow.listShown());
        EXPECT_FALSE(narrow.previewShown());
        EXPECT_FALSE(narrow.bottomBarShown());
        EXPECT_FALSE(narrow.selectedSnapshot());
        EXPECT_EQ(narrow.titleLabel()->text(), QString::fromUtf8(c.title));

        click(narrow.snapshotItems().at(1));
        settleDialog();
        EXPECT_TRUE(narrow.previewShown());
        EXPECT_FALSE(narrow.listShown());
        EXPECT_EQ(narrow.selectedSnapshot()->timestamp, kNoon.addSecs(-7200));
        EXPECT_EQ(narrow.preview(), Preview::diff);
    }
}

TEST_F(HistoryViewerTest, EntriesAreGroupedUnderDateHeaders) {
    plant({{kNoon.addSecs(-60), {"a"}},
           {kNoon.addDays(-1), {"b"}, QStringLiteral("conflict_resolve")},
           {kNoon.addDays(-3), {"c"}, QStringLiteral("manual"), true},
           {kNoon.addDays(-40), {"d"}}});
    {
        HistoryViewerDialog& d = open(800);
        EXPECT_EQ(headers(), (QStringList{"Today", "Yesterday", "Sunday", "Nov 6"}));
        ASSERT_EQ(d.snapshotItems().size(), 4);
        EXPECT_TRUE(detailOf(1).startsWith(QStringLiteral("conflict_resolve · ")));
        EXPECT_TRUE(detailOf(2).startsWith(QStringLiteral("Manual save · ")));
        EXPECT_NE(d.snapshotItems().at(2)->findChild<QLabel*>(QStringLiteral("star")), nullptr);
        EXPECT_EQ(d.snapshotItems().at(0)->findChild<QLabel*>(QStringLiteral("star")), nullptr);
        EXPECT_EQ(d.snapshotItems().at(0)->findChild<QLabel*>(QStringLiteral("time"))->text(), QStringLiteral("11:59"));
    }
    ScopedLocalization zh{QStringLiteral("zh")};
    open(800);
    EXPECT_EQ(headers(), (QStringList{"今天", "昨天", "星期日", "11月6日"}));
    EXPECT_TRUE(detailOf(3).startsWith(QStringLiteral("定期检查点 · ")));
}

TEST_F(HistoryViewerTest, TextsOfDatesTriggersAndSizes) {
    EXPECT_EQ(HistoryViewerDialog::sizeText(1023), QStringLiteral("1023 B"));
    EXPECT_EQ(HistoryViewerDialog::sizeText(1024), QStringLiteral("1.0 KB"));
    EXPECT_EQ(HistoryViewerDialog::sizeText(1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(HistoryViewerDialog::sizeText(1048576), QStringLiteral("1.0 MB"));
    EXPECT_EQ(HistoryViewerDialog::triggerLabel(QStringLiteral("focusLoss")), QStringLiteral("Focus loss"));
    EXPECT_EQ(HistoryViewerDialog::triggerLabel(QStringLiteral("beforeSwitch")), QStringLiteral("Before switch"));
    EXPECT_EQ(HistoryViewerDialog::triggerLabel(QStringLiteral("exit")), QStringLiteral("Exit"));
    EXPECT_EQ(HistoryViewerDialog::triggerLabel(QStringLiteral("conflict_resolve")), QStringLiteral("conflict_resolve"));
    // Six days back is still a weekday; seven is a date.
    EXPECT_EQ(HistoryViewerDialog::formatDateKey(kNoon.addDays(-6), kNoon), QStringLiteral("Thursday"));
    EXPECT_EQ(HistoryViewerDialog::formatDateKey(kNoon.addDays(-7), kNoon), QStringLiteral("Dec 9"));
    EXPECT_EQ(HistoryViewerDialog::formatDateKey(QDateTime(QDate(2026, 12, 15), QTime(0, 0)), kNoon),
              QStringLiteral("Yesterday"));

    plant({{kNoon.addSecs(-60), {"a"}}}, 1024);
    open(800);
    EXPECT_TRUE(detailOf(0).endsWith(QStringLiteral(" · 1.0 KB")));
}

TEST_F(HistoryViewerTest, DiffComparesTheSnapshotWithTheCurrentNote) {
    plant({{kNoon.addSecs(-60), {"alpha", "old line", "gamma"}}, {kNoon.addSecs(-120), {"alpha", "beta", "gamma"}}});
    HistoryViewerDialog& d = open(800);
    ASSERT_EQ(d.preview(), Preview::diff);
    QStringList shown;
    for (const DiffLineData& l : d.diffLines())
        shown << (l.type() == DiffType::added ? "+" : l.type() == DiffType::removed ? "-" : "=") + l.text();
    // Old text is the snapshot, new text the current note.
    EXPECT_EQ(shown, (QStringList{"=alpha", "+beta", "-old line", "=gamma", "="}));
    EXPECT_EQ(d.addedChip()->text(), QStringLiteral("+1"));
    EXPECT_EQ(d.removedChip()->text(), QStringLiteral("-1"));
    EXPECT_EQ(d.diffHeaderLabel()->text(), QStringLiteral("Comparing: Dec 16 11:59 \u2194 Current"));

    click(d.snapshotItems().at(1));  // identical text: every line unchanged
    settleDialog();
    EXPECT_EQ(d.diffStats(), (DiffStats{0, 0}));
    EXPECT_EQ(d.addedChip()->text(), QStringLiteral("+0"));
    EXPECT_EQ(d.removedChip()->text(), QStringLiteral("-0"));
    for (const DiffLineData& l : d.diffLines()) EXPECT_EQ(l.type(), DiffType::unchanged);
}

TEST_F(HistoryViewerTest, ASecondTapWhileTheFirstLoadsShowsOnlyTheSecond) {
    QStringList big;
    for (int i = 0; i < 3000; ++i) big << QStringLiteral("line %1").arg(i);
    plant({{kNoon.addSecs(-60), {"alpha", "second"}}, {kNoon.addSecs(-120), big}, {kNoon.addSecs(-180), {"third"}}});
    // Behind a note password each load derives a key on a worker: the first is still loading
    // when the second tap comes.
    run(repo_->setNotePassword(noteId_, QStringLiteral("np"), std::nullopt));
    VaultSession::require().files().cacheNpPassword(noteId_, QStringLiteral("np"));
    HistoryViewerDialog& d = open(800);
    click(d.snapshotItems().at(1));
    // The rebuilt list shows its rows a few turns later, sooner than a key derivation ends.
    ASSERT_TRUE(settle([&d] { return d.snapshotItems().size() > 2 && d.snapshotItems().at(2)->isVisible(); }));
    EXPECT_EQ(d.preview(), Preview::loading);
    click(d.snapshotItems().at(2));
    settleDialog();
    drain(100);  // a late result of the first tap would arrive now
    EXPECT_EQ(d.selectedSnapshot()->timestamp, kNoon.addSecs(-180));
    EXPECT_TRUE(d.diffHeaderLabel()->text().contains(QStringLiteral("11:57")));
    QStringList removed;
    for (const DiffLineData& l : d.diffLines())
        if (l.type() == DiffType::removed) removed << l.text();
    EXPECT_EQ(removed, QStringList{"third"});
}

TEST_F(HistoryViewerTest, RestoreWaitsForTheContentAndClosesWhenConfirmed) {
    // A note password makes every snapshot read derive a key on a worker, so loading takes a while.
    plant({{kNoon.addSecs(-60), {"restored text"}}, {kNoon.addSecs(-120), {"older"}}});
    run(repo_->setNotePassword(noteId_, QStringLiteral("np"), std::nullopt));
    VaultSession::require().files().cacheNpPassword(noteId_, QStringLiteral("np"));
    HistoryViewerDialog& d = open(800);
    EXPECT_TRUE(d.restoreButton()->isEnabled());
    click(d.snapshotItems().at(1));
    EXPECT_EQ(d.preview(), Preview::loading);
    EXPECT_FALSE(d.restoreButton()->isEnabled());
    settleDialog();
    EXPECT_TRUE(d.restoreButton()->isEnabled());
    click(d.snapshotItems().at(0));
    settleDialog();

    answerConfirmations(false);
    click(d.restoreButton());
    drain();
    EXPECT_EQ(*asked_, 1);
    EXPECT_FALSE(restored_->has_value());
    EXPECT_TRUE(d.isVisible());

    answerConfirmations(true);
    click(d.restoreButton());
    ASSERT_TRUE(settle([&] { return !d.isVisible(); }));
    ASSERT_TRUE(restored_->has_value());
    EXPECT_EQ(**restored_, document({"restored text"}));
    EXPECT_EQ(d.outcome(), HistoryViewerDialog::Outcome::restored);
    EXPECT_EQ(SignalService::instance().current().message, QStringLiteral("Version restored successfully"));
}

TEST_F(HistoryViewerTest, FailedRestoreKeepsTheDialogOpenWithAMessage) {
    plant({{kNoon.addSecs(-60), {"a"}}});
    dialog_ =
        std::make_unique<HistoryViewerDialog>(session_->shared(), vault_, noteId_, QStringLiteral("Plans"),
                                              [](json::Object content) { return failRestore(std::move(content)); });
    dialog_->resize(800, 560);
    dialog_->show();
    ASSERT_TRUE(settle([this] { return dialog_->preview() == Preview::diff; }));
    answerConfirmations(true);
    click(dialog_->restoreButton());
    ASSERT_TRUE(settle([this] { return dialog_->snackLabel()->isVisible(); }));
    EXPECT_EQ(dialog_->snackLabel()->text(), QStringLiteral("Operation failed: disk full"));
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->snapshotItems().size(), 1);
}

TEST_F(HistoryViewerTest, DeletingSelectsTheNewestRemainingOrShowsTheEmptyState) {
    plant({{kNoon.addSecs(-60), {"one"}}, {kNoon.addSecs(-120), {"two"}}});
    HistoryViewerDialog& d = open(800);
    answerConfirmations(false);
    click(d.deleteButton());
    drain();
    EXPECT_EQ(d.snapshotItems().size(), 2);

    answerConfirmations(true);
    click(d.deleteButton());
    ASSERT_TRUE(settle([&] { return d.snapshotItems().size() == 1 && d.preview() == Preview::diff; }));
    EXPECT_EQ(d.selectedSnapshot()->timestamp, kNoon.addSecs(-120));
    EXPECT_FALSE(QFileInfo::exists(dir() + QStringLiteral("/20261216_115900.hist.enc")));
    EXPECT_EQ(d.countLabel()->text(), QStringLiteral("1 snapshot"));

    click(d.deleteButton());
    ASSERT_TRUE(settle([&] { return d.body() == Body::empty; }));
    EXPECT_FALSE(d.bottomBarShown());
    EXPECT_EQ(run(noteHistory(**session_).getHistory(vault_, noteId_)).snapshots.size(), 0);
}

TEST_F(HistoryViewerTest, MarkingShowsTheStarAtOnceWithoutReloadingThePreview) {
    plant({{kNoon.addSecs(-60), {"one"}}});
    HistoryViewerDialog& d = open(800);
    const DiffLineData* linesBefore = d.diffLines().data();
    EXPECT_EQ(d.importantButton()->text(), QStringLiteral("\u2606 Mark as important"));
    click(d.importantButton());
    ASSERT_TRUE(settle([&] { return d.selectedSnapshot()->important; }));
    EXPECT_EQ(d.importantButton()->text(), QStringLiteral("\u2605 Remove important mark"));
    EXPECT_NE(d.snapshotItems().at(0)->findChild<QLabel*>(QStringLiteral("star")), nullptr);
    EXPECT_EQ(d.preview(), Preview::diff);
    EXPECT_EQ(d.diffLines().data(), linesBefore);
    EXPECT_TRUE(run(noteHistory(**session_).getHistory(vault_, noteId_)).snapshots[0].important);
}

TEST_F(HistoryViewerTest, HistoryThatCannotBeReadIsAnErrorWithRetry) {
    plant({{kNoon.addSecs(-60), {"one"}}});
    run(repo_->setNotePassword(noteId_, QStringLiteral("np"), std::nullopt));
    HistoryViewerDialog& d = open(800);
    EXPECT_EQ(d.body(), Body::error);
    EXPECT_TRUE(d.errorLabel()->text().startsWith(QStringLiteral("History cannot be read: ")));
    EXPECT_TRUE(d.retryButton()->isVisible());

    VaultSession::require().files().cacheNpPassword(noteId_, QStringLiteral("np"));
    click(d.retryButton());
    ASSERT_TRUE(settle([&] { return d.body() == Body::content && d.preview() == Preview::diff; }));
    EXPECT_EQ(d.snapshotItems().size(), 1);
}

// Fault: a dialog left open over a vault that closed read the note through the idle services.
// It shows that the vault is not unlocked instead.
TEST_F(HistoryViewerTest, AVaultThatHasClosedIsShownAsNotUnlocked) {
    plant({{kNoon.addSecs(-60), {"alpha", "beta"}}});
    const std::weak_ptr<VaultSession> closed = session_->shared();
    closeSession();
    HistoryViewerDialog d(closed, vault_, noteId_, QStringLiteral("Plans"),
                          [](json::Object) -> QCoro::Task<void> { co_return; });
    d.resize(800, 560);
    d.show();
    ASSERT_TRUE(settle([&] { return d.body() != Body::loading; }));
    EXPECT_EQ(d.body(), Body::error);
    EXPECT_EQ(d.errorLabel()->text(), QStringLiteral("Vault not unlocked"));
    EXPECT_TRUE(d.snapshotItems().isEmpty());
}

TEST_F(HistoryViewerTest, SnapshotThatCannotBeLoadedIsAnError) {
    plant({{kNoon.addSecs(-60), {"one"}}, {kNoon.addSecs(-120), {"two"}}});
    HistoryViewerDialog& d = open(800);
    QFile::remove(dir() + QStringLiteral("/20261216_115800.hist.enc"));
    click(d.snapshotItems().at(1));
    ASSERT_TRUE(settle([&] { return d.body() == Body::error; }));
    EXPECT_EQ(d.errorLabel()->text(), QStringLiteral("Failed to load snapshot: Snapshot not found: 20261216_115800.hist.enc"));
    click(d.retryButton());
    ASSERT_TRUE(settle([&] { return d.body() == Body::content && d.preview() == Preview::diff; }));
    EXPECT_EQ(d.selectedSnapshot()->timestamp, kNoon.addSecs(-60));
}

TEST_F(HistoryViewerTest, CloseButtonClosesWithoutResult) {
    plant({{kNoon.addSecs(-60), {"one"}}});
    HistoryViewerDialog& d = open(800);
    click(d.closeButton());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.outcome(), HistoryViewerDialog::Outcome::closed);
    EXPECT_FALSE(restored_->has_value());
}

TEST_F(HistoryViewerTest, OverAWindowItIsBoundedOrFillsANarrowOne) {
    plant({{kNoon.addSecs(-60), {"alpha", "beta"}}});
    QWidget window;
    window.resize(1200, 900);
    window.show();
    auto restoredInto = std::make_shared<std::optional<json::Object>>();
    QPointer<ModalOverlay> overlay = HistoryViewerDialog::openOver(
        &window, session_->shared(), vault_, noteId_, QStringLiteral("Plans"),
        [restoredInto](json::Object content) { return keepRestored(restoredInto, std::move(content)); });
    auto* d = static_cast<HistoryViewerDialog*>(overlay->panel());
    ASSERT_TRUE(settle([&] { return d->preview() == Preview::diff; }));
    EXPECT_EQ(d->size(), QSize(960, 680));
    EXPECT_FALSE(d->isNarrow());
    EXPECT_TRUE(d->listShown() && d->previewShown());

    window.resize(599, 700);  // the window decides: now narrow, and the dialog fills it
    ASSERT_TRUE(settle([&] { return d->isNarrow(); }));
    EXPECT_EQ(d->geometry(), QRect(QPoint(0, 0), window.size()));
    EXPECT_FALSE(d->listShown());
    EXPECT_TRUE(d->backButton()->isVisible());

    *asked_ = 0;
    auto asked = asked_;
    d->askConfirmation = [asked](HistoryViewerDialog::Confirmation q) { return answer(asked, true, q); };
    click(d->restoreButton());
    ASSERT_TRUE(settle([&] { return overlay.isNull() || overlay->isDismissed(); }));  // the overlay goes with the dialog
    EXPECT_TRUE(restoredInto->has_value());
    const auto* message = window.findChild<QLabel*>(QStringLiteral("windowMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Version restored successfully"));
}

}  // namespace
}  // namespace skerrow::test
