#pragma once

// Stored forms of every block kind that its reader must survive: one over a bound (a size past
// the cell limit, numbers far past any integer, offsets past the text) and one hostile (members
// of the wrong type), each set between two ordinary paragraphs. Shared by the reader tests and
// the editor pane's.

#include "utils/json.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

namespace skerrow::test::stored_forms {

struct Form {
    QString kind;      // the stored "type"
    const char* name;  // "over a bound" or "hostile"
    QByteArray block;  // the block "x", without its id
};

inline const QByteArray kFirst = R"({"id":"p1","type":"paragraph","content":{"text":"First words stay","spans":[]}})";
inline const QByteArray kLast = R"({"id":"p2","type":"paragraph","content":{"text":"Last words stay","spans":[]}})";

// Every member any kind reads, of the wrong type.
inline QByteArray hostileBlock(const QString& kind) {
    return R"({"type":")" + kind.toUtf8() +
           R"(","content":{"text":5,"spans":"x","rows":"many","cols":{},"cells":"none","title":3,"body":[],)"
           R"("canvas_data":"no","url":"att://%zz","resource_id":7,"alt":{},"raw":9},)"
           R"("attrs":{"level":"x","indent":"deep","language":5,"align":7,"list_type":3,"number":"one","start_number":[],)"
           R"("checked":"yes","dueDateMs":"soon","for_node_id":5,"target":[],"target_title":1,"ref_id":{},"ref_mode":2,)"
           R"("options":3,"expanded":"y","paper_style":4,"width":"wide","height":[],"renderWidth":"big","displayWidth":{},)"
           R"("size_bytes":"a lot","mime":6,"stroke_count":"n","layer_count":"m","mergedCells":"z","columnWidths":{"a":1}}})";
}

// Every number any kind reads, far past every bound: doubles no integer holds, the int64
// limits, offsets past the text.
inline QByteArray overBoundBlock(const QString& kind) {
    return R"({"type":")" + kind.toUtf8() +
           R"(","content":{"text":"Over","spans":[{"kind":"bold","start":-9223372036854775808,"end":6e115},)"
           R"({"kind":"font_size","start":0,"end":9223372036854775807,"data":{"scale":1e308}}],)"
           R"("canvas_data":{"version":2,"nodes":[{"id":"n","type":"text","x":1e308,"y":-1e308,"width":6e115,"height":9223372036854775807,"text":"n"}],"edges":[]},)"
           R"("title":{"text":"T","spans":[{"kind":"bold","start":0,"end":6e115}]},"body":{"text":"B","spans":[]}},)"
           R"("attrs":{"level":9223372036854775807,"indent":-9223372036854775808,"number":6e115,"start_number":9223372036854775807,)"
           R"("dueDateMs":6e115,"reminderMinutesBefore":-6e115,"size_bytes":6e115,"renderWidth":6e115,"displayWidth":1e308,)"
           R"("width":6e115,"height":-6e115,"line_height":1e308,"stroke_count":6e115,"layer_count":9223372036854775807,)"
           R"("active_layer_id":-6e115,"frameWidth":6e115,"columnWidths":[6e115],"rowHeights":[-6e115]}})";
}

// The table's own: a size past the cell limit over a few stored cells, and cells of every wrong type.
inline const QByteArray kOverCapTable =
    R"({"type":"table","content":{"rows":600,"cols":600,"cells":[[{"text":"Kept a","spans":[]},{"text":"Kept b","spans":[]}],[{"text":"Kept c","spans":[]}]]},"attrs":{"columnWidths":[120,80]}})";

// Blocks no kind reads: types a newer client writes and forms their kind does not take. Each is
// kept as stored and shown as a placeholder naming its stored type.
struct KeptForm {
    const char* name;
    QString type;      // the stored type the placeholder names
    QByteArray block;  // the block "x", without its id
};
inline const std::vector<KeptForm>& keptForms() {
    static const std::vector<KeptForm> forms = {
        {"a newer client's type", QStringLiteral("hologram"),
         R"({"type":"hologram","content":{"text":"Shimmer","spans":[{"kind":"glow","start":0,"end":3}]},"attrs":{"depth":3.5,"layers":[1,{"z":null}]}})"},
        {"a newer type with an empty content", QStringLiteral("timeline"),
         R"({"type":"timeline","content":{},"attrs":{"events":[{"at":1e300,"label":"far"}]},"extra":true})"},
        {"the reader's own name for kept blocks", QStringLiteral("kept_block"), R"({"type":"kept_block","content":{"a":1}})"},
        {"a paragraph whose text is a number", QStringLiteral("paragraph"), R"({"type":"paragraph","content":{"text":5,"spans":[]}})"},
        {"a heading without a text", QStringLiteral("heading"), R"({"type":"heading","content":{"spans":[]},"attrs":{"level":2}})"},
        {"an embed naming no note", QStringLiteral("embed"), R"({"type":"embed","content":{},"attrs":{"target":""}})"},
        {"an image naming no picture", QStringLiteral("image"), R"({"type":"image","content":{"alt":"lost"},"attrs":{"width":40}})"},
    };
    return forms;
}

