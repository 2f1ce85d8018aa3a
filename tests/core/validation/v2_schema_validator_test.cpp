#include "core/validation/v2_schema_validator.h"
#include "utils/json.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const char* kValid = R"({
  "format": "qvnote.primary", "schema_version": 2, "note_id": "0f8fad5b-d9cb-469f-a165-70867728950e",
  "meta": {"title": "T", "created_at": 1, "updated_at": 2, "status": "active", "pinned": false, "kind": "note",
    "decorations": [{"id": "d", "kind": "sticker", "resource_id": "r", "anchor": {"rel": "before"},
      "transform": {"scale": 1, "opacity": 0.5},
      "extras": {"text": "x", "pack_id": "p", "bg_color": "#ffffff", "text_color": "AABBCCDD", "tint_color": "123456",
        "tape_color": "#00000000", "sha256": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "render": "stamp", "tape_pattern": "solid", "stamp_border": true, "stamp_shape": "oval", "stamp_font": "serif",
        "stamp_text_pos": "arc", "polaroid_filter": "sepia", "photo_filter": "none"}}],
    "style_override": {"show_decorations": true, "decoration_density": "normal", "favorite_pack_ids": ["p"]}},
  "doc": {"payload_kind": "blocks_v2_primary", "root": ["b1", "h"], "blocks": {
    "b1": {"id": "b1", "type": "paragraph", "content": {"text": "h\u00e9llo \ud83d\ude00", "spans": [{"kind": "bold", "start": 0, "end": 8}]}, "attrs": {}},
    "h": {"id": "h", "type": "hr", "content": {}}}},
  "security": {"secondary_lock": {"required": false, "title_visible": true, "cache_policy": "session"}},
  "resources": {"items": {"r1": {"kind": "image"}, "odd": 5}},
  "refs": {"declared": {"k": {"ref_id": "k", "target": {"note_id": "0F8FAD5B-D9CB-469F-A165-70867728950E"}, "mode": "embed"}}},
  "tags": {"assignments": [{"tag_id": "t", "kind": "static", "source": "user", "confidence": 1, "confirmed": true}, 7],
    "policy": {"dynamic_enabled": true, "allow_multi_parent": false}}
})";

json::Object valid() { return json::parseObject(QString::fromUtf8(kValid)); }

// Sets (or, with a null value text, removes) the member at a JSON pointer.
void put(json::Object& doc, std::string_view pointer, const char* valueJson) {
    const size_t slash = pointer.rfind('/');
    json::Value root = doc;
    json::Value& parent = slash == 0 ? root : root.at_pointer(pointer.substr(0, slash));
    const std::string key(pointer.substr(slash + 1));
    if (parent.is_array()) {
        parent.as_array().at(std::stoul(key)) = json::parseUtf8(valueJson);
    } else if (!valueJson) {
        parent.as_object().erase(key);
    } else {
        parent.as_object()[key] = json::parseUtf8(valueJson);
    }
    doc = root.as_object();
}

struct Case {
    const char* pointer;
    const char* value;  // nullptr removes the member
    const char* code;
    const char* path;
    const char* message;
    bool warning = false;
};

