#include "services/store/tag_file_merge.h"

#include "config/s.h"
#include "fake_sync_client.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace skerrow;
using test::FakeSyncClient;
using test::readFile;
using test::run;
using test::TempDir;
using test::writeFile;

namespace {

const QString kGraph = QStringLiteral("tag_graph_v2.json");
const QString kStyles = QStringLiteral("tag_styles_v2.json");

const QByteArray kBaseGraph = R"({"version":3,"tags":{"a":{"n":"a"},"b":{"n":"b"}},"inference_version":1})";
const QByteArray kLocalGraph =
    R"({"version":3,"tags":{"a":{"n":"a2"},"b":{"n":"b"},"l":{"n":"l"}},"inference_version":1})";
const QByteArray kRemoteGraph =
    R"({"version":3,"tags":{"a":{"n":"a"},"r":{"n":"r"}},"suppressed_edges":{"x":5},"inference_version":1})";
// a: changed here only; b: deleted remotely; l and r: new on one side.
const QByteArray kMergedGraph =
    R"({"version":3,"tags":{"a":{"n":"a2"},"l":{"n":"l"},"r":{"n":"r"}},"suppressed_edges":{"x":5},"inference_version":1})";

struct Fixture {
    TempDir dir;
    FakeSyncClient client;
    QStringList log;
    QStringList errors;

    QString vault() const { return dir.path(); }
    QString local(const QString& name) const { return dir.file(name); }
    QString base(const QString& name) const { return dir.file(QStringLiteral(".sync/base_tags/") + name); }
    QString tmp(const QString& name) const { return dir.file(QStringLiteral(".sync/merge_tmp/") + name); }

    bool merge(const QString& name) {
        TagFileMergeContext ctx{vault(), QStringLiteral("v1"), &client, [this](const QString& l) { log << l; },
                                [this](const QString& e) { errors << e; }};
        return run(tryTagFileMerge(ctx, name, local(name)));
    }
    void seedGraph(const QByteArray& remote = kRemoteGraph) {
        writeFile(local(kGraph), kLocalGraph);
        writeFile(base(kGraph), kBaseGraph);
        client.files[kGraph] = remote;
    }
};

}  // namespace

TEST(TagFileMerge, MergedGraphIsWrittenUploadedAndBecomesTheBase) {
    S::load(QLocale(QLocale::English));
    Fixture f;
    f.seedGraph();
    ASSERT_TRUE(f.merge(kGraph)) << f.log.join(u'\n').toStdString();
    EXPECT_EQ(readFile(f.local(kGraph)), kMergedGraph);
    EXPECT_EQ(f.client.files.value(kGraph), kMergedGraph);
    EXPECT_EQ(readFile(f.base(kGraph)), kMergedGraph);
    EXPECT_FALSE(QFile::exists(f.tmp(kGraph)));
    EXPECT_FALSE(QFile::exists(f.local(kGraph) + QStringLiteral(".merge.tmp")));
    EXPECT_EQ(f.log, QStringList{QStringLiteral("🔀 tag_graph_v2.json (tag merge: 2 added, 2 auto, 0 LWW)")});
    EXPECT_TRUE(f.errors.isEmpty());
}

TEST(TagFileMerge, StylesMergeAndAnUnreadableBaseCountsAsNone) {
    S::load(QLocale(QLocale::Chinese));
    Fixture f;
    writeFile(f.local(kStyles), R"({"a":{"c":1},"b":{"c":2}})");
    writeFile(f.base(kStyles), "not json");
    f.client.files[kStyles] = R"({"a":{"c":9}})";
    ASSERT_TRUE(f.merge(kStyles));
    EXPECT_EQ(readFile(f.local(kStyles)), R"({"a":{"c":9},"b":{"c":2}})");
    EXPECT_EQ(f.log, QStringList{QStringLiteral("🔀 tag_styles_v2.json (样式合并成功)")});
    S::load(QLocale(QLocale::English));
}

