#include "widgets/rich_doc_editor/editor_keys.h"
#include "widgets/rich_doc_editor/math_editing.h"
#include "utils/clock.h"

#include "core/commands/command_bindings.h"
#include "core/commands/command_shortcut_layer.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/model/editor.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/blocks/own_block_kind.h"
#include "widgets/editor_kit/clipboard.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/rich_doc_editor/block_moves.h"
#include "widgets/rich_doc_editor/block_toggles.h"
#include "widgets/rich_doc_editor/history_key_actions.h"
#include "widgets/rich_doc_editor/inline_formats.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTimer>
#include <limits>

namespace skerrow::rich {

using kit::KeyResult;

namespace {

constexpr QChar kZeroWidthSpace(0x200B);
constexpr QChar kMathMark(0x2066);

bool isEnterKey(const QKeyEvent& e) { return e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter; }

Qt::KeyboardModifiers mods(const QKeyEvent& e) { return e.modifiers() & ~Qt::KeypadModifier; }

bool ctrlHeld(const QKeyEvent& e) { return e.modifiers().testFlag(Qt::ControlModifier); }
bool metaHeld(const QKeyEvent& e) { return e.modifiers().testFlag(Qt::MetaModifier); }
bool shiftHeld(const QKeyEvent& e) { return e.modifiers().testFlag(Qt::ShiftModifier); }
bool altHeld(const QKeyEvent& e) { return e.modifiers().testFlag(Qt::AltModifier); }

bool isCodeBlock(const kit::Node& n) { return n.kind() == kit::NodeKind::paragraph && CodeBlockMeta::marks(n); }
bool isDiagram(const kit::Node& n) { return n.kind() == kit::NodeKind::paragraph && DiagramMeta::marks(n); }
bool isQuote(const kit::Node& n) {
    return n.kind() == kit::NodeKind::paragraph && n.blockType() == kit::blocktype::blockquote;
}
bool isImageCaption(const kit::Node& n) { return n.kind() == kit::NodeKind::paragraph && ImageCaptionMeta::marks(n); }

std::shared_ptr<const kit::TextNode> asText(const kit::NodePtr& n) {
    return std::dynamic_pointer_cast<const kit::TextNode>(n);
}

QVariantMap without(QVariantMap m, std::initializer_list<QString> keys) {
    for (const QString& k : keys) m.remove(k);
    return m;
}

kit::DocumentSelection caretAt(const QString& id, int offset) {
    return kit::DocumentSelection::collapsed(kit::DocumentPosition::text(id, offset));
}

}  // namespace

// ---- free routines ---------------------------------------------------------------------------

bool isEffectivelyEmptyText(const QString& text) {
    QString t = text;
    t.remove(kZeroWidthSpace);
    return t.trimmed().isEmpty();
}

int lineStartOf(const QString& text, int offset) {
    if (text.isEmpty()) return 0;
    const qsizetype from = std::clamp(offset - 1, 0, int(text.size()) - 1);
    const qsizetype i = text.lastIndexOf(QLatin1Char('\n'), from);
    return i < 0 ? 0 : int(i) + 1;
}

bool isHrNode(const kit::Node& n) {
    return n.kind() == kit::NodeKind::horizontalRule || (n.kind() == kit::NodeKind::paragraph && RuleMeta::marks(n));
}

bool isAtomicParagraphNode(const kit::Node& n) {
    if (isHrNode(n)) return true;
    // References and captions take the caret inside them.
    const BlockKind* k = ownBlockKindOf(n);
    return k && k != &refBlockKind() && k != &imageCaptionKind();
}

void selectAllBody(RichDocEditor& editor) {
    const std::vector<kit::NodePtr> body = editor.bodyNodes();
    if (body.empty()) return;
    const kit::Document& d = editor.document();
    editor.kitEditor().execute(kit::ChangeSelectionRequest{kit::DocumentSelection{d.beginningOf(body.front()), d.endOf(body.back())},
                                                           kit::SelectionChangeType::expandSelection},
                               kit::HistoryMode::skip);
}

const QList<QKeySequence>& EditorKeys::passFilterShortcuts() {
    static const QList<QKeySequence> list = {
        QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
        QKeySequence(Qt::META | Qt::Key_Return), QKeySequence(Qt::META | Qt::Key_Enter),
        QKeySequence(Qt::CTRL | Qt::Key_Z),      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
        QKeySequence(Qt::META | Qt::Key_Z),      QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Z),
        QKeySequence(Qt::CTRL | Qt::Key_C),      QKeySequence(Qt::META | Qt::Key_C),
        QKeySequence(Qt::CTRL | Qt::Key_V),      QKeySequence(Qt::META | Qt::Key_V),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
        // The five the handler executes that the kit would also act on.
        QKeySequence(Qt::CTRL | Qt::Key_Y),      QKeySequence(Qt::CTRL | Qt::Key_A),
        QKeySequence(Qt::META | Qt::Key_A),      QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_V),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
    };
    return list;
}

