#include "widgets/rich_doc_editor/ai_canvas_data.h"
#include "widgets/rich_doc_editor/ai_writing.h"
#include "widgets/rich_doc_editor/wys_controller.h"
#include "widgets/rich_doc_editor/outside_markdown.h"
#include "widgets/table/table_edit_host.h"

#include "core/editor/blocks/block_kinds.h"
#include "models/document/resource_urls.h"
#include "core/editor/blocks/note_header_footer.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/blocks/own_block_kind.h"
#include "widgets/editor_kit/document_layout.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/block_moves.h"
#include "widgets/rich_doc_editor/block_toggles.h"
#include "widgets/rich_doc_editor/find_replace.h"
#include "widgets/rich_doc_editor/inline_formats.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/editor_clipboard.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"
#include "widgets/rich_doc_editor/math_editing.h"
#include "widgets/rich_doc_editor/wiki_link_rewrite.h"

#include <QScrollBar>
#include <QTimer>
#include <cmath>

namespace skerrow::rich {

namespace {
const QString kTag = QStringLiteral("WysController");
}

void WysController::attach(RichDocEditor* editor) {
    if (editor_ == editor) return;
    editor_ = editor;
    if (!editor) return;
    syncHistoryState(editor->history().state());
    // The editor may still be settling its first snapshot: publish again after this turn.
    QTimer::singleShot(0, this, [this, e = QPointer<RichDocEditor>(editor)] {
        if (e && editor_ == e) syncHistoryState(e->history().state());
    });
}

void WysController::detach(RichDocEditor* editor) {
    if (editor_ != editor) return;
    editor_ = nullptr;
}

bool WysController::safeExecute(const std::function<void(RichDocEditor&)>& op, const char* what) {
    if (!editor_) {
        log::info(kTag, QStringLiteral("Command ignored: State is null or unmounted. (%1)").arg(QLatin1String(what)));
        return false;
    }
    RichDocEditor& e = *editor_;
    try {
        const auto& now = e.composer().selection();
        if (now) lastSelection_ = now;
        if (!now || !e.isFocusWithinThisEditor()) {
            if (!e.isFocusWithinThisEditor()) e.view().setFocus();
            if (lastSelection_ && e.document().indexOf(lastSelection_->base.nodeId) >= 0 &&
                e.document().indexOf(lastSelection_->extent.nodeId) >= 0)
                e.composer().setSelection(lastSelection_, kit::SelectionChangeType::placeCaret,
                                          kit::SelectionChangeReason::contentChange);
        }
        e.stampKeyPress();
        op(e);
        return true;
    } catch (const std::exception& ex) {
        log::swallowed(kTag, QString::fromLatin1(what), ex);
        return false;
    }
}

void WysController::syncHistoryState(WysUndoState state) {
    if (state == state_) return;
    state_ = state;
    emit undoStateChanged(state.canUndo, state.canRedo);
}

bool WysController::undo() {
    if (!editor_) return false;
    try {
        return editor_->undo();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("undo"), e);
        return false;
    }
}

bool WysController::redo() {
    if (!editor_) return false;
    try {
        return editor_->redo();
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("redo"), e);
        return false;
    }
}

