#!/usr/bin/env python3
"""Keeps each class's face and each function short enough to read: a class declares at most 80
methods, a function body runs to at most 100 lines.

A class with more methods holds several jobs: their faces go to the owners of those jobs (classes
with their own state), not to a longer list. A longer function is split into named steps.

Methods are counted in the class bodies of the headers under app/: every member function declared
(constructors, destructors, operators, static methods, signals and slots included; deleted ones,
friends and nested types' methods left out; each class, nested ones included, counted for
itself). A function's length is the lines from the line of its body's opening brace to that of its
closing brace, for every function defined at namespace or class scope in app/ (lambdas and local
classes belong to the function they are in; a lambda bound to a namespace-scope name counts as a
function of that name).

The classes still over 80 are listed in METHOD_EXCEPTIONS with their numbers, and the functions
still over 100 lines in LONG_FUNCTIONS ("file: name" with how many of that name there run long):
a class over its number, an unlisted class over 80 or an unlisted long function fails; a listed
class under its number and a listed function no longer long fail too, so both lists only shrink.

With --self-test it runs itself on small trees; --counts prints both lists as they stand.
"""
import os
import re
import sys

from app_sources import sources, verdict, write_tree
from check_classes import class_bodies
from cpp_bodies import self_test as bodies_self_test
from cpp_bodies import OPERATOR, declarations, leading_macros, matching, strip_code, strip_parens, strip_templates

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

MAX_METHODS = 80
MAX_FUNCTION_LINES = 100

# class -> declared methods still allowed (only ever lowered).
METHOD_EXCEPTIONS = {
    "DiagramSurface": 113,
    "DocumentEditorView": 92,
    "EditorPane": 179,
    "EncryptedRepo": 147,
    "GraphView": 86,
    "InfiniteCanvasWidget": 171,
    "InkCanvasState": 185,
    "RichDocEditor": 139,
    "TableBlockWidget": 130,
    "TagServiceV2": 82,
    "WysController": 102,
}

