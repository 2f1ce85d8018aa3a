#include "services/notes/legacy_note_text.h"

#include "core/tags/tag_names.h"
#include "core/tags/tag_service_v2.h"
#include "utils/log.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// The tests' own tag service, standing in for the open vault's.
TagServiceV2& tags() {
    static TagServiceV2 service;
    return service;
}

// Its names, as the vault's note service hands them in.
TagNames& names() {
    static ServiceTagNames names(&tags());
    return names;
}

std::unique_ptr<NoteEntry> parse(const QString& text, const QString& file = QStringLiteral("/v/notes/a.md.enc")) {
    return LegacyNoteText::parse(file, text, &tags());
}

class LegacyNoteTextTest : public ::testing::Test {
protected:
    // No vault session here: the tests' tag service stands in for the vault's.
    void SetUp() override { tags().resetForTesting(); }
    void TearDown() override { tags().resetForTesting(); }
};

}  // namespace

TEST_F(LegacyNoteTextTest, WithoutFrontMatterEverythingIsBody) {
    for (const QString& text : {QStringLiteral("  \nhello"), QStringLiteral("---\ntitle: x\nnever closed")}) {
        auto e = parse(text);
        EXPECT_EQ(e->meta.title, "Untitled");
        EXPECT_EQ(e->meta.kind, NoteKind::note);
        EXPECT_EQ(e->text, text);
        EXPECT_DOUBLE_EQ(e->meta.pageZoom, 1.0);
        EXPECT_FALSE(e->masked);
    }
}

