#include "core/tags/tag_service_v2.h"
#include "models/note_model.h"
#include "models/primary_note_document.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

constexpr qint64 kNow = 1'700'000'000'000;

const QString kTail = QStringLiteral(
    R"("security":{"secondary_lock":{"required":false,"title_visible":true,"cache_policy":"session"},)"
    R"("access":{},"rules_version":1},"resources":{"registry_version":1,"items":{},"inline_refs":[],)"
    R"("attachments":[]},"refs":{"declared":{}},)");

json::Object docMap() {
    return json::parseObject(QStringLiteral(
        R"({"root":["b1"],"blocks":{"b1":{"id":"b1","type":"paragraph","content":{"text":"hi","spans":[]},"attrs":{}}}})"));
}

QString metaText(const json::Object& doc) { return json::write(doc.at("meta")); }

class PrimaryDocumentTest : public ::testing::Test {
protected:
    ScopedManualClock clock{kNow};
};

}  // namespace

TEST(PrimaryDocumentSkeleton, IsExactlyTheNewNoteDocument) {
    const json::Object doc = primaryDocumentSkeleton(QStringLiteral("n-1"), QStringLiteral("Hello \"you\""),
                                                     QStringLiteral("task"), 1234, QStringLiteral("blk"));
    EXPECT_EQ(json::write(doc),
              QStringLiteral(R"({"format":"qvnote.primary","schema_version":2,"note_id":"n-1",)"
                             R"("meta":{"title":"Hello \"you\"","created_at":1234,"updated_at":1234,"status":"active",)"
                             R"("pinned":false,"kind":"task","sort_hints":{},"flags":{}},)"
                             R"("doc":{"payload_kind":"blocks_v2_primary","root":["blk"],"blocks":{"blk":{"id":"blk",)"
                             R"("type":"paragraph","content":{"text":"","spans":[]},"attrs":{}}}},)") +
                  kTail +
                  QStringLiteral(R"("tags":{"assignments":[],"policy":{"dynamic_enabled":true,)"
                                 R"("allow_multi_parent":false},"styles":{}}})"));
    EXPECT_NO_THROW(checkPrimaryDocumentAccepted(doc));
}

TEST_F(PrimaryDocumentTest, MinimalNoteWritesOnlyTheFixedMetaKeys) {
    NoteEntry e(QStringLiteral("notes/n.md.enc"), NoteMeta(QStringLiteral("T"), true, NoteKind::journal, 100, {}),
                QString());
    const json::Object doc = buildPrimaryDocument(QStringLiteral("n"), e, docMap());
    EXPECT_EQ(json::write(doc),
              QStringLiteral(R"({"format":"qvnote.primary","schema_version":2,"note_id":"n",)"
                             R"("meta":{"title":"T","created_at":100,"updated_at":1700000000000,"status":"active",)"
                             R"("pinned":true,"kind":"journal","sort_hints":{},"flags":{}},)"
                             R"("doc":{"payload_kind":"blocks_v2_primary","root":["b1"],"blocks":{"b1":{"id":"b1",)"
                             R"("type":"paragraph","content":{"text":"hi","spans":[]},"attrs":{}}}},)") +
                  kTail +
                  QStringLiteral(R"("tags":{"assignments":[],"policy":{"dynamic_enabled":true,)"
                                 R"("allow_multi_parent":false},"styles":{}}})"));
}

TEST_F(PrimaryDocumentTest, OptionalMetaKeysFollowTheirConditionsInOrder) {
    NoteStyleOverride style;
    style.paperStyle = QStringLiteral("grid");
    Decoration deco;
    deco.id = QStringLiteral("d");
    deco.resourceId = QStringLiteral("star");
    NoteMeta m(QStringLiteral("T"), false, NoteKind::task, std::nullopt, {},
               {.aliases = {QStringLiteral("alt")},
                .hidden = true,
                .headerPresetId = QString(),
                .subtitle = QString(),
                .authorLine = QStringLiteral("me"),
                .abstractText = QStringLiteral("abs"),
                .coverImageId = QStringLiteral("img"),
                .customPresetId = QStringLiteral("cp"),
                .dropCapEnabled = true,
                .titleAlign = QStringLiteral("center"),
                .pageZoom = 1.25,
                .dueDateMs = 99,
                .styleOverride = style});
    m.aiTopic = json::parseObject(QStringLiteral(R"({"z":1,"a":2})"));
    m.decorations = QList<Decoration>{deco};
    m.taskStatus = QStringLiteral("completed");
    NoteEntry e(QStringLiteral("n.md.enc"), std::move(m), QString());

    const json::Object doc = buildPrimaryDocument(QStringLiteral("n"), e, docMap(), 500);
    EXPECT_EQ(metaText(doc),
              QStringLiteral(R"({"title":"T","aliases":["alt"],"created_at":500,"updated_at":500,"status":"hidden",)"
                             R"("pinned":false,"kind":"task","sort_hints":{},"flags":{},"header_preset_id":"",)"
                             R"("author_line":"me","abstract_text":"abs","cover_image_id":"img","custom_preset_id":"cp",)"
                             R"("title_align":"center","drop_cap_enabled":true,"page_zoom":1.25,"due_date_ms":99,)"
                             R"("ai_topic":{"z":1,"a":2},"style_override":{"paper_style":"grid"},)"
                             R"("decorations":[{"id":"d","kind":"sticker","resource_id":"star",)"
                             R"("anchor":{"block_id":null,"rel":"free","dx":0.0,"dy":0.0},)"
                             R"("transform":{"scale":1.0,"rotation":0.0,"z_index":0,"opacity":1.0},"locked":false}]})"));
}

