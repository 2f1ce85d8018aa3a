// The tag documents on disk: atomic writes that survive a kill, unreadable
// documents kept aside, and half-read documents never saved as if whole.
#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "tag_service_test_access.h"
#include "utils/atomic_file.h"
#include "utils/log.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }

class TagDocuments : public test::TagServiceFixture {};

const QByteArray kGoodGraph = R"({"version":3,"tags":{"a":{"tag_id":"a","name":"A"},"b":{"tag_id":"b","name":"B"}}})";

}  // namespace

TEST_F(TagDocuments, UnreadableGraphIsKeptAsideAndNeverOverwritten) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"truncated", kGoodGraph.left(40)},
        {"bit-flipped", QByteArray(kGoodGraph).replace(':', ';')},
        {"a tag of the wrong type", R"({"version":3,"tags":{"a":{"tag_id":"a","name":"A"},"b":{"name":7}}})"},
        {"not an object", "[1,2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(vault.file(s("tag_graph_v2.json.damaged")));
        test::writeFile(vault.file(s("tag_graph_v2.json")), c.bytes);
        log::Capture capture;
        load();
        EXPECT_TRUE(capture.contains(s("[TagServiceV2] Load error: ")));
        EXPECT_TRUE(service().isDegraded(s("tag_graph_v2")));
        EXPECT_EQ(test::readFile(vault.file(s("tag_graph_v2.json.damaged"))), c.bytes);

        // Changes still work in memory, but the half-known document is not replaced, and
        // the caller hears that the change was not saved.
        EXPECT_THROW(run(service().createTag(s("New"), s("new"))), StateError);
        EXPECT_TRUE(service().getTag(s("new")));
        EXPECT_THROW(run(service().setStyle(s("new"), TagStyle())), StateError);
        settle();
        EXPECT_EQ(doc(s("tag_graph_v2")), c.bytes);
        EXPECT_TRUE(exists(s("tag_styles_v2.json")));  // the other document is saved as usual

        // Loading the same damage again keeps no second copy.
        load();
        EXPECT_FALSE(exists(s("tag_graph_v2.json.damaged.1")));
        QFile::remove(vault.file(s("tag_styles_v2.json")));
    }
    // A repaired document is read and written again.
    test::writeFile(vault.file(s("tag_graph_v2.json")), kGoodGraph);
    load();
    EXPECT_FALSE(service().isDegraded(s("tag_graph_v2")));
    run(service().createTag(s("C"), s("c")));
    settle();
    EXPECT_TRUE(doc(s("tag_graph_v2")).contains(R"("c":{"tag_id":"c")"));
}

TEST_F(TagDocuments, HalfReadDocumentsKeepWhatWasReadAndAreNotSavedOver) {
    const QByteArray usage = R"({"counts":{"a":2,"b":"many","c":1},"recent":["a"]})";
    test::writeFile(vault.file(s("tag_usage.json")), usage);
    const QByteArray suggestions =
        R"({"suggestions":{"n1":[{"tag_id":"x","confidence":0.7}],"n2":5},"rejections":{}})";
    test::writeFile(vault.file(s("tag_suggestions.json")), suggestions);
    log::Capture capture;
    load();
    EXPECT_TRUE(capture.contains(s("[TagServiceV2] Load usage stats error: ")));
    EXPECT_TRUE(capture.contains(s("[TagServiceV2] Load suggestions error: ")));
    EXPECT_EQ(service().getTagUsageCount(s("a")), 2);  // read before the bad value
    EXPECT_EQ(service().getTagUsageCount(s("c")), 0);
    EXPECT_EQ(service().getPendingSuggestions(s("n1")).size(), 1);

    service().recordTagUsage(s("a"));
    TagSuggestion sug;
    sug.tagId = s("y");
    sug.confidence = 0.9;
    service().processSuggestion(s("n1"), sug);
    settle();
    EXPECT_EQ(doc(s("tag_usage")), usage);
    EXPECT_EQ(doc(s("tag_suggestions")), suggestions);
    EXPECT_TRUE(exists(s("tag_usage.json.damaged")));
    EXPECT_TRUE(exists(s("tag_suggestions.json.damaged")));
}

