// The conflict manager and compare dialogs driven offscreen by keys over a real vault: real
// encrypted note files, a real conflicts file and history, in English and Chinese.

#include "../../services/note_service_fixture.h"
#include "../../support/paragraph_document.h"
#include "../../support/quiet_dialogs.h"

#include "config/s.h"
#include "core/sync/conflict_store.h"
#include "l10n/app_localizations.h"
#include "services/session/note_history_hooks.h"
#include "services/session/vault_session.h"
#include "ui/sync/conflict_compare_dialog.h"
#include "ui/sync/conflict_manager_dialog.h"
#include "ui/sync/conflict_versions.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace skerrow::test {
namespace {

constexpr int kWait = 60000;  // only catches a hang

json::Object noteDoc(const QStringList& lines, qint64 updatedMs) {
    json::Object out = paragraphDocument(lines);
    json::Object meta;
    meta["updated_at"] = updatedMs;
    out["meta"] = std::move(meta);
    return out;
}

// Answers "Use Cloud Version" as scripted and keeps the questions asked.
class ScriptedDialogs : public QuietDialogs {
public:
    QCoro::Task<bool> confirm(QWidget*, Question q) override {
        asked.push_back(q);
        co_return yes;
    }
    bool yes = false;
    QList<Question> asked;
};

struct Conflict {
    ConflictRecord record;
    QString cloudFile;
    QByteArray localBytes, cloudBytes;
    json::Object localDoc, cloudDoc;
};

class ConflictDialogsTest : public NoteServiceTest {
protected:
    void SetUp() override {
        NoteServiceTest::SetUp();
        store_ = std::make_shared<ConflictStore>(vault_);
        DialogService::install(&dialogs_);
        S::setCurrent(std::make_unique<AppLocalizationsEn>());
    }
    void TearDown() override {
        delete manager_.data();
        delete compare_.data();
        drain(20);
        DialogService::install(nullptr);
        S::setCurrent(std::make_unique<AppLocalizationsEn>());
        NoteServiceTest::TearDown();
    }

    // A note whose cloud version sits at its path and whose local version is a conflict copy.
    Conflict plant(const QString& title, const QStringList& local, qint64 localMs, const QStringList& cloud,
                   qint64 cloudMs, std::optional<QString> notePassword = std::nullopt) {
        Conflict c;
        const QString id = run(repo_->create(QStringLiteral("note"), {}, title)).id;
        if (notePassword) run(repo_->setNotePassword(id, *notePassword, std::nullopt));
        const QString rel = QStringLiteral("notes/") + id + QStringLiteral(".json.enc");
        c.localDoc = noteDoc(QStringList{title} + local, localMs);
        c.cloudDoc = noteDoc(QStringList{title} + cloud, cloudMs);
        c.localBytes = repo_->encryptPrimaryJsonContent(id, c.localDoc)->toUtf8();
        c.cloudBytes = repo_->encryptPrimaryJsonContent(id, c.cloudDoc)->toUtf8();
        c.cloudFile = QDir(vault_).filePath(rel);
        writeFile(c.cloudFile, c.cloudBytes);
        const qint64 at = 1'790'000'000'000 + qint64(planted_++) * 1000;
        const QString copy = QDir(store_->conflictsDir()).filePath(conflictCopyName(rel, at));
        QDir().mkpath(store_->conflictsDir());
        writeFile(copy, c.localBytes);
        run(store_->recordConflict(rel, copy, at));
        c.record = ConflictRecord{rel, copy, at, false};
        return c;
    }
    // A file that is not a note, both versions as plain text.
    Conflict plantPlain(const QString& rel, const QByteArray& local, const QByteArray& cloud) {
        Conflict c;
        c.cloudFile = QDir(vault_).filePath(rel);
        c.localBytes = local;
        c.cloudBytes = cloud;
        writeFile(c.cloudFile, cloud);
        const qint64 at = 1'790'000'000'000 + qint64(planted_++) * 1000;
        QDir().mkpath(store_->conflictsDir());
        const QString copy = QDir(store_->conflictsDir()).filePath(conflictCopyName(rel, at));
        writeFile(copy, local);
        run(store_->recordConflict(rel, copy, at));
        c.record = ConflictRecord{rel, copy, at, false};
        return c;
    }