TEST_F(PrimaryDocumentTest, EmptyOverrideEmptyDecorationsAndUnitZoomAreLeftOut) {
    NoteMeta m(QStringLiteral("T"), false, NoteKind::note, 1, {},
               {.pageZoom = 1.0, .styleOverride = NoteStyleOverride()});
    m.decorations = QList<Decoration>();
    NoteEntry e(QStringLiteral("n.md.enc"), std::move(m), QString());
    EXPECT_EQ(metaText(buildPrimaryDocument(QStringLiteral("n"), e, docMap(), 2)),
              QStringLiteral(R"({"title":"T","created_at":1,"updated_at":2,"status":"active","pinned":false,)"
                             R"("kind":"note","sort_hints":{},"flags":{}})"));

    // A zoom JSON cannot hold must not make the save fail.
    e.meta.pageZoom = std::nan("");
    EXPECT_NO_THROW(json::write(buildPrimaryDocument(QStringLiteral("n"), e, docMap(), 2)));
}

TEST_F(PrimaryDocumentTest, LegacyTagsBecomeUserStaticAssignmentsStampedWithTheUpdateTime) {
    NoteEntry e(QStringLiteral("n.md.enc"),
                NoteMeta(QStringLiteral("T"), false, NoteKind::note, 1, {QStringLiteral("a"), QStringLiteral("b")},
                         {.hasNp = true}),
                QString());
    const json::Object doc = buildPrimaryDocument(QStringLiteral("n"), e, docMap(), 777);
    EXPECT_EQ(json::write(doc.at("tags")),
              QStringLiteral(R"({"assignments":[{"tag_id":"a","kind":"static","source":"user","confirmed":true,)"
                             R"("created_at":777},{"tag_id":"b","kind":"static","source":"user","confirmed":true,)"
                             R"("created_at":777}],"policy":{"dynamic_enabled":true,"allow_multi_parent":false},)"
                             R"("styles":{}})"));
    EXPECT_EQ(json::write(doc.at("security").at("secondary_lock")),
              QStringLiteral(R"({"required":true,"title_visible":true,"cache_policy":"session"})"));
}

TEST_F(PrimaryDocumentTest, StructuredTagsWriteFullAssignmentsAndPolicy) {
    NoteTags tags;
    TagAssignment a;
    a.tagId = QStringLiteral("x");
    a.kind = TagKind::dynamic;
    a.source = TagSource::ai;
    a.confidence = 0.5;
    a.createdAt = 3;
    tags.assignments = {a};
    tags.policy.maxTags = 4;
    tags.styles = json::parseObject(QStringLiteral(R"({"x":{}})"));
    NoteEntry e(QStringLiteral("n.md.enc"),
                NoteMeta(QStringLiteral("T"), false, NoteKind::note, 1, {QStringLiteral("ignored")}, {.tagsV2 = tags}),
                QString());
    EXPECT_EQ(json::write(buildPrimaryDocument(QStringLiteral("n"), e, docMap(), 9).at("tags")),
              QStringLiteral(R"({"assignments":[{"tag_id":"x","kind":"dynamic","source":"ai","visibility":"public",)"
                             R"("confidence":0.5,"confirmed":true,"created_at":3}],"policy":{"auto_suggest":true,)"
                             R"("max_tags":4,"inherit_parent_tags":false,"dynamic_enabled":true,)"
                             R"("allow_multi_parent":false},"styles":{}})"));
}

TEST_F(PrimaryDocumentTest, DocumentMapIsCopiedInOrderBehindTheFixedPayloadKind) {
    NoteEntry e(QStringLiteral("n.md.enc"), NoteMeta(QStringLiteral("T"), false, NoteKind::note, 1, {}), QString());
    const json::Object map = json::parseObject(
        QStringLiteral(R"({"payload_kind":"blocks_v1_sub","extra":{"k":1},"root":[],"blocks":{},"z":null})"));
    EXPECT_EQ(json::write(buildPrimaryDocument(QStringLiteral("n"), e, map, 9).at("doc")),
              QStringLiteral(R"({"payload_kind":"blocks_v2_primary","extra":{"k":1},"root":[],"blocks":{},"z":null})"));
}

