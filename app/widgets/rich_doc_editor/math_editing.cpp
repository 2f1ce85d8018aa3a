#include "widgets/rich_doc_editor/math_editing.h"
#include "widgets/blocks/math_inline.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/editor_keys.h"
#include "widgets/rich_doc_editor/format_calls.h"
#include "widgets/rich_doc_editor/formatting_tools.h"
#include "widgets/rich_doc_editor/selection_toolbar.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

namespace skerrow::rich {

namespace {

const QString kZw(QChar(0x200B));
constexpr QChar kSentinel(0x2066);

bool isTextNode(const kit::NodePtr& n) {
    return n && (n->kind() == kit::NodeKind::paragraph || n->kind() == kit::NodeKind::listItem ||
                 n->kind() == kit::NodeKind::task) && n->hasText();
}

bool isMathPlaceholder(const kit::AttributedText& t, int offset) {
    const auto it = t.placeholders().find(offset);
    return it != t.placeholders().end() && it->second.kind == kMathPlaceholderKind;
}

bool isMarkedMath(const kit::AttributedText& t, int offset) {
    if (offset < 0 || offset >= t.length() || t.text().at(offset) != kit::kPlaceholderChar) return false;
    return t.carries([](const kit::Attribution& a) { return a.kind() == kit::AttributionKind::mathInline; }, offset, offset);
}

std::optional<QString> markedMathSource(const kit::AttributedText& t, int offset) {
    for (const kit::Attribution& a : t.attributionsAt(offset))
        if (a.kind() == kit::AttributionKind::mathInline) return a.payload();
    return std::nullopt;
}

QString blockSourceOf(const kit::Node& n) {
    QString s = n.text() ? n.text()->text() : QString();
    s.remove(QChar(0x200B));
    return s.trimmed();
}

}  // namespace

MathEditing::MathEditing(RichDocEditor& editor) : editor_(editor) {
    selectionHook_ = QObject::connect(&editor, &RichDocEditor::selectionChanged, &editor,
                                      [this] { checkInlineMathPlaceholderClick(); });
}

MathEditing::~MathEditing() { QObject::disconnect(selectionHook_); }

QString MathEditing::lineForm(const QString& latex) {
    QString s = latex;
    s.remove(QLatin1Char('\r'));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QString MathEditing::normalizeInlineSource(const QString& latex) {
    QString s = latex.trimmed();
    if (s.isEmpty()) return QStringLiteral(" ");
    if (s.size() >= 4 && s.startsWith(QLatin1String("$$")) && s.endsWith(QLatin1String("$$"))) s = s.mid(2, s.size() - 4);
    else if (s.size() >= 2 && s.startsWith(QLatin1Char('$')) && s.endsWith(QLatin1Char('$'))) s = s.mid(1, s.size() - 2);
    else if (s.size() >= 4 && s.startsWith(QLatin1String("\\(")) && s.endsWith(QLatin1String("\\)")))
        s = s.mid(2, s.size() - 4);
    return lineForm(s);
}

kit::Placeholder MathEditing::placeholderFor(const QString& latex) { return InlineMathPlaceholder{latex}.toPlaceholder(); }

bool MathEditing::mounted() const {
    return editor_.editorReady();
}

void MathEditing::finish(const QString& label, std::optional<std::pair<QString, int>> caret, bool emitAfterCaret) {
    if (editor_.history().phase() != UndoPhase::restoring) editor_.pushHistorySnapshot(label, true);
    if (!emitAfterCaret) editor_.emitDraftNowFromDoc(label);
    if (!caret && !emitAfterCaret) return;
    std::weak_ptr<bool> alive = editor_.aliveToken();
    editor_.afterFrame([this, alive, caret, emitAfterCaret, label] {
        if (auto a = alive.lock(); !a || !*a || !mounted()) return;
        if (caret) {
            const kit::NodePtr n = editor_.document().nodeById(caret->first);
            if (n && n->hasText()) {
                const int at = std::clamp(caret->second, 0, n->text()->length());
                editor_.composer().setSelection(
                    kit::DocumentSelection::collapsed(kit::DocumentPosition::text(caret->first, at)),
                    kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
            }
            if (emitAfterCaret) editor_.view().setFocus();
        }
        if (emitAfterCaret) editor_.emitDraftNowFromDoc(label);
    });
}

// ---- inserts --------------------------------------------------------------------------------

void MathEditing::insertMathInlineAtCaret(const QString& latex) {
    const auto sel = editor_.composer().selection();
    if (!sel || sel->base.nodeId != sel->extent.nodeId || !sel->base.isText() || !sel->extent.isText()) return;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!isTextNode(n)) return;
    const QString source = normalizeInlineSource(latex);
    kit::Editor& ed = editor_.kitEditor();
    const int from = std::min(sel->base.offset(), sel->extent.offset());
    if (!sel->isCollapsed()) {
        ed.execute(kit::DeleteContentRequest{*sel});
        editor_.composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), from)),
                                        kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
    }
    kit::AttributedText formula;
    formula.insertPlaceholder(0, placeholderFor(source));
    ed.execute(kit::ReplaceSelectionRequest{
        kit::DocumentSelection::collapsed(kit::DocumentPosition::text(n->id(), from)), formula});
    finish(QStringLiteral("insertMathInline"), std::nullopt);
}