# "file: qualified name" -> functions of that name in that file still over 100 lines (only ever lowered).
LONG_FUNCTIONS = {
    "app/core/ai/agent/agent_orchestrator.cpp: AgentOrchestrator::runTurn": 1,
    "app/services/agent_api/mcp/mcp_canvas_generation.cpp: generateMcpCanvas": 1,
    "app/services/agent_api/mcp/mcp_endpoint.cpp: McpEndpoint::handle": 1,
    "app/services/agent_api/mcp/mcp_tool_catalogue.cpp: mcpToolDefinitions": 1,
    "app/services/agent_api/routes/batch_route.cpp: AgentApiBatchRoute::run": 1,
    "app/services/agent_api/routes/note_routes.cpp: AgentApiNoteRoutes::updateNote": 1,
    "app/core/ai/decoration/image_sticker_generator.cpp: ImageStickerGenerator::generate": 1,
    "app/core/ai/knowledge/knowledge_suggestion_engine.cpp: KnowledgeSuggestionEngine::analyzeTagTaxonomy": 1,
    "app/core/ai/templates/ai_template_catalogue.cpp: build": 1,
    "app/core/canvas/ai_canvas_generation.cpp: placeAiCanvasResult": 1,
    "app/core/commands/command_tables.cpp: editorCommands": 1,
    "app/core/decoration/visuals/stamp_painter.cpp: StampPainter::paint": 1,
    "app/core/diagram/diagram_templates.cpp: diagramTemplates": 1,
    "app/core/editor/model/default_commands.cpp: builtInCommand": 1,
    "app/core/graph/graph_painter.cpp: GraphPainter::drawEdgesDirect": 1,
    "app/core/layout/board_auto_layout.cpp: BoardAutoLayout::run": 1,
    "app/core/layout/edge_router.cpp: EdgeRouter::route": 1,
    "app/core/layout/hierarchy_engine.cpp: HierarchyEngine::compute": 1,
    "app/core/layout/layered_layout_engine.cpp: LayeredLayoutEngine::compute": 1,
    "app/core/layout/tree_layout_engine.cpp: TreeLayoutEngine::computeVertical": 1,
    "app/core/sync/http_exchange.cpp: exchange": 1,
    "app/core/sync/sync_round.cpp: SyncRound::locked": 1,
    "app/core/tags/tag_icons.cpp: tagIconTable": 1,
    "app/core/thumbnail/thumbnail_document_renderer.cpp: ThumbnailDocumentRenderer::paintBlock": 1,
    "app/export/converters/draft_to_export_converter.cpp: DraftToExportConverter::convertBlock": 1,
    "app/export/highlight/code_highlighter.cpp: buildGrammars": 1,
    "app/export/highlight/code_highlighter.cpp: tokenizeWith": 1,
    "app/export/pdf_post_pass.cpp: pdfPostPassUpdate": 1,
    "app/export/print/print_header.cpp: buildPrintHeader": 1,
    "app/export/print/print_pagination.cpp: paginate": 1,
    "app/export/renderers/docx_blocks.cpp: DocxRenderer::renderBlock": 1,
    "app/export/renderers/docx_blocks.cpp: DocxRenderer::renderTextRun": 1,
    "app/export/renderers/pdf_semantic_renderer.cpp: PdfSemanticRenderer::renderDocuments": 1,
    "app/export/renderers/pdf_semantic_renderer.cpp: addBlock": 1,
    "app/export/renderers/pdf_semantic_renderer.cpp: textBox": 1,
    "app/export/renderers/pdf_visual_renderer.cpp: PdfVisualRenderer::renderPreparedToFile": 1,
    "app/export/service/export_service.cpp: ExportRun::start": 1,
    "app/main/agenda_actions.cpp: AgendaActions::saveEdits": 1,
    "app/main/app_entry.cpp: runMainWindow": 1,
    "app/main/cloud_vault_link.cpp: CloudVaultLink::run": 1,
    "app/main/home_page.cpp: HomePage::buildMainContent": 1,
    "app/main/home_page_commands.cpp: HomePageCommands::bind": 1,
    "app/main/window_vault.cpp: WindowVault::openVault": 1,
    "app/markdown/agent_dialect.cpp: inlineTokensOfLine": 1,
    "app/markdown/inline_markdown.cpp: insertMarkers": 1,
    "app/markdown/markdown_reader.cpp: line": 1,
    "app/markdown/preview_html.cpp: render": 1,
    "app/markdown/source_styler.cpp: SourcePalette::look": 1,
    "app/platform/net/bounded_http_get.cpp: boundedGet": 1,
    "app/services/session/vault_session.cpp: VaultSession::start": 1,
    "app/services/store/enc_store.cpp: EncryptedRepo::unlockWith": 1,
    "app/services/store/enc_store_import.cpp: EncryptedRepo::importNotes": 1,
    "app/services/thumbnails/note_thumbnail_service.cpp: NoteThumbnailService::gather": 1,
    "app/ui/editor_pane/editor_pane.cpp: EditorPane::EditorPane": 1,
    "app/ui/editor_pane/editor_pane.cpp: EditorPane::buildRichEditor": 1,
    "app/ui/editor_pane/pane_loader.cpp: PaneLoader::run": 1,
    "app/ui/graph/graph_page.cpp: GraphPage::buildHeader": 1,
    "app/ui/sidebar/agenda/agenda_row_card.cpp: AgendaRowCard::AgendaRowCard": 1,
    "app/ui/sidebar/filter_panel.cpp: FilterPanel::refresh": 1,
    "app/ui/sidebar/focus_stack.cpp: FocusStack::fillCard": 1,
    "app/ui/sidebar/mobile_bars.cpp: MobileMorePanel::setState": 1,
    "app/ui/sidebar/panel/note_list_body.cpp: NoteListBody::NoteListBody": 1,
    "app/ui/sidebar/panel/note_list_body.cpp: NoteListBody::ownMenuCallbacks": 1,
    "app/ui/sidebar/panel/note_list_body.cpp: NoteListBody::refresh": 1,
    "app/ui/sidebar/row_delegates.cpp: RowDelegateBase::paintHeader": 1,
    "app/ui/sidebar/row_delegates.cpp: RowDelegateBase::paintNoteRow": 1,
    "app/ui/sidebar/views/calendar_month_view.cpp: CalendarDayCell::paintEvent": 1,
    "app/ui/sidebar/views/calendar_month_view.cpp: CalendarMonthView::CalendarMonthView": 1,
    "app/ui/sidebar/views/calendar_month_view.cpp: CalendarMonthView::rebuild": 1,
    "app/ui/sidebar/views/calendar_reminder_card.cpp: CalendarReminderCard::CalendarReminderCard": 1,
    "app/ui/sidebar/views/topic_board_widget.cpp: TopicBoardWidget::TopicBoardWidget": 1,
    "app/ui/sidebar/views/topic_discovery_dialog.cpp: TopicDiscoveryDialog::TopicDiscoveryDialog": 1,
    "app/ui/sidebar/views/topic_discovery_dialog.cpp: TopicDiscoveryDialog::buildCard": 1,
    "app/ui/sidebar/views/topic_timeline_view.cpp: TopicTimelineView::rebuild": 1,
    "app/ui/sidebar/welcome_panel.cpp: WelcomePanel::build": 1,
    "app/ui/sync/cloud_sync_wizard.cpp: CloudSyncWizard::buildCredentials": 1,
    "app/ui/tag_center/dialogs/icon_selector_dialog.cpp: IconSelectorDialog::IconSelectorDialog": 1,
    "app/ui/tag_center/dialogs/tag_analytics_dialog.cpp: TagAnalyticsDialog::rebuild": 1,
    "app/ui/tag_center/dialogs/tag_style_editor.cpp: TagStyleEditor::TagStyleEditor": 1,
    "app/ui/tag_center/dialogs/tag_style_editor_rules_tab.cpp: RulesInfoTab::RulesInfoTab": 1,
    "app/ui/tag_center/dialogs/tag_style_editor_style_tab.cpp: StyleTab::StyleTab": 1,
    "app/ui/tag_center/dialogs/tag_style_editor_texture_tab.cpp: TextureTab::TextureTab": 1,
    "app/ui/tag_center/tag_center_page.cpp: TagCenterPage::TagCenterPage": 1,
    "app/ui/tag_center/views/tag_graph_view.cpp: TagGraphView::paintEvent": 1,
    "app/ui/tag_center/views/tag_tree_view.cpp: TagTreeView::TagTreeView": 1,
    "app/ui/tag_center/views/tag_view_base.cpp: TagChipDelegate::paint": 1,
    "app/ui/tag_center/widgets/tag_context_menu.cpp: handleTagContextResult": 1,
    "app/ui/user_guide_page/guide_sections/advanced_section.cpp: advancedSection": 1,
    "app/ui/user_guide_page/guide_sections/ai_section.cpp: aiSection": 1,
    "app/ui/user_guide_page/guide_sections/decorations_section.cpp: decorationsSection": 1,
    "app/ui/user_guide_page/guide_sections/drawing_section.cpp: drawingSection": 1,
    "app/ui/user_guide_page/guide_sections/interface_section.cpp: interfaceSection": 1,
    "app/ui/user_guide_page/guide_sections/reminders_section.cpp: remindersSection": 1,
    "app/ui/user_guide_page/guide_sections/sync_section.cpp: syncSection": 1,
    "app/ui/user_guide_page/guide_sections/tags_section.cpp: tagsSection": 1,
    "app/ui/user_guide_page/guide_sections/whiteboard_section.cpp: whiteboardSection": 1,
    "app/ui/vault_centre/maintenance_center_panel.cpp: MaintenanceCenterPanel::buildSync": 1,
    "app/widgets/agenda/agenda_quick_editor.cpp: AgendaQuickEditor::lineFor": 1,
    "app/widgets/ai/ai_template_dialog.cpp: AiTemplateDialog::AiTemplateDialog": 1,
    "app/widgets/ai/chat/ai_chat_panel.cpp: AiChatPanel::buildItem": 1,
    "app/widgets/blocks/block_icons.cpp: paintBlockIcon": 1,
    "app/widgets/blocks/diagram/diagram_accent_picker.cpp: DiagramAccentPicker::DiagramAccentPicker": 1,
    "app/widgets/blocks/diagram/diagram_chrome.cpp: DiagramSurface::updateCard": 1,
    "app/widgets/blocks/diagram/diagram_fullscreen_editor.cpp: DiagramFullscreenEditor::DiagramFullscreenEditor": 1,
    "app/widgets/blocks/diagram/diagram_surface.cpp: DiagramSurface::eventFilter": 1,
    "app/widgets/canvas/canvas_context_menu.cpp: buildCanvasMenuEntries": 1,
    "app/widgets/canvas/infinite_canvas_commands.cpp: InfiniteCanvasWidget::applyMenuAction": 1,
    "app/widgets/canvas/infinite_canvas_decorations.cpp: InfiniteCanvasDecorations::syncDecorationToolbar": 1,
    "app/widgets/common/margin_preset_chips.cpp: MarginPresetChips::MarginPresetChips": 1,
    "app/widgets/decorations/decoration_layer.cpp: DecorationLayer::showChrome": 1,
    "app/widgets/dialogs/about_dialog.cpp: CustomAboutDialog::CustomAboutDialog": 1,
    "app/widgets/dialogs/export_panel_dialog.cpp: ExportPanelDialog::build": 1,
    "app/widgets/dialogs/folder_browser_dialog.cpp: FolderBrowserDialog::FolderBrowserDialog": 1,
    "app/widgets/dialogs/master_password_dialog.cpp: MasterPasswordDialog::MasterPasswordDialog": 1,
    "app/widgets/dialogs/math_edit_dialog.cpp: MathEditDialog::MathEditDialog": 1,
    "app/widgets/dialogs/password_form.cpp: PasswordForm::PasswordForm": 1,
    "app/widgets/dialogs/print_preview_dialog.cpp: PrintPreviewDialog::PrintPreviewDialog": 1,
    "app/widgets/dialogs/search_highlight_dialog.cpp: SearchHighlightDialog::SearchHighlightDialog": 1,
    "app/widgets/dialogs/semantic_search_settings_dialog.cpp: SemanticSearchSettingsDialog::SemanticSearchSettingsDialog": 1,
    "app/widgets/dialogs/settings_dialog/agent_api_group.cpp: buildConnection": 1,
    "app/widgets/dialogs/settings_dialog/embedding_group.cpp: modelRow": 1,
    "app/widgets/dialogs/vault_create_dialog.cpp: CreateVaultDialog::CreateVaultDialog": 1,
    "app/widgets/dialogs/vault_open_dialog.cpp: OpenVaultDialog::OpenVaultDialog": 1,
    "app/widgets/dialogs/vault_picker_dialog.cpp: VaultPickerDialog::VaultPickerDialog": 1,
    "app/widgets/dialogs/vault_switcher_panel.cpp: VaultSwitcherPanel::VaultSwitcherPanel": 1,
    "app/widgets/dialogs/vault_welcome_screen.cpp: VaultWelcomeScreen::VaultWelcomeScreen": 1,
    "app/widgets/editor/editor_header.cpp: EditorHeader::EditorHeader": 1,
    "app/widgets/editor/editor_style_dialog.cpp: EditorStyleDialog::EditorStyleDialog": 1,
    "app/widgets/editor/editor_style_dialog.cpp: EditorStyleDialog::refresh": 1,
    "app/widgets/editor/note_header/note_header_component.cpp: NoteHeaderWidget::NoteHeaderWidget": 1,
    "app/widgets/editor_kit/text_block_layout.cpp: TextBlockLayout::build": 1,
    "app/widgets/editor_kit/text_block_layout.cpp: TextBlockLayout::layOutIncrementally": 1,
    "app/widgets/help/welcome_dialog.cpp: WelcomeDialog::WelcomeDialog": 1,
    "app/widgets/ink_canvas/ink_canvas_settings_popover.cpp: InkCanvasSettingsPanel::buildPage": 1,
    "app/widgets/ink_canvas/ink_fullscreen_page.cpp: InkChromeButtons::build": 1,
    "app/widgets/ink_canvas/ink_layers_popover.cpp: InkLayersPopover::buildRow": 1,
    "app/widgets/ink_canvas/ink_side_rail.cpp: InkSideRail::build": 1,
    "app/widgets/ink_canvas/ink_side_rail.cpp: paintIcon": 1,
    "app/widgets/knowledge/batch_tag_dialog.cpp: BatchTagDialog::BatchTagDialog": 1,
    "app/widgets/knowledge/organizer/knowledge_organizer_dialog.cpp: KnowledgeOrganizerDialog::buildScreens": 1,
    "app/widgets/outline_panel.cpp: OutlinePanel::rebuildInfo": 1,
    "app/widgets/qvtag_chip.cpp: QVTagChip::paintEvent": 1,
    "app/widgets/reminders/quick_reminder_panel.cpp: QuickReminderPanel::QuickReminderPanel": 1,
    "app/widgets/reminders/reminder_chips.cpp: TimeChipPopover::showPopover": 1,
    "app/widgets/reminders/reminder_time_picker.cpp: ReminderTimePicker::ReminderTimePicker": 1,
    "app/widgets/rich_doc_editor/ai_canvas_data.cpp: addAiCanvasDataFromOutside": 1,
    "app/widgets/rich_doc_editor/ai_writing.cpp: AiWriting::writeBack": 1,
    "app/widgets/rich_doc_editor/editor_clipboard.cpp: EditorClipboard::showContextMenu": 1,
    "app/widgets/rich_doc_editor/editor_context_menu.cpp: EditorContextMenu::show": 1,
    "app/widgets/rich_doc_editor/editor_style_sheet.cpp: buildEditorStyleSheet": 1,
    "app/widgets/rich_doc_editor/link_dialog.cpp: LinkDialog::LinkDialog": 1,
    "app/widgets/rich_doc_editor/paragraph_text.cpp: RichDocEditor::spliceParagraphText": 1,
    "app/widgets/rich_doc_editor/rich_doc_editor.cpp: RichDocEditor::installNodes": 1,
    "app/widgets/rich_doc_editor/rich_doc_editor.cpp: RichDocEditor::ownKeyActions": 1,
    "app/widgets/rich_doc_editor/selection_toolbar.cpp: SelectionToolbarWidget::rebuild": 1,
    "app/widgets/sticker_panel_ai.cpp: showAiStickerDialog": 1,
    "app/widgets/sticker_panel_library.cpp: MaterialLibrarySection::buildContent": 1,
    "app/widgets/table/table_block_widget.cpp: TableBlockWidget::paintEvent": 1,
    "app/widgets/table/table_cell_editor.cpp: TableCellEditing::cellEditorKey": 1,
    "app/widgets/table/table_menu_popup.cpp: TableMenuPopup::TableMenuPopup": 1,
    "app/widgets/tag_quick_popover.cpp: TagQuickPopover::buildCard": 1,
    "app/widgets/toolbox/tabs/outline_tab.cpp: OutlineTab::rebuildToolbar": 1,
    "app/widgets/toolbox/tabs/page_tab/page_layout_section.cpp: buildPageLayoutSection": 1,
    "app/widgets/toolbox/tabs/page_tab/text_segment.cpp: buildTextSegment": 1,
    "app/widgets/toolbox/tabs/template_picker_dialog.cpp: TemplatePickerDialog::TemplatePickerDialog": 1,
    "app/widgets/toolbox/tabs/templates_tab.cpp: TemplatesTab::TemplatesTab": 1,
}

