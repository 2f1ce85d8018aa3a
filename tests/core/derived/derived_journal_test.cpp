#include "core/derived/derived_journal.h"
#include "core/derived/derived_service.h"
#include "derived_test_docs.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"

#include <QHash>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace skerrow;
using namespace skerrow::test;

namespace {

// A vault in memory with the stored index and its journal: each record framed by its length.
struct JournalVault {
    QStringList ids;
    QHash<QString, json::Object> docs;
    std::optional<QByteArray> blob;
    QByteArray journal;
    int blobWrites = 0;
    int appends = 0;
    int keptAside = 0;
    int failAppends = 0;  // the next appends that fail
    std::function<DerivedJournalRead(DerivedJournalRead)> damage;  // applied to what is read

    void put(const QString& id, const DocSpec& spec) {
        if (!ids.contains(id)) ids << id;
        docs.insert(id, indexDoc(spec));
    }
    DerivedJournalRead read() const {
        DerivedJournalRead out;
        out.exists = !journal.isEmpty();
        qint64 at = 0;
        while (at + 4 <= journal.size()) {
            const qint64 n = journal.mid(at, 4).toLongLong(nullptr, 16);
            if (at + 4 + n > journal.size()) break;
            out.records.push_back({journal.mid(at + 4, n), at + 4 + n});
            at += 4 + n;
        }
        return damage ? damage(std::move(out)) : out;
    }
};

// A member named in co_return is moved from by this compiler: copies are returned.
QCoro::Task<std::optional<json::Object>> loadDoc(std::shared_ptr<JournalVault> v, QString id) {
    auto it = v->docs.constFind(id);
    if (it == v->docs.constEnd()) co_return std::nullopt;
    co_return *it;
}
QCoro::Task<std::optional<QByteArray>> readBlob(std::shared_ptr<JournalVault> v) {
    const std::optional<QByteArray> blob = v->blob;
    co_return blob;
}
QCoro::Task<void> writeBlob(std::shared_ptr<JournalVault> v, QByteArray text) {
    v->blob = text;
    ++v->blobWrites;
    co_return;
}
QCoro::Task<QStringList> listIds(std::shared_ptr<JournalVault> v) {
    const QStringList ids = v->ids;
    co_return ids;
}
QCoro::Task<DerivedJournalRead> readJournal(std::shared_ptr<JournalVault> v) {
    DerivedJournalRead read = v->read();
    co_return read;
}
QCoro::Task<qint64> appendRecord(std::shared_ptr<JournalVault> v, qint64 at, QByteArray record) {
    if (v->failAppends > 0) {
        --v->failAppends;
        throw IoError(QStringLiteral("disk full"));
    }
    v->journal.truncate(at);
    v->journal += QByteArray::number(record.size(), 16).rightJustified(4, '0') + record;
    ++v->appends;
    const qint64 end = v->journal.size();
    co_return end;
}
QCoro::Task<void> dropJournal(std::shared_ptr<JournalVault> v, bool keepAside) {
    if (keepAside) ++v->keptAside;
    v->journal.clear();
    co_return;
}

DerivedService::Callbacks callbacksOf(const std::shared_ptr<JournalVault>& v) {
    DerivedService::Callbacks c;
    c.blobReader = [v](QString) { return readBlob(v); };
    c.blobWriter = [v](QString, QByteArray text) { return writeBlob(v, std::move(text)); };
    c.noteIdsLoader = [v] { return listIds(v); };
    c.noteLoader = [v](QString id) { return loadDoc(v, std::move(id)); };
    c.journalReader = [v] { return readJournal(v); };
    c.journalAppender = [v](qint64 at, QByteArray record) { return appendRecord(v, at, std::move(record)); };
    c.journalDrop = [v](bool keepAside) { return dropJournal(v, keepAside); };
    return c;
}

// The index as its JSON, the stamp it was stored under left out.
QString textOf(const DerivedIndex& index) {
    json::Object o = index.toJson();
    o.erase("journal_base");
    return json::write(o);
}

class DerivedJournalTest : public ::testing::Test {
protected:
    void SetUp() override { live_.setJournalFrom(0); }
    void TearDown() override { live_.reset(); }

    void open() { run(live_.init(callbacksOf(vault_))); }
    // The index the next opening gives.
    QString reopened() {
        DerivedService next;
        next.setJournalFrom(0);
        run(next.init(callbacksOf(vault_)));
        const QString text = textOf(next.index());
        next.reset();
        return text;
    }
    void update(const QString& id, const DocSpec& spec) {
        vault_->put(id, spec);
        run(live_.updateNote(id));
    }
    // Writes the pending save now.
    void save() { run(live_.flushPending()); }

    ScopedManualClock clock_{1'700'000'000'000};
    std::shared_ptr<JournalVault> vault_ = std::make_shared<JournalVault>();
    DerivedService live_;
};

}  // namespace

