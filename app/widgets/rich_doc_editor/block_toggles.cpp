#include "widgets/rich_doc_editor/block_toggles.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "core/editor/model/editor.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>

namespace skerrow::rich {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

QVariant named(const QString& id) { return QVariant::fromValue(kit::Attribution::named(id)); }

const QString& placeholder() {
    static const QString p(kZeroWidthSpace);
    return p;
}

kit::AttributedText textOrPlaceholder(const QString& text) {
    return kit::AttributedText(text.isEmpty() ? placeholder() : text);
}

void removeHeadingBodies(kit::AttributedText& text) {
    if (text.isEmpty()) return;
    for (int level = 1; level <= 6; ++level)
        text.removeAttribution(kit::Attribution::named(noteattr::headingBody(level)), 0, text.length() - 1);
}

kit::AttributedText withoutHeadingBodies(const kit::Node& node) {
    kit::AttributedText t = *node.text();
    removeHeadingBodies(t);
    return t;
}

// The text blocks of the range, in order (other nodes passed over).
std::vector<kit::NodePtr> textBlocksIn(const kit::Document& doc, NodeRange r) {
    std::vector<kit::NodePtr> out;
    for (int i = r.first; i <= r.last; ++i)
        if (const kit::NodePtr n = doc.nodeAt(i); n && isTextBlock(*n)) out.push_back(n);
    return out;
}

bool isCodeBlockParagraph(const kit::Node& n) {
    return n.kind() == kit::NodeKind::paragraph && CodeBlockMeta::marks(n);
}

kit::NodePtr plainParagraph(const kit::Node& n, kit::AttributedText text) {
    return kit::ParagraphNode::create(n.id(), text, {{kit::meta::blockType, named(kit::blocktype::paragraph)}}, 0);
}

void forgetReminder(RichDocEditor& editor, const kit::Node& n) {
    if (n.kind() == kit::NodeKind::task) editor.sideTables().setTaskReminder(n.id(), std::nullopt);
}

void runBatch(RichDocEditor& editor, const std::vector<kit::EditRequest>& requests) {
    if (!requests.empty()) editor.kitEditor().execute(requests);
}

}  // namespace

bool isTextBlock(const kit::Node& node) {
    const kit::NodeKind k = node.kind();
    return k == kit::NodeKind::paragraph || k == kit::NodeKind::listItem || k == kit::NodeKind::task;
}

QString plainTextOfConvertibleNode(const kit::Node& node) {
    if (!isTextBlock(node)) return {};
    const QString t = node.text()->text();
    return t == placeholder() ? QString() : t;
}

std::optional<NodeRange> selectionNodeRange(const kit::Document& document, const kit::DocumentSelection& selection,
                                            bool leaveOutReachedStart) {
    const int a = document.indexOf(selection.base.nodeId);
    const int b = document.indexOf(selection.extent.nodeId);
    if (a < 0 || b < 0) return std::nullopt;
    NodeRange r{std::min(a, b), std::max(a, b)};
    if (leaveOutReachedStart && r.first < r.last) {
        const kit::DocumentPosition& atLast = a > b ? selection.base : selection.extent;
        if (atLast.isText() && atLast.offset() == 0) --r.last;
    }
    return r;
}

std::optional<kit::DocumentSelection> restoreSelectionIfNeeded(RichDocEditor& editor) {
    if (const auto& sel = editor.composer().selection()) return sel;
    const WysController* controller = editor.configuration().controller;
    if (!controller || !controller->lastSelection()) return std::nullopt;
    const kit::DocumentSelection remembered = *controller->lastSelection();
    if (editor.document().indexOf(remembered.base.nodeId) < 0 || editor.document().indexOf(remembered.extent.nodeId) < 0)
        return std::nullopt;
    editor.composer().setSelection(remembered, kit::SelectionChangeType::placeCaret,
                                   kit::SelectionChangeReason::contentChange);
    return remembered;
}

// ---- code block ----------------------------------------------------------------------------