// Each row breaks one thing in a valid document and names the one finding it must give.
const Case kCases[] = {
    {"/format", R"("qvnote.draft")", "INVALID_FORMAT", "format", R"(format must be "qvnote.primary", got: qvnote.draft)"},
    {"/format", nullptr, "INVALID_FORMAT", "format", R"(format must be "qvnote.primary", got: null)"},
    {"/schema_version", "3", "INVALID_SCHEMA_VERSION", "schema_version", "schema_version must be 2, got: 3"},
    {"/schema_version", "1.5", "INVALID_SCHEMA_VERSION", "schema_version", "schema_version must be 2, got: 1.5"},
    {"/schema_version", R"("2")", "INVALID_SCHEMA_VERSION", "schema_version", "schema_version must be 2, got: 2"},
    {"/note_id", R"("0f8fad5b-d9cb-369f-a165-70867728950e")", "INVALID_NOTE_ID", "note_id",
     "note_id must be a valid UUID, got: 0f8fad5b-d9cb-369f-a165-70867728950e"},
    {"/note_id", R"("0f8fad5b-d9cb-469f-c165-70867728950e")", "INVALID_NOTE_ID", "note_id",
     "note_id must be a valid UUID, got: 0f8fad5b-d9cb-469f-c165-70867728950e"},
    {"/note_id", "12", "INVALID_NOTE_ID", "note_id", "note_id must be a valid UUID, got: 12"},
    {"/meta", "null", "MISSING_META", "meta", "meta section is required"},
    {"/meta", "[]", "INVALID_META_TYPE", "meta", "meta must be an object"},
    {"/doc", nullptr, "MISSING_DOC", "doc", "doc section is required"},
    {"/meta/title", "5", "INVALID_TITLE_TYPE", "meta.title", "title must be a string"},
    {"/meta/created_at", "0", "INVALID_CREATED_AT", "meta.created_at", "created_at must be a positive integer timestamp"},
    {"/meta/created_at", "1.0", "INVALID_CREATED_AT", "meta.created_at", "created_at must be a positive integer timestamp"},
    {"/meta/updated_at", nullptr, "INVALID_UPDATED_AT", "meta.updated_at", "updated_at must be a positive integer timestamp"},
    {"/meta/created_at", "5", "UPDATED_BEFORE_CREATED", "meta.updated_at", "updated_at must be >= created_at", true},
    {"/meta/status", R"("gone")", "INVALID_STATUS", "meta.status",
     "status must be one of {active, hidden, archived, deleted}, got: gone"},
    {"/meta/pinned", "1", "INVALID_PINNED_TYPE", "meta.pinned", "pinned must be a boolean"},
    {"/meta/kind", "2", "INVALID_KIND", "meta.kind",
     "kind must be one of {note, task, project, meeting, reference, journal, diary, idea, other}, got: 2"},
    {"/meta/style_override", R"("x")", "INVALID_STYLE_OVERRIDE_TYPE", "meta.style_override",
     "style_override must be an object"},
    {"/meta/style_override/show_decorations", R"("yes")", "INVALID_SHOW_DECORATIONS_TYPE",
     "meta.style_override.show_decorations", "show_decorations must be a boolean"},
    {"/meta/style_override/decoration_density", R"("lots")", "INVALID_DECORATION_DENSITY",
     "meta.style_override.decoration_density", "decoration_density must be one of {unlimited, normal, minimal}, got: lots"},
    {"/meta/style_override/favorite_pack_ids", "{}", "INVALID_FAVORITE_PACK_IDS_TYPE",
     "meta.style_override.favorite_pack_ids", "favorite_pack_ids must be an array"},
    {"/meta/style_override/favorite_pack_ids", R"(["  "])", "INVALID_FAVORITE_PACK_ID_ENTRY",
     "meta.style_override.favorite_pack_ids[0]", "favorite_pack_ids entries must be non-empty strings"},
    {"/meta/decorations", "{}", "INVALID_DECORATIONS_TYPE", "meta.decorations", "decorations must be an array"},
    {"/meta/decorations/0", "3", "INVALID_DECORATION_TYPE", "meta.decorations[0]", "decoration must be an object"},
    {"/meta/decorations/0/id", R"("")", "INVALID_DECORATION_ID", "meta.decorations[0].id", "id must be a non-empty string"},
    {"/meta/decorations/0/kind", nullptr, "INVALID_DECORATION_KIND", "meta.decorations[0].kind",
     "kind must be one of {sticker, tape, stamp, sticky_note}, got: null"},
    {"/meta/decorations/0/resource_id", nullptr, "INVALID_DECORATION_RESOURCE_ID", "meta.decorations[0].resource_id",
     "resource_id must be a non-empty string"},
    {"/meta/decorations/0/anchor/rel", R"("under")", "INVALID_ANCHOR_REL", "meta.decorations[0].anchor.rel",
     "anchor.rel must be one of {before, after, overlay, free}, got: under"},
    {"/meta/decorations/0/anchor", "[]", "INVALID_ANCHOR_TYPE", "meta.decorations[0].anchor", "anchor must be an object"},
    {"/meta/decorations/0/transform/scale", "5.01", "INVALID_TRANSFORM_SCALE", "meta.decorations[0].transform.scale",
     "transform.scale must be a number in [0.1, 5.0]"},
    {"/meta/decorations/0/transform/opacity", "-0.1", "INVALID_TRANSFORM_OPACITY",
     "meta.decorations[0].transform.opacity", "transform.opacity must be a number in [0.0, 1.0]"},
    {"/meta/decorations/0/transform", "1", "INVALID_TRANSFORM_TYPE", "meta.decorations[0].transform",
     "transform must be an object"},
    {"/meta/decorations/0/extras", "[]", "INVALID_DECORATION_EXTRAS_TYPE", "meta.decorations[0].extras",
     "extras must be an object"},
    {"/meta/decorations/0/extras/pack_id", "1", "INVALID_DECORATION_EXTRAS_STRING", "meta.decorations[0].extras.pack_id",
     "pack_id must be a string"},
    {"/meta/decorations/0/extras/tint_color", "1", "INVALID_DECORATION_EXTRAS_STRING",
     "meta.decorations[0].extras.tint_color", "tint_color must be a string"},
    {"/meta/decorations/0/extras/bg_color", R"("#abcd")", "INVALID_DECORATION_EXTRAS_HEX",
     "meta.decorations[0].extras.bg_color", "bg_color should be a hex color (#RRGGBB or #AARRGGBB)", true},
    {"/meta/decorations/0/extras/sha256", "7", "INVALID_DECORATION_EXTRAS_SHA256_TYPE",
     "meta.decorations[0].extras.sha256", "sha256 must be a string", true},
    {"/meta/decorations/0/extras/sha256", R"("0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef")",
     "INVALID_DECORATION_EXTRAS_SHA256_FORMAT", "meta.decorations[0].extras.sha256",
     "sha256 must be 64-char lowercase hex; backfill will repair", true},
    {"/meta/decorations/0/extras/render", R"("paint")", "INVALID_DECORATION_EXTRAS_RENDER",
     "meta.decorations[0].extras.render", "render must be one of {stamp, tape, sticker, polaroid}, got: paint"},
    {"/meta/decorations/0/extras/tape_pattern", "1", "INVALID_DECORATION_EXTRAS_TAPE_PATTERN",
     "meta.decorations[0].extras.tape_pattern", "tape_pattern must be one of {solid, stripe}, got: 1"},
    {"/meta/decorations/0/extras/stamp_border", R"("no")", "INVALID_DECORATION_EXTRAS_STAMP_BORDER",
     "meta.decorations[0].extras.stamp_border", "stamp_border must be a boolean"},
    {"/meta/decorations/0/extras/stamp_shape", R"("square")", "INVALID_DECORATION_EXTRAS_STAMP_SHAPE",
     "meta.decorations[0].extras.stamp_shape",
     "stamp_shape must be one of {circle, oval, rounded_rect, hexagon, shield, starburst, none}, got: square"},
    {"/meta/decorations/0/extras/stamp_font", R"("sans")", "INVALID_DECORATION_EXTRAS_STAMP_FONT",
     "meta.decorations[0].extras.stamp_font", "stamp_font must be one of {condensed, serif, mono}, got: sans"},
    {"/meta/decorations/0/extras/stamp_text_pos", R"("top")", "INVALID_DECORATION_EXTRAS_STAMP_TEXT_POS",
     "meta.decorations[0].extras.stamp_text_pos", "stamp_text_pos must be one of {center, arc}, got: top"},
    {"/meta/decorations/0/extras/polaroid_filter", R"("blur")", "INVALID_DECORATION_EXTRAS_POLAROID_FILTER",
     "meta.decorations[0].extras.polaroid_filter",
     "polaroid_filter must be one of {none, mono, sepia, fade, cool, warm, vivid, punch, invert}, got: blur"},
    {"/meta/decorations/0/extras/photo_filter", R"("blur")", "INVALID_DECORATION_EXTRAS_PHOTO_FILTER",
     "meta.decorations[0].extras.photo_filter",
     "photo_filter must be one of {none, mono, sepia, fade, cool, warm, vivid, punch, invert}, got: blur"},
    {"/doc", "[]", "INVALID_DOC_TYPE", "doc", "doc must be an object"},
    {"/doc/payload_kind", R"("blocks_v1_sub")", "INVALID_PAYLOAD_KIND", "doc.payload_kind",
     R"(payload_kind must be "blocks_v2_primary")"},
    {"/doc/root", "{}", "INVALID_ROOT_TYPE", "doc.root", "root must be an array"},
    {"/doc/blocks", "[]", "INVALID_BLOCKS_TYPE", "doc.blocks", "blocks must be an object"},
    {"/doc/root/1", R"("zz")", "ROOT_ID_NOT_IN_BLOCKS", "doc.root[1]", R"(root ID "zz" not found in blocks)"},
    {"/doc/root/0", "1", "INVALID_ROOT_ID_TYPE", "doc.root[0]", "root ID must be a string"},
    {"/doc/blocks/h", "[]", "INVALID_BLOCK_TYPE", "doc.blocks.h", "block must be an object"},
    {"/doc/blocks/h/id", R"("x")", "BLOCK_ID_MISMATCH", "doc.blocks.h.id", "block id must match key, expected: h, got: x"},
    {"/doc/blocks/h/type", R"("video")", "INVALID_BLOCK_TYPE_VALUE", "doc.blocks.h.type",
     "block type must be one of {paragraph, heading, blockquote, code_block, math_block, list_item, todo_item, asset, hr, "
     "image, table, collapsible, raw, diagram, ref_block, image_caption, embed, canvas, ink_canvas}, got: video"},
    {"/doc/blocks/h/content", nullptr, "INVALID_CONTENT_TYPE", "doc.blocks.h.content", "content must be an object"},
    {"/doc/blocks/b1/content", R"({"text": []})", "INVALID_TEXT_TYPE", "doc.blocks.b1.content.text", "text must be a string"},
    {"/doc/blocks/b1/content/text", R"("a\u2062b\ue001 long enough")", "SENTINEL_IN_TEXT", "doc.blocks.b1.content.text",
     "text contains forbidden sentinel characters"},
    {"/doc/blocks/b1/content/spans", "{}", "INVALID_SPANS_TYPE", "doc.blocks.b1.content.spans", "spans must be an array"},
    {"/doc/blocks/b1/content/spans/0", R"("b")", "INVALID_SPAN_TYPE", "doc.blocks.b1.content.spans[0]",
     "span must be an object"},
    {"/doc/blocks/b1/content/spans/0", R"({"kind": "glow", "start": 0, "end": 1})", "INVALID_SPAN_KIND",
     "doc.blocks.b1.content.spans[0].kind",
     "span kind must be one of {bold, italic, underline, strike, code, superscript, subscript, math_inline, "
     "math_inline_new, link, wiki, highlight, text_color, font_size}, got: glow"},
    {"/doc/blocks/b1/content/spans/0", R"({"kind": "bold", "start": 1.5, "end": 1})", "INVALID_SPAN_START",
     "doc.blocks.b1.content.spans[0].start", "span start must be a non-negative integer"},
    {"/doc/blocks/b1/content/spans/0", R"({"kind": "bold", "start": 0})", "INVALID_SPAN_END",
     "doc.blocks.b1.content.spans[0].end", "span end must be a non-negative integer"},
    {"/doc/blocks/b1/content/spans/0", R"({"kind": "bold", "start": 3, "end": 2})", "SPAN_START_AFTER_END",
     "doc.blocks.b1.content.spans[0]", "span start must be <= end"},
    // "héllo 😀" is 8 UTF-16 code units.
    {"/doc/blocks/b1/content/spans/0", R"({"kind": "bold", "start": 0, "end": 9})", "SPAN_BEYOND_TEXT",
     "doc.blocks.b1.content.spans[0].end", "span end exceeds text length"},
    {"/security", "true", "INVALID_SECURITY_TYPE", "security", "security must be an object"},
    {"/security/secondary_lock/required", "0", "INVALID_LOCK_REQUIRED", "security.secondary_lock.required",
     "required must be a boolean"},
    {"/security/secondary_lock/title_visible", R"("y")", "INVALID_TITLE_VISIBLE", "security.secondary_lock.title_visible",
     "title_visible must be a boolean"},
    {"/security/secondary_lock/cache_policy", R"("disk")", "INVALID_CACHE_POLICY", "security.secondary_lock.cache_policy",
     "cache_policy must be one of {memory, session, none}"},
    {"/resources", "[]", "INVALID_RESOURCES_TYPE", "resources", "resources must be an object"},
    {"/resources/items/r1/kind", R"("pdf")", "INVALID_RESOURCE_KIND", "resources.items.r1.kind",
     "resource kind must be one of {image, file, audio, video, web}"},
    {"/refs", "1", "INVALID_REFS_TYPE", "refs", "refs must be an object"},
    {"/refs/declared/k/ref_id", nullptr, "REF_ID_MISMATCH", "refs.declared.k.ref_id", "ref_id must match key"},
    {"/refs/declared/k/target/note_id", R"("nope")", "INVALID_TARGET_NOTE_ID", "refs.declared.k.target.note_id",
     "target note_id must be a valid UUID"},
    {"/refs/declared/k/mode", R"("link")", "INVALID_REF_MODE", "refs.declared.k.mode",
     "mode must be one of {reference, embed}"},
    {"/tags", "[]", "INVALID_TAGS_TYPE", "tags", "tags must be an object"},
    {"/tags/assignments/0/tag_id", R"("")", "INVALID_TAG_ID", "tags.assignments[0].tag_id",
     "tag_id must be a non-empty string"},
    {"/tags/assignments/0/kind", R"("auto")", "INVALID_TAG_KIND", "tags.assignments[0].kind",
     "kind must be one of {static, dynamic}"},
    {"/tags/assignments/0/source", R"("bot")", "INVALID_TAG_SOURCE", "tags.assignments[0].source",
     "source must be one of {user, ai}"},
    {"/tags/assignments/0/confidence", "1.01", "INVALID_CONFIDENCE", "tags.assignments[0].confidence",
     "confidence must be a number between 0 and 1"},
    {"/tags/assignments/0/confidence", R"("0.5")", "INVALID_CONFIDENCE", "tags.assignments[0].confidence",
     "confidence must be a number between 0 and 1"},
    {"/tags/assignments/0/confirmed", R"("yes")", "INVALID_CONFIRMED", "tags.assignments[0].confirmed",
     "confirmed must be a boolean"},
    {"/tags/policy/dynamic_enabled", "1", "INVALID_DYNAMIC_ENABLED", "tags.policy.dynamic_enabled",
     "dynamic_enabled must be a boolean"},
    {"/tags/policy/allow_multi_parent", "1", "INVALID_MULTI_PARENT", "tags.policy.allow_multi_parent",
     "allow_multi_parent must be a boolean"},
};