// The local file already holds the merge; the base stays as it was so the next round sees the change.
TEST(TagFileMerge, FailingUploadLeavesMergedContentAndNoNewBase) {
    S::load(QLocale(QLocale::English));
    Fixture f;
    f.seedGraph();
    f.client.failNext(QStringLiteral("uploadFile"), FakeSyncClient::Failure::network);
    EXPECT_FALSE(f.merge(kGraph));
    EXPECT_EQ(readFile(f.local(kGraph)), kMergedGraph);
    EXPECT_EQ(readFile(f.base(kGraph)), kBaseGraph);
    EXPECT_EQ(f.client.files.value(kGraph), kRemoteGraph);
    EXPECT_FALSE(QFile::exists(f.tmp(kGraph)));
    ASSERT_EQ(f.log.size(), 2);
    EXPECT_TRUE(f.log[0].startsWith(QStringLiteral("🔀 tag_graph_v2.json (tag merge")));
    EXPECT_EQ(f.log[1], QStringLiteral("[TagMerge] tag_graph_v2.json merge failed: Network error: connection refused"));
}

TEST(TagFileMerge, UnreadableInputsChangeNothing) {
    S::load(QLocale(QLocale::English));
    const struct {
        const char* name;
        QByteArray remote;
    } cases[] = {
        {"not JSON", "{broken"},
        {"not an object", "[1,2]"},
        {"wrong type inside", R"({"tags":{},"suppressed_edges":[1]})"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.seedGraph(c.remote);
        EXPECT_FALSE(f.merge(kGraph)) << c.name;
        EXPECT_EQ(readFile(f.local(kGraph)), kLocalGraph) << c.name;
        EXPECT_EQ(readFile(f.base(kGraph)), kBaseGraph) << c.name;
        EXPECT_EQ(f.client.files.value(kGraph), c.remote) << c.name;
        EXPECT_FALSE(QFile::exists(f.tmp(kGraph))) << c.name;
        ASSERT_EQ(f.log.size(), 1) << c.name;
        EXPECT_TRUE(f.log[0].startsWith(QStringLiteral("[TagMerge] tag_graph_v2.json merge failed: "))) << c.name;
    }
}

TEST(TagFileMerge, FailingDownloadIsReportedAndNothingIsWritten) {
    S::load(QLocale(QLocale::English));
    Fixture f;
    writeFile(f.local(kGraph), kLocalGraph);  // nothing remote: the store's not-found failure
    EXPECT_FALSE(f.merge(kGraph));
    EXPECT_EQ(readFile(f.local(kGraph)), kLocalGraph);
    EXPECT_EQ(f.errors, QStringList{QStringLiteral(
                            "[TagMerge] Download remote tag_graph_v2.json failed: GET tag_graph_v2.json => 404")});
    EXPECT_FALSE(QFile::exists(f.tmp(kGraph)));
}

TEST(TagFileMerge, OtherFilesAreNotMerged) {
    Fixture f;
    writeFile(f.local(QStringLiteral("notes.json")), "{}");
    f.client.files[QStringLiteral("notes.json")] = "{}";
    EXPECT_FALSE(f.merge(QStringLiteral("notes.json")));
    EXPECT_TRUE(f.client.calls.isEmpty());
}

// A write that fails before its rename leaves the old file whole, and nothing is uploaded.
TEST(TagFileMerge, InterruptedWriteKeepsTheLocalFileWhole) {
    S::load(QLocale(QLocale::English));
    Fixture f;
    f.seedGraph();
    const QString target = f.local(kGraph);
    fileio::setWriteStepHook([target](fileio::WriteStep step, const QString& path) {
        if (step == fileio::WriteStep::syncFile && path.startsWith(target)) throw IoError(QStringLiteral("disk gone"));
    });
    const bool merged = f.merge(kGraph);
    fileio::setWriteStepHook({});
    EXPECT_FALSE(merged);
    EXPECT_EQ(readFile(target), kLocalGraph);
    EXPECT_EQ(f.client.files.value(kGraph), kRemoteGraph);
    EXPECT_EQ(readFile(f.base(kGraph)), kBaseGraph);
}
