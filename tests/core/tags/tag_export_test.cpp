#include "core/tags/tag_export.h"

#include "core/tags/tag_service_v2.h"
#include "tag_service_test_access.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;
using skerrow::test::run;

namespace {

QString s(const char* t) { return QString::fromUtf8(t); }
QByteArray b(const char* t) { return QByteArray(t); }

const QDateTime kAt(QDate(2026, 3, 5), QTime(14, 7, 9, 123));

class TagExportTest : public test::TagServiceFixture {
protected:
    void SetUp() override {
        TagServiceFixture::SetUp();
        load();
    }
};

}  // namespace

TEST_F(TagExportTest, TheFileIsWrittenByteForByteInTheFormatsOrder) {
    run(service().createTag(s("工作"), s("工作")));
    run(service().createTag(s("项目"), s("项目"), {s("工作")}));
    run(service().createTag(s("旧"), s("旧")));
    ASSERT_TRUE(run(service().deleteTag(s("旧"))));  // binned tags are not exported
    const QByteArray expected = b(
        "{\n"
        "  \"version\": 1,\n"
        "  \"exported_at\": \"2026-03-05T14:07:09.123\",\n"
        "  \"tags\": [\n"
        "    {\n"
        "      \"tag_id\": \"工作\",\n"
        "      \"name\": \"工作\"\n"
        "    },\n"
        "    {\n"
        "      \"tag_id\": \"项目\",\n"
        "      \"name\": \"项目\",\n"
        "      \"parents\": [\n"
        "        \"工作\"\n"
        "      ]\n"
        "    }\n"
        "  ],\n"
        "  \"styles\": {}\n"
        "}");
    EXPECT_EQ(collectTagExport(service(), kAt).toFileBytes(), expected);
    service().bindLoadedGraph({});
    EXPECT_EQ(collectTagExport(service(), kAt).toFileBytes(),
              b("{\n  \"version\": 1,\n  \"exported_at\": \"2026-03-05T14:07:09.123\",\n  \"tags\": [],\n  \"styles\": {}\n}"));
    EXPECT_EQ(suggestedExportFileName(QDate(2026, 3, 5)), s("skerrow_tags_2026-03-05.json"));
}

TEST_F(TagExportTest, EachReadingRuleThatBreaksRefusesTheWholeFile) {
    for (const char* bad : {"[]", "{\"version\": \"1\"}", "{\"version\": 1.5}", "{\"exported_at\": 5}", "{\"tags\": {}}",
                            "{\"tags\": [1]}", "{\"tags\": [{\"tag_id\": 3}]}", "{\"tags\": [{\"name\": false}]}",
                            "{\"styles\": []}", "{\"styles\": {\"a\": 1}}", "not json"}) {
        EXPECT_THROW(TagExportData::fromFileBytes(QByteArray(bad), kAt), AppError) << bad;
    }
    // Absent and null members take their defaults; odd parents are dropped; any time text is taken.
    const TagExportData d = TagExportData::fromFileBytes(
        b("{\"version\": null, \"exported_at\": \"soon\", \"tags\": [{\"tag_id\": \"a\", \"parents\": [\"p\", 2, null, \"q\"]},"
          " {\"tag_id\": \"b\", \"parents\": \"p\"}], \"extra\": true}"),
        kAt);
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(d.exportedAt, kAt);
    ASSERT_EQ(d.tags.size(), 2);
    EXPECT_EQ(d.tags[0].parents, (QStringList{s("p"), s("q")}));
    EXPECT_TRUE(d.tags[1].parents.isEmpty());
    EXPECT_TRUE(d.tags[0].name.isEmpty());
    // A written file reads back to the same tags and styles.
    TagExportData out;
    out.exportedAt = kAt;
    out.tags = {{s("x"), s("X"), {}}, {s("y"), s("Y"), {s("x")}}};
    out.styles.insert(s("x"), TagStyle::semanticStyle(SemanticColor::work));
    const TagExportData back = TagExportData::fromFileBytes(out.toFileBytes(), QDateTime());
    EXPECT_EQ(back.tags[1].parents, QStringList{s("x")});
    EXPECT_EQ(back.styles.value(s("x")), TagStyle::semanticStyle(SemanticColor::work));
}

// Fault: the import stored parents unchecked (a loop of manual parents, which walks trusting
// the cycle refusal never leave) and an entry without "tag_id" under the empty id. Links now go
// through the graph's checks; what is refused is listed.
TEST_F(TagExportTest, TheImportSkipsKnownTagsChecksEveryLinkAndListsWhatItRefused) {
    run(service().createTag(s("work"), s("work")));
    run(service().createTag(s("old"), s("old")));
    ASSERT_TRUE(run(service().deleteTag(s("old"))));
    TagExportData d;
    d.tags = {{s("work"), s("Renamed"), {s("elsewhere")}},  // known: untouched
              {s("old"), s("old"), {}},                       // binned: skipped, stays binned
              {s("a"), s("A"), {s("b")}},
              {s("b"), s("B"), {s("a")}},                     // closes a loop: refused
              {s("c"), s("C"), {s("work"), s("missing"), s("a")}},
              {QString(), s("no id"), {}}};
    d.styles.insert(s("work"), TagStyle::semanticStyle(SemanticColor::danger));
    d.styles.insert(s("nobody"), TagStyle::semanticStyle(SemanticColor::work));
    const TagImportResult r = run(importTagData(service(), d));
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.skipped, 2);
    EXPECT_EQ(r.stylesImported, 2);
    EXPECT_EQ(service().getTag(s("work"))->name, s("work"));
    EXPECT_FALSE(service().getTag(s("old"))->isLive());
    EXPECT_EQ(service().getTag(s("a"))->parents, QStringList{s("b")});
    EXPECT_TRUE(service().getTag(s("b"))->parents.isEmpty());
    EXPECT_EQ(service().getTag(s("c"))->parents, (QStringList{s("work"), s("a")}));
    EXPECT_FALSE(service().graph().validateNoCycles().hasCycle);
    EXPECT_FALSE(service().getTag(QString()));
    ASSERT_EQ(r.errors.size(), 3) << r.errors.join(s(" | ")).toStdString();
    EXPECT_TRUE(r.errors[0].startsWith(s("Tag no id: "))) << r.errors[0].toStdString();
    EXPECT_TRUE(r.errors[1].startsWith(s("Tag b: "))) << r.errors[1].toStdString();
    EXPECT_EQ(r.errors[2], s("Tag c: Parent tag not found: missing"));
    EXPECT_EQ(service().getStyle(s("work")), TagStyle::semanticStyle(SemanticColor::danger));
    // Saved: a fresh load reads the new tags back.
    run(service().flushWrites());
    TagServiceV2 again;
    run(again.loadForVault(vault.path()));
    EXPECT_TRUE(again.getTag(s("c")));
}