QString describe(const ValidationResult& r) {
    QString out;
    for (const ValidationError& e : r.errors) out += e.toString() + QLatin1Char('\n');
    return out;
}

}  // namespace

TEST(V2SchemaValidatorTest, TheValidDocumentHasNoFinding) {
    const ValidationResult r = V2SchemaValidator::instance().validate(valid());
    EXPECT_TRUE(r.errors.empty()) << describe(r).toStdString();
    EXPECT_TRUE(r.isValid());
}

TEST(V2SchemaValidatorTest, EachBreakGivesItsOneFinding) {
    for (const Case& c : kCases) {
        json::Object doc = valid();
        put(doc, c.pointer, c.value);
        const ValidationResult r = V2SchemaValidator::instance().validate(doc);
        SCOPED_TRACE(std::string(c.pointer) + " = " + (c.value ? c.value : "(removed)"));
        ASSERT_EQ(r.errors.size(), 1u) << describe(r).toStdString();
        const ValidationError& e = r.errors.front();
        EXPECT_EQ(e.code, QLatin1String(c.code));
        EXPECT_EQ(e.path, QLatin1String(c.path));
        EXPECT_EQ(e.message, QString::fromUtf8(c.message));
        EXPECT_EQ(e.severity, c.warning ? ValidationSeverity::warning : ValidationSeverity::error);
        EXPECT_EQ(r.isValid(), c.warning);
        EXPECT_EQ(r.errorsOnly().size(), c.warning ? 0u : 1u);
    }
}

