// The kit's default keyboard actions. docs/editor_kit_keys.md is their contract.

#include "widgets/editor_kit/keyboard.h"

#include <QTextBoundaryFinder>

#include "widgets/editor_kit/editor_view.h"

namespace skerrow::kit {

namespace {

constexpr auto halt = KeyResult::halt;
constexpr auto next = KeyResult::continueChain;

Qt::KeyboardModifiers mods(const QKeyEvent& e) { return e.modifiers() & ~Qt::KeypadModifier; }

bool isEnter(const QKeyEvent& e) { return e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter; }

// The composer's selection made valid for the document (a program may have set
// any value): offsets clamped, text positions on non-text blocks turned into edges.
std::optional<DocumentSelection> selectionOf(DocumentEditorView& v) {
    const auto& s = v.composer().selection();
    if (!s) return std::nullopt;
    return v.document().clamp(*s);
}

NodePtr nodeOf(DocumentEditorView& v, const DocumentPosition& p) { return v.document().nodeById(p.nodeId); }

void run(DocumentEditorView& v, const std::vector<EditRequest>& requests) {
    v.editor().execute(requests);
    if (const auto& s = v.composer().selection()) v.scrollToPosition(s->extent);
    v.updateCaretStylesFromDocument();
}

// Grapheme boundary before/after offset in the model text.
int graphemeBefore(const QString& text, int offset) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    f.setPosition(offset);
    const qsizetype p = f.toPreviousBoundary();
    return p < 0 ? 0 : int(p);
}

int graphemeAfter(const QString& text, int offset) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    f.setPosition(offset);
    const qsizetype p = f.toNextBoundary();
    return p < 0 ? int(text.size()) : int(p);
}

// The text nodes a selection touches (the caret's node for a caret).
std::vector<NodePtr> selectedTextNodes(DocumentEditorView& v, const DocumentSelection& s) {
    std::vector<NodePtr> out;
    const SelectionRange r = v.document().ordered(s);
    const int a = v.document().indexOf(r.start.nodeId), b = v.document().indexOf(r.end.nodeId);
    for (int i = a; i >= 0 && i <= b; ++i)
        if (NodePtr n = v.document().nodeAt(i); n && n->hasText()) out.push_back(n);
    return out;
}

DocumentSelection wholeBlock(DocumentEditorView& v, const NodePtr& n) {
    return {v.document().beginningOf(n), v.document().endOf(n)};
}

KeyResult clipboardAndHistory(DocumentEditorView& v, const QKeyEvent& e) {
    if (e.matches(QKeySequence::Copy)) {
        v.copySelection();
        return halt;
    }
    if (e.matches(QKeySequence::Cut)) {
        v.cutSelection();
        return halt;
    }
    if (e.matches(QKeySequence::Paste)) {
        v.breakCompositionSoftly();
        v.paste();
        return halt;
    }
    if (e.matches(QKeySequence::Undo)) {
        v.breakCompositionSoftly();
        v.editor().undo();
        return halt;
    }
    if (e.matches(QKeySequence::Redo) || (e.key() == Qt::Key_Y && mods(e) == Qt::ControlModifier)) {
        v.breakCompositionSoftly();
        v.editor().redo();
        return halt;
    }
    if (e.matches(QKeySequence::SelectAll)) {
        auto a = v.documentLayout().documentBeginning(), b = v.documentLayout().documentEnd();
        if (a && b) v.setSelection(DocumentSelection{*a, *b}, SelectionChangeType::expandSelection);
        return halt;
    }
    return next;
}

KeyResult inlineStyles(DocumentEditorView& v, const QKeyEvent& e) {
    if (mods(e) != Qt::ControlModifier) return next;
    QString id;
    if (e.key() == Qt::Key_B) id = attr::bold;
    else if (e.key() == Qt::Key_I) id = attr::italics;
    else if (e.key() == Qt::Key_U) id = attr::underline;
    else return next;
    const auto s = selectionOf(v);
    if (!s) return halt;
    v.editor().execute(ToggleAttributionRequest{*s, Attribution::named(id)});
    return halt;
}

