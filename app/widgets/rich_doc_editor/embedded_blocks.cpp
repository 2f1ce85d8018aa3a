#include "widgets/rich_doc_editor/embedded_blocks.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/collapsible_block_node.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/ink_canvas/ink_canvas_state.h"
#include "core/editor/blocks/table_node.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "models/canvas_data.h"
#include "models/document/draft_document.h"
#include "models/ink_canvas/ink_canvas_attrs.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QGuiApplication>
#include <QScreen>

namespace skerrow::rich {

namespace {

const QString kZw(QChar(0x200B));

QVariant namedBlockType(const QString& id) { return QVariant::fromValue(kit::Attribution::named(id)); }

kit::NodePtr caretParagraph(const QString& id) { return kit::ParagraphNode::create(id, kit::AttributedText(kZw)); }

}  // namespace

EmbeddedBlocks::EmbeddedBlocks(RichDocEditor& editor) : editor_(editor), inkStates_(std::make_shared<InkCanvasStates>()) {}

EmbeddedBlocks::~EmbeddedBlocks() = default;

const QString& EmbeddedBlocks::defaultDiagramSource() {
    static const QString s = QStringLiteral("graph TD\n    A[Start] --> B[End]");
    return s;
}

QVariantMap EmbeddedBlocks::newInkCanvasAttrs(const QString& paperStyle, const QString& lineStyle,
                                              const QString& lineColor, bool portrait) {
    InkCanvasAttrs a;
    a.width = portrait ? 1500 : 2000;
    a.height = portrait ? 2000 : 1500;
    a.paperStyle = isInkPaperStyle(paperStyle) ? paperStyle : QStringLiteral("dotgrid");
    if (!lineStyle.isEmpty()) a.lineStyle = lineStyle;
    a.lineColorHex = lineColor;
    a.lineHeight = 28;
    QVariantMap m = InkCanvasMeta{a.toJson()}.metadata();
    m.insert(kit::meta::blockType, namedBlockType(kit::blocktype::paragraph));
    return m;
}

void EmbeddedBlocks::insertBlockWithCaret(const QString& tag, QVariantMap metadata, const QString& text) {
    kit::Composer& composer = editor_.composer();
    kit::Document& doc = editor_.document();
    std::optional<kit::DocumentSelection> sel = composer.selection();
    if (!sel) {
        const std::vector<kit::NodePtr> body = editor_.bodyNodes();
        if (body.empty()) return;
        sel = kit::DocumentSelection::collapsed(doc.endOf(body.back()));
        composer.setSelection(sel, kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
    }
    const int i = doc.indexOf(sel->extent.nodeId);
    if (i < 0) return;
    const int bodyEnd = editor_.virtualHeaderOffset() + int(editor_.bodyNodes().size());
    const int at = std::clamp(i + 1, editor_.virtualHeaderOffset(), bodyEnd);  // never beside the header or footer
    const QString caretId = kit::newNodeId();
    const kit::NodePtr block = kit::ParagraphNode::create(kit::newNodeId(), kit::AttributedText(text), metadata);
    // Typing not yet in the history gets its own step first (an equal snapshot is skipped).
    if (editor_.history().phase() != UndoPhase::restoring) editor_.pushHistorySnapshot(tag);
    editor_.kitEditor().runAsOneChange([&] {
        editor_.kitEditor().execute(kit::InsertNodeRequest{at, block});
        editor_.kitEditor().execute(kit::InsertNodeRequest{at + 1, caretParagraph(caretId)});
    });
    if (editor_.history().phase() != UndoPhase::restoring) editor_.pushHistorySnapshot(tag, true);
    editor_.draftTimer().markDirty();
    std::weak_ptr<bool> alive = editor_.aliveToken();
    editor_.afterFrame([this, alive, caretId, tag] {
        if (auto a = alive.lock(); !a || !*a) return;
        if (editor_.document().indexOf(caretId) >= 0) {
            editor_.composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(caretId, 0)),
                                            kit::SelectionChangeType::placeCaret,
                                            kit::SelectionChangeReason::userInteraction);
            editor_.view().setFocus();
        }
        editor_.emitDraftNowFromDoc(tag);
    });
}

void EmbeddedBlocks::insertInkCanvasBlock() {
    const RichDocEditorConfig& c = editor_.configuration();
    bool portrait = false;
    if (const QScreen* s = QGuiApplication::primaryScreen()) portrait = s->size().height() > s->size().width();
    insertBlockWithCaret(QStringLiteral("insertInkCanvasBlock"),
                         newInkCanvasAttrs(c.paperStyle, c.lineStyle, c.lineColor, portrait), kZw);
}

void EmbeddedBlocks::insertCanvasBlock() {
    QVariantMap m = CanvasMeta{CanvasData().toJson()}.metadata();
    m.insert(kit::meta::blockType, namedBlockType(kit::blocktype::paragraph));
    insertBlockWithCaret(QStringLiteral("insertCanvasBlock"), m, kZw);
}