TEST(V2SchemaValidatorTest, AHeaderAloneLacksMetaAndDocInThatOrder) {
    const json::Object doc = json::parseObject(QStringLiteral(
        R"({"format":"qvnote.primary","schema_version":2.0,"note_id":"0f8fad5b-d9cb-469f-a165-70867728950e"})"));
    const ValidationResult r = V2SchemaValidator::instance().validate(doc);
    EXPECT_EQ(describe(r), QStringLiteral("[ValidationSeverity.error] meta: meta section is required (MISSING_META)\n"
                                          "[ValidationSeverity.error] doc: doc section is required (MISSING_DOC)\n"));
}

// Findings come in group order, each group stopping after a container of the wrong type.
TEST(V2SchemaValidatorTest, FindingsFollowTheGroupOrderAndWrongContainersStopTheirGroup) {
    const json::Object doc = json::parseObject(QStringLiteral(R"({
      "tags": 1, "refs": [], "resources": "x", "security": 0,
      "doc": {"payload_kind": "blocks_v2_primary", "root": 5, "blocks": [], "more": {"id": 1}},
      "meta": {"created_at": 1, "updated_at": 1, "decorations": [5, {"id": "d", "kind": "tape", "resource_id": "r",
               "extras": {"render": "x"}}], "style_override": 4},
      "format": "qvnote.primary", "schema_version": 2, "note_id": null})"));
    const ValidationResult r = V2SchemaValidator::instance().validate(doc);
    QStringList codes;
    for (const ValidationError& e : r.errors) codes << e.code;
    EXPECT_EQ(codes, (QStringList{"INVALID_NOTE_ID", "INVALID_DECORATION_TYPE", "INVALID_DECORATION_EXTRAS_RENDER",
                                  "INVALID_STYLE_OVERRIDE_TYPE", "INVALID_ROOT_TYPE", "INVALID_BLOCKS_TYPE",
                                  "INVALID_SECURITY_TYPE", "INVALID_RESOURCES_TYPE", "INVALID_REFS_TYPE",
                                  "INVALID_TAGS_TYPE"}));
    EXPECT_EQ(r.errorMessages().first(), QStringLiteral("note_id must be a valid UUID, got: null"));
}