// ---- the key handler -------------------------------------------------------------------------

bool EditorKeys::onKeyEvent(QKeyEvent& e) {
    if (e.type() == QEvent::KeyPress) lastKeyDownMs_ = Clock::current().nowMs();
    if (e.type() != QEvent::KeyPress || e.isAutoRepeat()) return false;
    if (e.key() == Qt::Key_Escape) {
        if (hooks_.dismissAiSuggestion && hooks_.dismissAiSuggestion()) return true;
        if (hooks_.dismissSelectionToolbar && hooks_.dismissSelectionToolbar()) return true;
        if (hooks_.disarmFormatPainter && hooks_.disarmFormatPainter()) return true;
    }
    // A key is typing: the draft waits for the pause after it.
    editor_.stampKeyPress();
    const bool ctrl = ctrlHeld(e), shift = shiftHeld(e), alt = altHeld(e), meta = metaHeld(e);
    // A modifier pressed alone (the Shift of Shift+Tab) leaves the ghost text alone.
    const bool modifierOnly = e.key() == Qt::Key_Shift || e.key() == Qt::Key_Control || e.key() == Qt::Key_Alt ||
                              e.key() == Qt::Key_Meta || e.key() == Qt::Key_AltGr;
    if (!modifierOnly && hooks_.ghostTextShown && hooks_.ghostTextShown()) {
        // Shift+Tab arrives as Backtab; it accepts too.
        if ((e.key() == Qt::Key_Tab || e.key() == Qt::Key_Backtab) && !ctrl && !meta && !alt) {
            if (hooks_.acceptGhostText) hooks_.acceptGhostText();
            tabFromKeyboard_ = true;
            return true;
        }
        if (hooks_.dismissGhostText) hooks_.dismissGhostText();
    }
    if (!modifierOnly && hooks_.restartGhostTimer) hooks_.restartGhostTimer();

    const std::optional<KeyActivator> act = activatorOf(e);
    if (!act) return false;
    const Qt::Key key = act->key;

    const bool undoKey = ctrl && key == Qt::Key_Z && !shift;
    const bool redoKey = ctrl && (key == Qt::Key_Y || (key == Qt::Key_Z && shift));
    if (undoKey || redoKey) {
        if (suppressEditorCaret_) return false;
        const RichDocEditorConfig& c = editor_.configuration();
        if (undoKey && c.onDecorationUndo && c.onDecorationUndo()) return true;
        if (redoKey && c.onDecorationRedo && c.onDecorationRedo()) return true;
        editor_.view().breakCompositionSoftly();
        if (undoKey) editor_.undo();
        else editor_.redo();
        return true;
    }
    // The keyboard's double press on a formula: it opens in the math dialog.
    if (key == Qt::Key_F2 && !ctrl && !shift && !alt && !meta && !suppressEditorCaret_ && editor_.math().openFormulaAtSelection())
        return true;
    if (key == Qt::Key_Return && !ctrl && !shift && !alt) {
        if (caretInsideMathSpan()) return false;
        if (handleEnter()) return true;
    } else if (ctrl && handleFormatShortcut(e)) {
        return true;
    }
    if (!ctrl && (key == Qt::Key_Return || key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        // After the key has done its edit: the snapshot holds the state after it.
        const QString tag = key == Qt::Key_Return ? QStringLiteral("enter") : QStringLiteral("backspace/delete");
        QTimer::singleShot(0, &editor_, [this, tag, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired() || editor_.history().phase() == UndoPhase::restoring) return;
            editor_.pushHistorySnapshot(tag, true);
        });
    }
    if (!ctrl) return false;
    if (key == Qt::Key_C && !shift) {
        if (suppressEditorCaret_) return false;
        editor_.view().copySelection();
        return true;
    }
    if (key == Qt::Key_X) {
        if (suppressEditorCaret_) return false;
        editor_.draftTimer().markDirty();
        editor_.pushHistorySnapshot(QStringLiteral("cut"), true);
        return false;  // the kit cuts
    }
    if (key == Qt::Key_V) {
        if (suppressEditorCaret_) return false;
        if (shift) pasteAsPlainText();
        else handleCtrlVPaste();
        return true;
    }
    if (key == Qt::Key_A && !shift && !alt && !meta) {
        if (suppressEditorCaret_) return false;
        selectAllBody(editor_);
        return true;
    }
    return false;
}