void EmbeddedBlocks::insertDiagramBlock() {
    insertBlockWithCaret(QStringLiteral("insertDiagramBlock"), DiagramMeta{}.metadata(), defaultDiagramSource());
}

void EmbeddedBlocks::insertFoldMarker() {
    const auto sel = editor_.composer().selection();
    if (!sel) return;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!n || isNoteHeaderOrFooter(*n)) return;
    editor_.kitEditor().execute(kit::InsertNodeAfterRequest{
        n->id(), QVCollapsibleBlockNode::create(kit::newNodeId(), kit::AttributedText(), kit::AttributedText(), true)});
}

kit::NodePtr EmbeddedBlocks::ruleParagraph(const QString& id) {
    kit::AttributedText rule(QString(7, QChar(0x2015)));
    rule.addAttribution(kit::Attribution::named(noteattr::hrLine), 0, rule.length() - 1);
    QVariantMap meta = RuleMeta{}.metadata();
    meta.insert(kit::meta::blockType, namedBlockType(kit::blocktype::paragraph));
    return kit::ParagraphNode::create(id, rule, meta);
}

void EmbeddedBlocks::insertHrBlock() {
    const auto sel = editor_.composer().selection();
    if (!sel) return;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!n || isNoteHeaderOrFooter(*n)) return;
    const QString ruleId = kit::newNodeId();
    const bool last = editor_.bodyNodes().back()->id() == n->id();
    editor_.pushHistorySnapshot(QStringLiteral("insertHr"));
    editor_.kitEditor().runAsOneChange([&] {
        editor_.kitEditor().execute(kit::InsertNodeAfterRequest{n->id(), ruleParagraph(ruleId)});
        // A rule at the end gets a line below it to type on.
        if (last) editor_.kitEditor().execute(kit::InsertNodeAfterRequest{ruleId, caretParagraph(editor_.newNodeId())});
    });
    editor_.pushHistorySnapshot(QStringLiteral("insertHr"), true);
    editor_.emitDraftNowFromDoc(QStringLiteral("insertHr"));
}

void EmbeddedBlocks::insertTable(int columns, int rows) {
    const auto sel = editor_.composer().selection();
    if (!sel) return;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!n || isNoteHeaderOrFooter(*n)) return;
    QVTableNode::Rows cells(std::size_t(std::max(rows, 1)),
                            std::vector<kit::AttributedText>(std::size_t(std::max(columns, 1))));
    const QString tableId = editor_.uniqueNodeId();
    const auto table = QVTableNode::create(tableId, std::move(cells));
    QString caretId;
    editor_.applyTableMutation(
        [&] {
            kit::Editor& ed = editor_.kitEditor();
            // Only a plain empty paragraph gives way: boards, ink canvases and captions
            // hold the same empty text.
            if (RichDocEditor::isPlainEmptyParagraph(*n)) {
                const int i = editor_.document().indexOf(n->id());
                caretId = editor_.newNodeId();
                ed.runAsOneChange([&] {
                    ed.execute(kit::DeleteNodeRequest{n->id()});
                    ed.execute(kit::InsertNodeRequest{i, table});
                    ed.execute(kit::InsertNodeRequest{i + 1, caretParagraph(caretId)});
                });
                return;
            }
            const std::vector<kit::NodePtr> body = editor_.bodyNodes();
            const auto it = std::find_if(body.begin(), body.end(), [&](const kit::NodePtr& b) { return b->id() == n->id(); });
            ed.runAsOneChange([&] {
                ed.execute(kit::InsertNodeAfterRequest{n->id(), table});
                if (it == body.end() || std::next(it) == body.end()) {
                    caretId = editor_.newNodeId();
                    ed.execute(kit::InsertNodeAfterRequest{tableId, caretParagraph(caretId)});
                } else {
                    caretId = (*std::next(it))->id();
                }
            });
        },
        QStringLiteral("insert_table"));
    std::weak_ptr<bool> alive = editor_.aliveToken();
    editor_.afterFrame([this, alive, caretId] {
        if (auto a = alive.lock(); !a || !*a) return;
        const kit::NodePtr target = editor_.document().nodeById(caretId);
        if (!target) return;
        const kit::DocumentPosition at = target->hasText()
                                             ? kit::DocumentPosition::text(caretId, 0)
                                             : kit::DocumentPosition::block(caretId, kit::BlockEdge::upstream);
        editor_.composer().setSelection(kit::DocumentSelection::collapsed(at), kit::SelectionChangeType::placeCaret,
                                        kit::SelectionChangeReason::userInteraction);
        editor_.view().setFocus();
    });
}

// ---- diagram callbacks ------------------------------------------------------------------------

void EmbeddedBlocks::replaceDiagram(const QString& nodeId, const std::function<void(QVariantMap&)>& change,
                                    std::optional<QString> text) {
    const kit::NodePtr node = editor_.document().nodeById(nodeId);
    if (!node || node->kind() != kit::NodeKind::paragraph) return;
    QVariantMap meta = node->metadata();
    if (change) change(meta);
    const kit::NodePtr next = text ? kit::ParagraphNode::create(nodeId, kit::AttributedText(*text), meta)
                                   : node->withMetadata(meta);
    editor_.kitEditor().execute(kit::ReplaceNodeRequest{next});
    editor_.draftTimer().markDirty();
}