    bool resolvedOnDisk(const Conflict& c) const {
        for (const ConflictRecord& r : store_->load())
            if (r.conflictPath == c.record.conflictPath) return r.resolved;
        ADD_FAILURE() << "no record";
        return false;
    }
    QList<json::Object> snapshots(const QString& noteId) {
        QList<json::Object> out;
        for (const SnapshotMeta& s : run(noteHistory(**session_).getHistory(vault_, noteId)).snapshots)
            out.push_back(run(noteHistory(**session_).loadSnapshot(s.filename, noteId, vault_)));
        return out;
    }

    ConflictManagerDialog& openManager() {
        manager_ = new ConflictManagerDialog(
            store_, session_->shared(), [this] { ++resolvedCalls_; },
            [](const QString& id) { return QStringLiteral("title of ") + id; });
        manager_->resize(700, 640);
        manager_->show();
        manager_->activateWindow();
        EXPECT_TRUE(settle([this] { return manager_->body() != ConflictManagerDialog::Body::loading; }, kWait));
        // Activation comes through the event queue; on a busy machine it can trail the load.
        EXPECT_TRUE(settle([this] { return QApplication::activeWindow() == manager_; }, kWait));
        return *manager_;
    }
    void waitLoaded() {
        EXPECT_TRUE(settle([this] { return manager_->body() != ConflictManagerDialog::Body::loading; }, kWait));
    }
    // Keys go where the focus is, as a user's would.
    static void press(QWidget* dialog, Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        if (!target || (target != dialog && !dialog->isAncestorOf(target))) target = dialog;
        QTest::keyClick(target, key);
    }
    // Down onto the item'th conflict, then Right onto its n'th button (0 keep, 1 compare, 2 use).
    // The first conflict has the keyboard once the list shows.
    void focusButton(int item, int n) {
        ASSERT_EQ(QApplication::focusWidget(), manager_->items().value(0));
        for (int i = 0; i < item; ++i) press(manager_, Qt::Key_Down);
        for (int i = 0; i <= n; ++i) press(manager_, Qt::Key_Right);
        const char* names[] = {"keepLocal", "compare", "useCloud"};
        ASSERT_EQ(QApplication::focusWidget(), manager_->button(item, names[n]));
    }
    bool snackSays(const QString& text) {
        return settle([&] { return manager_->snack()->text() == text; }, kWait);
    }