bool EditorKeys::handleEnter() {
    editor_.view().breakCompositionSoftly();
    const auto& sel = editor_.composer().selection();
    if (sel && sel->isCollapsed() && sel->extent.isText()) {
        const auto node = asText(editor_.document().nodeById(sel->extent.nodeId));
        if (node && isCodeBlock(*node)) {
            // Undo goes back to the text just before this line break, as after any Enter.
            editor_.pushHistorySnapshot(QStringLiteral("enter"), true);
            const QString text = node->attributedText().text();
            const int o = std::clamp(sel->extent.offset(), 0, int(text.size()));
            editor_.setParagraphText(node->id(), text.left(o) + QLatin1Char('\n') + text.mid(o));
            const QString id = node->id();
            // The caret after the new line break, once the block is laid out again.
            editor_.composer().setSelection(caretAt(id, o + 1));
            return true;
        }
        if (node && isDiagram(*node)) {
            const kit::NodePtr after = editor_.document().nodeAfter(node->id());
            if (after && !isNoteHeaderOrFooter(*after))
                editor_.composer().setSelection(after->hasText() ? kit::DocumentSelection::collapsed(
                                                                       kit::DocumentPosition::text(after->id(), 0))
                                                                 : kit::DocumentSelection::collapsed(
                                                                       editor_.document().beginningOf(after)));
            return true;
        }
    }
    const bool handled = smartListEnter();
    // Bold or a link typed at the end of a line does not carry over into the empty line.
    QTimer::singleShot(0, &editor_, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) clearInlineFormattingOnEmptyNewParagraph();
    });
    return handled;
}

bool EditorKeys::handleFormatShortcut(const QKeyEvent& e) {
    const std::optional<KeyActivator> a = activatorOf(e);
    if (!a || !a->control) return false;
    // The keys are the shared table's, matched with their exact modifiers, so a chord
    // the window binds (Ctrl+Shift+H, Ctrl+Q) goes on to the window.
    const auto is = [&a](const char* id) { return keyMatches(QString::fromLatin1(id), *a); };
    auto run = [this](void (*command)(RichDocEditor&)) {
        command(editor_);
        return true;
    };
    if (is("editor.toggleCode")) {
        editor_.inlineFormats().toggleInlineAttribution(kit::Attribution::named(kit::attr::inlineCode));
        return true;
    }
    if (is("editor.blockquote")) return run(toggleBlockquote);
    if (is("editor.bulletList")) return run(toggleUnorderedList);
    if (is("editor.numberedList")) return run(toggleOrderedList);
    if (is("editor.taskList")) return run(toggleTask);
    if (is("editor.insertCodeBlock")) return run(toggleCodeBlock);
    for (const auto& [id, align] : {std::pair{"editor.alignLeft", "left"}, std::pair{"editor.alignCenter", "center"},
                                    std::pair{"editor.alignRight", "right"}}) {
        if (!is(id)) continue;
        if (!hooks_.setBlockAlign) return false;
        hooks_.setBlockAlign(QString::fromLatin1(align));
        return true;
    }
    if (is("editor.bodyText")) {
        setHeading(editor_, 0);
        return true;
    }
    for (int level = 1; level <= 6; ++level) {
        if (!keyMatches(QStringLiteral("editor.heading%1").arg(level), *a)) continue;
        setHeading(editor_, level);
        return true;
    }
    const double base = std::clamp(editor_.configuration().fontSize, 2.0, 128.0);
    if (is("editor.increaseFontSize") || is("editor.zoomInKeypad")) {
        zoomTo(editor_.runtimeFontSize() + 1.0);
        return true;
    }
    if (is("editor.decreaseFontSize")) {
        zoomTo(editor_.runtimeFontSize() - 1.0);
        return true;
    }
    if (is("editor.resetFontSize")) {
        zoomTo(base);
        return true;
    }
    return false;
}

void EditorKeys::zoomTo(double size) {
    size = std::clamp(size, 2.0, 128.0);
    if (size == editor_.runtimeFontSize()) return;
    editor_.setRuntimeFontSize(size);
    if (editor_.configuration().onFontSizeChanged) editor_.configuration().onFontSizeChanged(size);
}

void EditorKeys::handleCtrlVPaste() {
    if (ctrlVPasteBusy_) return;
    ctrlVPasteBusy_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{ctrlVPasteBusy_};
    editor_.pushHistorySnapshot(QStringLiteral("paste"));
    if (caretInStructuralBlock()) {
        const QString text = QGuiApplication::clipboard()->text();
        if (!text.isEmpty()) editor_.insertTextAtCaret(text);
        return;
    }
    editor_.view().paste();
}