TEST_F(DerivedJournalTest, ReplayingTheRecordsGivesTheIndexTheSavesHeld) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"apple"}, .refs = refs({{"r1", "b"}}), .tagIds = {"t"}});
    vault_->put("b", {.title = "Beta", .paragraphs = {"banana"}, .refs = refs({{"r1", "x"}})});
    open();
    run(live_.rebuildAll());
    ASSERT_EQ(vault_->blobWrites, 1);

    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"a's text edited", [&] { update("a", {.title = "Alpha", .paragraphs = {"apple cider"}, .refs = refs({{"r1", "b"}}), .tagIds = {"t"}}); }},
        {"a note added that links and is tagged",
         [&] { update("c", {.title = "Gamma", .paragraphs = {"cherry"}, .refs = refs({{"r1", "a"}, {"r2", "x"}}), .tagIds = {"t", "u"}}); }},
        {"a note removed", [&] { run(live_.removeNote("a")); }},
        {"the removed note back", [&] { update("a", {.title = "Alpha", .paragraphs = {"apple again"}}); }},
        {"one note twice with another between",
         [&] {
             update("b", {.title = "Beta", .paragraphs = {"banana split"}, .refs = refs({{"r1", "c"}})});
             update("c", {.title = "Gamma", .paragraphs = {"cherry"}, .tagIds = {"u"}});
             update("b", {.title = "Beta", .paragraphs = {"banana bread"}, .refs = refs({{"r1", "x"}})});
         }},
        {"a target's last link goes, another note's comes, the first's again",
         [&] {
             update("b", {.title = "Beta", .paragraphs = {"banana"}});
             update("d", {.title = "Delta", .refs = refs({{"r1", "x"}})});
             update("b", {.title = "Beta", .paragraphs = {"banana"}, .refs = refs({{"r1", "x"}})});
         }},
        {"two new notes, the first changed again after the second",
         [&] {
             update("f", {.title = "Foxtrot", .paragraphs = {"fig"}, .tagIds = {"u"}});
             update("g", {.title = "Golf", .paragraphs = {"grape"}, .tagIds = {"u"}});
             update("f", {.title = "Foxtrot", .paragraphs = {"fig jam"}, .tagIds = {"u"}});
         }},
        {"a title another note links by", [&] { update("e", {.title = "Echo", .refs = refs({{"r1", "Delta"}})}); }},
    };
    int appends = 0;
    for (const auto& step : steps) {
        step.change();
        save();
        EXPECT_EQ(vault_->appends, ++appends) << step.name;
        EXPECT_EQ(vault_->blobWrites, 1) << step.name << ": the stored index was written again";
        EXPECT_EQ(reopened(), textOf(live_.index())) << step.name;
    }
    EXPECT_EQ(live_.journalRecords(), quint64(appends));
}

TEST_F(DerivedJournalTest, AJournalPastAQuarterOfTheStoredIndexIsWrittenIntoIt) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"apple"}});
    open();
    run(live_.rebuildAll());
    const QString big = QString(20'000, QLatin1Char('w'));
    int turn = 0;
    while (vault_->blobWrites == 1 && turn < 20) {
        update("a", {.title = "Alpha", .paragraphs = {big + QString::number(turn++)}});
        save();
    }
    ASSERT_EQ(vault_->blobWrites, 2) << "the journal was never compacted";
    EXPECT_GE(turn, 3);  // 64 KB of records first
    EXPECT_TRUE(vault_->journal.isEmpty());
    EXPECT_EQ(live_.journalRecords(), 0u);
    EXPECT_EQ(reopened(), textOf(live_.index()));
    update("a", {.title = "Alpha", .paragraphs = {"short again"}});
    save();
    EXPECT_EQ(live_.journalRecords(), 1u);  // a new journal after the new stored index
    EXPECT_EQ(reopened(), textOf(live_.index()));
}

