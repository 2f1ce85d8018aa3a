#!/usr/bin/env python3
"""Counts the code that reads stored documents and JSON around the codec and utils/json.

1. A stored document is walked by its keys only in the block kinds' registry
   (app/core/editor/blocks), the document models (app/models/document) and the Markdown codec
   (app/markdown): anywhere else, a key "blocks", "root" or "attrs" handed to a lookup or a
   subscript (`["blocks"]`, `.at("root")`, `find("attrs")`, `optArray(o, "blocks")`) or
   `at("content")` makes the file a walker. Everyone else reads and writes through the typed
   document and the codec.
2. JSON members are read through app/utils/json.h (`getString`, `optObject`, `objectAt`,
   `arrayAt`, ...): a file that defines a free function of its own taking a JSON object or value
   and a key (`QString textOf(const json::Object& o, std::string_view key) {`) holds an accessor
   of its own.

The files still doing either are listed in WALKERS and OWN_ACCESSORS; both lists only shrink: a
file not listed fails, and so does a listed file that no longer does it (drop its line).
With --self-test it runs itself on small trees; --counts prints what it finds.
"""
import collections
import os
import re
import sys

from app_sources import read_code, sources, verdict, write_tree

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
CODEC = ("app/core/editor/blocks/", "app/models/document/", "app/markdown/")
JSON_HOME = "app/utils/json."
WALK = re.compile(r'[\[(,]\s*"(?:blocks|root|attrs)"\s*[\])]|\bat\(\s*"content"\s*\)')
KEY_TYPE = (r"(?:const\s+char\s*\*|std::string_view|QStringView|const\s+QString\s*&|QLatin1String|QAnyStringView|"
            r"const\s+std::string\s*&|(?:boost::)?json::string_view|string_view)")
ACCESSOR = re.compile(
    r"(?:^|[;}\n])\s*(?:static\s+|inline\s+|constexpr\s+)*(?:const\s+)?[\w:<>]+(?:\s*[*&])?\s+[*&]?(\w+)\s*\(\s*"
    r"const\s+(?:json::|boost::json::)?(?:Object|object|Value|value)\s*&\s*\w*\s*,\s*" + KEY_TYPE +
    r"\s*\w*\s*(?:=[^,)]*)?(?:,[^){;]*)?\)\s*(?:const\s*)?(?:noexcept\s*)?\{")

# Files outside the codec that walk stored documents by key (only shrinks).
WALKERS = {
    "app/core/actions/builtin/decoration_actions.cpp",
    "app/core/ai/ai_write_back_service.cpp",
    "app/services/agent_api/mcp/canvas_injection.cpp",
    "app/services/agent_api/mcp/mcp_canvas_generation.cpp",
    "app/services/agent_api/mcp/mcp_tools.cpp",
    "app/services/agent_api/routes/note_routes.cpp",
    "app/core/ai/knowledge/knowledge_applicator.cpp",
    "app/core/ai/knowledge/knowledge_suggestion_engine.cpp",
    "app/core/derived/resource_index_builder.cpp",
    "app/core/derived/search_index_builder.cpp",
    "app/core/document/doc_conversions.cpp",
    "app/core/history/diff_utils.cpp",
    "app/core/paste/html_to_markdown.cpp",
    "app/core/sync/block_merge.cpp",
    "app/core/sync/conflict_recommendation.cpp",
    "app/core/thumbnail/thumbnail_document_renderer.cpp",
    "app/core/validation/v2_schema_validator.cpp",
    "app/export/models/export_document_json.cpp",
    "app/import/markdown_importer.cpp",
    "app/services/vault_transfer.cpp",
    "app/services/maintenance/repair_service.cpp",
    "app/services/notes/note_rebase.cpp",
    "app/services/reminders/task_item_reminders.cpp",
    "app/services/session/note_migration.cpp",
    "app/services/thumbnails/note_thumbnail_service.cpp",
    "app/services/thumbnails/thumbnail_generator.cpp",
    "app/ui/editor_pane/pane_loader.cpp",
    "app/ui/editor_pane/pane_save_chain.cpp",
}