void EditorKeys::pasteAsPlainText() {
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    editor_.pushHistorySnapshot(QStringLiteral("paste-plain"));
    const auto& sel = editor_.composer().selection();
    if (sel && !sel->isCollapsed() && !sel->withinOneNode()) editor_.kitEditor().execute(kit::DeleteContentRequest{*sel});
    editor_.insertTextAtCaret(text);
}

bool EditorKeys::caretInStructuralBlock() const {
    const auto& sel = editor_.composer().selection();
    if (!sel) return false;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!n || n->kind() != kit::NodeKind::paragraph) return false;
    return CodeBlockMeta::marks(*n) || MathBlockMeta::marks(*n) || DiagramMeta::marks(*n) || isQuote(*n);
}

bool EditorKeys::caretInsideMathSpan() const {
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText()) return false;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!n || !n->hasText()) return false;
    const QString& t = n->text()->text();
    if (!t.contains(kMathMark)) return false;
    const int o = sel->extent.offset();
    int open = -1;
    for (int i = 0; i < t.size(); ++i) {
        if (t.at(i) != kMathMark) continue;
        if (open < 0) open = i;
        else {
            if (open <= o && o <= i + 1) return true;
            open = -1;
        }
    }
    return false;
}

void EditorKeys::clearInlineFormattingOnEmptyNewParagraph() {
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText() || sel->extent.offset() != 0) return;
    const auto n = asText(editor_.document().nodeById(sel->extent.nodeId));
    if (!n) return;
    if (n->kind() == kit::NodeKind::paragraph &&
        (ownBlockKindOf(*n) || RichDocEditor::headingLevelOf(*n) || isQuote(*n)))
        return;
    if (!isEffectivelyEmptyText(n->attributedText().text())) return;
    editor_.inlineFormats().clearInlineFormattingFromPreferences();
}

// ---- smart list Enter ------------------------------------------------------------------------

bool EditorKeys::smartListEnter() {
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->extent.isText()) return false;
    const auto node = asText(editor_.document().nodeById(sel->extent.nodeId));
    if (!node || node->kind() != kit::NodeKind::paragraph || isNoteHeaderOrFooter(*node)) return false;
    const QString text = node->attributedText().text();
    const int a = std::clamp(sel->extent.offset(), 0, int(text.size()));
    const int b = lineStartOf(text, a);
    const qsizetype nl = text.indexOf(QLatin1Char('\n'), b);
    const int c = nl < 0 ? int(text.size()) : int(nl) + 1;
    const QString line = text.mid(b, c - b);
    static const QRegularExpression bullet(QStringLiteral("^(\\s*)([•◦▪] )"));
    static const QRegularExpression task(QStringLiteral("^(\\s*)([☐☑] )"));
    // "2) " stays a paragraph's text (no list block), but Enter after it goes on with "3) ".
    static const QRegularExpression ordered(QStringLiteral("^(\\s*)(\\d+\\)\\s)"));
    QRegularExpressionMatch m = bullet.match(line);
    if (!m.hasMatch()) m = task.match(line);
    bool isOrdered = false;
    if (!m.hasMatch()) {
        m = ordered.match(line);
        isOrdered = m.hasMatch();
    }
    if (!m.hasMatch()) return false;
    const QString indent = m.captured(1), marker = m.captured(2);
    const int e = int(indent.size() + marker.size());
    // The item's own text, without the line break that ends it.
    QString rest = line.mid(e);
    if (rest.endsWith(QLatin1Char('\n'))) rest.chop(1);
    const QString id = node->id();
    if (!rest.trimmed().isEmpty() || a - b < e) {
        const int k = std::clamp(a - b - e, 0, int(rest.size()));
        const QString left = rest.left(k), right = rest.mid(k);
        QString newMarker = marker;
        if (isOrdered) {
            // A number too long to count on goes on from 1, as one that does not parse.
            static const QRegularExpression number(QStringLiteral("^(\\d+)\\)\\s$"));
            if (const auto nm = number.match(marker); nm.hasMatch()) {
                bool ok = false;
                const qlonglong n = nm.captured(1).toLongLong(&ok);
                newMarker = QString::number(ok && n < std::numeric_limits<qlonglong>::max() ? n + 1 : 1) +
                            QStringLiteral(") ");
            }
        }
        // The lines after the caret's line follow the new item, so no text and no line
        // break is lost and the reading order stays.
        const QString after = c < text.size() ? text.mid(c - 1) : QString();
        const QString newId = editor_.newNodeId();
        editor_.pushHistorySnapshot(QStringLiteral("enter"), true);
        const QString mine = text.left(b) + indent + marker + left;
        kit::AttributedText kept = node->attributedText();
        kept.splice(mine.size(), kept.length(), QString());
        const kit::AttributedText added(indent + newMarker + right + after);
        editor_.kitEditor().runAsOneChange([&] {
            editor_.kitEditor().execute(kit::ReplaceNodeRequest{node->withText(kept)});
            editor_.kitEditor().execute(kit::InsertNodeAfterRequest{id, kit::ParagraphNode::create(newId, added, node->metadata())});
            editor_.kitEditor().execute(kit::ChangeSelectionRequest{caretAt(newId, int(indent.size() + newMarker.size()))});
        });
        editor_.view().scrollToPosition(kit::DocumentPosition::text(newId, 0));
        return true;
    }
    // An empty item with the caret after its prefix ends the list: the line goes.
    editor_.setParagraphText(id, text.left(b) + text.mid(c), true);
    editor_.composer().setSelection(caretAt(id, std::min(b, int(text.size() - (c - b)))));
    return true;
}