void MathEditing::insertBlockPair(int index, const QString& latex, const QString& label) {
    const QString blockId = kit::newNodeId();
    const QString caretId = kit::newNodeId();
    kit::Editor& ed = editor_.kitEditor();
    ed.runAsOneChange([&] {
        ed.execute(kit::InsertNodeRequest{index, kit::ParagraphNode::create(
                                                     blockId, kit::AttributedText(latex.isEmpty() ? kZw : latex),
                                                     MathBlockMeta{}.metadata())});
        ed.execute(kit::InsertNodeRequest{index + 1, kit::ParagraphNode::create(caretId, kit::AttributedText(kZw))});
    });
    finish(label, std::make_pair(caretId, 0), true);
}

void MathEditing::insertMathBlockNodeAtCaret(const QString& latex) {
    const auto sel = editor_.composer().selection();
    if (!sel) return;
    const int i = editor_.document().indexOf(sel->extent.nodeId);
    if (i < 0) return;
    insertBlockPair(i + 1, latex, QStringLiteral("insertMathBlock"));
}

void MathEditing::insertBlockMathAtIndex(int index, const QString& latex) {
    insertBlockPair(index, latex, QStringLiteral("convertToMathBlock"));
}

QCoro::Task<void> MathEditing::insertLatexFromToolbar(QString latex, bool asBlock) {
    editor_.formattingTools().toolbar().remove();
    std::weak_ptr<bool> alive = editor_.aliveToken();
    if (asBlock) insertMathBlockNodeAtCaret(latex);
    else insertMathInlineAtCaret(latex);
    co_await sleepFor(kOpenPauseMs);
    if (auto a = alive.lock(); !a || !*a || !mounted()) co_return;
    const auto sel = editor_.composer().selection();
    if (!sel) co_return;
    kit::Document& doc = editor_.document();
    if (asBlock) {
        const int i = doc.indexOf(sel->extent.nodeId);
        if (i <= 0) co_return;
        const kit::NodePtr before = doc.nodeAt(i - 1);
        if (before && MathBlockMeta::marks(*before)) co_await onBlockMathTap(blockSourceOf(*before), before->id());
        co_return;
    }
    const kit::NodePtr n = doc.nodeById(sel->extent.nodeId);
    if (!isTextNode(n) || !sel->extent.isText()) co_return;
    const kit::AttributedText& t = *n->text();
    const int caret = sel->extent.offset();
    for (int back = 1; back <= 3; ++back) {
        const int o = caret - back;
        if (o < 0) break;
        if (o >= t.length() || t.text().at(o) != kit::kPlaceholderChar) continue;
        if (isMathPlaceholder(t, o)) {
            co_await onInlineMathPlaceholderTap(t.placeholders().at(o));
        } else if (const auto src = markedMathSource(t, o)) {
            co_await onInlineMathTap(o, *src, n->id());
        }
        co_return;
    }
}