TEST_F(LegacyNoteTextTest, ReadsKeysAndValues) {
    auto e = parse(QStringLiteral("---\r\n"
                                  "Title :  Plan: phase 2  \n"
                                  "KIND: Diary\n"
                                  "tags: [alpha, beta]\n"
                                  "aliases: [\"A\", \" \", \"B\"]\n"
                                  "pinned: TRUE\n"
                                  "hasNp: true\n"
                                  "createdMs: 12\n"
                                  "updated: notanumber\n"
                                  "page_zoom: 9\n"
                                  ": nokey\n"
                                  "noline\n"
                                  "---\n\nbody"));
    EXPECT_EQ(e->meta.title, "Plan: phase 2");
    EXPECT_EQ(e->meta.kind, NoteKind::journal);
    EXPECT_EQ(e->meta.legacyTags(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(e->meta.aliases, (QStringList{"A", "B"}));
    EXPECT_TRUE(e->meta.pinned);
    EXPECT_TRUE(e->meta.hasNp);
    EXPECT_EQ(e->meta.createdMs, 12);
    EXPECT_FALSE(e->meta.updatedMs.has_value());
    EXPECT_DOUBLE_EQ(e->meta.pageZoom, 4.0);
    EXPECT_EQ(e->text, "\n\nbody");
    ASSERT_TRUE(e->meta.tagsV2.has_value());
    ASSERT_EQ(e->meta.tagsV2->assignments.size(), 2);
    const TagAssignment& a = e->meta.tagsV2->assignments[0];
    EXPECT_EQ(a.tagId, "alpha");
    EXPECT_EQ(a.source, TagSource::import_);
    EXPECT_EQ(a.confidence, 1.0);
    EXPECT_EQ(a.evidence, "Migrated from v1 tags");
}

TEST_F(LegacyNoteTextTest, TagListForms) {
    struct Case {
        QString value;
        QStringList tags;
    };
    const Case cases[] = {
        {"[a, b c]", {"a", "b c"}},
        {"x、y,z", {"x", "y", "z"}},
        {"[\"one\", \"  \"]", {"one"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        auto e = parse(QStringLiteral("---\ntags: %1\n---\n").arg(c.value));
        EXPECT_EQ(e->meta.legacyTags(), c.tags) << c.value.toStdString();
    }
    EXPECT_DOUBLE_EQ(parse("---\npage_zoom: 0.1\n---\n")->meta.pageZoom, 0.25);
    EXPECT_DOUBLE_EQ(parse("---\npage_zoom: wide\n---\n")->meta.pageZoom, 1.0);
}

TEST_F(LegacyNoteTextTest, MigrationResolvesThroughALoadedTagService) {
    tags().bindLoadedGraph({});
    log::Capture capture;
    auto e = parse(QStringLiteral("---\ntags: [Work, work]\nupdated: 500\n---\n"));
    ASSERT_EQ(e->meta.tagsV2->assignments.size(), 1);
    EXPECT_EQ(e->meta.tagsV2->assignments[0].createdAt, 500);
    EXPECT_TRUE(capture.contains("Skip duplicate tag: work"));
}

TEST_F(LegacyNoteTextTest, SerializeRoundTrip) {
    NoteMetaOptions o;
    o.aliases = {"Alias"};
    o.hidden = true;
    o.hasNp = true;
    o.updatedMs = 20;
    o.headerPresetId = QString();
    o.subtitle = QStringLiteral("Sub");
    o.titleAlign = QStringLiteral("center");
    o.dropCapEnabled = true;
    o.pageZoom = 1.5;
    o.enc = true;
    o.alg = QStringLiteral("aes-gcm");
    o.salt = QStringLiteral("c2FsdA==");
    o.nonce = QStringLiteral("bm9uY2U=");
    o.mac = QStringLiteral("bWFj");
    NoteStyleOverride style;
    style.paperStyle = QStringLiteral("grid");
    o.styleOverride = style;
    NoteMeta meta(QStringLiteral("Title"), true, NoteKind::task, 10, {"t1", "t2"}, o);
    const QString text = LegacyNoteText::serialize(meta, QStringLiteral("Body"), names());
    EXPECT_TRUE(text.startsWith("---\ntitle: Title\naliases: [\"Alias\"]\n"));
    EXPECT_TRUE(text.contains("\npage_zoom: 1.5\n"));
    EXPECT_TRUE(text.endsWith("---\n\nBody"));

    auto e = parse(text);
    EXPECT_EQ(e->meta.title, "Title");
    EXPECT_EQ(e->meta.aliases, meta.aliases);
    EXPECT_EQ(e->meta.tags(names()), meta.tags(names()));
    EXPECT_TRUE(e->meta.pinned);
    EXPECT_TRUE(e->meta.hidden);
    EXPECT_TRUE(e->meta.hasNp);
    EXPECT_EQ(e->meta.kind, NoteKind::task);
    EXPECT_EQ(e->meta.createdMs, 10);
    EXPECT_EQ(e->meta.updatedMs, 20);
    EXPECT_EQ(e->meta.headerPresetId, QString());
    EXPECT_EQ(e->meta.subtitle, "Sub");
    EXPECT_EQ(e->meta.titleAlign, "center");
    EXPECT_TRUE(e->meta.dropCapEnabled);
    EXPECT_DOUBLE_EQ(e->meta.pageZoom, 1.5);
    EXPECT_EQ(e->meta.styleOverride, meta.styleOverride);
    EXPECT_TRUE(e->meta.enc);
    EXPECT_EQ(e->meta.alg, "aes-gcm");
    EXPECT_EQ(e->meta.salt.get(), "c2FsdA==");
    EXPECT_EQ(e->meta.nonce.get(), "bm9uY2U=");
    EXPECT_EQ(e->meta.mac.get(), "bWFj");
    EXPECT_EQ(e->text, "\n\nBody");
    // The parse migrated the plain tags, so the text now also holds "tags_v2"; from here on it is stable.
    const QString again = LegacyNoteText::serialize(e->meta, QStringLiteral("Body"), names());
    EXPECT_TRUE(again.contains("\ntags_v2: {"));
    EXPECT_EQ(LegacyNoteText::serialize(parse(again)->meta, QStringLiteral("Body"), names()), again);

    const NoteMeta plain(QStringLiteral("P"), false, NoteKind::note, std::nullopt, {});
    const QString p = LegacyNoteText::serialize(plain, {}, names());
    EXPECT_EQ(p, "---\ntitle: P\nkind: note\n---\n\n");
}

TEST_F(LegacyNoteTextTest, LineBreaksInValuesCannotInjectKeys) {
    NoteMetaOptions o;
    o.subtitle = QStringLiteral("a\r\nhas_np: true");
    NoteMeta meta(QStringLiteral("Evil\npinned: true\n---\ninjected"), false, NoteKind::note, std::nullopt, {}, o);
    const QString text = LegacyNoteText::serialize(meta, QStringLiteral("real body"), names());
    auto e = parse(text);
    EXPECT_EQ(e->meta.title, "Evil pinned: true --- injected");
    EXPECT_EQ(e->meta.subtitle, "a has_np: true");
    EXPECT_FALSE(e->meta.pinned);
    EXPECT_FALSE(e->meta.hasNp);
    EXPECT_EQ(e->text, "\n\nreal body");
}

TEST_F(LegacyNoteTextTest, FingerprintFollowsEditableFields) {
    NoteEntry enc(QStringLiteral("/v/notes/a.md.enc"), NoteMeta(QStringLiteral("T"), false, NoteKind::note, 1, {}), "b1");
    NoteEntry md(QStringLiteral("/v/a.md"), NoteMeta(QStringLiteral("T"), false, NoteKind::note, 1, {}), "b1");
    const quint64 e0 = LegacyNoteText::fingerprint(enc, names());
    const quint64 m0 = LegacyNoteText::fingerprint(md, names());
    enc.text = md.text = QStringLiteral("b2");
    EXPECT_EQ(LegacyNoteText::fingerprint(enc, names()), e0);
    EXPECT_NE(LegacyNoteText::fingerprint(md, names()), m0);

    enc.meta.updatedMs = 99;  // times are not part of it
    enc.meta.aliases = {"x"};
    EXPECT_EQ(LegacyNoteText::fingerprint(enc, names()), e0);
    enc.meta.pageZoom = 1.1;
    EXPECT_NE(LegacyNoteText::fingerprint(enc, names()), e0);
    enc.meta.pageZoom = 1.0;
    enc.meta.subtitle = QString();  // set but empty differs from unset
    EXPECT_NE(LegacyNoteText::fingerprint(enc, names()), e0);
}