KeyResult tabIndent(DocumentEditorView& v, const QKeyEvent& e) {
    // With Ctrl, Alt or Meta the chord is the window's (Ctrl+Shift+Tab: the previous tab).
    const bool outdent = (e.key() == Qt::Key_Backtab && (mods(e) & ~Qt::ShiftModifier) == Qt::NoModifier) ||
                         (e.key() == Qt::Key_Tab && mods(e) == Qt::ShiftModifier);
    const bool indent = e.key() == Qt::Key_Tab && mods(e) == Qt::NoModifier;
    if (!indent && !outdent) return next;
    const auto s = selectionOf(v);
    if (!s) return next;
    const auto nodes = selectedTextNodes(v, *s);
    if (nodes.empty()) return next;  // a non-text block: the program's, or focus moves on
    std::vector<EditRequest> requests;
    for (const auto& n : nodes) {
        if (outdent)
            requests.push_back(OutdentRequest{n->id()});
        else
            requests.push_back(IndentRequest{n->id()});
    }
    run(v, requests);
    return halt;
}

KeyResult enter(DocumentEditorView& v, const QKeyEvent& e) {
    if (!isEnter(e)) return next;
    const Qt::KeyboardModifiers m = mods(e);
    if (m != Qt::NoModifier && m != Qt::ShiftModifier) return next;
    auto s = selectionOf(v);
    if (!s) return next;
    v.breakCompositionSoftly();
    if (!s->isCollapsed()) {
        v.editor().execute(DeleteContentRequest{*s});
        s = selectionOf(v);
        if (!s) return halt;
    }
    const DocumentPosition at = s->extent;
    const NodePtr n = nodeOf(v, at);
    if (!n) return halt;
    if (m == Qt::ShiftModifier && n->hasText()) {
        v.typeText(QStringLiteral("\n"));
        return halt;
    }
    if ((n->kind() == NodeKind::listItem || n->kind() == NodeKind::task) && n->text()->isEmpty()) {
        // Enter in an empty item ends the list: first outdent, then a paragraph.
        if (n->indent() > 0)
            run(v, {OutdentRequest{n->id()}});
        else
            run(v, {ConvertTextNodeRequest{n->id(), ConvertTextNodeRequest::Target::paragraph}});
        return halt;
    }
    run(v, {SplitBlockRequest{at, {}}});
    return halt;
}

// What both deleting keys do first. nullopt: the key is not theirs or was handled here, `result`
// saying which; else the caret in its text node and the neighbour on the side being deleted.
struct CaretDeletion {
    DocumentPosition at;
    NodePtr node;
    NodePtr neighbour;
    Qt::KeyboardModifiers mods;
};

std::optional<CaretDeletion> startDeletion(DocumentEditorView& v, const QKeyEvent& e, bool forward, KeyResult& result) {
    result = next;
    if (e.key() != (forward ? Qt::Key_Delete : Qt::Key_Backspace)) return std::nullopt;
    const Qt::KeyboardModifiers m = mods(e) & ~Qt::ShiftModifier;
    if (m != Qt::NoModifier && m != Qt::ControlModifier) return std::nullopt;
    const auto s = selectionOf(v);
    if (!s) return std::nullopt;
    result = halt;
    v.breakCompositionSoftly();
    if (!s->isCollapsed()) {
        run(v, {DeleteContentRequest{*s}});
        return std::nullopt;
    }
    const DocumentPosition at = s->extent;
    const NodePtr n = nodeOf(v, at);
    if (!n) return std::nullopt;
    const NodePtr neighbour = forward ? v.document().nodeAfter(n->id()) : v.document().nodeBefore(n->id());
    if (!n->hasText()) {
        // A block without text goes when the key faces it, else the caret steps over to the neighbour.
        const BlockEdge facing = forward ? BlockEdge::upstream : BlockEdge::downstream;
        if (std::get<BlockPosition>(at.position).edge == facing)
            run(v, {DeleteContentRequest{wholeBlock(v, n)}});
        else if (neighbour)
            v.moveCaretTo(forward ? v.document().beginningOf(neighbour) : v.document().endOf(neighbour), false);
        return std::nullopt;
    }
    return CaretDeletion{at, n, neighbour, m};
}

// Where a caret deletion inside its node stops: one grapheme, a word with Ctrl, the visual line's
// edge with Ctrl+Shift (the node's edge when the caret already stands there).
int deletionReach(DocumentEditorView& v, const CaretDeletion& d, const QKeyEvent& e, bool forward) {
    const QString& text = d.node->text()->text();
    const int offset = d.at.offset();
    int reach = forward ? graphemeAfter(text, offset) : graphemeBefore(text, offset);
    if (d.mods != Qt::ControlModifier) return reach;
    const bool toLine = mods(e) & Qt::ShiftModifier;
    const MoveUnit unit = toLine ? MoveUnit::line : MoveUnit::word;
    const auto p = forward ? v.documentLayout().moveRight(d.at, unit) : v.documentLayout().moveLeft(d.at, unit);
    if (p && p->nodeId == d.node->id()) reach = p->offset();
    if (toLine && reach == offset) reach = forward ? d.node->text()->length() : 0;
    return reach;
}

