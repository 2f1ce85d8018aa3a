#include "core/sticker/sticker_catalogue.h"

#include "core/decoration/visuals/decoration_resources.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

QStringList idsOf(const StickerPack& p) {
    QStringList out;
    for (const StickerSpec& s : p.items) out << s.id;
    return out;
}

json::Object extrasOf(const Decoration& d) { return d.extras.value_or(json::Object()); }

}  // namespace

TEST(StickerCatalogue, PacksInOrderWithTheirItems) {
    const QList<StickerPack> packs = StickerPackRegistry::allPacks();
    QStringList ids;
    for (const StickerPack& p : packs) ids << p.id;
    EXPECT_EQ(ids, (QStringList{"builtin.stickers", "builtin.stamps", "builtin.tape", "builtin.stickyNotes", "user.library"}));
    EXPECT_EQ(packs[0].items.size(), 12);
    EXPECT_EQ(packs[1].items.size(), 10);
    EXPECT_EQ(idsOf(packs[2]), (QStringList{"tape-yellow-solid", "tape-pink-solid", "tape-green-solid", "tape-blue-solid",
                                            "tape-yellow-stripe", "tape-pink-stripe", "tape-green-stripe", "tape-blue-stripe"}));
    EXPECT_TRUE(packs[4].items.isEmpty());
    EXPECT_EQ(StickerPackRegistry::byId("builtin.tape")->displayName(true), QStringLiteral("胶带"));
    EXPECT_EQ(StickerPackRegistry::byId("nope"), nullptr);
    // Every id is unique across the packs and the placeholders, and every glyph is in the icon font.
    QSet<QString> seen;
    for (const StickerPack& p : packs) {
        EXPECT_TRUE(stickerGlyphCodePoint(p.icon)) << p.icon.toStdString();
        for (const StickerSpec& s : p.items) {
            EXPECT_FALSE(seen.contains(s.id)) << s.id.toStdString();
            seen.insert(s.id);
            EXPECT_EQ(s.packId, p.id);
            if (s.icon) {
                EXPECT_TRUE(stickerGlyphCodePoint(*s.icon)) << s.icon->toStdString();
            }
        }
    }
    for (const StickerSpec& s : placeholderStickers()) {
        EXPECT_FALSE(s.packId);
        ASSERT_TRUE(s.icon);
        EXPECT_TRUE(stickerGlyphCodePoint(*s.icon)) << s.icon->toStdString();
    }
    EXPECT_EQ(placeholderStickers().size(), 16);
}