bool WysController::heading(int level) {
    const int l = std::clamp(level, 0, 6);
    return safeExecute([l](RichDocEditor& e) { setHeading(e, l); }, "heading");
}
bool WysController::quote() { return safeExecute([](RichDocEditor& e) { toggleBlockquote(e); }, "quote"); }
bool WysController::bullet() { return safeExecute([](RichDocEditor& e) { toggleUnorderedList(e); }, "bullet"); }
bool WysController::ordered() { return safeExecute([](RichDocEditor& e) { toggleOrderedList(e); }, "ordered"); }
bool WysController::task() { return safeExecute([](RichDocEditor& e) { toggleTask(e); }, "task"); }
bool WysController::fenceCode() { return safeExecute([](RichDocEditor& e) { toggleCodeBlock(e); }, "fenceCode"); }
bool WysController::superscript() {
    return safeExecute([](RichDocEditor& e) { toggleSuperSubscript(e, true); }, "superscript");
}
bool WysController::subscript() {
    return safeExecute([](RichDocEditor& e) { toggleSuperSubscript(e, false); }, "subscript");
}
bool WysController::appendTodoSkeleton() {
    return safeExecute([](RichDocEditor& e) { rich::appendTodoSkeleton(e); }, "appendTodoSkeleton");
}
bool WysController::moveBlockUp() { return safeExecute([](RichDocEditor& e) { handleMoveBlockUp(e); }, "moveBlockUp"); }
bool WysController::takeInDocument(const json::Object& draftMap) {
    if (!editor_) return false;
    try {
        return editor_->takeInDocument(draftMap);
    } catch (const std::exception& e) {
        log::swallowed(kTag, QStringLiteral("taking in a stored document"), e);
        return false;
    }
}

bool WysController::replaceAllMarkdown(const QString& markdown) {
    return safeExecute([markdown](RichDocEditor& e) { replaceAllMarkdownFromOutside(e, markdown); }, "replaceAllMarkdown");
}
bool WysController::insertMarkdownAtCursor(const QString& markdown) {
    return safeExecute([markdown](RichDocEditor& e) { insertMarkdownAtCursorFromOutside(e, markdown); },
                       "insertMarkdownAtCursor");
}
bool WysController::appendMarkdown(const QString& markdown) {
    return safeExecute([markdown](RichDocEditor& e) { appendMarkdownAtEnd(e, markdown); }, "appendMarkdown");
}
bool WysController::launchAiWriting(AiWritingAction action) {
    if (!editor_) return false;
    editor_->aiWriting().launch(action);
    return true;
}
bool WysController::showAiCustomInstructionDialog() {
    if (!editor_) return false;
    editor_->aiWriting().showCustomInstructionDialog();
    return true;
}
bool WysController::showAiTranslateDialog() {
    if (!editor_) return false;
    editor_->aiWriting().showTranslateLanguageDialog();
    return true;
}
bool WysController::launchAiExtraction(const QString& kind) {
    if (!editor_) return false;
    return editor_->aiWriting().launchExtraction(kind);
}
bool WysController::showAiTemplateDialog(std::function<void(const QString&)> onNewNote) {
    if (!editor_) return false;
    editor_->aiWriting().showTemplateDialog(std::move(onNewNote));
    return true;
}
QStringList WysController::getCanvasLabels() const {
    if (!editor_) return {};
    return canvasLabelsFromOutside(*editor_);
}
bool WysController::addAiCanvasData(const json::Object& data) {
    if (!editor_) return false;
    return addAiCanvasDataFromOutside(*editor_, data);
}
bool WysController::moveBlockDown() {
    return safeExecute([](RichDocEditor& e) { handleMoveBlockDown(e); }, "moveBlockDown");
}

bool WysController::selectAll() {
    return safeExecute(
        [](RichDocEditor& e) {
            const std::vector<kit::NodePtr> body = e.bodyNodes();
            if (body.empty()) return;
            const kit::Document& d = e.document();
            e.kitEditor().execute(kit::ChangeSelectionRequest{
                kit::DocumentSelection{d.beginningOf(body.front()), d.endOf(body.back())},
                kit::SelectionChangeType::expandSelection, kit::SelectionChangeReason::userInteraction});
        },
        "selectAll");
}

bool WysController::insertHorizontalRule() {
    return safeExecute([](RichDocEditor& e) { e.insertHorizontalRule(); }, "insertHorizontalRule");
}

bool WysController::insertInkCanvasBlock() {
    return safeExecute([](RichDocEditor& e) { e.embeddedBlocks().insertInkCanvasBlock(); }, "insertInkCanvasBlock");
}

