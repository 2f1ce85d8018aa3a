#include "services/agent_api/mcp/mcp_tool_catalogue.h"

#include <initializer_list>
#include <utility>

namespace skerrow {

namespace {

using Prop = std::pair<const char*, json::Value>;

json::Object typed(const char* type, const char* description = nullptr) {
    json::Object o;
    o["type"] = type;
    if (description) o["description"] = description;
    return o;
}

json::Object withEnum(json::Object o, std::initializer_list<const char*> values) {
    json::Array list;
    for (const char* v : values) list.emplace_back(v);
    // The enumeration stands before the description, as clients read it.
    json::Object out;
    out["type"] = o["type"];
    out["enum"] = std::move(list);
    if (const json::Value* d = o.if_contains("description")) out["description"] = *d;
    return out;
}

json::Object arrayOf(json::Object items, const char* description = nullptr) {
    json::Object o;
    o["type"] = "array";
    if (description) o["description"] = description;
    o["items"] = std::move(items);
    return o;
}

json::Object properties(std::initializer_list<Prop> props) {
    json::Object o;
    for (const Prop& p : props) o[p.first] = p.second;
    return o;
}

json::Array names(std::initializer_list<const char*> list) {
    json::Array a;
    for (const char* n : list) a.emplace_back(n);
    return a;
}

json::Object schema(json::Object props, std::initializer_list<const char*> required = {}) {
    json::Object o;
    o["type"] = "object";
    o["properties"] = std::move(props);
    if (required.size() > 0) o["required"] = names(required);
    return o;
}

json::Object tool(const char* name, const char* description, json::Object inputSchema) {
    json::Object o;
    o["name"] = name;
    o["description"] = description;
    o["inputSchema"] = std::move(inputSchema);
    return o;
}

json::Object idOnly() { return schema(properties({{"id", typed("string", "Note ID")}}), {"id"}); }

json::Object canvasDataSchema() {
    json::Object node;
    node["type"] = "object";
    node["description"] =
        "Type-specific extra fields (in addition to the properties listed): note_ref \u2192 target_note_id, "
        "target_title; image \u2192 resource_id, mime; web_embed \u2192 url, embed_title, embed_description, "
        "embed_thumbnail_resource_id; group \u2192 label, children (string[]), is_frame.";
    node["required"] = names({"id", "type", "x", "y"});
    node["properties"] = properties({
        {"id", typed("string", "Unique node id (caller-defined).")},
        {"type", withEnum(typed("string", "Node variant. Default text."),
                          {"text", "note_ref", "group", "image", "web_embed"})},
        {"x", typed("number", "Top-left x in canvas coords.")},
        {"y", typed("number", "Top-left y in canvas coords.")},
        {"width", typed("number", "Width px (default 200).")},
        {"height", typed("number", "Height px (default 120).")},
        {"text", typed("string", "Text content for text-type nodes. TOP-LEVEL field, NOT nested under data.")},
        {"color", typed("string", "Fill / background hex color, e.g. \"#5B7553\".")},
        {"shape", withEnum(typed("string", "Visual shape. Default rounded."),
                           {"rect", "rounded", "circle", "diamond", "capsule", "hexagon"})},
        {"border_style", withEnum(typed("string", "Border style. Default solid."), {"solid", "dashed", "none"})},
        {"emoji_badge", typed("string", "Single emoji shown before node text. Optional.")},
        {"z_index", typed("integer", "Stacking order (default 0).")},
    });

    json::Object edge;
    edge["type"] = "object";
    edge["description"] =
        "Optional advanced fields (in addition to listed): from_side / to_side \u2208 "
        "{\"top\",\"right\",\"bottom\",\"left\"} fix endpoint side; waypoints: array of [x, y] for pre-routed paths.";
    edge["required"] = names({"id", "from", "to"});
    edge["properties"] = properties({
        {"id", typed("string", "Unique edge id.")},
        {"from", typed("string", "Source node id. (Alias accepted: from_node)")},
        {"to", typed("string", "Target node id. (Alias accepted: to_node)")},
        {"label", typed("string", "Label text shown on the edge.")},
        {"color", typed("string", "Edge color hex, e.g. \"#1976D2\".")},
        {"style", withEnum(typed("string", "Line style. Default bezier."),
                           {"bezier", "straight", "orthogonal", "bracket"})},
        {"arrow_mode", withEnum(typed("string", "Arrow direction. Default forward."),
                                {"forward", "backward", "both", "none"})},
        {"dashed", typed("boolean", "Dashed line. Default false.")},
        {"stroke_width", typed("number", "Stroke width override.")},
    });

    json::Object viewport = typed("object", "Initial viewport: pan offset, zoom, embed block height.");
    viewport["properties"] = properties({
        {"x", typed("number")},
        {"y", typed("number")},
        {"zoom", typed("number", "Default 1.0.")},
        {"embed_height", typed("number", "Embedded canvas block height px. Optional.")},
    });

    json::Object canvas;
    canvas["type"] = "object";
    canvas["description"] =
        "Complete canvas data. Coordinates are canvas-local px; (x, y) is the top-left of the node bounding rect. "
        "Node text MUST be at the top level (not nested under data). Edges use from/to (NOT source/target).";
    canvas["required"] = names({"nodes", "edges"});
    canvas["properties"] = properties({
        {"version", typed("integer", "Schema version (use 1).")},
        {"nodes", arrayOf(std::move(node), "List of canvas nodes.")},
        {"edges", arrayOf(std::move(edge), "List of edges connecting nodes.")},
        {"viewport", std::move(viewport)},
    });
    return canvas;
}

}  // namespace

json::Array mcpToolDefinitions() {
    json::Array tools;
    tools.emplace_back(tool("list_notes", "List all notes in the vault", schema({})));
    tools.emplace_back(tool("get_note", "Get a note by ID, including full content blocks", idOnly()));
    tools.emplace_back(tool("create_note", "Create a new note with Markdown content",
                            schema(properties({
                                       {"title", typed("string")},
                                       {"content", typed("string", "Markdown content")},
                                       {"tags", arrayOf(typed("string"), "Tag names")},
                                       {"kind", withEnum(typed("string"), {"journal", "topic"})},
                                   }),
                                   {"title"})));
    tools.emplace_back(tool("update_note", "Update a note (content replace, append, prepend, or meta)",
                            schema(properties({
                                       {"id", typed("string", "Note ID")},
                                       {"content", typed("string", "Full content replace (Markdown)")},
                                       {"append", typed("string", "Markdown to append")},
                                       {"prepend", typed("string", "Markdown to prepend")},
                                       {"title", typed("string")},
                                       {"tags", arrayOf(typed("string"))},
                                   }),
                                   {"id"})));
    tools.emplace_back(tool("delete_note", "Delete a note by ID", idOnly()));
    tools.emplace_back(tool("search_notes", "Full-text search across all notes",
                            schema(properties({{"q", typed("string", "Search query")}}), {"q"})));
    tools.emplace_back(tool("list_tags", "List all tags with hierarchy and styles", schema({})));
    {
        json::Object item = schema(properties({
                                       {"name", typed("string")},
                                       {"parents", arrayOf(typed("string"))},
                                       {"style", typed("object")},
                                   }),
                                   {"name"});
        tools.emplace_back(tool("ensure_tags", "Create or ensure tags exist (with optional style)",
                                schema(properties({{"tags", arrayOf(std::move(item))}}), {"tags"})));
    }
    tools.emplace_back(tool("resolve_wikilinks", "Resolve unresolved WikiLinks across notes",
                            schema(properties({
                                {"noteIds", arrayOf(typed("string"))},
                                {"dryRun", typed("boolean")},
                            }))));
    tools.emplace_back(tool("get_backlinks", "Get all notes that link to a given note", idOnly()));
    {
        json::Object message = schema(properties({
            {"role", typed("string")},
            {"content", typed("string")},
        }));
        tools.emplace_back(tool("ai_chat", "Send a prompt to the AI provider and get a response",
                                schema(properties({
                                           {"systemPrompt", typed("string")},
                                           {"userPrompt", typed("string")},
                                           {"history", arrayOf(std::move(message))},
                                       }),
                                       {"userPrompt"})));
    }
    {
        json::Object spec = schema(properties({
            {"title", typed("string")},
            {"content", typed("string", "Markdown content")},
            {"tags", arrayOf(typed("string"), "Tag names (auto-created if not exist)")},
            {"kind", withEnum(typed("string"), {"journal", "note", "task", "project", "meeting", "reference"})},
            {"pinned", typed("boolean")},
            {"headerPreset", typed("string")},
            {"subtitle", typed("string")},
            {"dropCap", typed("boolean")},
            {"dueDate", typed("string", "ISO 8601 datetime")},
            {"taskStatus", withEnum(typed("string"), {"pending", "in_progress", "completed"})},
            {"taskPriority", withEnum(typed("string"), {"low", "medium", "high", "urgent"})},
        }));
        tools.emplace_back(tool(
            "create_notes_batch",
            "Create multiple notes at once. Much faster than calling create_note repeatedly \u2014 files written in "
            "parallel, index saved only once. Returns ordered results per note.",
            schema(properties({
                       {"notes", arrayOf(std::move(spec), "List of note specs")},
                       {"resolveWikiLinks", typed("boolean", "Auto-resolve [[WikiLinks]] after batch creation")},
                   }),
                   {"notes"})));
    }
    tools.emplace_back(tool(
        "generate_canvas",
        "Generate an AI-powered canvas (whiteboard) with nodes and edges from a topic. Optionally pass noteIds to "
        "include existing notes as reference nodes (displayed by title). Returns structured JSON with nodes and edges "
        "arrays.",
        schema(properties({
                   {"topic", typed("string", "The topic or theme for the canvas")},
                   {"noteIds", arrayOf(typed("string"), "Optional note IDs to include as reference nodes")},
                   {"nodeCount", typed("integer", "Target number of nodes (4-20, default 8)")},
                   {"locale", typed("string", "Output language: \"zh\" or \"en\" (default \"en\")")},
                   {"searchQuery", typed("string",
                                         "Search query to find related notes in knowledge base. Matched notes become "
                                         "note-reference nodes. AI supplements with text nodes.")},
                   {"noteId", typed("string", "If provided, write the canvas block directly into this note")},
               }),
               {"topic"})));
    tools.emplace_back(tool(
        "inject_canvas",
        "Inject a fully-designed canvas (nodes/edges/viewport) into a note. The caller designs the canvas content; "
        "Skerrow only validates and writes. Use this when an external strong AI agent wants to drive Skerrow to "
        "create rich whiteboards beyond what local LLM generation can produce. Does NOT call any AI provider.",
        schema(properties({
                   {"noteId", typed("string", "Target note ID (must match ^[A-Za-z0-9_-]{1,128}$)")},
                   {"canvasData", canvasDataSchema()},
                   {"appendMode", withEnum(typed("string", "append (default) = add new canvas block at end; "
                                                           "replace_canvases = remove all existing canvas blocks first"),
                                           {"append", "replace_canvases"})},
               }),
               {"noteId", "canvasData"})));
    return tools;
}

}  // namespace skerrow