// ---- the chain -------------------------------------------------------------------------------

std::vector<kit::KeyboardAction> EditorKeys::chainActions(std::vector<kit::KeyboardAction> overlayActions,
                                                          std::vector<kit::KeyboardAction> typedShortcuts) {
    std::vector<kit::KeyboardAction> out;
    auto own = [this](KeyResult (EditorKeys::*action)(const QKeyEvent&)) {
        return kit::pressOnly([this, action](kit::DocumentEditorView&, const QKeyEvent& e) { return (this->*action)(e); });
    };
    out.push_back(own(&EditorKeys::linkDeletionProtection));
    out.push_back(own(&EditorKeys::linkNavigation));
    out.push_back(own(&EditorKeys::atomicDeletion));
    out.push_back(snapshotOnEnterAction(editor_));
    out.push_back(own(&EditorKeys::smartHeadingQuoteEnter));
    out.push_back(own(&EditorKeys::codeBlockEnterHalt));
    for (auto& a : overlayActions) out.push_back(std::move(a));  // find panel, suggestions, slash menu
    out.push_back(moveBlockKeyboardAction(editor_));
    out.push_back(own(&EditorKeys::imageCaptionTab));
    out.push_back(own(&EditorKeys::taskTabIndent));
    out.push_back(own(&EditorKeys::listTaskBackspace));
    out.push_back(own(&EditorKeys::imageCaptionBackspace));
    out.push_back(own(&EditorKeys::toggleTaskCompletion));
    for (auto& a : typedShortcuts) out.push_back(std::move(a));
    out.push_back(kit::shortcutPassFilter(passFilterShortcuts()));
    return out;
}

KeyResult EditorKeys::linkDeletionProtection(const QKeyEvent& e) {
    // Whatever modifiers are held: Ctrl+Backspace must not cut into a link either.
    if (e.key() != Qt::Key_Backspace && e.key() != Qt::Key_Delete) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText()) return KeyResult::continueChain;
    const auto node = asText(editor_.document().nodeById(sel->extent.nodeId));
    if (!node || node->kind() != kit::NodeKind::paragraph) return KeyResult::continueChain;
    const QString& text = node->attributedText().text();
    const int o = sel->extent.offset();
    const int index = e.key() == Qt::Key_Backspace ? o - 1 : o;
    if (index < 0 || index >= text.size()) return KeyResult::continueChain;
    static const QRegularExpression wiki(QStringLiteral(R"(\[\[.*?\]\])"));
    static const QRegularExpression md(QStringLiteral(R"(\[([^\]]+)\]\(([^)]+)\))"));
    auto hit = [&](const QRegularExpression& re) -> std::optional<QRegularExpressionMatch> {
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.capturedStart() <= index && index < m.capturedEnd()) return m;
        }
        return std::nullopt;
    };
    auto m = hit(wiki);
    if (!m) {
        m = hit(md);
        if (!m) return KeyResult::continueChain;
        // The words of an address link are edited one by one; only its syntax goes whole.
        const int start = int(m->capturedStart());
        if (index >= start + 1 && index <= start + int(m->capturedLength(1))) return KeyResult::continueChain;
    }
    // A raw link goes whole: selected first, deleted by the next key.
    editor_.kitEditor().execute(kit::ChangeSelectionRequest{
        kit::DocumentSelection{kit::DocumentPosition::text(node->id(), int(m->capturedStart())),
                               kit::DocumentPosition::text(node->id(), int(m->capturedEnd()))},
        kit::SelectionChangeType::expandSelection});
    editor_.composer().clearCaretStyles();
    return KeyResult::halt;
}