bool WysController::insertCanvasBlock() {
    return safeExecute([](RichDocEditor& e) { e.embeddedBlocks().insertCanvasBlock(); }, "insertCanvasBlock");
}

bool WysController::insertDiagramBlock() {
    return safeExecute([](RichDocEditor& e) { e.embeddedBlocks().insertDiagramBlock(); }, "insertDiagramBlock");
}

bool WysController::insertFoldMarker() {
    return safeExecute([](RichDocEditor& e) { e.embeddedBlocks().insertFoldMarker(); }, "insertFoldMarker");
}

bool WysController::insertHrBlock() {
    return safeExecute([](RichDocEditor& e) { e.embeddedBlocks().insertHrBlock(); }, "insertHrBlock");
}

bool WysController::insertTable(int columns, int rows) {
    return safeExecute([&](RichDocEditor& e) { e.embeddedBlocks().insertTable(columns, rows); }, "insertTable");
}

bool WysController::insertMathInline(const QString& latex) {
    return safeExecute([&](RichDocEditor& e) { (void)e.math().insertLatexFromToolbar(latex, false); }, "insertMathInline");
}

bool WysController::insertMathBlock(const QString& latex) {
    return safeExecute([&](RichDocEditor& e) { (void)e.math().insertLatexFromToolbar(latex, true); }, "insertMathBlock");
}

bool WysController::updateWikiLinkTargets(const QString& oldTitle, const QString& newTitle) {
    if (!editor_ || oldTitle == newTitle) return false;
    return rich::updateWikiLinkTargets(*editor_, oldTitle, newTitle);
}

bool WysController::addWikiLinkToText(const QString& text, int occurrence, const QString& target) {
    return editor_ && rich::addWikiLinkToText(*editor_, text, occurrence, target);
}

bool WysController::insertCharacter(const QString& text) {
    return safeExecute([&](RichDocEditor& e) { e.insertCharacter(text); }, "insertCharacter");
}

bool WysController::insertPlainText(const QString& text) {
    return safeExecute([&](RichDocEditor& e) { e.insertPlainTextAtCaret(text); }, "insertPlainText");
}

bool WysController::insertAsset(const QString& displayName, const QString& mime, const QString& resourceId,
                                std::optional<qint64> sizeBytes) {
    return safeExecute([&](RichDocEditor& e) { e.insertAssetBlockAtCaret(displayName, mime, resourceId, sizeBytes); },
                       "insertAsset");
}

bool WysController::insertImage(const QString& url, const QString& alt, std::optional<QSize> natural) {
    return safeExecute([&](RichDocEditor& e) { e.insertImage(url, alt, natural); }, "insertImage");
}

bool WysController::scrollToBlock(const QString& nodeId) {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.scrollToBlock(nodeId); }, "scrollToBlock") && done;
}

bool WysController::scrollToBlockById(const QString& blockId) {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.scrollToBlockById(blockId); }, "scrollToBlockById") && done;
}

bool WysController::scrollToTaskByText(const QString& text) {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.scrollToTaskByText(text); }, "scrollToTaskByText") && done;
}

bool WysController::scrollToHeader(int index) {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.scrollToHeaderByIndex(index); }, "scrollToHeader") && done;
}

bool WysController::scrollToHeading(int index) {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.scrollToHeading(index); }, "scrollToHeading") && done;
}

bool WysController::scrollToTask(int index) {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.scrollToTask(index); }, "scrollToTask") && done;
}

bool WysController::link() { return universalLink(); }

bool WysController::universalLink() {
    return safeExecute([](RichDocEditor& e) { e.formattingTools().insertUniversalLink(); }, "universalLink");
}

bool WysController::toggleFormatPainter(bool locked) {
    bool armed = false;
    safeExecute([&](RichDocEditor& e) { armed = e.formattingTools().toggleFormatPainter(locked); }, "toggleFormatPainter");
    return armed;
}