TEST(StickerCatalogue, LookupsByResourceId) {
    const std::optional<StickerSpec> pink = StickerPackRegistry::findSpecByResourceId("sticky-note-pink");
    ASSERT_TRUE(pink);
    EXPECT_EQ(pink->packId, QStringLiteral("builtin.stickyNotes")) << "the pack's spec, not the placeholder's";
    EXPECT_FALSE(StickerPackRegistry::findSpecByResourceId("user-0b7e8c1e-2a51-4c3c-9c55-000000000000"));
    struct Case {
        const char* id;
        std::optional<QString> icon;
    };
    const Case cases[] = {{"sticker-heart", QStringLiteral("favorite")},
                          {"placeholder-coffee", QStringLiteral("local_cafe")},
                          {"stamp-paid", QStringLiteral("payments")},
                          {"tape-pink-solid", std::nullopt},
                          {"no-such-id", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(iconForResourceId(c.id), c.icon) << c.id;
}

TEST(StickerCatalogue, DecorationsFromSpecsPerPack) {
    struct Case {
        const char* id;
        DecorationKind kind;
        const char* extras;  // JSON of the expected extras, pack id included
    };
    const Case cases[] = {
        {"sticker-star", DecorationKind::sticker, R"({"tint_color":"#FFB300","pack_id":"builtin.stickers"})"},
        {"stamp-urgent", DecorationKind::sticker,
         R"({"render":"stamp","stamp_border":true,"tint_color":"#C62828","stamp_shape":"starburst","pack_id":"builtin.stamps"})"},
        {"tape-blue-stripe", DecorationKind::sticker,
         R"({"render":"tape","tape_color":"#90CAF9","tape_pattern":"stripe","pack_id":"builtin.tape"})"},
        {"sticky-note-green", DecorationKind::stickyNote,
         R"({"pack_id":"builtin.stickyNotes","bg_color":"#C5E1A5","text_color":"#212121","text":""})"},
    };
    for (const Case& c : cases) {
        const Decoration d = buildDecorationFromSpec(*StickerPackRegistry::findSpecByResourceId(c.id));
        EXPECT_TRUE(d.id.isEmpty()) << c.id;
        EXPECT_EQ(d.kind, c.kind) << c.id;
        EXPECT_EQ(d.resourceId, QString::fromLatin1(c.id));
        EXPECT_EQ(d.anchor, (DecorationAnchor{std::nullopt, AnchorRelation::free, 0, 0}));
        EXPECT_EQ(d.transform, DecorationTransform());
        EXPECT_FALSE(d.locked);
        EXPECT_EQ(extrasOf(d), json::parseObject(QString::fromLatin1(c.extras))) << c.id;
    }
    // A library image carries only its pack; a spec without params or pack has no extras at all.
    const StickerSpec library{QStringLiteral("user-abc"), std::nullopt, StickerCategory::basic, std::nullopt, kUserLibraryPackId};
    EXPECT_EQ(extrasOf(buildDecorationFromSpec(library)), json::parseObject(R"({"pack_id":"user.library"})"));
    EXPECT_FALSE(buildDecorationFromSpec(placeholderStickers().front()).extras);

    const Decoration stamp = previewDecoration(*StickerPackRegistry::findSpecByResourceId("stamp-done"));
    EXPECT_EQ(stamp.id, QStringLiteral("preview-stamp-done"));
    EXPECT_FALSE(extrasOf(stamp).contains("pack_id"));
    EXPECT_EQ(stamp.extraText("render"), QStringLiteral("stamp"));
    const Decoration note = previewDecoration(*StickerPackRegistry::findSpecByResourceId("sticky-note-blue"));
    EXPECT_EQ(extrasOf(note), json::parseObject(R"({"bg_color":"#90CAF9","text_color":"#212121","text":""})"));
}

TEST(StickerCatalogue, IdsOfTheEarlierPickerDrawAsCatalogueSpecsAndStayStored) {
    struct Case {
        const char* stored;
        const char* drawnAs;
    };
    const Case cases[] = {{"star", "sticker-star"},   {"heart", "sticker-heart"}, {"check", "sticker-check"},
                          {"flag", "sticker-flag"},   {"idea", "sticker-lightbulb"}, {"pin", "sticker-bookmark"},
                          {"tape", "tape-blue-solid"}};
    for (const Case& c : cases) {
        Decoration d;
        d.id = QStringLiteral("d1");
        d.resourceId = QString::fromLatin1(c.stored);
        const Decoration drawn = decorationForDrawing(d);
        EXPECT_EQ(drawn.resourceId, QString::fromLatin1(c.drawnAs)) << c.stored;
        EXPECT_TRUE(drawn.extras) << c.stored << ": the spec's defaults fill in";
        EXPECT_EQ(d.resourceId, QString::fromLatin1(c.stored)) << "the stored decoration is untouched";
        // The painters below this layer see the same resolution.
        ASSERT_TRUE(decorationResources().forDrawing);
        EXPECT_EQ(decorationResources().forDrawing(d), drawn);
    }
    // A stored extra wins over the spec's default; ids of today pass through unchanged.
    Decoration tinted;
    tinted.resourceId = QStringLiteral("heart");
    tinted.extras = json::parseObject(R"({"tint_color":"#00FF00"})");
    EXPECT_EQ(decorationForDrawing(tinted).extraText("tint_color"), QStringLiteral("#00FF00"));
    Decoration today;
    today.resourceId = QStringLiteral("sticker-fire");
    EXPECT_EQ(decorationForDrawing(today), today);
    EXPECT_EQ(decorationResources().iconForResourceId(QStringLiteral("sticker-heart"))->codePoint, char32_t(0xE87D));
}