TEST_F(TagDocuments, StylesInferenceAndDomainsFailAlone) {
    test::writeFile(vault.file(s("tag_graph_v2.json")), kGoodGraph);
    test::writeFile(vault.file(s("tag_styles_v2.json")), R"({"a":{"priority":"high"}})");
    test::writeFile(vault.file(s("tag_inference_cache.json")), R"({"cache_version":1,"tag_counts":[]})");
    test::writeFile(vault.file(s("tag_domains.json")), R"({"version":1,"domains":[{"id":"d","tagIds":[1]}]})");
    log::Capture capture;
    load();
    EXPECT_EQ(service().allTags().size(), 2);
    EXPECT_TRUE(capture.contains(s("[TagServiceV2] Load inference cache error: ")));
    EXPECT_TRUE(capture.contains(s("[TagDomainService] Load error: ")));
    EXPECT_TRUE(service().isDegraded(s("tag_styles_v2")));
    EXPECT_TRUE(service().isDegraded(s("tag_inference_cache")));
    EXPECT_TRUE(service().isDegraded(s("tag_domains")));
    EXPECT_FALSE(service().isDegraded(s("tag_graph_v2")));
    EXPECT_FALSE(service().domains().hasDomains());
}

TEST_F(TagDocuments, WritesAreAtomicAndKeepTheirOrder) {
    load();
    for (int i = 0; i < 30; ++i) service().ensureTagSync(QStringLiteral("t%1").arg(i));  // saves started, not awaited
    settle();
    const TagGraph onDisk = TagGraph::fromJson(json::parseObject(QString::fromUtf8(doc(s("tag_graph_v2")))));
    EXPECT_EQ(onDisk.tagIds().size(), 30);
    EXPECT_FALSE(exists(s("tag_graph_v2.json.tmp")));
}

// Saves that find one document already on its way skip it; the other document of each save must
// still land in the order the saves were asked (a restyle between two saves that changed nothing
// was written over by the first save's older styles).
TEST_F(TagDocuments, OverlappingSavesLandInTheOrderTheyWereAsked) {
    load();
    const QString gulls = service().ensureTagSync(s("Gulls"));  // its save is on its way, not awaited
    run(service().setStyle(gulls, TagStyle::semanticStyle(SemanticColor::info)));
    settle();
    const json::Object styles = json::parseObject(QString::fromUtf8(doc(s("tag_styles_v2"))));
    ASSERT_TRUE(styles.contains(gulls.toStdString())) << doc(s("tag_styles_v2")).constData();
    EXPECT_EQ(json::stringOr(styles.at(gulls.toStdString()).as_object(), "semantic", QString()), s("info"));
    EXPECT_EQ(TagGraph::fromJson(json::parseObject(QString::fromUtf8(doc(s("tag_graph_v2"))))).tagIds().size(), 1);
}

TEST_F(TagDocuments, KilledMidWriteTheVaultKeepsTheOldOrTheNewTags) {
    const QString child = QStringLiteral(SKERROW_TEST_BIN_DIR "/tag_documents_child");
    ASSERT_TRUE(QFile::exists(child));
    int lastSaved = 0;
    int before = 0;  // tags on disk when the round starts
    for (int round = 0; round < 6; ++round) {
        QProcess proc;
        proc.start(child, {vault.path()});
        ASSERT_TRUE(proc.waitForStarted());
        ASSERT_TRUE(proc.waitForReadyRead(10000));
        QThread::msleep(40 + 23 * round);  // land the kill at different points of the writes
        proc.kill();
        proc.waitForFinished();
        // The last count printed is a save that completed; the one after may or may not have.
        const QList<QByteArray> lines = proc.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines) {
            bool ok = false;
            const int n = line.trimmed().toInt(&ok);
            if (ok) lastSaved = std::max(lastSaved, n);
        }
        log::Capture capture;
        load();
        EXPECT_FALSE(capture.contains(s("Load error"))) << "round " << round;
        const int tags = int(service().allTags().size());
        const int saved = std::max(lastSaved, before);
        EXPECT_GE(tags, saved) << "round " << round;
        EXPECT_LE(tags, saved + 1) << "round " << round;  // at most the tag being written when killed
        before = tags;
        for (int i = 0; i < tags; ++i) ASSERT_TRUE(service().getTag(QStringLiteral("t%1").arg(i))) << i;
        service().resetForTesting();
    }
    EXPECT_GT(lastSaved, 0);
}