bool WysController::isFormatPainterLocked() const {
    return editor_ && editor_->formattingTools().painter().manager().locked();
}

bool WysController::paste() {
    return safeExecute([](RichDocEditor& e) { e.clipboard().paste(); }, "paste");
}

bool WysController::pasteAsPlainText() {
    return safeExecute([](RichDocEditor& e) { e.clipboard().pasteAsPlainText(); }, "pasteAsPlainText");
}

bool WysController::copy() {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.clipboard().copy(); }, "copy") && done;
}

bool WysController::cut() {
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.clipboard().cut(); }, "cut") && done;
}

bool WysController::insertAsset(const QString& displayName, const QString& address, bool isImage,
                                std::optional<qint64> sizeBytes) {
    if (isImage) {
        if (!editor_) return false;
        // Read before the command puts back a remembered text selection.
        const std::optional<TableCellRef> cell = editor_->tableEditHost().selectedCell();
        if (cell && tableCellExists(editor_->document(), *cell)) {
            bool put = false;
            return safeExecute([&](RichDocEditor& e) { put = e.insertImageIntoTableCell(*cell, address); }, "insertAsset") &&
                   put;
        }
    }
    bool done = false;
    return safeExecute([&](RichDocEditor& e) { done = e.clipboard().insertAsset(displayName, address, isImage, sizeBytes); },
                       "insertAsset") &&
           done;
}

QString WysController::markdown() const { return editor_ ? editor_->exportMarkdown() : QString(); }

// ---- drafts --------------------------------------------------------------------------------

bool WysController::flushDraftNow(const QString& reason, bool endOpenEdits) {
    // Edits still open in a table cell or an embedded block (diagram code) are part of what
    // the last flush writes; a working flush (autosave, list refresh) leaves them open.
    if (endOpenEdits && editor_ && editor_->isMounted()) editor_->tableEditHost().commitOpenCellEdits();
    if (endOpenEdits && editor_ && !editor_->isAsyncLoading()) editor_->embeddedBlocks().commitOpenEdits();
    // So is a title picked for a wiki link and still in its brackets: saved, it is the link.
    if (endOpenEdits && editor_ && editor_->isMounted()) editor_->formattingTools().wikiLinks().finishPending();
    if (!editor_ || editor_->isAsyncLoading() || !editor_->draftTimer().isDirty()) return false;
    log::info(kTag, QStringLiteral("flushDraftNow (%1)").arg(reason));
    editor_->draftTimer().emitNow();
    return true;
}

bool WysController::forceEmitDraft() {
    if (!editor_ || editor_->isAsyncLoading()) return false;
    editor_->draftTimer().emitNow();
    return true;
}

void WysController::markMetaDirty() {
    if (editor_) editor_->draftTimer().markDirty();
}

QString WysController::exportMarkdownNow(bool allowCache) {
    if (!editor_) return {};
    return editor_->exportMarkdownNow(allowCache);
}

MarkdownSnapshot WysController::markdownSnapshot() const {
    if (!editor_) return {{}, {}, QString()};
    return editor_->markdownSnapshot();
}

std::optional<json::Object> WysController::getCurrentDraftJson() {
    if (!editor_ || editor_->isAsyncLoading()) return std::nullopt;
    try {
        if (!editor_->lastDraftJson().isEmpty()) return json::parseObject(editor_->lastDraftJson());
        if (const auto draft = editor_->currentDraft()) return json::parseObject(draft->text);
    } catch (const AppError& e) {
        log::swallowed(kTag, QStringLiteral("decoding the draft"), e);
    }
    return std::nullopt;
}

std::optional<std::vector<kit::NodePtr>> WysController::getDocumentNodes() const {
    if (!editor_ || editor_->isAsyncLoading()) return std::nullopt;
    return editor_->bodyNodes();
}