namespace {

std::vector<kit::EditRequest> splitCodeBlockRequests(const kit::Node& block, int index) {
    const QString text = plainTextOfConvertibleNode(block);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty()) lines << QString();
    QVariantMap meta = block.metadata();
    for (const QString& k : CodeBlockMeta{}.metadata().keys()) meta.remove(k);
    meta.remove(key::language);
    std::vector<kit::EditRequest> out;
    out.push_back(kit::ReplaceNodeRequest{kit::ParagraphNode::create(block.id(), textOrPlaceholder(lines[0]), meta, 0)});
    for (int i = 1; i < lines.size(); ++i)
        out.push_back(kit::InsertNodeRequest{
            index + i, kit::ParagraphNode::create(kit::newNodeId(), textOrPlaceholder(lines[i]),
                                                  {{kit::meta::blockType, named(kit::blocktype::paragraph)}})});
    out.push_back(kit::ChangeSelectionRequest{
        kit::DocumentSelection::collapsed(kit::DocumentPosition::text(block.id(), int(lines[0].size())))});
    return out;
}

}  // namespace

void toggleCodeBlock(RichDocEditor& editor) {
    kit::Document& doc = editor.document();
    const auto& sel = editor.composer().selection();
    if (!sel) return;
    const auto range = selectionNodeRange(doc, *sel);
    if (!range) return;
    std::vector<kit::NodePtr> blocks;
    for (int i = range->first; i <= range->last; ++i) {
        const kit::NodePtr n = doc.nodeAt(i);
        if (!n || !isTextBlock(*n)) return;  // an image, table or header in the range: no change
        blocks.push_back(n);
    }
    if (blocks.empty()) return;

    const bool allCode = std::all_of(blocks.begin(), blocks.end(), [](const kit::NodePtr& n) { return isCodeBlockParagraph(*n); });
    if (allCode) {
        // From the last down, so that the indices of the earlier ones hold.
        editor.kitEditor().runAsOneChange([&] {
            for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
                editor.kitEditor().execute(splitCodeBlockRequests(**it, doc.indexOf((*it)->id())));
        });
        editor.draftTimer().emitNow();
        return;
    }

    QStringList parts;
    for (const kit::NodePtr& n : blocks) parts << plainTextOfConvertibleNode(*n);
    const kit::AttributedText code = buildCodeBlockText(parts.join(QLatin1Char('\n')));
    CodeBlockMeta meta;
    if (blocks.front()->kind() == kit::NodeKind::paragraph) meta.language = metaText(*blocks.front(), key::language).trimmed();
    std::vector<kit::EditRequest> requests;
    requests.push_back(kit::ReplaceNodeRequest{kit::ParagraphNode::create(blocks.front()->id(), code, meta.metadata(), 0)});
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        forgetReminder(editor, *blocks[i]);
        requests.push_back(kit::DeleteNodeRequest{blocks[i]->id()});
    }
    forgetReminder(editor, *blocks.front());
    requests.push_back(kit::ChangeSelectionRequest{
        kit::DocumentSelection::collapsed(kit::DocumentPosition::text(blocks.front()->id(), code.length()))});
    runBatch(editor, requests);
    // A code block that ends the note leaves a paragraph after it: Enter stays inside code.
    editor.ensureTrailingParagraph();
    editor.draftTimer().emitNow();
}

// ---- tasks and lists -----------------------------------------------------------------------

void toggleTask(RichDocEditor& editor) {
    const auto sel = restoreSelectionIfNeeded(editor);
    if (!sel) return;
    const auto range = selectionNodeRange(editor.document(), *sel);
    if (!range) return;
    const std::vector<kit::NodePtr> blocks = textBlocksIn(editor.document(), *range);
    if (blocks.empty()) return;
    std::vector<kit::EditRequest> requests;
    if (blocks.size() == 1 && blocks.front()->kind() == kit::NodeKind::task) {
        const auto* task = static_cast<const kit::TaskNode*>(blocks.front().get());
        requests.push_back(kit::ReplaceNodeRequest{task->withCompleted(!task->isCompleted())});
        runBatch(editor, requests);
        return;
    }
    const bool allTasks =
        std::all_of(blocks.begin(), blocks.end(), [](const kit::NodePtr& n) { return n->kind() == kit::NodeKind::task; });
    for (const kit::NodePtr& n : blocks) {
        if (allTasks) {
            editor.sideTables().setTaskReminder(n->id(), std::nullopt);
            requests.push_back(kit::ReplaceNodeRequest{plainParagraph(*n, *n->text())});
        } else if (n->kind() == kit::NodeKind::paragraph) {
            requests.push_back(kit::ReplaceNodeRequest{kit::TaskNode::create(n->id(), false, withoutHeadingBodies(*n), 0)});
        } else if (n->kind() == kit::NodeKind::listItem) {
            requests.push_back(kit::ReplaceNodeRequest{kit::TaskNode::create(n->id(), false, *n->text(), n->indent())});
        }
    }
    runBatch(editor, requests);
}