    std::shared_ptr<ConflictStore> store_;
    ScriptedDialogs dialogs_;
    QPointer<ConflictManagerDialog> manager_;
    QPointer<ConflictCompareDialog> compare_;
    int resolvedCalls_ = 0;
    int planted_ = 0;
};

TEST_F(ConflictDialogsTest, KeepLocalPutsTheCopyBackAndSnapshotsTheCloudVersionItReplaces) {
    const Conflict first = plant("Plans", {"local line"}, 1'790'000'100'000, {"cloud line"}, 1'790'000'000'000);
    const Conflict second = plant("Other", {"x"}, 1, {"y"}, 2);
    ConflictManagerDialog& m = openManager();
    ASSERT_EQ(m.items().size(), 2);
    EXPECT_EQ(m.items()[0]->accessibleName(), "Conflict: title of " + conflictNoteId(first.record.originalPath) + " (" +
                                                  first.record.originalPath + ")");

    focusButton(0, 0);
    press(&m, Qt::Key_Return);
    ASSERT_TRUE(snackSays("Original file kept"));
    waitLoaded();

    EXPECT_EQ(readFile(first.cloudFile), first.localBytes);
    EXPECT_EQ(readFile(first.cloudFile + ".before_conflict_resolve"), first.cloudBytes);
    EXPECT_FALSE(QFile::exists(first.record.conflictPath));
    EXPECT_TRUE(resolvedOnDisk(first));
    EXPECT_FALSE(resolvedOnDisk(second));
    EXPECT_EQ(resolvedCalls_, 1);
    ASSERT_EQ(m.conflicts().size(), 1);
    EXPECT_EQ(m.conflicts()[0].conflictPath, second.record.conflictPath);
    // The history keeps the version that was replaced: the cloud one.
    const QList<json::Object> kept = snapshots(conflictNoteId(first.record.originalPath));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(extractTextFromDraft(kept[0]), extractTextFromDraft(first.cloudDoc));
}

TEST_F(ConflictDialogsTest, UseCloudAsksFirstAndCancelChangesNothing) {
    const Conflict c = plant("Plans", {"local line"}, 5, {"cloud line"}, 6);
    const QString noteId = conflictNoteId(c.record.originalPath);
    for (const bool zh : {false, true}) {
        SCOPED_TRACE(zh ? "zh" : "en");
        if (zh) S::setCurrent(std::make_unique<AppLocalizationsZh>());
        ConflictManagerDialog& m = openManager();
        dialogs_.yes = false;
        dialogs_.asked.clear();
        focusButton(0, 2);
        press(&m, Qt::Key_Return);
        ASSERT_TRUE(settle([&] { return dialogs_.asked.size() == 1; }, kWait));
        drain(30);
        EXPECT_EQ(dialogs_.asked[0].title, zh ? "使用云端版本" : "Use Cloud Version");
        EXPECT_EQ(dialogs_.asked[0].confirm, zh ? "确认" : "Confirm");
        EXPECT_EQ(dialogs_.asked[0].cancel, zh ? "取消" : "Cancel");
        EXPECT_TRUE(QFile::exists(c.record.conflictPath));
        EXPECT_FALSE(resolvedOnDisk(c));
        EXPECT_EQ(readFile(c.cloudFile), c.cloudBytes);
        EXPECT_TRUE(snapshots(noteId).isEmpty());
        EXPECT_EQ(m.conflicts().size(), 1);
        delete manager_.data();
    }
    EXPECT_EQ(resolvedCalls_, 0);
}

TEST_F(ConflictDialogsTest, UseCloudConfirmedDropsTheCopyAndSnapshotsTheLocalVersion) {
    const Conflict c = plant("Plans", {"local line"}, 5, {"cloud line"}, 6);
    ConflictManagerDialog& m = openManager();
    dialogs_.yes = true;
    focusButton(0, 2);
    press(&m, Qt::Key_Enter);
    ASSERT_TRUE(snackSays("Cloud version applied"));
    waitLoaded();
    EXPECT_FALSE(QFile::exists(c.record.conflictPath));
    EXPECT_TRUE(resolvedOnDisk(c));
    EXPECT_EQ(readFile(c.cloudFile), c.cloudBytes);
    EXPECT_FALSE(QFile::exists(c.cloudFile + ".before_conflict_resolve"));
    EXPECT_EQ(m.body(), ConflictManagerDialog::Body::empty);
    EXPECT_EQ(resolvedCalls_, 1);
    const QList<json::Object> kept = snapshots(conflictNoteId(c.record.originalPath));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(extractTextFromDraft(kept[0]), extractTextFromDraft(c.localDoc));
}

// A dialog closed right after the decision (while the replaced version is being kept in the
// history) leaves the conflict settled whole: the file, its record and the copy agree.
TEST_F(ConflictDialogsTest, ADialogClosedWhileItSettlesStillSettlesWhole) {
    struct Case {
        const char* name;
        bool compare;
        bool keepLocal;
    };
    for (const Case& k : {Case{"manager keeps local", false, true}, Case{"manager uses cloud", false, false},
                          Case{"compare keeps local", true, true}, Case{"compare uses cloud", true, false}}) {
        SCOPED_TRACE(k.name);
        const Conflict c = plant(QStringLiteral("Plans %1").arg(planted_), {"local line"}, 5, {"cloud line"}, 6);
        dialogs_.yes = true;
        if (k.compare) {
            compare_ = new ConflictCompareDialog(c.record, store_, session_->shared());
            compare_->show();
            ASSERT_TRUE(settle([&] { return compare_->body() == ConflictCompareDialog::Body::content; }, kWait));
            (k.keepLocal ? compare_->keepLocalButton() : compare_->useCloudButton())->click();
            delete compare_.data();
        } else {
            ConflictManagerDialog& m = openManager();
            focusButton(0, k.keepLocal ? 0 : 2);
            press(&m, Qt::Key_Return);
            delete manager_.data();
        }
        // The record is marked first, then the copy goes.
        ASSERT_TRUE(settle([&] { return resolvedOnDisk(c) && !QFile::exists(c.record.conflictPath); }, kWait));
        EXPECT_EQ(readFile(c.cloudFile), k.keepLocal ? c.localBytes : c.cloudBytes);
    }
}

TEST_F(ConflictDialogsTest, KeepLocalWithTheCopyGoneSaysSoAndKeepsTheConflict) {
    const Conflict c = plant("Plans", {"local line"}, 5, {"cloud line"}, 6);
    QFile::remove(c.record.conflictPath);
    const struct {
        bool zh;
        QString said, dash;
    } cases[] = {{false, "The local copy no longer exists; nothing changed", "—"},
                 {true, "本地副本已不存在，未做任何更改", "—"}};
    for (const auto& lang : cases) {
        SCOPED_TRACE(lang.zh ? "zh" : "en");
        S::setCurrent(lang.zh ? std::unique_ptr<AppLocalizations>(std::make_unique<AppLocalizationsZh>())
                              : std::make_unique<AppLocalizationsEn>());
        ConflictManagerDialog& m = openManager();
        auto* localBox = m.items()[0]->findChild<QFrame*>("localVersionBox");
        ASSERT_NE(localBox, nullptr);
        EXPECT_EQ(localBox->findChild<QLabel*>("versionFacts")->text(), lang.dash);
        focusButton(0, 0);
        press(&m, Qt::Key_Return);
        ASSERT_TRUE(snackSays(lang.said));
        waitLoaded();
        EXPECT_EQ(m.conflicts().size(), 1);
        EXPECT_FALSE(resolvedOnDisk(c));
        EXPECT_EQ(readFile(c.cloudFile), c.cloudBytes);
        EXPECT_FALSE(QFile::exists(c.cloudFile + ".before_conflict_resolve"));
        delete manager_.data();
    }
    EXPECT_EQ(resolvedCalls_, 0);
}

TEST_F(ConflictDialogsTest, MissingOriginalFailsKeepLocalButUseCloudStillResolves) {
    const Conflict c = plant("Plans", {"local line"}, 5, {"cloud line"}, 6);
    QFile::remove(c.cloudFile);
    ConflictManagerDialog& m = openManager();
    EXPECT_EQ(m.items()[0]->findChild<QFrame*>("cloudVersionBox")->findChild<QLabel*>("versionFacts")->text(), "—");
    EXPECT_NE(m.items()[0]->findChild<QFrame*>("localVersionBox")->findChild<QLabel*>("versionFacts")->text(), "—");
    focusButton(0, 0);
    press(&m, Qt::Key_Return);
    ASSERT_TRUE(settle([&] { return m.snack()->text().startsWith("Error: "); }, kWait));
    EXPECT_TRUE(QFile::exists(c.record.conflictPath));
    EXPECT_FALSE(QFile::exists(c.cloudFile));
    EXPECT_FALSE(resolvedOnDisk(c));
    EXPECT_EQ(m.conflicts().size(), 1);

    dialogs_.yes = true;
    press(&m, Qt::Key_Right);
    press(&m, Qt::Key_Right);
    ASSERT_EQ(QApplication::focusWidget(), m.button(0, "useCloud"));
    press(&m, Qt::Key_Return);
    ASSERT_TRUE(snackSays("Cloud version applied"));
    EXPECT_TRUE(resolvedOnDisk(c));
    EXPECT_FALSE(QFile::exists(c.record.conflictPath));
}

TEST_F(ConflictDialogsTest, CompareClosedWithoutADecisionChangesNothing) {
    const Conflict c = plant("Plans", {"local line"}, 5, {"cloud line"}, 6);
    ConflictManagerDialog& m = openManager();
    ASSERT_EQ(QApplication::focusWidget(), m.items().value(0));
    press(&m, Qt::Key_Return);  // Enter on a conflict opens the comparison
    QPointer<ConflictCompareDialog> compare;
    ASSERT_TRUE(settle([&] { return (compare = m.findChild<ConflictCompareDialog*>()) != nullptr; }, kWait));
    ASSERT_TRUE(settle([&] { return compare->body() == ConflictCompareDialog::Body::content; }, kWait));
    QTest::keyClick(compare, Qt::Key_Escape);
    ASSERT_TRUE(compare->isFinished());
    EXPECT_EQ(compare->result(), std::optional<bool>(false));
    // Its overlay closes at once; the deletion waits for the outer event loop.
    ASSERT_TRUE(settle([&] { return compare.isNull() || !compare->isVisible(); }, kWait));
    drain(30);
    EXPECT_EQ(resolvedCalls_, 0);
    EXPECT_EQ(m.conflicts().size(), 1);
    EXPECT_FALSE(resolvedOnDisk(c));
    EXPECT_TRUE(QFile::exists(c.record.conflictPath));
    EXPECT_EQ(readFile(c.cloudFile), c.cloudBytes);
}

TEST_F(ConflictDialogsTest, CompareShowsBothVersionsTheDiffAndAppliesTheAdvice) {
    // Local saved two minutes later: the advice is to keep it.
    const Conflict c =
        plant("Plans", {"same", "local only"}, 1'790'000'120'000, {"same", "cloud only"}, 1'790'000'000'000);
    compare_ = new ConflictCompareDialog(c.record, store_, session_->shared());
    compare_->show();
    ASSERT_TRUE(settle([&] { return compare_->body() == ConflictCompareDialog::Body::content; }, kWait));
    const ConflictVersionsData& d = *compare_->versions();
    EXPECT_FALSE(d.rawFallback);
    EXPECT_FALSE(compare_->rawWarning()->isVisibleTo(compare_));
    EXPECT_EQ(d.title, std::optional<QString>("Plans"));
    EXPECT_EQ(d.recommendation.side, RecommendSide::local);
    EXPECT_EQ(compare_->reason()->accessibleName(), "Local version is 2m newer than cloud");
    EXPECT_EQ(d.stats, (DiffStats{1, 1}));
    QStringList names;
    for (int i = 0; i < compare_->diffList()->count(); ++i)
        names << compare_->diffList()->item(i)->data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(names.contains("Removed line: local only")) << names.join('|').toStdString();
    EXPECT_TRUE(names.contains("Added line: cloud only"));
    EXPECT_TRUE(names.contains("Unchanged line: same"));
    EXPECT_TRUE(compare_->applyButton()->isVisibleTo(compare_));
    EXPECT_TRUE(compare_->findChild<QFrame*>("localVersionBox")->accessibleName().endsWith(", Recommended"));

    QTest::keyClick(compare_, Qt::Key_Return);  // the right-most button: Apply Recommendation
    ASSERT_TRUE(settle([&] { return compare_->isFinished(); }, kWait));
    EXPECT_EQ(compare_->result(), std::optional<bool>(true));
    EXPECT_TRUE(resolvedOnDisk(c));
    EXPECT_EQ(readFile(c.cloudFile), c.localBytes);
    EXPECT_TRUE(dialogs_.asked.isEmpty());
    const QList<json::Object> kept = snapshots(conflictNoteId(c.record.originalPath));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(extractTextFromDraft(kept[0]), extractTextFromDraft(c.cloudDoc));
}

TEST_F(ConflictDialogsTest, CompareWithoutTheVaultKeyShowsRawTextAndNoAdvice) {
    const Conflict c = plant("Plans", {"local line"}, 1'790'000'120'000, {"cloud line"}, 1'790'000'000'000);
    for (const bool zh : {false, true}) {
        SCOPED_TRACE(zh ? "zh" : "en");
        if (zh) S::setCurrent(std::make_unique<AppLocalizationsZh>());
        compare_ = new ConflictCompareDialog(c.record, store_, std::weak_ptr<VaultSession>());
        compare_->show();
        ASSERT_TRUE(settle([&] { return compare_->body() == ConflictCompareDialog::Body::content; }, kWait));
        const ConflictVersionsData& d = *compare_->versions();
        EXPECT_TRUE(d.rawFallback);
        EXPECT_TRUE(compare_->rawWarning()->isVisibleTo(compare_));
        EXPECT_EQ(compare_->rawWarning()->accessibleName(),
                  zh ? "无法解密文件内容，显示原始数据" : "Cannot decrypt file, showing raw data");
        EXPECT_EQ(d.localText, std::optional<QString>(QString::fromUtf8(c.localBytes)));
        EXPECT_EQ(d.cloudText, std::optional<QString>(QString::fromUtf8(c.cloudBytes)));
        EXPECT_EQ(d.recommendation.side, RecommendSide::none);
        EXPECT_FALSE(compare_->applyButton()->isVisibleTo(compare_));
        // Esc is Cancel.
        QTest::keyClick(compare_, Qt::Key_Escape);
        EXPECT_EQ(compare_->result(), std::optional<bool>(false));
        delete compare_.data();
    }
    EXPECT_FALSE(resolvedOnDisk(c));
}

TEST_F(ConflictDialogsTest, ANoteWithItsOwnPasswordShowsNeitherTextNorTitle) {
    // Both sides would open with the vault key; the cloud one is 90 minutes newer.
    const Conflict c = plant("Secret title", {"same", "local secret"}, 1'790'000'000'000, {"same", "cloud secret"},
                             1'790'005'400'000, QStringLiteral("note-pw"));
    for (const bool zh : {false, true}) {
        SCOPED_TRACE(zh ? "zh" : "en");
        if (zh) S::setCurrent(std::make_unique<AppLocalizationsZh>());
        compare_ = new ConflictCompareDialog(c.record, store_, session_->shared());
        compare_->show();
        ASSERT_TRUE(settle([&] { return compare_->body() == ConflictCompareDialog::Body::content; }, kWait));
        const ConflictVersionsData& d = *compare_->versions();
        EXPECT_TRUE(d.ownPassword);
        EXPECT_FALSE(d.rawFallback);
        EXPECT_FALSE(d.title);
        EXPECT_FALSE(d.localText);
        EXPECT_FALSE(d.cloudText);
        EXPECT_FALSE(d.localDoc);
        EXPECT_FALSE(d.cloudDoc);
        EXPECT_TRUE(d.diff.empty());
        EXPECT_EQ(compare_->diffList()->count(), 0);
        // Nothing shown anywhere in the dialog carries the note's words.
        for (const QLabel* label : compare_->findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains("secret", Qt::CaseInsensitive)) << label->text().toStdString();
            EXPECT_FALSE(label->accessibleName().contains("secret", Qt::CaseInsensitive));
        }
        const QString hidden = zh ? QStringLiteral("此笔记设有独立密码，不显示其内容")
                                  : QStringLiteral("This note has its own password; its text is not shown");
        bool named = false;
        for (const QLabel* label : compare_->findChildren<QLabel*>())
            named = named || (label->isVisibleTo(compare_) && label->accessibleName() == hidden);
        EXPECT_TRUE(named);
        // The advice goes by the two times alone.
        EXPECT_EQ(d.recommendation.side, RecommendSide::cloud);
        EXPECT_EQ(compare_->reason()->accessibleName(),
                  zh ? "云端版本比本地新 1 小时 30 分" : "Cloud version is 1h 30m newer than local");
        EXPECT_TRUE(compare_->findChild<QFrame*>("localVersionBox")->isVisibleTo(compare_));
        QTest::keyClick(compare_, Qt::Key_Escape);
        delete compare_.data();
    }
    EXPECT_FALSE(resolvedOnDisk(c));
}