# Files that define JSON accessors of their own beside app/utils/json.h (only shrinks).
OWN_ACCESSORS = {
    "app/config/app_settings.cpp",
    "app/config/settings_service.cpp",
    "app/core/vault_keychain.cpp",
    "app/core/actions/action_executor.cpp",
    "app/core/actions/builtin/action_support.h",
    "app/core/actions/builtin/decoration_actions.cpp",
    "app/core/actions/builtin/note_actions.cpp",
    "app/core/actions/builtin/style_actions.cpp",
    "app/core/actions/builtin/tag_actions.cpp",
    "app/core/ai/agent/agent_orchestrator.cpp",
    "app/core/ai/agent/adapters/claude_tool_adapter.cpp",
    "app/core/ai/agent/adapters/openai_tool_adapter.cpp",
    "app/services/agent_api/mcp/mcp_canvas_generation.cpp",
    "app/services/agent_api/mcp/mcp_tools.cpp",
    "app/services/agent_api/routes/note_routes.cpp",
    "app/services/agent_api/routes/route_common.h",
    "app/services/agent_api/routes/tag_routes.cpp",
    "app/core/ai/knowledge/knowledge_applicator.cpp",
    "app/core/ai/knowledge/knowledge_suggestion_engine.cpp",
    "app/core/ai/knowledge/organizer_state.cpp",
    "app/core/ai/providers/ai_http_client.cpp",
    "app/core/canvas/ai_canvas_generation.cpp",
    "app/core/decoration/decoration_data.cpp",
    "app/core/derived/backlinks_builder.cpp",
    "app/core/derived/derived_index.cpp",
    "app/core/derived/index_document.cpp",
    "app/core/diagram/render_options.cpp",
    "app/core/diagram/backends/web_view_backend.cpp",
    "app/core/document/doc_conversions.cpp",
    "app/core/editor/blocks/block_kind.cpp",
    "app/core/editor/blocks/canvas_kind.cpp",
    "app/core/editor/blocks/kept_block_node.cpp",
    "app/core/editor/blocks/kind_support.cpp",
    "app/core/editor/blocks/table_node.cpp",
    "app/core/history/diff_utils.cpp",
    "app/core/history/history_models.cpp",
    "app/core/migration/migration_report.cpp",
    "app/core/sticker/material_library_backup.cpp",
    "app/core/sync/conflict_recommendation.cpp",
    "app/core/sync/sync_index.cpp",
    "app/core/sync/vault_meta_sync.cpp",
    "app/core/sync/vault_metadata.cpp",
    "app/core/sync/vault_sync_config.cpp",
    "app/core/tags/ai_tag_classifier.cpp",
    "app/core/tags/tag_export.cpp",
    "app/core/tags/tag_inference.cpp",
    "app/core/tags/tag_node.cpp",
    "app/core/tags/tag_style.cpp",
    "app/core/tags/tag_style_params.cpp",
    "app/core/thumbnail/thumbnail_document_renderer.cpp",
    "app/core/update/update_models.cpp",
    "app/core/validation/v2_schema_validator.cpp",
    "app/export/converters/draft_to_export_converter.cpp",
    "app/export/service/export_service.cpp",
    "app/markdown/markdown_reader.cpp",
    "app/models/json_canvas_adapter.cpp",
    "app/models/note_style_override.cpp",
    "app/models/page_style_model.cpp",
    "app/models/reminder_history.cpp",
    "app/models/reminder_model.cpp",
    "app/models/tag_assignment.cpp",
    "app/models/document/draft_document.cpp",
    "app/models/ink_canvas/ink_canvas_attrs.cpp",
    "app/services/main_window_calls.cpp",
    "app/services/maintenance/repair_service.cpp",
    "app/services/session/knowledge_service.cpp",
    "app/services/session/vault_derived_index.cpp",
    "app/services/store/enc_store_index_file.cpp",
    "app/services/store/index_record.cpp",
    "app/services/store/password_change_record.cpp",
    "app/services/tabs/note_flows.cpp",
    "app/services/thumbnails/note_thumbnail_service.cpp",
    "app/services/thumbnails/thumbnail_generator.cpp",
    "app/ui/editor_pane/pane_loader.cpp",
    "app/widgets/rich_doc_editor/ai_canvas_data.cpp",
}


def scan(root):
    """(walkers, {file: [accessor names]}) of the tree at root."""
    walkers, accessors = set(), {}
    for rel, full in sources(root):
        code = read_code(full, strings=False)
        if not rel.startswith(CODEC) and WALK.search(code):
            walkers.add(rel)
        if not rel.startswith(JSON_HOME):
            names = ACCESSOR.findall(code)
            if names:
                accessors[rel] = names
    return walkers, accessors


def frozen(found, listed, what, fix):
    problems = [f"{rel}: {what}, and it is not listed ({fix})" for rel in sorted(set(found) - set(listed))]
    problems += [f"{rel}: listed, but no longer {what}: drop its line" for rel in sorted(set(listed) - set(found))]
    return problems