namespace {

void toggleList(RichDocEditor& editor, kit::ListType type) {
    const auto sel = restoreSelectionIfNeeded(editor);
    if (!sel) return;
    const auto range = selectionNodeRange(editor.document(), *sel);
    if (!range) return;
    const std::vector<kit::NodePtr> blocks = textBlocksIn(editor.document(), *range);
    if (blocks.empty()) return;
    auto isThisList = [type](const kit::NodePtr& n) {
        return n->kind() == kit::NodeKind::listItem && static_cast<const kit::ListItemNode*>(n.get())->listType() == type;
    };
    const bool allThis = std::all_of(blocks.begin(), blocks.end(), isThisList);
    std::vector<kit::EditRequest> requests;
    for (const kit::NodePtr& n : blocks) {
        if (allThis) {
            requests.push_back(kit::ReplaceNodeRequest{plainParagraph(*n, *n->text())});
        } else if (isThisList(n)) {
            continue;
        } else if (n->kind() == kit::NodeKind::task) {
            editor.sideTables().setTaskReminder(n->id(), std::nullopt);
            requests.push_back(kit::ReplaceNodeRequest{kit::ListItemNode::create(n->id(), type, *n->text(), n->indent())});
        } else if (n->kind() == kit::NodeKind::listItem) {
            requests.push_back(kit::ReplaceNodeRequest{kit::ListItemNode::create(n->id(), type, *n->text(), n->indent())});
        } else {
            requests.push_back(kit::ReplaceNodeRequest{kit::ListItemNode::create(n->id(), type, withoutHeadingBodies(*n), 0)});
        }
    }
    runBatch(editor, requests);
}

}  // namespace

void toggleOrderedList(RichDocEditor& editor) { toggleList(editor, kit::ListType::ordered); }
void toggleUnorderedList(RichDocEditor& editor) { toggleList(editor, kit::ListType::unordered); }

// ---- quote ---------------------------------------------------------------------------------

void toggleBlockquote(RichDocEditor& editor) {
    kit::Document& doc = editor.document();
    const auto& sel = editor.composer().selection();
    if (!sel) return;
    const auto range = selectionNodeRange(doc, *sel, false);  // a reached start counts here
    if (!range) return;
    std::vector<QString> ids;
    std::vector<kit::EditRequest> conversions;
    bool anyConverted = false;
    for (int i = range->first; i <= range->last; ++i) {
        const kit::NodePtr n = doc.nodeAt(i);
        if (!n) continue;
        if (n->kind() == kit::NodeKind::paragraph) {
            ids.push_back(n->id());
        } else if (n->kind() == kit::NodeKind::listItem || n->kind() == kit::NodeKind::task) {
            forgetReminder(editor, *n);
            conversions.push_back(kit::ReplaceNodeRequest{kit::ParagraphNode::create(n->id(), withoutHeadingBodies(*n))});
            ids.push_back(n->id());
            anyConverted = true;
        }
    }
    if (ids.empty()) return;
    runBatch(editor, conversions);
    bool quoted = !anyConverted;
    for (const QString& id : ids)
        if (const kit::NodePtr n = doc.nodeById(id); !n || n->blockType() != kit::blocktype::blockquote) quoted = false;
    std::vector<kit::EditRequest> requests;
    for (const QString& id : ids) {
        const kit::NodePtr n = doc.nodeById(id);
        if (!n) continue;
        QVariantMap meta = n->metadata();
        kit::AttributedText text = *n->text();
        if (quoted) {
            meta.remove(kit::meta::blockType);
        } else {
            meta.remove(key::qvHeadingLevel);
            removeHeadingBodies(text);
            meta.insert(kit::meta::blockType, named(kit::blocktype::blockquote));
        }
        requests.push_back(kit::ReplaceNodeRequest{kit::ParagraphNode::create(id, text, meta, n->indent())});
    }
    runBatch(editor, requests);
}