void EmbeddedBlocks::onDiagramWidthChanged(const QString& nodeId, std::optional<double> width) {
    replaceDiagram(nodeId, [&](QVariantMap& m) {
        if (width) m.insert(key::diagramWidth, *width);
        else m.remove(key::diagramWidth);
    });
}

void EmbeddedBlocks::onDiagramCodeChanged(const QString& nodeId, const QString& source) {
    const kit::NodePtr node = editor_.document().nodeById(nodeId);
    if (!node || node->kind() != kit::NodeKind::paragraph) return;
    if (node->text()->text() == source) return;
    if (editor_.history().phase() != UndoPhase::restoring) editor_.pushHistorySnapshot(QStringLiteral("editDiagram"));
    replaceDiagram(nodeId, {}, source.isEmpty() ? kZw : source);
}

void EmbeddedBlocks::onDiagramMetadataChanged(const QString& nodeId, const QString& key, const QVariant& value) {
    replaceDiagram(nodeId, [&](QVariantMap& m) {
        if (value.isValid()) m.insert(key, value);
        else m.remove(key);
    });
}

void EmbeddedBlocks::onDiagramThemeChanged(const QString& nodeId, const QString& theme,
                                           std::optional<QString> accentColor, std::optional<QVariantMap> layout) {
    static const char* const kLayoutKeys[] = {"layoutFontSize", "layoutNodeSpacing", "layoutRankSpacing", "layoutPadding"};
    replaceDiagram(nodeId, [&](QVariantMap& m) {
        json::Object options = objectFromVariant(m.value(key::diagramOptions)).value_or(json::Object());
        options["theme"] = theme.toStdString();
        const bool custom = theme == QLatin1String("custom");
        if (!custom) options.erase("accentColor");
        else if (accentColor) options["accentColor"] = accentColor->toStdString();
        if (!custom) {
            for (const char* k : kLayoutKeys) options.erase(k);
        } else if (layout) {
            for (auto it = layout->cbegin(); it != layout->cend(); ++it)
                if (const auto v = jsonFromVariant(it.value())) options[it.key().toStdString()] = *v;
        }
        m.insert(key::diagramOptions, QVariant::fromValue(json::Value(options)));
    });
}

void EmbeddedBlocks::onDiagramDuplicate(const QString& nodeId) {
    const kit::NodePtr node = editor_.document().nodeById(nodeId);
    if (!node || node->kind() != kit::NodeKind::paragraph) return;
    const int i = editor_.document().indexOf(nodeId);
    // Edits of the block not yet in the history get their own step (an equal snapshot is skipped).
    if (editor_.history().phase() != UndoPhase::restoring) editor_.pushHistorySnapshot(QStringLiteral("duplicateDiagramBlock"));
    const kit::NodePtr copy =
        kit::ParagraphNode::create(kit::newNodeId(), kit::AttributedText(node->text()->text()), node->metadata());
    editor_.kitEditor().execute(kit::InsertNodeRequest{i + 1, copy});
    if (editor_.history().phase() != UndoPhase::restoring)
        editor_.pushHistorySnapshot(QStringLiteral("duplicateDiagramBlock"), true);
    editor_.emitDraftNowFromDoc(QStringLiteral("duplicateDiagramBlock"));
}

void EmbeddedBlocks::handleEmbeddedFocusReturn() { editor_.setSuppressEditorCaret(false); }

void EmbeddedBlocks::enterEmbeddedEdit() {
    editor_.setSuppressEditorCaret(true);
    editor_.composer().clearSelection();
}

void EmbeddedBlocks::deleteDiagramBlock(const QString& nodeId) {
    if (!editor_.document().nodeById(nodeId)) return;
    editor_.kitEditor().execute(kit::DeleteNodeRequest{nodeId});
    editor_.draftTimer().markDirty();
}

void EmbeddedBlocks::registerEmbeddedCommit(const QString& nodeId, std::function<void()> commit) {
    if (commit) commits_.insert(nodeId, std::move(commit));
    else commits_.remove(nodeId);
}

void EmbeddedBlocks::commitOpenEdits() {
    // A commit may rebuild the document and so change the table.
    const QHash<QString, std::function<void()>> commits = commits_;
    for (const auto& commit : commits) commit();
}

void EmbeddedBlocks::registerEmbeddedBlockMenu(const QString& nodeId, MenuOpener opener) {
    if (opener) menus_.insert(nodeId, std::move(opener));
    else menus_.remove(nodeId);
}

const EmbeddedBlocks::MenuOpener* EmbeddedBlocks::menuOpener(const QString& nodeId) const {
    const auto it = menus_.constFind(nodeId);
    return it == menus_.cend() ? nullptr : &it.value();
}

void EmbeddedBlocks::cancelEmbeddedScrollPin() {
    if (editor_.editorReady()) ++scrollPinGeneration_;
}

}  // namespace skerrow::rich
