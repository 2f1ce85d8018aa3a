#include "ui/tag_center/dialogs/batch_ai_tag_dialog.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "core/tags/tag_style_presets.h"
#include "settle.h"
#include "test_support.h"
#include "utils/completion.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

// Proposes the tags scripted for a note's title; held requests wait for release().
class ScriptedProvider final : public TagRecommendationProvider {
public:
    QString providerId() const override { return s("ai"); }
    QCoro::Task<QList<TagRecommendation>> suggest(QString content, QStringList, QString title) override {
        titles << title;
        contents << content;
        if (hold) {
            const Completion<void> gate = gate_;
            co_await gate;
        }
        if (title == QLatin1String("broken")) throw StateError(s("provider down"));
        QList<TagRecommendation> out;
        for (const QString& id : tags.value(title)) {
            TagRecommendation r;
            r.tagId = id;
            if (id == QLatin1String("kw")) r.suggestedName = s("Keyword");
            r.confidence = 0.9;
            r.source = s("ai");
            out << r;
        }
        co_return out;
    }
    void release() { gate_.complete(); }
    QHash<QString, QStringList> tags;
    QStringList titles;
    QStringList contents;
    bool hold = false;

private:
    Completion<void> gate_;
};

class BatchAiTagDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.bindLoadedGraph({TagNode::make(s("work"), s("work")), TagNode::make(s("old"), s("old"))});
        run(service.deleteTag(s("old"), true));
        provider = std::make_shared<ScriptedProvider>();
        service.setRecommendationProviders({provider});
        writer = [this](QList<NoteTagChange> changes) -> QCoro::Task<void> {
            ++writes;
            if (failWrites) throw StateError(s("disk full"));
            written = changes;
            co_return;
        };
    }
    static AiTagNote note(const char* id, const char* title, QString body = s("a body long enough to be asked about")) {
        return {s(id), s(title), std::move(body), {}, false};
    }
    ScopedLocalization loc{s("en")};
    TagServiceV2 service;
    std::shared_ptr<ScriptedProvider> provider;
    AiTagNoteWriter writer;
    QList<NoteTagChange> written;
    int writes = 0;
    bool failWrites = false;
};

}  // namespace

TEST_F(BatchAiTagDialogTest, WithoutAProviderNothingIsAskedAndOnlyTheErrorShows) {
    BatchAiTagRecommendDialog d(service, {note("n1", "one")}, writer, false);
    run(d.fetchRecommendations());
    EXPECT_TRUE(provider->titles.isEmpty());
    EXPECT_FALSE(d.loading());
    EXPECT_EQ(d.statusText(), s("AI service not available. Please configure in Settings."));
    EXPECT_FALSE(d.applyButton()->parentWidget()->isVisibleTo(&d));
}

// The first 20 notes that may reach AI are asked, one at a time, with at most 2000 characters;
// a note with its own password is never sent (it used to be, with its body).
TEST_F(BatchAiTagDialogTest, TakesTheFirstTwentyAllowedNotesAndCutsTheirBodies) {
    QList<AiTagNote> notes;
    AiTagNote secret = note("secret", "secret");
    secret.keptFromAi = true;
    notes << secret;
    notes << note("long", "long", QString(5000, QLatin1Char('x')));
    for (int i = 0; i < 24; ++i) notes << AiTagNote{QStringLiteral("n%1").arg(i), QStringLiteral("t%1").arg(i), s("body"), {}, false};
    provider->tags.insert(s("t0"), {s("work")});
    BatchAiTagRecommendDialog d(service, notes, writer, true);
    EXPECT_EQ(d.total(), 20);
    EXPECT_EQ(d.statusText(), s("0 / 20"));
    run(d.fetchRecommendations());
    EXPECT_EQ(d.processed(), 20);
    ASSERT_EQ(provider->titles.size(), 20);
    EXPECT_FALSE(provider->titles.contains(s("secret")));
    EXPECT_EQ(provider->titles.first(), s("long"));
    EXPECT_EQ(provider->titles.last(), s("t18"));
    EXPECT_EQ(provider->contents.first().size(), 2000);
    EXPECT_EQ(d.recommendations().size(), 1);
    EXPECT_FALSE(d.loading());
}

TEST_F(BatchAiTagDialogTest, AFailingNoteIsLeftOutAndNothingFoundIsSaid) {
    BatchAiTagRecommendDialog d(service, {note("b", "broken"), note("q", "quiet")}, writer, true);
    run(d.fetchRecommendations());
    EXPECT_EQ(d.processed(), 2);
    EXPECT_TRUE(d.recommendations().isEmpty());
    EXPECT_EQ(d.statusText(), s("No suitable tag suggestions found"));
}