QCoro::Task<void> MathEditing::openFormulaEditorFromMenu(bool asBlock) {
    const std::optional<kit::DocumentSelection> remembered = editor_.composer().selection();
    std::weak_ptr<bool> alive = editor_.aliveToken();
    const std::optional<MathEditResult> result = co_await showMathEditDialog(QString(), asBlock);
    if (auto a = alive.lock(); !a || !*a || !mounted() || !result || result->latex.isEmpty()) co_return;
    if (!editor_.composer().selection() && remembered) {
        editor_.composer().setSelection(remembered, kit::SelectionChangeType::placeCaret,
                                        kit::SelectionChangeReason::userInteraction);
        co_await sleepFor(kMenuPauseMs);
        if (auto a = alive.lock(); !a || !*a || !mounted()) co_return;
    }
    if (result->isBlock) insertMathBlockNodeAtCaret(result->latex);
    else insertMathInlineAtCaret(lineForm(result->latex));
}

QCoro::Task<std::optional<MathEditResult>> MathEditing::showMathEditDialog(QString latex, bool isBlock) {
    const auto show = editor_.configuration().onShowMathEditDialog;
    if (!show) co_return std::nullopt;
    const PaperColors colors = paperColors(editor_);
    QColor accent = colors.ink;
    accent.setAlphaF(0.12f);
    latex.remove(QChar(0x200B));
    co_return co_await show(latex.trimmed(), isBlock, colors.paper, colors.ink, accent);
}

// ---- opening by click -----------------------------------------------------------------------

bool MathEditing::openFormulaAtSelection() {
    if (placeholderDialogOpen_ || !mounted()) return false;
    const auto sel = editor_.composer().selection();
    if (!sel) return false;
    kit::Document& doc = editor_.document();
    for (const QString& id : {sel->extent.nodeId, sel->base.nodeId}) {
        const kit::NodePtr n = doc.nodeById(id);
        if (n && MathBlockMeta::marks(*n)) {
            auto editing = onBlockMathTap(blockSourceOf(*n), n->id());
            Q_UNUSED(editing);
            return true;
        }
    }
    if (!sel->isCollapsed() || !sel->extent.isText()) return false;
    const kit::NodePtr n = doc.nodeById(sel->extent.nodeId);
    if (!isTextNode(n)) return false;
    const kit::AttributedText& t = *n->text();
    const int o = sel->extent.offset();
    for (const int at : {o - 1, o}) {
        if (at < 0 || at >= t.length()) continue;
        if (isMathPlaceholder(t, at)) {
            auto editing = onInlineMathPlaceholderTap(t.placeholders().at(at));
            Q_UNUSED(editing);
            return true;
        }
        if (const auto src = markedMathSource(t, at)) {
            auto editing = onInlineMathTap(at, *src, n->id());
            Q_UNUSED(editing);
            return true;
        }
    }
    return false;
}

void MathEditing::checkInlineMathPlaceholderClick() {
    if (placeholderDialogOpen_ || editor_.isAsyncLoading() || !editor_.editorReady()) return;
    const qint64 now = Clock::current().nowMs();
    if (placeholderDialogClosedAt_ && now - *placeholderDialogClosedAt_ < kAfterCloseMs) return;
    if (const auto key = editor_.keys().lastKeyDownMs(); key && now - *key < kAfterKeyMs) return;
    const auto sel = editor_.composer().selection();
    if (!sel) return;
    kit::Document& doc = editor_.document();
    if (armedAt_ && now - *armedAt_ < kDoubleClickMs &&
        (sel->base.nodeId == armedNode_ || sel->extent.nodeId == armedNode_)) {
        const kit::NodePtr n = doc.nodeById(armedNode_);
        if (isTextNode(n) && isMathPlaceholder(*n->text(), armedOffset_)) {
            const kit::Placeholder p = n->text()->placeholders().at(armedOffset_);
            armedAt_.reset();
            (void)onInlineMathPlaceholderTap(p);
            return;
        }
    }
    armedAt_.reset();
    if (!sel->isCollapsed() || !sel->extent.isText()) return;
    const kit::NodePtr n = doc.nodeById(sel->extent.nodeId);
    if (!isTextNode(n)) return;
    const int o = sel->extent.offset();
    int at = -1;
    if (isMathPlaceholder(*n->text(), o)) at = o;
    else if (o >= 1 && isMathPlaceholder(*n->text(), o - 1)) at = o - 1;
    if (at < 0) return;
    armedAt_ = now;
    armedNode_ = n->id();
    armedOffset_ = at;
}