def problems_of(root, walkers_listed, accessors_listed, report=None):
    walkers, accessors = scan(root)
    if report is not None:
        report.update(walkers=walkers, accessors=accessors)
    return (frozen(walkers, walkers_listed, "walks stored documents by key",
                   "read and write through the typed document and the codec") +
            frozen(accessors, accessors_listed, "defines JSON accessors of its own",
                   "use app/utils/json.h, which has objectAt, arrayAt, optString ..."))


def self_test():
    import tempfile

    cases = [
        ("sound", {"app/core/editor/blocks/kinds.cpp": 'auto* b = doc.if_contains("blocks"); x["attrs"];',
                   "app/markdown/reader.cpp": 'o.at("content");',
                   "app/utils/json.cpp": "const Object* objectAt(const Object& o, std::string_view key) { return 0; }",
                   "app/ui/a.cpp": 'auto t = json::getString(o, "title"); // o["blocks"] in a comment'},
         set(), set(), ""),
        ("a planted walk", {"app/export/c.cpp": 'const auto& blocks = doc.at("blocks").as_array();'},
         set(), set(), "app/export/c.cpp: walks stored documents by key, and it is not listed"),
        ("a planted subscript", {"app/ui/p.cpp": 'doc["root"] = json::Array();'},
         set(), set(), "app/ui/p.cpp: walks stored documents by key"),
        ("a walk through the helpers", {"app/core/t.cpp": 'const json::Array* b = json::optArray(doc, "blocks");'},
         set(), set(), "app/core/t.cpp: walks stored documents by key"),
        ("content through at", {"app/core/t.cpp": 'block.at("content").as_object();'},
         set(), set(), "app/core/t.cpp: walks stored documents by key"),
        ("a message's content is no walk", {"app/core/ai/p.cpp": 'message["content"] = text;'}, set(), set(), ""),
        ("a listed walker", {"app/export/c.cpp": 'doc.at("blocks");'}, {"app/export/c.cpp"}, set(), ""),
        ("a listed walker that stopped", {"app/export/c.cpp": "int x;"}, {"app/export/c.cpp"}, set(),
         "app/export/c.cpp: listed, but no longer walks stored documents by key"),
        ("a planted accessor", {"app/core/s.cpp": "namespace {\nQString textOf(const json::Object& o, std::string_view key) {\n"
                                                  " return {}; }\n}"},
         set(), set(), "app/core/s.cpp: defines JSON accessors of its own"),
        ("a planted pointer accessor", {"app/core/s.cpp": "const json::Array* arrayAt(const json::Object& o, const char* key) {}"},
         set(), set(), "app/core/s.cpp: defines JSON accessors of its own"),
        ("a declaration, a method and a call are no accessor",
         {"app/core/s.cpp": "QString textOf(const json::Object& o, std::string_view key);\n"
                            "QString Card::textOf(const json::Object& o, std::string_view key) { return {}; }\n"
                            "void f() { g(textOf(o, \"k\")); }"}, set(), set(), ""),
        ("a listed accessor that went", {"app/core/s.cpp": "int x;"}, set(), {"app/core/s.cpp"},
         "app/core/s.cpp: listed, but no longer defines JSON accessors of its own"),
    ]
    failed = 0
    for name, files, walkers, accessors, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files, "\n")
            found = "\n".join(problems_of(root, walkers, accessors))
            failed += verdict("check_json_access", name, expected, found)
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    report = {}
    problems = problems_of(ROOT, WALKERS, OWN_ACCESSORS, report)
    names = collections.Counter(n for ns in report["accessors"].values() for n in ns)
    if argv[1:] == ["--counts"]:
        for rel in sorted(report["walkers"]):
            print(f'    "{rel}",')
        print()
        for rel in sorted(report["accessors"]):
            print(f'    "{rel}",  # {", ".join(report["accessors"][rel])}')
        return 0
    print(f"files walking stored documents by key outside the codec: {len(report['walkers'])} "
          f"(at most {len(WALKERS)})")
    print(f"files with JSON accessors of their own: {len(report['accessors'])} (at most {len(OWN_ACCESSORS)}); "
          f"textOf {names['textOf']}, objectAt {names['objectAt']}, arrayAt {names['arrayAt']}")
    for p in problems:
        print(p)
    if problems:
        print("lint: stored documents are read through the codec and JSON through app/utils/json.h "
              "(the files still left are listed and only go down)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