KeyResult EditorKeys::linkNavigation(const QKeyEvent& e) {
    const bool right = e.key() == Qt::Key_Right, left = e.key() == Qt::Key_Left;
    if (!right && !left) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText()) return KeyResult::continueChain;
    const auto node = asText(editor_.document().nodeById(sel->extent.nodeId));
    if (!node || node->kind() != kit::NodeKind::paragraph) return KeyResult::continueChain;
    const QString& t = node->attributedText().text();
    const int L = int(t.size()), o = sel->extent.offset();
    auto at = [&](int i, const char* s) { return i >= 0 && t.mid(i, int(qstrlen(s))) == QLatin1String(s); };
    std::optional<int> to;
    if (right && o < L) {
        if (at(o, "[[")) to = o + 2;
        else if (o >= 1 && at(o - 1, "[[")) to = o + 1;
        else if (at(o, "]]")) to = o + 2;
        else if (t[o] == QLatin1Char('[')) { if (t.indexOf(QLatin1String("]("), o) >= 0) to = o + 1; }
        else if (at(o, "](")) { if (const qsizetype close = t.indexOf(QLatin1Char(')'), o + 2); close >= 0) to = int(close) + 1; }
        else if (t[o] == QLatin1Char(')')) { if (t.lastIndexOf(QLatin1String("]("), o) >= 0) to = o + 1; }
    } else if (left && o >= 1) {
        if (o >= 2 && at(o - 2, "]]")) to = o - 2;
        else if (o >= 2 && at(o - 2, "[[")) to = o - 2;
        else if (o + 1 <= L && at(o - 1, "[[")) to = o - 1;
        else if (t[o - 1] == QLatin1Char(')')) { if (const qsizetype open = t.lastIndexOf(QLatin1String("]("), o - 1); open >= 0) to = int(open) + 1; }
        else if (o >= 2 && at(o - 2, "](")) return KeyResult::continueChain;
        else if (t[o - 1] == QLatin1Char('[')) { if (t.indexOf(QLatin1String("]("), o) >= 0) to = o - 1; }
    }
    if (!to) return KeyResult::continueChain;
    // A caret, even with Shift held: the link's syntax is stepped over, never half selected.
    const auto affinity = right ? kit::TextAffinity::downstream : kit::TextAffinity::upstream;
    editor_.kitEditor().execute(kit::ChangeSelectionRequest{
        kit::DocumentSelection::collapsed(kit::DocumentPosition::text(node->id(), *to, affinity))});
    return KeyResult::halt;
}

KeyResult EditorKeys::atomicDeletion(const QKeyEvent& e) {
    const bool back = e.key() == Qt::Key_Backspace, del = e.key() == Qt::Key_Delete;
    if ((!back && !del) || mods(e) != Qt::NoModifier) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel) return KeyResult::continueChain;
    kit::Document& d = editor_.document();
    kit::Editor& ed = editor_.kitEditor();
    // Deletes a block and puts the caret where the key left it.
    auto remove = [&](const kit::NodePtr& n, const std::optional<kit::DocumentSelection>& caret) {
        editor_.pushHistorySnapshot(QStringLiteral("backspace/delete"), true);
        ed.runAsOneChange([&] {
            ed.execute(kit::DeleteNodeRequest{n->id()});
            if (caret) ed.execute(kit::ChangeSelectionRequest{*caret});
        });
    };
    auto neighbourCaret = [&](const kit::NodePtr& n) -> std::optional<kit::DocumentSelection> {
        const kit::NodePtr before = d.nodeBefore(n->id());
        if (before && !isNoteHeaderOrFooter(*before)) return kit::DocumentSelection::collapsed(d.endOf(before));
        const kit::NodePtr after = d.nodeAfter(n->id());
        if (after && !isNoteHeaderOrFooter(*after)) return kit::DocumentSelection::collapsed(d.beginningOf(after));
        return std::nullopt;
    };
    // A block with content is selected by the first key and deleted by the second, so
    // that one key never removes content unseen; a rule or an empty block goes at once.
    auto takeBlock = [&](const kit::NodePtr& n, const std::optional<kit::DocumentSelection>& caretAfter) {
        const auto t = asText(n);
        if (isHrNode(*n) || !t || isEffectivelyEmptyText(t->attributedText().text())) {
            remove(n, caretAfter);
            return KeyResult::halt;
        }
        ed.execute(kit::ChangeSelectionRequest{kit::DocumentSelection{kit::DocumentPosition::text(n->id(), 0),
                                                                      kit::DocumentPosition::text(n->id(), t->attributedText().length())},
                                               kit::SelectionChangeType::expandSelection});
        editor_.composer().clearCaretStyles();
        return KeyResult::halt;
    };
    if (!sel->isCollapsed()) {
        // The second key on a wholly selected atomic block deletes the block itself.
        if (!sel->withinOneNode() || !sel->base.isText() || !sel->extent.isText()) return KeyResult::continueChain;
        const auto n = asText(d.nodeById(sel->extent.nodeId));
        if (!n || !isAtomicParagraphNode(*n)) return KeyResult::continueChain;
        const int lo = std::min(sel->base.offset(), sel->extent.offset());
        const int hi = std::max(sel->base.offset(), sel->extent.offset());
        if (lo != 0 || hi != n->attributedText().length()) return KeyResult::continueChain;
        remove(n, neighbourCaret(n));
        return KeyResult::halt;
    }
    const kit::NodePtr node = d.nodeById(sel->extent.nodeId);
    if (!node || node->kind() != kit::NodeKind::paragraph) return KeyResult::continueChain;
    if (isHrNode(*node)) {
        remove(node, neighbourCaret(node));
        return KeyResult::halt;
    }
    if (!sel->extent.isText()) return KeyResult::continueChain;
    const int o = sel->extent.offset();
    const int len = node->text()->length();
    if (back && o == 0) {
        if (isAtomicParagraphNode(*node)) return takeBlock(node, neighbourCaret(node));
        const kit::NodePtr before = d.nodeBefore(node->id());
        if (!before) return KeyResult::continueChain;
        if (before->id() == kNoteHeaderNodeId) {
            if (editor_.configuration().onFocusTitle) editor_.configuration().onFocusTitle();
            return KeyResult::halt;
        }
        if (isAtomicParagraphNode(*before)) return takeBlock(before, sel);
        return KeyResult::continueChain;
    }
    if (del && o >= len) {
        if (isAtomicParagraphNode(*node)) return takeBlock(node, neighbourCaret(node));
        const kit::NodePtr after = d.nodeAfter(node->id());
        if (after && isAtomicParagraphNode(*after)) return takeBlock(after, sel);
    }
    return KeyResult::continueChain;
}