TEST_F(ConflictDialogsTest, IdenticalVersionsGetNoAdvice) {
    const Conflict c = plant("Plans", {"same"}, 1'790'000'000'000, {"same"}, 1'790'000'000'000);
    compare_ = new ConflictCompareDialog(c.record, store_, session_->shared());
    compare_->show();
    ASSERT_TRUE(settle([&] { return compare_->body() == ConflictCompareDialog::Body::content; }, kWait));
    const ConflictVersionsData& d = *compare_->versions();
    EXPECT_EQ(d.recommendation, (ConflictRecommendation{RecommendSide::none, QString()}));
    EXPECT_FALSE(compare_->reason()->isVisibleTo(compare_));
    EXPECT_FALSE(compare_->applyButton()->isVisibleTo(compare_));
}

TEST_F(ConflictDialogsTest, OneUndecryptableSideIsNamedAndTheOtherShown) {
    const Conflict c = plant("Plans", {"local line"}, 5, {"cloud line"}, 6);
    writeFile(c.record.conflictPath, "not a sealed note");
    const ConflictVersionsData d = run(ConflictVersions::load(session_->shared(), c.record, vault_));
    EXPECT_FALSE(d.rawFallback);
    EXPECT_EQ(d.localText, std::optional<QString>("[Cannot decrypt local file]"));
    EXPECT_EQ(d.cloudText, std::optional<QString>(extractTextFromDraft(c.cloudDoc)));
    EXPECT_EQ(d.title, std::optional<QString>("Plans"));  // from the cloud document
}