std::optional<QString> WysController::blockTypeOf(const QString& nodeId) const {
    if (!editor_) return std::nullopt;
    const kit::NodePtr n = editor_->document().nodeById(nodeId);
    const BlockKind* k = n ? ownBlockKindOf(*n) : nullptr;
    if (!k) return std::nullopt;
    return k->type;
}

bool WysController::replaceSelectionWithMarkdown(const QString& markdown) {
    if (!editor_ || markdown.trimmed().isEmpty()) return false;
    editor_->aiWriting().applyWriteback(markdown, std::nullopt);
    return true;
}

QString WysController::getSelectedTextMultiNode() const {
    if (!editor_ || !hasSelection()) return {};
    return editor_->aiWriting().selectedTextMultiNode();
}

std::vector<WysController::ImageResource> WysController::getImageResources() const {
    std::vector<ImageResource> out;
    if (!editor_) return out;
    for (const kit::NodePtr& n : editor_->bodyNodes()) {
        if (n->kind() != kit::NodeKind::image) continue;
        QString id = ImageMeta::read(*n).resourceId.trimmed();
        // A copied picture's id may still carry "@@" and its display name.
        if (const qsizetype at = id.indexOf(QLatin1String("@@")); at > 0) id.truncate(at);
        if (id.isEmpty()) {
            const QString url = static_cast<const kit::ImageNode&>(*n).imageUrl();
            if (url.startsWith(QLatin1String("att://"), Qt::CaseInsensitive))
                id = doc::resourceIdFromResourceUrl(url).value_or(QString());
            else if (url.startsWith(QLatin1String("qv://asset/"), Qt::CaseInsensitive))
                id = url.mid(11);
        }
        if (id.isEmpty()) continue;
        const QString mime = doc::guessMimeFromName(id);
        if (mime.startsWith(QLatin1String("image/"))) out.push_back({mime, id});
    }
    return out;
}

ViewportTick& WysController::viewportChange() const {
    if (editor_) return editor_->viewportTick();
    static ViewportTick* detached = new ViewportTick();  // never raised; lives with the process
    return *detached;
}

bool WysController::hasSelection() const {
    if (!editor_) return false;
    const auto& sel = editor_->composer().selection();
    return sel && !sel->isCollapsed();
}

void WysController::requestFocus() {
    if (!editor_) return;
    if (editor_->editorCaretSuppressed()) editor_->setSuppressEditorCaret(false);
    // The caret is placed first: a view taking the focus without one starts at the document's
    // beginning, which is the page's header, and that hands the focus back to the header.
    const std::vector<kit::NodePtr> body = editor_->bodyNodes();
    if (!body.empty())
        editor_->composer().setSelection(kit::DocumentSelection::collapsed(editor_->document().beginningOf(body.front())),
                                         kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
    editor_->view().setFocus();
}

void WysController::suppressCaret(bool suppressed) {
    if (!editor_ || editor_->editorCaretSuppressed() == suppressed) return;
    editor_->setSuppressEditorCaret(suppressed);
}

double WysController::scrollOffset() const {
    if (!editor_ || !editor_->isMounted()) return 0;
    return editor_->view().verticalScrollBar()->value();
}

std::optional<QRectF> WysController::getBlockRect(const QString& nodeId, bool isUpstream) const {
    if (!editor_ || !editor_->isMounted()) return std::nullopt;
    const kit::NodePtr node = editor_->document().nodeById(nodeId);
    if (!node) return std::nullopt;
    kit::DocumentLayout& layout = editor_->view().documentLayout();
    if (layout.indexOf(nodeId) < 0) return std::nullopt;
    const QRectF rect = !isUpstream && node->hasText() ? layout.caretRect(kit::DocumentPosition::text(nodeId, 0))
                                                       : layout.blockRect(nodeId);
    if (rect.height() <= 0) return std::nullopt;
    return rect;
}

std::optional<QString> WysController::findBlockIdAtViewportY(double y) const {
    if (!editor_ || !editor_->isMounted()) return std::nullopt;
    const double target = y + scrollOffset();
    std::optional<QString> fallback, lastAbove;
    for (const kit::NodePtr& node : editor_->bodyNodes()) {
        const std::optional<QRectF> rect = getBlockRect(node->id());
        if (!rect) continue;
        if (!fallback) fallback = node->id();
        if (rect->top() <= target && target <= rect->bottom()) return node->id();
        if (target < rect->top()) break;
        lastAbove = node->id();
    }
    return lastAbove ? lastAbove : fallback;
}

}  // namespace skerrow::rich