KeyResult EditorKeys::smartHeadingQuoteEnter(const QKeyEvent& e) {
    if (!isEnterKey(e) || mods(e) != Qt::NoModifier) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText()) return KeyResult::continueChain;
    const auto node = asText(editor_.document().nodeById(sel->extent.nodeId));
    if (!node || node->kind() != kit::NodeKind::paragraph || isNoteHeaderOrFooter(*node)) return KeyResult::continueChain;
    const bool quote = isQuote(*node);
    const std::optional<int> level = RichDocEditor::headingLevelOf(*node);
    if (!quote && !level) return KeyResult::continueChain;
    editor_.view().breakCompositionSoftly();
    const kit::AttributedText& text = node->attributedText();
    const int o = std::clamp(sel->extent.offset(), 0, text.length());
    kit::Editor& ed = editor_.kitEditor();
    const QVariantMap plainMeta = without(node->metadata(), {key::qvHeadingLevel, kit::meta::blockType});
    if (isEffectivelyEmptyText(text.text())) {
        // Enter on an empty quote line leaves the quote; on an empty heading, the heading.
        const kit::AttributedText t = quote ? kit::AttributedText() : stripHeadingBodyAttrs(text);
        ed.runAsOneChange([&] {
            ed.execute(kit::ReplaceNodeRequest{kit::ParagraphNode::create(node->id(), t, plainMeta)});
            ed.execute(kit::ChangeSelectionRequest{caretAt(node->id(), 0)});
        });
        editor_.inlineFormats().dropHeadingBodyStylesFromComposerPreferences();
        return KeyResult::halt;
    }
    auto [left, right] = splitAttributedTextKeepingSpans(text, o);
    QVariantMap firstMeta = plainMeta, secondMeta = plainMeta;
    if (level) {
        firstMeta.insert(key::qvHeadingLevel, *level);
        right = stripHeadingBodyAttrs(right);
    } else {
        const QVariant quoteType = QVariant::fromValue(kit::Attribution::named(kit::blocktype::blockquote));
        firstMeta.insert(kit::meta::blockType, quoteType);
        secondMeta.insert(kit::meta::blockType, quoteType);
    }
    const QString newId = editor_.newNodeId();
    ed.runAsOneChange([&] {
        ed.execute(kit::ReplaceNodeRequest{kit::ParagraphNode::create(node->id(), left, firstMeta)});
        ed.execute(kit::InsertNodeAfterRequest{node->id(), kit::ParagraphNode::create(newId, right, secondMeta)});
        ed.execute(kit::ChangeSelectionRequest{caretAt(newId, 0)});
    });
    if (level) editor_.inlineFormats().dropHeadingBodyStylesFromComposerPreferences();
    editor_.view().scrollToPosition(kit::DocumentPosition::text(newId, 0));
    return KeyResult::halt;
}