// ---- superscript and subscript -------------------------------------------------------------

void toggleSuperSubscript(RichDocEditor& editor, bool superscript) {
    kit::Document& doc = editor.document();
    kit::Composer& composer = editor.composer();
    const auto& sel = composer.selection();
    if (!sel) return;
    const kit::Attribution target = kit::Attribution::named(superscript ? kit::attr::superscript : kit::attr::subscript);
    const kit::Attribution opposite = kit::Attribution::named(superscript ? kit::attr::subscript : kit::attr::superscript);

    auto freshCopy = [](const kit::NodePtr& n, const kit::AttributedText& text) -> kit::NodePtr {
        switch (n->kind()) {
        case kit::NodeKind::listItem:
            return kit::ListItemNode::create(n->id(), static_cast<const kit::ListItemNode*>(n.get())->listType(), text,
                                             n->indent());
        case kit::NodeKind::task:
            return kit::TaskNode::create(n->id(), static_cast<const kit::TaskNode*>(n.get())->isCompleted(), text,
                                         n->indent());
        default: return kit::ParagraphNode::create(n->id(), text, n->metadata(), n->indent());
        }
    };

    if (sel->isCollapsed()) {
        const kit::NodePtr n = doc.nodeById(sel->extent.nodeId);
        if (!n || !isTextBlock(*n) || !sel->extent.isText()) return;
        const kit::AttributedText& text = *n->text();
        const int offset = std::clamp(sel->extent.offset(), 0, text.length());
        kit::AttributionSet set = text.isEmpty() ? kit::AttributionSet{} : text.attributionsAt(std::max(0, offset - 1));
        if (set.contains(target)) {
            set.remove(target);
        } else {
            set.remove(opposite);
            set.add(target);
        }
        composer.clearCaretStyles();
        static const QStringList kept = {kit::attr::bold,        kit::attr::italics,     kit::attr::underline,
                                         kit::attr::strikethrough, kit::attr::superscript, kit::attr::subscript};
        for (const kit::Attribution& a : set) {
            const bool keep = (a.kind() == kit::AttributionKind::named && kept.contains(a.id())) ||
                              a.kind() == kit::AttributionKind::mathInline || a.kind() == kit::AttributionKind::link ||
                              a.kind() == kit::AttributionKind::wikiLink;
            if (keep) composer.addCaretStyle(a);
        }
        // A fresh node, so that its component rebuilds with the caret styles shown.
        const kit::AttributionSet styles = composer.caretStyles();
        editor.kitEditor().execute(kit::ReplaceNodeRequest{freshCopy(n, text)});
        composer.setCaretStyles(styles);
        return;
    }

    const auto range = selectionNodeRange(doc, *sel, false);
    if (!range) return;
    const kit::SelectionRange ordered = doc.ordered(*sel);
    struct Covered {
        kit::NodePtr node;
        int start;
        int end;  // inclusive
    };
    std::vector<Covered> covered;
    for (int i = range->first; i <= range->last; ++i) {
        const kit::NodePtr n = doc.nodeAt(i);
        if (!n || !isTextBlock(*n) || n->text()->isEmpty()) continue;
        int start = 0, end = n->text()->length();
        if (n->id() == ordered.start.nodeId && ordered.start.isText()) start = ordered.start.offset();
        if (n->id() == ordered.end.nodeId && ordered.end.isText()) end = ordered.end.offset();
        start = std::clamp(start, 0, n->text()->length());
        end = std::clamp(end, 0, n->text()->length());
        if (end > start) covered.push_back({n, start, end - 1});
    }
    if (covered.empty()) return;
    bool fully = true, hasOpposite = false;
    for (const Covered& c : covered) {
        if (!c.node->text()->coversFully(target, c.start, c.end)) fully = false;
        for (int i = c.start; i <= c.end; ++i)
            if (c.node->text()->hasAttributionAt(i, opposite)) hasOpposite = true;
    }
    editor.draftTimer().markDirty();
    editor.pushHistorySnapshot(QStringLiteral("formatting"));
    std::vector<kit::EditRequest> requests;
    for (const Covered& c : covered) {
        kit::AttributedText t = *c.node->text();
        if (fully) {
            t.removeAttribution(target, c.start, c.end);
        } else {
            if (hasOpposite) t.removeAttribution(opposite, c.start, c.end);
            t.addAttribution(target, c.start, c.end);
        }
        requests.push_back(kit::ReplaceNodeRequest{freshCopy(c.node, t)});
    }
    runBatch(editor, requests);
    editor.history().noteInlineToggle();
}