KeyResult backspace(DocumentEditorView& v, const QKeyEvent& e) {
    KeyResult result = next;
    const auto d = startDeletion(v, e, false, result);
    if (!d) return result;
    const NodePtr& n = d->node;
    const NodePtr& prev = d->neighbour;
    if (d->at.offset() == 0) {
        const bool item = n->kind() == NodeKind::listItem || n->kind() == NodeKind::task;
        if (n->indent() > 0) {
            run(v, {OutdentRequest{n->id()}});
        } else if (item) {
            run(v, {ConvertTextNodeRequest{n->id(), ConvertTextNodeRequest::Target::paragraph}});
        } else if (!n->blockType().isEmpty() && n->blockType() != blocktype::paragraph) {
            run(v, {SetBlockTypeRequest{n->id(), blocktype::paragraph}});
        } else if (prev && prev->hasText()) {
            run(v, {DeleteContentRequest{{v.document().endOf(prev), d->at}}});
        } else if (prev) {
            // A block before: the first Backspace selects it, the next one deletes it.
            v.setSelection(wholeBlock(v, prev), SelectionChangeType::expandSelection);
        }
        return halt;
    }
    run(v, {DeleteContentRequest{{DocumentPosition::text(n->id(), deletionReach(v, *d, e, false)), d->at}}});
    return halt;
}

KeyResult deleteForward(DocumentEditorView& v, const QKeyEvent& e) {
    KeyResult result = next;
    const auto d = startDeletion(v, e, true, result);
    if (!d) return result;
    const NodePtr& after = d->neighbour;
    if (d->at.offset() >= d->node->text()->length()) {
        if (after && after->hasText())
            run(v, {DeleteContentRequest{{d->at, v.document().beginningOf(after)}}});
        else if (after)
            v.setSelection(wholeBlock(v, after), SelectionChangeType::expandSelection);
        return halt;
    }
    run(v, {DeleteContentRequest{{d->at, DocumentPosition::text(d->node->id(), deletionReach(v, *d, e, true))}}});
    return halt;
}

KeyResult caretMoves(DocumentEditorView& v, const QKeyEvent& e) {
    const Qt::KeyboardModifiers m = mods(e);
    const bool shift = m & Qt::ShiftModifier;
    const bool ctrl = m & Qt::ControlModifier;
    if (m & ~(Qt::ShiftModifier | Qt::ControlModifier)) return next;
    const auto s = selectionOf(v);
    const int key = e.key();
    const bool known = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                       key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
    if (!known) return next;
    if (!s) return halt;
    DocumentLayout& layout = v.documentLayout();
    const DocumentPosition at = s->extent;
    // Left/Right without Shift on a range collapse it to its edge.
    if (!shift && !s->isCollapsed() && (key == Qt::Key_Left || key == Qt::Key_Right) && !ctrl) {
        const SelectionRange r = v.document().ordered(*s);
        v.clearPreferredX();
        v.moveCaretTo(key == Qt::Key_Left ? r.start : r.end, false);
        return halt;
    }
    const double x = v.preferredX() >= 0 ? v.preferredX() : layout.caretRect(at).left();
    bool keepX = false;
    auto step = [&](const DocumentPosition& from) -> std::optional<DocumentPosition> {
        switch (key) {
        case Qt::Key_Left: return layout.moveLeft(from, ctrl ? MoveUnit::word : MoveUnit::character);
        case Qt::Key_Right: return layout.moveRight(from, ctrl ? MoveUnit::word : MoveUnit::character);
        case Qt::Key_Up: keepX = true; return layout.moveUp(from, x);
        case Qt::Key_Down: keepX = true; return layout.moveDown(from, x);
        case Qt::Key_Home: return ctrl ? layout.documentBeginning() : layout.moveLeft(from, MoveUnit::line);
        case Qt::Key_End: return ctrl ? layout.documentEnd() : layout.moveRight(from, MoveUnit::line);
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            keepX = true;
            const double page = v.visibleDocumentHeight() * 0.9;
            const QRectF caret = layout.caretRect(from);
            const double y = caret.center().y() + (key == Qt::Key_PageUp ? -page : page);
            return layout.positionAt(QPointF(x, std::max(0.0, y)));
        }
        default: return std::nullopt;
        }
    };
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && ctrl) return next;
    std::optional<DocumentPosition> to = step(at);
    // Page keys scroll the page along with the caret, so the caret keeps its place on screen.
    if (to && (key == Qt::Key_PageUp || key == Qt::Key_PageDown))
        v.scrollBy((key == Qt::Key_PageUp ? -1 : 1) * v.visibleDocumentHeight() * 0.9);
    if (!to) return halt;
    v.moveCaretTo(*to, shift);
    // A block that reshapes selections (Node::adjustSelection) may send the caret back
    // where it was: step on past it rather than stick.
    for (int guard = 0; guard < 8 && to && v.composer().selection() == s && *to != at; ++guard) {
        const DocumentPosition from = *to;
        to = step(from);
        if (!to || *to == from) break;
        v.moveCaretTo(*to, shift);
    }
    if (keepX)
        v.setPreferredX(x);
    else
        v.clearPreferredX();
    return halt;
}