KeyResult EditorKeys::codeBlockEnterHalt(const QKeyEvent& e) {
    if (!isEnterKey(e) || mods(e) != Qt::NoModifier) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed()) return KeyResult::continueChain;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    return n && (isCodeBlock(*n) || isDiagram(*n)) ? KeyResult::halt : KeyResult::continueChain;
}

KeyResult EditorKeys::imageCaptionTab(const QKeyEvent& e) {
    if (e.key() != Qt::Key_Tab && e.key() != Qt::Key_Backtab) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel) return KeyResult::continueChain;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    return n && isImageCaption(*n) ? KeyResult::halt : KeyResult::continueChain;
}

KeyResult EditorKeys::taskTabIndent(const QKeyEvent& e) {
    if (e.key() != Qt::Key_Tab && e.key() != Qt::Key_Backtab) return KeyResult::continueChain;
    if (tabFromKeyboard_) {
        tabFromKeyboard_ = false;  // this Tab accepted an inline completion
        return KeyResult::halt;
    }
    if (ctrlHeld(e) || altHeld(e) || metaHeld(e)) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText()) return KeyResult::continueChain;
    const auto node = asText(editor_.document().nodeById(sel->extent.nodeId));
    if (!node) return KeyResult::continueChain;
    const bool outdent = shiftHeld(e) || e.key() == Qt::Key_Backtab;
    if (node->kind() == kit::NodeKind::task || node->kind() == kit::NodeKind::listItem) {
        const int indent = std::clamp(node->indent() + (outdent ? -1 : 1), 0, kMaxTaskIndent);
        if (indent != node->indent()) editor_.kitEditor().execute(kit::ReplaceNodeRequest{node->withIndent(indent)});
        return KeyResult::halt;
    }
    if (node->kind() == kit::NodeKind::paragraph && !outdent && !isNoteHeaderOrFooter(*node)) {
        editor_.kitEditor().execute(kit::InsertTextRequest{sel->extent, QStringLiteral("    "), kit::AttributionSet{}});
        return KeyResult::halt;
    }
    return KeyResult::continueChain;
}

KeyResult EditorKeys::listTaskBackspace(const QKeyEvent& e) {
    if (e.key() != Qt::Key_Backspace || mods(e) != Qt::NoModifier) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText() || sel->extent.offset() != 0) return KeyResult::continueChain;
    const auto node = asText(editor_.document().nodeById(sel->extent.nodeId));
    if (!node || (node->kind() != kit::NodeKind::task && node->kind() != kit::NodeKind::listItem))
        return KeyResult::continueChain;
    const kit::NodePtr next = node->indent() >= 1
                                  ? kit::NodePtr(node->withIndent(node->indent() - 1))
                                  : kit::NodePtr(kit::ParagraphNode::create(node->id(), node->attributedText()));
    editor_.kitEditor().execute(kit::ReplaceNodeRequest{next});
    return KeyResult::halt;
}

KeyResult EditorKeys::imageCaptionBackspace(const QKeyEvent& e) {
    if (e.key() != Qt::Key_Backspace) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed() || !sel->extent.isText() || sel->extent.offset() != 0) return KeyResult::continueChain;
    const kit::NodePtr n = editor_.document().nodeById(sel->extent.nodeId);
    if (!n || !isImageCaption(*n)) return KeyResult::continueChain;
    const QString& t = n->text()->text();
    if (!t.isEmpty() && t != QString(kZeroWidthSpace)) return KeyResult::halt;
    const kit::NodePtr before = editor_.document().nodeBefore(n->id());
    kit::Editor& ed = editor_.kitEditor();
    ed.runAsOneChange([&] {
        ed.execute(kit::DeleteNodeRequest{n->id()});
        if (before && before->kind() == kit::NodeKind::image)
            ed.execute(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(editor_.document().beginningOf(before))});
    });
    return KeyResult::halt;
}

KeyResult EditorKeys::toggleTaskCompletion(const QKeyEvent& e) {
    if (!isEnterKey(e) || !(ctrlHeld(e) || metaHeld(e))) return KeyResult::continueChain;
    const auto& sel = editor_.composer().selection();
    if (!sel || !sel->isCollapsed()) return KeyResult::continueChain;
    const auto task = std::dynamic_pointer_cast<const kit::TaskNode>(editor_.document().nodeById(sel->extent.nodeId));
    if (!task) return KeyResult::continueChain;
    editor_.kitEditor().execute(kit::ReplaceNodeRequest{task->withCompleted(!task->isCompleted())});
    return KeyResult::halt;
}

}  // namespace skerrow::rich