// ---- inline formats ---------------------------------------------------------------------------

namespace skerrow::rich {

bool WysController::bold() {
    return safeExecute([](RichDocEditor& e) { e.inlineFormats().toggleInlineAttribution(kit::Attribution::named(kit::attr::bold)); }, "bold");
}

bool WysController::italic() {
    return safeExecute([](RichDocEditor& e) { e.inlineFormats().toggleInlineAttribution(kit::Attribution::named(kit::attr::italics)); }, "italic");
}

bool WysController::underline() {
    return safeExecute([](RichDocEditor& e) { e.inlineFormats().toggleInlineAttribution(kit::Attribution::named(kit::attr::underline)); }, "underline");
}

bool WysController::strike() {
    return safeExecute([](RichDocEditor& e) { e.inlineFormats().toggleInlineAttribution(kit::Attribution::named(kit::attr::strikethrough)); }, "strike");
}

bool WysController::codeInline() {
    return safeExecute([](RichDocEditor& e) { e.inlineFormats().toggleInlineAttribution(kit::Attribution::named(kit::attr::inlineCode)); }, "codeInline");
}

bool WysController::textColor(const std::optional<QString>& hex) {
    return safeExecute(
        [&](RichDocEditor& e) {
            if (hex) e.inlineFormats().toggleColorAttribution(kit::Attribution::textColor(*hex));
            else e.inlineFormats().removeAttributionOfType(kit::AttributionKind::textColor);
        },
        "textColor");
}

bool WysController::highlight(const std::optional<QString>& hex) {
    return safeExecute(
        [&](RichDocEditor& e) {
            if (hex) e.inlineFormats().toggleColorAttribution(kit::Attribution::highlight(*hex));
            else e.inlineFormats().removeAttributionOfType(kit::AttributionKind::highlight);
        },
        "highlight");
}

bool WysController::fontSize(double scale) {
    return safeExecute(
        [&](RichDocEditor& e) {
            if (std::abs(scale - 1.0) < 0.01) e.inlineFormats().removeAttributionOfType(kit::AttributionKind::fontSize);
            else e.inlineFormats().toggleColorAttribution(kit::Attribution::fontSize(scale));
        },
        "fontSize");
}

bool WysController::clearInlineFormatting() {
    return safeExecute([](RichDocEditor& e) { e.inlineFormats().clearInlineFormatting(); }, "clearInlineFormatting");
}


int WysController::findAll(const QString& query) {
    int count = 0;
    safeExecute([&](RichDocEditor& e) {
        e.find().open(false, query);
        count = int(e.find().matches().size());
    }, "findAll");
    return count;
}

int WysController::findNext() {
    int index = 0;
    safeExecute([&](RichDocEditor& e) { index = e.find().navigate(1); }, "findNext");
    return index;
}

int WysController::findPrev() {
    int index = 0;
    safeExecute([&](RichDocEditor& e) { index = e.find().navigate(-1); }, "findPrev");
    return index;
}

void WysController::setFindOptions(bool caseSensitive, bool wholeWord, bool regex) {
    safeExecute([&](RichDocEditor& e) { e.find().setOptions(caseSensitive, wholeWord, regex); }, "setFindOptions");
}

void WysController::syncActiveFormatting(const WysActiveFormatting& formatting) {
    if (formatting == active_) return;
    active_ = formatting;
    emit activeFormattingChanged(formatting);
}

}  // namespace skerrow::rich