KeyResult typing(DocumentEditorView& v, const QKeyEvent& e) {
    const QString text = e.text();
    if (text.isEmpty()) return next;
    const Qt::KeyboardModifiers m = mods(e);
    // Ctrl or Meta make a shortcut, unless Ctrl+Alt stands for AltGr.
    const bool altGr = (m & Qt::ControlModifier) && (m & Qt::AltModifier);
    if (((m & (Qt::ControlModifier | Qt::MetaModifier)) && !altGr) || (m & Qt::AltModifier && !altGr)) return next;
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar(0x7f)) return next;
    if (!selectionOf(v)) return next;
    v.typeText(text);
    return halt;
}

// Ctrl (Cmd on macOS, where Qt reports it as Control) held down puts the editor in
// interaction mode; letting go ends it. Never takes the key.
KeyResult interactionModeToggle(DocumentEditorView& v, const QKeyEvent& e) {
    if (e.key() != Qt::Key_Control || e.isAutoRepeat()) return next;
    const bool on = e.type() == QEvent::KeyPress;
    if (v.composer().isInInteractionMode() != on)
        v.editor().execute(ChangeInteractionModeRequest{on}, HistoryMode::skip);
    return next;
}

}  // namespace

KeyboardAction pressOnly(KeyboardAction action) {
    return [action = std::move(action)](DocumentEditorView& v, const QKeyEvent& e) {
        return e.type() == QEvent::KeyPress ? action(v, e) : KeyResult::continueChain;
    };
}

KeyResult KeyboardActionChain::handle(DocumentEditorView& view, const QKeyEvent& event) const {
    for (const auto& a : actions) {
        const KeyResult r = a(view, event);
        if (r != KeyResult::continueChain) return r;
    }
    return KeyResult::continueChain;
}

std::vector<KeyboardAction> defaultKeyboardActions() {
    std::vector<KeyboardAction> actions{interactionModeToggle};
    for (KeyboardAction a : {KeyboardAction(clipboardAndHistory), KeyboardAction(inlineStyles), KeyboardAction(tabIndent),
                             KeyboardAction(enter), KeyboardAction(backspace), KeyboardAction(deleteForward),
                             KeyboardAction(caretMoves), KeyboardAction(typing)})
        actions.push_back(pressOnly(std::move(a)));
    return actions;
}

bool matchesKey(const QKeyEvent& event, const QKeySequence& sequence) {
    if (sequence.isEmpty()) return false;
    const QKeyCombination want = sequence[0];
    return want.key() == Qt::Key(event.key()) &&
           (want.keyboardModifiers() & ~Qt::KeypadModifier) == (event.modifiers() & ~Qt::KeypadModifier);
}

KeyboardAction shortcutPassFilter(const QList<QKeySequence>& shortcuts) {
    return [shortcuts](DocumentEditorView&, const QKeyEvent& e) {
        if (e.type() != QEvent::KeyPress) return KeyResult::continueChain;
        for (const auto& s : shortcuts)
            if (matchesKey(e, s)) return KeyResult::blocked;
        return KeyResult::continueChain;
    };
}

}  // namespace skerrow::kit