// A link planted under a document's name points outside the vault: it is neither read
// nor copied into the vault, the outside file is never written, and the document can
// be started afresh as a file of the vault's own.
TEST_F(TagDocuments, PlantedLinksAreRefusedNeverReadOrCopied) {
    test::TempDir outside;
    const QByteArray secret = R"({"version":3,"tags":{"s":{"tag_id":"s","name":"Secret"}}})";
    test::writeFile(outside.file(s("secret.json")), secret);
    const char* keys[] = {"tag_graph_v2", "tag_styles_v2", "tag_inference_cache", "tag_suggestions", "tag_usage", "tag_domains"};
    for (const char* key : keys)
        ASSERT_TRUE(QFile::link(outside.file(s("secret.json")), vault.file(s(key) + s(".json")))) << key;
    QStringList told;
    log::Capture capture;
    load();
    service().onSaveFailed = [&told](const QString& message, const std::function<void()>&) { told << message; };
    EXPECT_FALSE(service().getTag(s("s")));
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(service().isDegraded(s(key)));
        EXPECT_FALSE(fileio::entryExists(vault.file(s(key) + s(".json.damaged"))));
        EXPECT_TRUE(QFileInfo(vault.file(s(key) + s(".json"))).isSymLink());
    }
    EXPECT_TRUE(capture.contains(s("Refusing to follow a link")));

    EXPECT_THROW(run(service().createTag(s("New"), s("new"))), StateError);
    EXPECT_FALSE(told.isEmpty());
    run(service().startAfresh());
    settle();
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const QFileInfo info(vault.file(s(key) + s(".json")));
        EXPECT_TRUE(info.isFile() && !info.isSymLink());
    }
    EXPECT_TRUE(doc(s("tag_graph_v2")).contains(R"("new":{"tag_id":"new")"));
    EXPECT_EQ(test::readFile(outside.file(s("secret.json"))), secret);
}

// A write that fails (here: the disk refuses the bytes) reaches the caller and the user,
// in English and in Chinese; a save nobody waits for reaches the user.
TEST_F(TagDocuments, FailedWritesReachTheCallerAndTheUser) {
    load();
    QStringList told;
    service().onSaveFailed = [&told](const QString& message, const std::function<void()>& afresh) {
        told << message;
        EXPECT_FALSE(afresh);  // nothing damaged: nothing to start afresh
    };
    fileio::setWriteStepHook([](fileio::WriteStep step, const QString&) {
        if (step == fileio::WriteStep::write) throw IoError(QStringLiteral("No space left on device"));
    });
    try {
        run(service().createTag(s("A"), s("a")));
        ADD_FAILURE() << "a failed save passed for done";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), s("Tags could not be saved: No space left on device"));
    }
    EXPECT_TRUE(told.contains(s("Tags could not be saved: No space left on device")));
    told.clear();
    service().ensureTagSync(s("b"));  // saved in the background
    service().recordTagUsage(s("b"));
    settle();
    EXPECT_GE(told.size(), 2);
    {
        const ScopedLocalization chinese(s("zh"));
        told.clear();
        EXPECT_THROW(run(service().renameTag(s("a"), s("A2"))), StateError);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.front().startsWith(s("标签无法保存：")));
    }
    fileio::setWriteStepHook({});
    run(service().renameTag(s("a"), s("A3")));
    settle();
    EXPECT_TRUE(doc(s("tag_graph_v2")).contains(R"("name":"A3")"));
    EXPECT_FALSE(exists(s("tag_graph_v2.json.tmp")));
}

// A document damaged at load holds its saves back until the user starts it afresh: then it
// is written from what was read and the changes since, and its damaged copy stays.
TEST_F(TagDocuments, ADamagedDocumentCanBeStartedAfresh) {
    const QByteArray damaged = R"({"version":3,"tags":{"a":{"tag_id":"a","name":"A"},"b":{"name":7}}})";
    test::writeFile(vault.file(s("tag_graph_v2.json")), damaged);
    load();
    std::function<void()> offered;
    service().onSaveFailed = [&offered](const QString&, std::function<void()> afresh) {
        if (afresh) offered = std::move(afresh);
    };
    EXPECT_THROW(run(service().createTag(s("New"), s("new"))), StateError);
    ASSERT_TRUE(offered);
    EXPECT_EQ(doc(s("tag_graph_v2")), damaged);
    offered();
    settle();
    EXPECT_FALSE(service().isDegraded(s("tag_graph_v2")));
    const TagGraph onDisk = TagGraph::fromJson(json::parseObject(QString::fromUtf8(doc(s("tag_graph_v2")))));
    EXPECT_TRUE(onDisk.contains(s("new")));
    EXPECT_EQ(onDisk.contains(s("a")), service().getTag(s("a")).has_value());  // what was read of it
    EXPECT_EQ(test::readFile(vault.file(s("tag_graph_v2.json.damaged"))), damaged);
    run(service().createTag(s("Later"), s("later")));  // saves work again
    settle();
    EXPECT_TRUE(doc(s("tag_graph_v2")).contains(R"("later":{"tag_id":"later")"));
}