// ---- headings ------------------------------------------------------------------------------

namespace {

void setHeadingLevelOf(RichDocEditor& editor, const kit::NodePtr& paragraph, int level) {
    kit::AttributedText text = *paragraph->text();
    removeHeadingBodies(text);
    QVariantMap meta = paragraph->metadata();
    meta.remove(kit::meta::blockType);
    meta.remove(key::qvHeadingLevel);
    level = std::clamp(level, 0, 6);
    if (level == 0) {
        editor.kitEditor().execute(kit::ReplaceNodeRequest{kit::ParagraphNode::create(paragraph->id(), text, meta, paragraph->indent())});
        editor.draftTimer().emitNow();
        return;
    }
    meta.insert(key::qvHeadingLevel, level);
    if (!text.isEmpty() && text.text() != placeholder())
        text.addAttribution(kit::Attribution::named(noteattr::headingBody(level)), 0, text.length() - 1);
    editor.kitEditor().execute(kit::ReplaceNodeRequest{kit::ParagraphNode::create(paragraph->id(), text, meta, paragraph->indent())});
}

}  // namespace

void setHeading(RichDocEditor& editor, int level) {
    level = std::clamp(level, 0, 6);
    const auto sel = restoreSelectionIfNeeded(editor);
    if (!sel) return;
    const auto range = selectionNodeRange(editor.document(), *sel);
    if (!range) return;
    const std::vector<kit::NodePtr> blocks = textBlocksIn(editor.document(), *range);
    if (blocks.empty()) return;
    std::vector<kit::EditRequest> conversions;
    for (const kit::NodePtr& n : blocks)
        if (n->kind() != kit::NodeKind::paragraph) {
            forgetReminder(editor, *n);
            conversions.push_back(kit::ReplaceNodeRequest{kit::ParagraphNode::create(n->id(), withoutHeadingBodies(*n))});
        }
    runBatch(editor, conversions);
    for (const kit::NodePtr& n : blocks)
        if (const kit::NodePtr now = editor.document().nodeById(n->id())) setHeadingLevelOf(editor, now, level);
}

// ---- task skeleton -------------------------------------------------------------------------

void appendTodoSkeleton(RichDocEditor& editor) {
    kit::Document& doc = editor.document();
    for (const kit::NodePtr& n : doc.nodes())
        if (n->kind() == kit::NodeKind::task) return;
    editor.pushHistorySnapshot(QStringLiteral("todoSkeleton"));
    const std::vector<kit::NodePtr> body = editor.bodyNodes();
    const int headerOffset = doc.nodeCount() > 0 && doc.nodeAt(0)->id() == kNoteHeaderNodeId ? 1 : 0;
    int at = headerOffset + int(body.size());
    std::vector<kit::EditRequest> requests;
    if (body.size() == 1 && body.front()->kind() == kit::NodeKind::paragraph &&
        QString(body.front()->text()->text()).remove(kZeroWidthSpace).trimmed().isEmpty()) {
        requests.push_back(kit::DeleteNodeRequest{body.front()->id()});
        at = headerOffset;
    }
    std::vector<QString> ids;
    for (int i = 0; i < 3; ++i) {
        ids.push_back(editor.newNodeId());
        requests.push_back(kit::InsertNodeRequest{at + i, kit::TaskNode::create(ids.back(), false, kit::AttributedText())});
    }
    // The tasks end the body: a caret paragraph follows them to type below.
    requests.push_back(kit::InsertNodeRequest{at + 3, kit::ParagraphNode::create(editor.newNodeId(), textOrPlaceholder({}))});
    requests.push_back(kit::ChangeSelectionRequest{kit::DocumentSelection::collapsed(kit::DocumentPosition::text(ids.front(), 0))});
    runBatch(editor, requests);
    editor.draftTimer().emitNow();
}

}  // namespace skerrow::rich