NOT_METHOD = re.compile(r"^\s*(?:using|typedef|friend|enum|class|struct|union|namespace)\b")
MACRO_CALL = re.compile(r"\b[A-Z][A-Z0-9_]{2,}\s*\([^()]*\)")


def declares_method(statement):
    """Whether a member declaration (text up to its ';' or its inline body) declares a function."""
    s = leading_macros(statement).strip()
    s = re.sub(r"\[\[[^\]]*\]\]", " ", s).strip()
    if not s or NOT_METHOD.search(s):
        return False
    s = MACRO_CALL.sub(" ", s)
    if re.search(r"=\s*delete\b", s):
        return False
    s = strip_templates(OPERATOR.sub("operator", s))
    cut = re.search(r"[={]", s)
    head = s[: cut.start()] if cut else s
    return "(" in head


def methods_of(body):
    """Member functions declared directly in a class body (text between its braces)."""
    return sum(declares_method(statement) for statement, _ in declarations(body))


def class_methods(code):
    """(qualified name, declared methods) of each class defined in the code, nested ones included."""
    return [(name, methods_of(body)) for name, body in class_bodies(code)]


def function_name(head):
    """The qualified name a function definition's head declares, or None when it declares none."""
    h = MACRO_CALL.sub(" ", strip_templates(" ".join(head.split())))
    h = re.sub(r"\[\[[^\]]*\]\]", " ", h)
    lam = re.match(r"^(?:[\w:<>,*&\s]*?\s)?([A-Za-z_]\w*)\s*=\s*\[", h)
    if lam:
        return lam.group(1)
    if "=" in h.split("(")[0]:
        return None
    m = re.search(r"((?:\w+::)*(?:~?\w+|operator\s*(?:\(\)|[^\s(]+)))\s*\(", h)
    return m.group(1) if m else None