TEST_F(DerivedJournalTest, AJournalThatDoesNotReadKeepsItsRecordsBeforeTheDamage) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"apple"}});
    vault_->put("b", {.title = "Beta", .paragraphs = {"banana"}});
    open();
    run(live_.rebuildAll());
    update("a", {.title = "Alpha", .paragraphs = {"apricot"}});
    save();
    const QString afterFirst = textOf(live_.index());
    update("b", {.title = "Beta", .paragraphs = {"blueberry"}});
    save();
    const QByteArray whole = vault_->journal;
    const std::optional<QByteArray> stored = vault_->blob;

    // Each case changes what the second record reads as.
    using Damage = std::function<void(DerivedJournalRead&, json::Object second)>;
    auto asText = [](QByteArray text) {
        return [text](DerivedJournalRead& r, json::Object) { r.records[1].plain = text; };
    };
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {
        {"the vault's side could not open the second",
         [](DerivedJournalRead& r, json::Object) {
             r.records.pop_back();
             r.damaged = true;
             r.problem = QStringLiteral("its checksum does not match");
         }},
        {"the second is no JSON", asText("{\"seq\":2,")},
        {"the second follows another stored index", asText(R"({"seq":2,"base":1,"changes":[]})")},
        {"the second is out of sequence",
         [](DerivedJournalRead& r, json::Object second) {
             second["seq"] = 3;
             r.records[1].plain = json::writeUtf8(second);
         }},
        {"a change of the second holds a value of the wrong type",
         [](DerivedJournalRead& r, json::Object second) {
             second["changes"].as_array()[0].as_object()["links"] = "none";
             r.records[1].plain = json::writeUtf8(second);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vault_->journal = whole;
        vault_->blob = stored;
        vault_->keptAside = 0;
        const int writes = vault_->blobWrites;
        Damage damage = c.damage;
        vault_->damage = [damage](DerivedJournalRead r) {
            if (r.records.size() == 2) damage(r, json::parseUtf8(r.records[1].plain).as_object());
            return r;
        };
        live_.reset();
        open();
        vault_->damage = nullptr;
        EXPECT_TRUE(live_.storedJournalDamaged());
        EXPECT_EQ(vault_->keptAside, 1);
        EXPECT_EQ(textOf(live_.index()), afterFirst);  // the first record's change is kept
        // The next save writes the whole index (and the notes the journal missed are refreshed
        // by their times at the vault's opening).
        ASSERT_TRUE(settle([&] {
            clock_->advance(DerivedService::kSaveDebounceMs);
            return vault_->blobWrites == writes + 1;
        }));
        EXPECT_EQ(reopened(), afterFirst);
        update("b", {.title = "Beta", .paragraphs = {"blueberry"}});
        save();
        EXPECT_EQ(vault_->blobWrites, writes + 1);  // journalled again
    }
}

TEST_F(DerivedJournalTest, AJournalOfAnOlderStoredIndexIsNotRead) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"apple"}});
    open();
    run(live_.rebuildAll());
    update("a", {.title = "Alpha", .paragraphs = {"apricot"}});
    save();
    const QByteArray older = vault_->journal;
    // A compaction killed after its stored index was written, before the journal went.
    update("a", {.title = "Alpha", .paragraphs = {"avocado"}});
    live_.setJournalFrom(std::numeric_limits<qint64>::max());
    save();
    ASSERT_EQ(vault_->blobWrites, 2);
    vault_->journal = older;
    live_.setJournalFrom(0);
    live_.reset();
    open();
    EXPECT_FALSE(live_.storedJournalDamaged());
    EXPECT_EQ(vault_->keptAside, 0);
    EXPECT_TRUE(vault_->journal.isEmpty());  // removed
    ASSERT_TRUE(live_.getSearchEntry("a"));
    EXPECT_TRUE(live_.getSearchEntry("a")->plainText().contains(QStringLiteral("avocado")));
}

TEST_F(DerivedJournalTest, AnIndexStoredBeforeJournalsOpensAsItWasAndIsWrittenWholeOnce) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"apple"}});
    run(live_.init(DerivedService::Callbacks{callbacksOf(vault_).blobReader, callbacksOf(vault_).noteIdsLoader,
                                             callbacksOf(vault_).noteLoader, callbacksOf(vault_).blobWriter}));
    run(live_.rebuildAll());
    const QByteArray stored = *vault_->blob;
    ASSERT_FALSE(stored.contains("journal_base"));
    vault_->journal = QByteArray("0010") + QByteArray(16, 'z');  // not one of its records
    live_.reset();
    open();
    EXPECT_EQ(json::writeUtf8(live_.index().toJson()), stored) << "the stored index opened otherwise";
    EXPECT_FALSE(live_.storedJournalDamaged());
    update("a", {.title = "Alpha", .paragraphs = {"apricot"}});
    save();
    EXPECT_EQ(vault_->blobWrites, 2);
    EXPECT_TRUE(vault_->blob->contains("journal_base"));
    update("a", {.title = "Alpha", .paragraphs = {"avocado"}});
    save();
    EXPECT_EQ(vault_->blobWrites, 2);
    EXPECT_EQ(vault_->appends, 1);
    EXPECT_EQ(reopened(), textOf(live_.index()));
}

TEST_F(DerivedJournalTest, AFailedAppendIsFollowedByAWholeSave) {
    vault_->put("a", {.title = "Alpha", .paragraphs = {"apple"}});
    vault_->put("b", {.title = "Beta", .paragraphs = {"banana"}});
    open();
    run(live_.rebuildAll());
    vault_->failAppends = 1;
    update("a", {.title = "Alpha", .paragraphs = {"apricot"}});
    save();
    EXPECT_EQ(vault_->appends, 0);
    EXPECT_EQ(vault_->blobWrites, 1);
    update("b", {.title = "Beta", .paragraphs = {"blueberry"}});
    save();
    EXPECT_EQ(vault_->blobWrites, 2);  // a's change is in no record: the whole index
    EXPECT_EQ(reopened(), textOf(live_.index()));
}