QCoro::Task<void> MathEditing::onInlineMathPlaceholderTap(kit::Placeholder placeholder) {
    if (placeholderDialogOpen_) co_return;
    placeholderDialogOpen_ = true;
    // The first formula in document order with this source.
    QString nodeId;
    int offset = -1;
    for (const kit::NodePtr& n : editor_.bodyNodes()) {
        if (!isTextNode(n)) continue;
        for (const auto& [o, p] : n->text()->placeholders())
            if (p == placeholder) {
                nodeId = n->id();
                offset = o;
                break;
            }
        if (offset >= 0) break;
    }
    if (offset < 0) {
        placeholderDialogOpen_ = false;
        placeholderDialogClosedAt_ = Clock::current().nowMs();
        co_return;
    }
    std::weak_ptr<bool> alive = editor_.aliveToken();
    const std::optional<MathEditResult> result = co_await showMathEditDialog(placeholder.payload, false);
    if (auto a = alive.lock(); !a || !*a) co_return;
    placeholderDialogOpen_ = false;
    placeholderDialogClosedAt_ = Clock::current().nowMs();
    if (!result || !mounted()) co_return;
    if (result->isBlock) convertInlinePlaceholderToBlock(offset, result->latex, nodeId);
    else replaceInlineMathPlaceholderContent(offset, lineForm(result->latex), nodeId);
}

QCoro::Task<void> MathEditing::onInlineMathTap(int offset, QString latex, QString nodeId) {
    std::weak_ptr<bool> alive = editor_.aliveToken();
    const std::optional<MathEditResult> result = co_await showMathEditDialog(latex, false);
    if (auto a = alive.lock(); !a || !*a || !result || !mounted()) co_return;
    if (result->isBlock) convertInlineMathToBlock(offset, result->latex, nodeId);
    else replaceInlineMathContent(offset, lineForm(result->latex), nodeId);
}

QCoro::Task<void> MathEditing::onBlockMathTap(QString latex, QString nodeId) {
    std::weak_ptr<bool> alive = editor_.aliveToken();
    const std::optional<MathEditResult> result = co_await showMathEditDialog(latex, true);
    if (auto a = alive.lock(); !a || !*a || !result || !mounted()) co_return;
    if (result->isBlock) replaceBlockMathContent(result->latex, nodeId);
    else convertBlockMathToInline(lineForm(result->latex), nodeId);
}

// ---- rewrites -------------------------------------------------------------------------------

void MathEditing::replaceInlineMathPlaceholderContent(int offset, const QString& latex, const QString& nodeId) {
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    if (!isTextNode(n) || !isMathPlaceholder(*n->text(), offset)) return;
    kit::AttributedText t = *n->text();
    // The rest of the paragraph (its spans and other formulas) stays on its characters;
    // a removed formula leaves no character behind.
    if (latex.isEmpty()) t.replace(offset, offset + 1, kit::AttributedText());
    else t.setPlaceholder(offset, placeholderFor(latex));
    editor_.kitEditor().execute(kit::ReplaceNodeRequest{RichDocEditor::cloneTextNodeWithText(n, t)});
    finish(QStringLiteral("editMathInlinePH"), std::make_pair(nodeId, offset + 1));
}

void MathEditing::replaceInlineMathContent(int offset, const QString& latex, const QString& nodeId) {
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    if (!isTextNode(n)) return;
    kit::AttributedText t = *n->text();
    if (isMarkedMath(t, offset)) {
        t.removeAttributionsWhere([](const kit::Attribution& a) { return a.kind() == kit::AttributionKind::mathInline; },
                                  offset, offset);
        if (!latex.isEmpty()) t.addAttribution(kit::Attribution::mathInline(latex), offset, offset);
        editor_.kitEditor().execute(kit::ReplaceNodeRequest{RichDocEditor::cloneTextNodeWithText(n, t)});
        finish(QStringLiteral("editMathInline"), std::make_pair(nodeId, offset + 1));
        return;
    }
    const QString& s = t.text();
    const int open = s.lastIndexOf(kSentinel, std::clamp(offset, 0, int(s.size()) - 1));
    if (open < 0) return;
    const int close = s.indexOf(kSentinel, open + 1);
    if (close < 0) return;
    t.replace(open + 1, close, kit::AttributedText(latex));
    const int newClose = open + 1 + int(latex.size());
    const auto mathMark = kit::Attribution::named(noteattr::mathInline);
    const auto marker = kit::Attribution::named(noteattr::inlineCodeMarker);
    t.removeAttribution(mathMark, open, newClose);
    t.removeAttribution(marker, open, newClose);
    t.addAttribution(mathMark, open, newClose);
    t.addAttribution(marker, open, open);
    t.addAttribution(marker, newClose, newClose);
    editor_.kitEditor().execute(kit::ReplaceNodeRequest{RichDocEditor::cloneTextNodeWithText(n, t)});
    finish(QStringLiteral("editMathInline"), std::nullopt);
}