def long_functions(code, limit=MAX_FUNCTION_LINES):
    """(name, lines) of each function in the code whose body runs over the limit."""
    out = []

    def scan(lo, hi):
        head_start, i = lo, lo
        while i < hi:
            c = code[i]
            if c in ";}":
                head_start, i = i + 1, i + 1
            elif c == "(":
                i = matching(code, i, "(", ")")
            elif c == "{":
                j = matching(code, i)
                head = code[head_start:i]
                flat = " ".join(head.split())
                if re.match(r"^(?:inline\s+)?namespace\b|^extern\s*\"", flat) or re.match(
                        r"^(?:template\s*<.*>\s*)?(?:class|struct|union)\b[^(]*$", strip_templates(flat)):
                    scan(i + 1, j - 1)
                    head_start, i = j, j
                    continue
                name = function_name(head)
                if name and re.search(r"\)[^()]*:[^:]", strip_parens(strip_templates(flat)) + " ") and code[j:j + 40].lstrip()[:1] in (",", "{"):
                    # A braced initialiser in a constructor's list: the body comes later.
                    i = j
                    continue
                if name:
                    lines = code.count("\n", i, j) + 1
                    if lines > limit:
                        out.append((name, lines))
                # Anything else braced at this scope (an initialiser, an enum) is skipped whole.
                head_start, i = j, j
            else:
                i += 1

    scan(0, len(code))
    return out