TEST(V2SchemaValidatorTest, BorderlineValuesThatPass) {
    const struct {
        const char* pointer;
        const char* value;
    } passes[] = {
        {"/doc/blocks/b1/content/text", R"("\u2060\u2067\ue002 and more text")"},  // next to the sentinels
        {"/doc/blocks/h/content", R"({"text": 5, "spans": {}})"},                   // hr content is not read
        {"/doc/blocks/b1/content/spans", "null"},
        {"/tags/assignments/0/confidence", "0"},
        {"/meta/decorations/0/transform/scale", "0.1"},
        {"/meta/decorations/0/transform/opacity", "1.0"},
        {"/meta/decorations/0/extras/bg_color", R"("a1B2c3")"},
        {"/meta/title", "null"},
        {"/security/secondary_lock", "7"},
        {"/note_id", R"("0F8FAD5B-D9CB-4A9F-B165-70867728950E")"},
    };
    for (const auto& p : passes) {
        json::Object doc = valid();
        put(doc, p.pointer, p.value);
        const ValidationResult r = V2SchemaValidator::instance().validate(doc);
        EXPECT_TRUE(r.errors.empty()) << p.pointer << ": " << describe(r).toStdString();
    }
}

TEST(V2SchemaValidatorTest, SpansOfATextlessBlockMeasureAgainstZero) {
    json::Object doc = valid();
    put(doc, "/doc/blocks/b1/content", R"({"spans": [{"kind": "code", "start": 0, "end": 1}]})");
    const ValidationResult r = V2SchemaValidator::instance().validate(doc);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].code, QStringLiteral("SPAN_BEYOND_TEXT"));
}