// Fault: requests went on after the dialog closed. Those not yet sent are dropped.
TEST_F(BatchAiTagDialogTest, ClosingDropsTheRequestsNotYetSent) {
    provider->hold = true;
    auto* d = new BatchAiTagRecommendDialog(service, {note("a", "a"), note("b", "b"), note("c", "c")}, writer, true);
    auto fetching = d->fetchRecommendations();
    EXPECT_EQ(provider->titles, QStringList{s("a")});
    d->reject();
    delete d;
    provider->release();
    test::drain();
    EXPECT_EQ(provider->titles, QStringList{s("a")});
}

// Picks by chip, Select All and deselecting; Apply writes the notes in one batch first, then makes
// the missing tag (with its suggested style), takes the binned one back and leaves the live one.
TEST_F(BatchAiTagDialogTest, ApplyWritesTheNotesThenCreatesOrRestoresTheTags) {
    provider->tags.insert(s("one"), {s("work"), s("new"), s("old")});
    provider->tags.insert(QString(), {s("kw")});
    BatchAiTagRecommendDialog d(service, {note("n1", "one"), note("n2", "")}, writer, true);
    d.QDialog::show();
    run(d.fetchRecommendations());
    ASSERT_EQ(d.recommendations().size(), 2);
    EXPECT_FALSE(d.applyButton()->isEnabled());
    auto* chip = d.findChild<QPushButton*>(s("aiChip:n2:kw"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->accessibleName(), s("Untitled: Keyword"));
    chip->click();
    test::drain();
    EXPECT_EQ(d.accepted(s("n2")), QStringList{s("kw")});
    EXPECT_TRUE(d.applyButton()->isEnabled());
    d.findChild<QPushButton*>(s("aiChip:n2:kw"))->click();
    test::drain();
    EXPECT_FALSE(d.applyButton()->isEnabled());
    d.selectAll();
    d.rejectTag(s("n2"), s("kw"));
    const TagStyle workStyle = service.getStyle(s("work"));
    run(d.applyAll());
    EXPECT_EQ(writes, 1);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].noteId, s("n1"));
    EXPECT_EQ(written[0].tags, (QStringList{s("work"), s("new"), s("old")}));
    EXPECT_EQ(d.result(), std::optional<int>(3));
    EXPECT_FALSE(d.isVisible());
    ASSERT_TRUE(service.getTag(s("new")));
    EXPECT_TRUE(service.getTag(s("new"))->isLive());
    EXPECT_EQ(service.getStyle(s("new")).getPrimaryColor(Brightness::light),
              SmartPresets::suggestForName(s("new")).getPrimaryColor(Brightness::light));
    // Fault: an accepted binned tag stayed in the bin.
    EXPECT_TRUE(service.getTag(s("old"))->isLive());
    EXPECT_EQ(service.getStyle(s("work")).getPrimaryColor(Brightness::light), workStyle.getPrimaryColor(Brightness::light));
}

// A failed write changes nothing: no tag made, the picks kept, the reason shown.
TEST_F(BatchAiTagDialogTest, AFailedWriteChangesNothingAndSaysWhy) {
    provider->tags.insert(s("one"), {s("new")});
    BatchAiTagRecommendDialog d(service, {note("n1", "one")}, writer, true);
    d.QDialog::show();
    run(d.fetchRecommendations());
    d.acceptTag(s("n1"), s("new"));
    failWrites = true;
    run(d.applyAll());
    EXPECT_FALSE(service.getTag(s("new")));
    EXPECT_EQ(d.statusText(), s("Apply failed: disk full"));
    EXPECT_EQ(d.accepted(s("n1")), QStringList{s("new")});
    EXPECT_FALSE(d.result());
    EXPECT_TRUE(d.isVisible());
    failWrites = false;
    run(d.applyAll());
    EXPECT_EQ(d.result(), std::optional<int>(1));
    EXPECT_TRUE(service.getTag(s("new")));
}

// The list holds no bodies: each is read from the vault when its turn comes; a failed read
// leaves that note out and the run goes on.
TEST_F(BatchAiTagDialogTest, BodiesAreReadInTurnAndAFailedReadSkipsTheNote) {
    BatchAiTagRecommendDialog d(service, {note("a", "a", QString()), note("b", "b", QString())}, writer, true);
    d.setBodyReader([](QString id) -> QCoro::Task<QString> {
        if (id == QLatin1String("a")) throw StateError(s("unreadable"));
        co_return s("stored body of ") + id;
    });
    run(d.fetchRecommendations());
    EXPECT_EQ(d.processed(), 2);
    EXPECT_EQ(provider->titles, QStringList{s("b")});
    EXPECT_EQ(provider->contents, QStringList{s("stored body of b")});
}