def census(root):
    """(class -> declared methods, "file: name" -> [lengths of its long functions])."""
    classes, functions = {}, {}
    for rel, full in sources(root):
        code = strip_code(open(full, encoding="utf-8", errors="replace").read())
        if rel.endswith(".h"):
            for name, n in class_methods(code):
                classes[name] = max(classes.get(name, 0), n)
        for name, lines in long_functions(code):
            functions.setdefault(f"{rel}: {name}", []).append(lines)
    return classes, functions


def problems_of(root, method_exceptions, long_list):
    problems = []
    classes, functions = census(root)
    for name, n in sorted(classes.items()):
        allowed = max(method_exceptions.get(name, MAX_METHODS), MAX_METHODS)
        if n > allowed:
            problems.append(f"{name}: {n} declared methods, {allowed} allowed (hand a job's faces to an owner of its own)")
    for name, allowed in sorted(method_exceptions.items()):
        n = classes.get(name, 0)
        if n <= MAX_METHODS:
            problems.append(f"{name}: {n} declared methods, within the limit: drop it from the list")
        elif n < allowed:
            problems.append(f"{name}: {n} declared methods, the list says {allowed}: lower it")
    for key, lengths in sorted(functions.items()):
        allowed = long_list.get(key, 0)
        if len(lengths) > allowed:
            problems.append(f"{key}: {len(lengths) - allowed} more function(s) over {MAX_FUNCTION_LINES} lines "
                            f"({', '.join(map(str, sorted(lengths)))} lines; split it into named steps)")
    for key, allowed in sorted(long_list.items()):
        n = len(functions.get(key, []))
        if n < allowed:
            problems.append(f"{key}: {n} function(s) over {MAX_FUNCTION_LINES} lines, the list says {allowed}: "
                            + ("drop it from the list" if n == 0 else "lower it"))
    return problems