void MathEditing::replaceBlockMathContent(const QString& latex, const QString& nodeId) {
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    if (!n || n->kind() != kit::NodeKind::paragraph) return;
    editor_.kitEditor().execute(kit::ReplaceNodeRequest{kit::ParagraphNode::create(
        nodeId, kit::AttributedText(latex.isEmpty() ? kZw : latex), MathBlockMeta{}.metadata())});
    const int i = editor_.document().indexOf(nodeId);
    const kit::NodePtr next = editor_.document().nodeAt(i + 1);
    std::optional<std::pair<QString, int>> caret;
    if (next && next->hasText() && !isNoteHeaderOrFooter(*next)) caret = std::make_pair(next->id(), 0);
    finish(QStringLiteral("editMathBlock"), caret);
}

void MathEditing::convertInlinePlaceholderToBlock(int offset, const QString& latex, const QString& nodeId) {
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    if (!isTextNode(n)) return;
    const int i = editor_.document().indexOf(nodeId);
    if (i < 0) return;
    replaceInlineMathPlaceholderContent(offset, QString(), nodeId);
    insertBlockMathAtIndex(i + 1, latex);
}

void MathEditing::convertInlineMathToBlock(int offset, const QString& latex, const QString& nodeId) {
    const kit::NodePtr n = editor_.document().nodeById(nodeId);
    if (!isTextNode(n)) return;
    const int i = editor_.document().indexOf(nodeId);
    if (i < 0 || offset < 0 || offset >= n->text()->length()) return;
    editor_.kitEditor().execute(kit::DeleteContentRequest{kit::DocumentSelection{
        kit::DocumentPosition::text(nodeId, offset), kit::DocumentPosition::text(nodeId, offset + 1)}});
    insertBlockMathAtIndex(i + 1, latex);
}

void MathEditing::convertBlockMathToInline(const QString& latex, const QString& nodeId) {
    kit::Document& doc = editor_.document();
    const int i = doc.indexOf(nodeId);
    if (i < 0) return;
    const kit::NodePtr before = doc.nodeAt(i - 1);
    const kit::NodePtr after = doc.nodeAt(i + 1);
    std::optional<kit::DocumentPosition> target;
    if (isTextNode(before) && !isNoteHeaderOrFooter(*before))
        target = kit::DocumentPosition::text(before->id(), before->text()->length());
    else if (isTextNode(after) && !isNoteHeaderOrFooter(*after))
        target = kit::DocumentPosition::text(after->id(), 0);
    kit::Editor& ed = editor_.kitEditor();
    if (!target) {
        // Nothing to write the formula into: a new paragraph takes the block's place, so the
        // formula is never lost.
        const QString id = kit::newNodeId();
        ed.runAsOneChange([&] {
            ed.execute(kit::InsertNodeRequest{i, kit::ParagraphNode::create(id, kit::AttributedText())});
            ed.execute(kit::DeleteNodeRequest{nodeId});
        });
        target = kit::DocumentPosition::text(id, 0);
    } else {
        ed.execute(kit::DeleteNodeRequest{nodeId});
    }
    editor_.composer().setSelection(kit::DocumentSelection::collapsed(*target), kit::SelectionChangeType::placeCaret,
                                    kit::SelectionChangeReason::userInteraction);
    insertMathInlineAtCaret(latex);
}

}  // namespace skerrow::rich