// Values stored under a block's id in no block's form (no content, a content or type of the
// wrong kind, no object at all, a raw block of another kind): each is kept exactly as stored,
// a value that is no object too, and shown as a placeholder (of no type when none is a text).
inline const std::vector<KeptForm>& unformedBlocks() {
    static const std::vector<KeptForm> forms = {
        {"a block with no content", QStringLiteral("paragraph"), R"({"id":"x","type":"paragraph"})"},
        {"a block whose content is a text", QStringLiteral("paragraph"), R"({"id":"x","type":"paragraph","content":"words"})"},
        {"a rule whose content is a list", QStringLiteral("hr"), R"({"id":"x","type":"hr","content":[],"attrs":{}})"},
        {"a block whose type is a number", QString(), R"({"id":"x","type":7,"content":{"text":"seven","spans":[]}})"},
        {"a block with no type", QString(), R"({"id":"x","content":{"text":"untyped","spans":[]}})"},
        {"a block that is a text", QString(), R"("just words")"},
        {"a block that is a number", QString(), R"(-42.5e3)"},
        {"a block that is a list", QString(), R"([1,"two",{"three":[3,null]}])"},
        {"a block that is null", QString(), R"(null)"},
        {"a block of the reader's own carrying form", QString(), R"({"id":"x","\u0001stored_value":"v"})"},
        {"a raw block of another raw kind", QStringLiteral("raw"),
         R"({"id":"x","type":"raw","content":{"raw_kind":"html","raw":"<b>bold</b>"}})"},
        {"a raw Markdown block whose text is no text", QStringLiteral("raw"),
         R"({"id":"x","type":"raw","content":{"raw_kind":"markdown","raw":9}})"},
        {"a raw block with no content", QStringLiteral("raw"), R"({"id":"x","type":"raw"})"},
    };
    return forms;
}

// The stored document: the first paragraph, the value "x" exactly as given, the last paragraph.
inline json::Object docAroundStored(const QByteArray& x) {
    json::Object blocks;
    blocks["p1"] = json::parseUtf8(kFirst);
    blocks["x"] = json::parseUtf8(x);
    blocks["p2"] = json::parseUtf8(kLast);
    json::Object doc;
    doc["inline_math"] = "spans";
    doc["root"] = json::Array{"p1", "x", "p2"};
    doc["blocks"] = std::move(blocks);
    return doc;
}

// Every stored document of a block kept as stored: the kept forms and the unformed values, each
// between the two paragraphs. type: what the placeholder names (empty: no type).
struct KeptCase {
    const char* name;
    QString type;
    json::Object doc;
};
inline std::vector<KeptCase> keptCases();

// The registry's kinds in its order (block_kinds.list); a test checks the two agree.
inline std::vector<Form> everyKindsForms(const std::vector<QString>& kinds) {
    std::vector<Form> out;
    for (const QString& kind : kinds) {
        out.push_back({kind, "over a bound", kind == QLatin1String("table") ? kOverCapTable : overBoundBlock(kind)});
        out.push_back({kind, "hostile", hostileBlock(kind)});
    }
    return out;
}

// The stored document: the first paragraph, the block "x", the last paragraph.
inline json::Object docAround(const QByteArray& middle) {
    auto parse = [](const QByteArray& text) {
        const json::Value v = json::parseUtf8(text);
        return v.is_object() ? v.get_object() : json::Object();
    };
    json::Object x = parse(middle);
    json::Object withId;
    withId["id"] = "x";
    for (const auto& m : x) withId[m.key()] = m.value();
    json::Object blocks;
    blocks["p1"] = parse(kFirst);
    blocks["x"] = std::move(withId);
    blocks["p2"] = parse(kLast);
    json::Object doc;
    doc["inline_math"] = "spans";
    doc["root"] = json::Array{"p1", "x", "p2"};
    doc["blocks"] = std::move(blocks);
    return doc;
}

inline std::vector<KeptCase> keptCases() {
    std::vector<KeptCase> out;
    for (const KeptForm& f : keptForms()) out.push_back({f.name, f.type, docAround(f.block)});
    for (const KeptForm& f : unformedBlocks()) out.push_back({f.name, f.type, docAroundStored(f.block)});
    return out;
}

// The editor's draft around a stored document.
inline json::Object draftOfDoc(json::Object doc) {
    json::Object draft;
    draft["format"] = "qvnote.draft";
    draft["schema_version"] = 1;
    draft["payload_kind"] = "blocks_v1_sub";
    draft["doc"] = std::move(doc);
    return draft;
}
// The editor's draft around a document.
inline json::Object draftAround(const QByteArray& middle) { return draftOfDoc(docAround(middle)); }

}  // namespace skerrow::test::stored_forms