def self_test():
    import tempfile

    def header(n, extra=""):
        decls = "\n".join(f"    void m{i}();" for i in range(n))
        return ("#pragma once\nclass SKERROW_APP_API Big : public QObject {\n    Q_OBJECT\n    Q_PROPERTY(int x READ x)\n"
                "public:\n    explicit Big(QObject* parent = nullptr);\n    Big(const Big&) = delete;\n"
                "    int x() const { return x_; }\n    std::function<void(int)> callback_;\n    int y_ = compute(1);\n"
                "    friend class Other;\n    struct Inner {\n        void a();\n        void b();\n    };\n"
                "Q_SIGNALS:\n    void changed(int value);\nprivate:\n    int x_ = 0;\n" + decls + extra + "\n};\n")

    def body(lines):
        return "".join(f"    call({i});\n" for i in range(lines - 2))

    def cpp(name="run", lines=10, extra="", ctor=10):
        return (f'#include "a.h"\nnamespace app {{\nnamespace {{\nconst QHash<int, int> kTable = {{\n{body(120)}}};\n}}\n'
                f"Big::Big(QObject* parent)\n    : QObject(parent), x_{{1}}, y_(2) {{\n{body(ctor)}}}\n"
                f"QList<int> Big::{name}(int a) const {{\n{body(lines)}}}\n{extra}}}\n")

    # Big declares its constructor, x(), changed() and the n methods.
    cases = [
        ("sound", {"app/a.h": header(77), "app/a.cpp": cpp()}, {}, {}, ""),
        ("81 methods", {"app/a.h": header(78)}, {}, {}, "Big: 81 declared methods, 80 allowed"),
        ("inline bodies and static methods count",
         {"app/a.h": header(76, "\n    static Big* make() { return nullptr; }\n    bool ok() const\n    {\n        return true;\n    }\n")},
         {}, {}, "Big: 81 declared methods"),
        ("operators count, inline or defaulted",
         {"app/a.h": header(75, "\n    bool operator==(const Big& o) const { return x_ == o.x_; }\n    void after();\n"
                                "    Big& operator=(Big&&) = default;\n")},
         {}, {}, "Big: 81 declared methods"),
        ("listed class at its number", {"app/a.h": header(87)}, {"Big": 90}, {}, ""),
        ("listed class over its number", {"app/a.h": header(88)}, {"Big": 90}, {}, "91 declared methods, 90 allowed"),
        ("list outgrows the class", {"app/a.h": header(80)}, {"Big": 90}, {}, "the list says 90: lower it"),
        ("listed class within the limit", {"app/a.h": header(10)}, {"Big": 90}, {}, "drop it from the list"),
        ("101-line function", {"app/a.cpp": cpp("run", 101)}, {}, {}, "app/a.cpp: Big::run: 1 more function(s) over 100 lines (101"),
        ("100-line function and constructor", {"app/a.cpp": cpp("run", 100, ctor=100)}, {}, {}, ""),
        ("long constructor past its braced initialisers", {"app/a.cpp": cpp(ctor=101)}, {}, {}, "app/a.cpp: Big::Big: 1 more"),
        ("listed long functions", {"app/a.cpp": cpp("run", 140, ctor=130)}, {},
         {"app/a.cpp: Big::Big": 1, "app/a.cpp: Big::run": 1}, ""),
        ("second long one of a listed name",
         {"app/a.cpp": cpp("run", 140, "QList<int> Big::run(QString a) const {\n" + body(110) + "}\n")},
         {}, {"app/a.cpp: Big::Big": 1, "app/a.cpp: Big::run": 1}, "app/a.cpp: Big::run: 1 more"),
        ("listed function split", {"app/a.cpp": cpp("run", 40)}, {}, {"app/a.cpp: Big::run": 1}, "drop it from the list"),
        ("namespace-scope lambda and inline method",
         {"app/a.cpp": cpp(extra="const auto kSort = [](int a, int b) {\n" + body(101) + "};\n"),
          "app/a.h": header(3, "\n    void wide() {\n" + body(101) + "    }\n")},
         {}, {}, "app/a.cpp: kSort: 1 more"),
        ("inline method in a header", {"app/a.h": header(3, "\n    void wide() {\n" + body(101) + "    }\n")},
         {}, {}, "app/a.h: wide: 1 more"),
    ]
    failed = bodies_self_test()  # the shared reader this check stands on
    for name, files, method_exceptions, long_list, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            found = "\n".join(problems_of(root, method_exceptions, long_list))
            failed += verdict("check_methods", name, expected, found)
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if argv[1:] == ["--counts"]:
        classes, functions = census(ROOT)
        over = sorted((name, n) for name, n in classes.items() if n > MAX_METHODS)
        print("METHOD_EXCEPTIONS = {")
        for name, n in over:
            print(f'    "{name}": {n},')
        print("}\n\nLONG_FUNCTIONS = {")
        for key, lengths in sorted(functions.items()):
            print(f'    "{key}": {len(lengths)},')
        print("}")
        print(f"# {len(over)} classes over {MAX_METHODS} methods, {sum(map(len, functions.values()))} functions over "
              f"{MAX_FUNCTION_LINES} lines", file=sys.stderr)
        return 0
    problems = problems_of(ROOT, METHOD_EXCEPTIONS, LONG_FUNCTIONS)
    for p in problems:
        print(p)
    if problems:
        print(f"lint: a class declares at most {MAX_METHODS} methods and a function runs to at most {MAX_FUNCTION_LINES} "
              "lines; those still over are listed with their numbers, which only go down", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