TEST_F(ConflictDialogsTest, PlainFilesAreCutAtTenThousandCharactersBeforeTheDiff) {
    QByteArray local(25000, 'a');
    QByteArray cloud(25000, 'a');
    cloud[20000] = 'b';  // a difference past the cut
    const Conflict c = plantPlain("docs/readme.md", "# Read me\n" + local, "# Read me\n" + cloud);
    const ConflictVersionsData d = run(ConflictVersions::load(session_->shared(), c.record, vault_));
    const QString note = "\n\n... (Content truncated)";
    ASSERT_TRUE(d.localText.has_value());
    EXPECT_EQ(d.localText->size(), 10000 + note.size());
    EXPECT_TRUE(d.localText->endsWith(note));
    EXPECT_EQ(d.localText, d.cloudText);  // the cut texts are what is compared
    EXPECT_EQ(d.stats, (DiffStats{0, 0}));
    EXPECT_EQ(d.title, std::optional<QString>("Read me"));
    EXPECT_FALSE(d.rawFallback);
    EXPECT_EQ(d.recommendation.side, RecommendSide::none);

    // A missing file has no text; both missing: "File not found".
    QFile::remove(c.record.conflictPath);
    QFile::remove(c.cloudFile);
    compare_ = new ConflictCompareDialog(c.record, store_, session_->shared());
    compare_->show();
    ASSERT_TRUE(settle([&] { return compare_->body() == ConflictCompareDialog::Body::content; }, kWait));
    EXPECT_FALSE(compare_->versions()->localText.has_value());
    EXPECT_NE(compare_->findChild<QLabel*>(), nullptr);
    bool shown = false;
    for (QLabel* l : compare_->findChildren<QLabel*>())
        shown = shown || (l->isVisibleTo(compare_) && l->text() == "File not found");
    EXPECT_TRUE(shown);
}

TEST_F(ConflictDialogsTest, NoConflictsShowsTheEmptyPanelAndEscCloses) {
    ConflictManagerDialog& m = openManager();
    EXPECT_EQ(m.body(), ConflictManagerDialog::Body::empty);
    press(&m, Qt::Key_Escape);
    EXPECT_TRUE(m.isFinished());
}

}  // namespace
}  // namespace skerrow::test