TEST(PrimaryDocumentAcceptance, ChecksOnlyTheIdentity) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {R"({"format":"qvnote.primary","schema_version":5})", nullptr},
        {R"({"schema":"blocks_v1_primary"})", nullptr},
        {R"({"format":"other","schema":"blocks_v1_primary"})", nullptr},
        {R"({"format":"qvnote.draft"})", "Unknown schema: qvnote.draft (expected qvnote.primary or blocks_v1_primary)"},
        {R"({"schema":"blocks_v0"})", "Unknown schema: blocks_v0 (expected qvnote.primary or blocks_v1_primary)"},
        {R"({"format":null,"schema":"x"})", "Unknown schema: x (expected qvnote.primary or blocks_v1_primary)"},
        {R"({"format":2})", "Unknown schema: 2 (expected qvnote.primary or blocks_v1_primary)"},
        {R"({"meta":{}})", "Unknown schema: null (expected qvnote.primary or blocks_v1_primary)"},
        {R"({"format":"QVNOTE.PRIMARY"})",
         "Unknown schema: QVNOTE.PRIMARY (expected qvnote.primary or blocks_v1_primary)"},
    };
    for (const auto& c : cases) {
        const json::Object doc = json::parseObject(QString::fromUtf8(c.json));
        EXPECT_EQ(isPrimaryDocumentAccepted(doc), c.error == nullptr) << c.json;
        try {
            checkPrimaryDocumentAccepted(doc);
            EXPECT_EQ(c.error, nullptr) << c.json;
        } catch (const StateError& e) {
            ASSERT_NE(c.error, nullptr) << c.json;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
}

TEST_F(PrimaryDocumentTest, MetaReadBackFromADocumentWritesTheSameDocumentAgain) {
    NoteStyleOverride style;
    style.paperStyle = QStringLiteral("grid");
    Decoration deco;
    deco.id = QStringLiteral("d");
    deco.resourceId = QStringLiteral("star");
    NoteTags tags;
    tags.addUserTag(QStringLiteral("tag-1"));
    NoteMeta m(QStringLiteral("T"), true, NoteKind::task, 400, {},
               {.aliases = {QStringLiteral("alt")},
                .hidden = true,
                .hasNp = true,
                .headerPresetId = QStringLiteral("hp"),
                .subtitle = QStringLiteral("sub"),
                .authorLine = QStringLiteral("me"),
                .abstractText = QStringLiteral("abs"),
                .coverImageId = QStringLiteral("img"),
                .customPresetId = QStringLiteral("cp"),
                .dropCapEnabled = true,
                .titleAlign = QStringLiteral("center"),
                .pageZoom = 1.25,
                .dueDateMs = 99,
                .styleOverride = style,
                .tagsV2 = tags});
    m.aiTopic = json::parseObject(QStringLiteral(R"({"z":1})"));
    m.decorations = QList<Decoration>{deco};
    NoteEntry e(QStringLiteral("n.md.enc"), std::move(m), QString());
    const json::Object doc = buildPrimaryDocument(QStringLiteral("n"), e, docMap(), 500);

    NoteEntry back(QStringLiteral("n.md.enc"), noteMetaFromPrimaryDocument(doc), QString());
    EXPECT_TRUE(back.meta.hasNp);
    EXPECT_EQ(back.meta.updatedMs, 500);
    EXPECT_EQ(json::write(buildPrimaryDocument(QStringLiteral("n"), back, docMap(), 500)), json::write(doc));
    // A member of the wrong type is refused rather than dropped.
    json::Object bad = doc;
    bad["meta"].as_object()["subtitle"] = 5;
    EXPECT_THROW(noteMetaFromPrimaryDocument(bad), TypeError);
}

TEST_F(PrimaryDocumentTest, DecorationEntriesThatDoNotReadAreWrittenBackAfterTheOthers) {
    NoteEntry e(QStringLiteral("n.md.enc"), NoteMeta(QStringLiteral("T"), false, NoteKind::note, 100, {}), QString());
    json::Object doc = buildPrimaryDocument(QStringLiteral("n"), e, docMap(), 500);
    const json::Value newer = json::parse(QStringLiteral(R"({"id":"x","kind":"hologram","resource_id":"r"})"));
    const json::Value known = json::parse(QStringLiteral(
        R"({"id":"d","kind":"sticker","resource_id":"star","anchor":{"block_id":null,"rel":"free","dx":0.0,"dy":0.0},)"
        R"("transform":{"scale":1.0,"rotation":0.0,"z_index":0,"opacity":1.0},"locked":false})"));
    doc["meta"].as_object()["decorations"] = json::Array{newer, known, json::Value(7)};

    NoteEntry back(QStringLiteral("n.md.enc"), noteMetaFromPrimaryDocument(doc), QString());
    ASSERT_TRUE(back.meta.decorations);
    EXPECT_EQ(back.meta.decorations->size(), 1);
    const json::Object again = buildPrimaryDocument(QStringLiteral("n"), back, docMap(), 500);
    EXPECT_EQ(again.at("meta").as_object().at("decorations"), (json::Array{known, newer, json::Value(7)}));
    // The readable ones removed by the editor: the others keep the key.
    back.meta.decorations = QList<Decoration>();
    EXPECT_EQ(buildPrimaryDocument(QStringLiteral("n"), back, docMap(), 500).at("meta").as_object().at("decorations"),
              (json::Array{newer, json::Value(7)}));
}
