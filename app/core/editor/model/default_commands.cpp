// The kit's built-in commands: what each built-in edit request does to the
// document and the selection.

#include "core/editor/model/editor.h"
#include "utils/errors.h"

namespace skerrow::kit {

namespace {

constexpr int kMaxIndent = 8;

std::shared_ptr<const TextNode> asText(const NodePtr& n) { return std::dynamic_pointer_cast<const TextNode>(n); }

NodePtr requireNode(const Document& d, const QString& id) {
    NodePtr n = d.nodeById(id);
    if (!n) throw ArgumentError(QStringLiteral("unknown node id ") + id);
    return n;
}

DocumentPosition requirePosition(const Document& d, const DocumentPosition& p) {
    auto c = d.clamp(p);
    if (!c) throw ArgumentError(QStringLiteral("unknown node id ") + p.nodeId);
    return *c;
}

void placeCaret(EditContext& c, const DocumentPosition& p, SelectionChangeType type) {
    c.composer.setSelection(DocumentSelection::collapsed(p), type, SelectionChangeReason::userInteraction);
}

// Gives the inserted range [start, start + k) exactly the caret's styling: the
// styling attributions it carried over and were not asked for are taken off.
void applyTypedStyles(AttributedText& text, int start, int k, const AttributionSet& styles) {
    if (k <= 0) return;
    text.removeAttributionsWhere([&](const Attribution& a) { return a.extendsWhenTyping() && !styles.contains(a); },
                                 start, start + k - 1);
    for (const auto& a : styles) {
        if (!text.addAttribution(a, start, start + k - 1)) {
            // A conflicting value (another colour) carried over: the caret's choice wins.
            const QString id = a.id();
            text.removeAttributionsWhere([&](const Attribution& x) { return x.id() == id; }, start, start + k - 1);
            text.addAttribution(a, start, start + k - 1);
        }
    }
}

// Removes a whole non-text block; answers where the caret goes (the end of the
// block before, else the start of the block after). A document is never left
// without a node: an empty paragraph takes the last one's place.
DocumentPosition removeBlock(Document& d, const QString& id) {
    const int i = d.indexOf(id);
    d.deleteNode(id);
    if (d.isEmpty()) {
        auto p = ParagraphNode::create(newNodeId(), AttributedText());
        d.insertNode(0, p);
        return DocumentPosition::text(p->id(), 0);
    }
    if (i > 0) return d.endOf(d.nodeAt(i - 1));
    return d.beginningOf(d.nodeAt(0));
}

DocumentPosition deleteRange(Document& d, const SelectionRange& range) {
    const DocumentPosition s = requirePosition(d, range.start);
    const DocumentPosition e = requirePosition(d, range.end);
    const int si = d.indexOf(s.nodeId), ei = d.indexOf(e.nodeId);
    const NodePtr first = d.nodeAt(si), last = d.nodeAt(ei);
    if (si == ei) {
        if (auto t = asText(first)) {
            AttributedText text = t->attributedText();
            text.splice(s.offset(), e.offset(), {});
            d.replaceNode(t->withText(text));
            return DocumentPosition::text(first->id(), s.offset());
        }
        if (s.position != e.position) return removeBlock(d, first->id());
        return s;
    }
    d.deleteNodes(si + 1, ei);  // in one step: a range over thousands of blocks costs one pass
    const auto ft = asText(first), lt = asText(last);
    if (ft && lt) {
        const AttributedText merged = ft->attributedText()
                                          .substring(0, s.offset())
                                          .concatenated(lt->attributedText().substring(e.offset(), lt->attributedText().length()));
        d.replaceNode(ft->withText(merged));
        d.deleteNode(last->id());
        return DocumentPosition::text(first->id(), s.offset());
    }
    std::optional<DocumentPosition> caret;
    if (ft) {
        d.replaceNode(ft->withText(ft->attributedText().substring(0, s.offset())));
        caret = DocumentPosition::text(first->id(), s.offset());
    }
    if (lt) {
        d.replaceNode(lt->withText(lt->attributedText().substring(e.offset(), lt->attributedText().length())));
    } else if (std::get<BlockPosition>(e.position).edge == BlockEdge::downstream) {
        const DocumentPosition after = removeBlock(d, last->id());
        if (!caret && !ft && std::get<BlockPosition>(s.position).edge == BlockEdge::downstream) caret = s;
        if (!caret) caret = after;
    }
    if (!ft && std::get<BlockPosition>(s.position).edge == BlockEdge::upstream) {
        const DocumentPosition after = removeBlock(d, first->id());
        if (!caret || caret->nodeId == first->id()) {
            // The block the range began with is gone: the caret goes where it stood.
            const NodePtr next = d.nodeById(last->id());
            caret = next ? d.beginningOf(next) : after;
        }
    }
    if (!caret) caret = s;
    return *caret;
}

// A range from a non-text block's upstream edge to a non-text block's downstream edge:
// no text block of it keeps a part, so replacing it has no text to go into.
bool coversWholeBlocksOnly(const Document& d, const SelectionRange& range) {
    if (range.start.isText() || range.end.isText()) return false;
    const NodePtr first = d.nodeById(range.start.nodeId), last = d.nodeById(range.end.nodeId);
    if (!first || !last || first->hasText() || last->hasText()) return false;
    return std::get<BlockPosition>(range.start.position).edge == BlockEdge::upstream &&
           std::get<BlockPosition>(range.end.position).edge == BlockEdge::downstream;
}

NodePtr convertTextNode(const std::shared_ptr<const TextNode>& t, ConvertTextNodeRequest::Target target) {
    using T = ConvertTextNodeRequest::Target;
    switch (target) {
    case T::paragraph:
        if (t->kind() == NodeKind::paragraph) return t;
        return ParagraphNode::create(t->id(), t->attributedText(), {}, t->indent());
    case T::unorderedListItem:
    case T::orderedListItem:
        return ListItemNode::create(t->id(), target == T::orderedListItem ? ListType::ordered : ListType::unordered,
                                    t->attributedText(), t->indent());
    case T::task:
        return TaskNode::create(t->id(), false, t->attributedText(), t->indent());
    }
    return t;
}

NodePtr splitTail(const std::shared_ptr<const TextNode>& t, const QString& id, const AttributedText& tail) {
    switch (t->kind()) {
    case NodeKind::listItem:
        return ListItemNode::create(id, static_cast<const ListItemNode&>(*t).listType(), tail, t->indent());
    case NodeKind::task:
        return TaskNode::create(id, false, tail, t->indent());
    default: {
        QVariantMap metadata = t->metadata();
        // A heading ends where Enter is pressed at its end: the next line is body text.
        if (t->blockType().startsWith(QStringLiteral("header")) && tail.isEmpty())
            metadata.insert(meta::blockType, QVariant::fromValue(Attribution::named(blocktype::paragraph)));
        return ParagraphNode::create(id, tail, metadata, t->indent());
    }
    }
}

void toggleAttribution(EditContext& c, const ToggleAttributionRequest& r) {
    auto sel = c.document.clamp(r.selection);
    if (!sel) throw ArgumentError(QStringLiteral("selection outside the document"));
    if (sel->isCollapsed()) {
        if (c.composer.hasCaretStyle(r.attribution))
            c.composer.removeCaretStyle(r.attribution);
        else
            c.composer.addCaretStyle(r.attribution);
        return;
    }
    const SelectionRange range = c.document.ordered(*sel);
    const int si = c.document.indexOf(range.start.nodeId), ei = c.document.indexOf(range.end.nodeId);
    struct Piece {
        std::shared_ptr<const TextNode> node;
        int start, end;  // inclusive
    };
    std::vector<Piece> pieces;
    for (int i = si; i <= ei; ++i) {
        auto t = asText(c.document.nodeAt(i));
        if (!t) continue;
        int a = (i == si && range.start.isText()) ? range.start.offset() : 0;
        int b = (i == ei && range.end.isText()) ? range.end.offset() - 1 : t->attributedText().length() - 1;
        if (a <= b) pieces.push_back({t, a, b});
    }
    bool all = !pieces.empty();
    for (const auto& p : pieces) all = all && p.node->attributedText().coversFully(r.attribution, p.start, p.end);
    const QString id = r.attribution.id();
    for (const auto& p : pieces) {
        AttributedText text = p.node->attributedText();
        if (all) {
            text.removeAttribution(r.attribution, p.start, p.end);
        } else {
            text.removeAttributionsWhere([&](const Attribution& x) { return x.conflictsWith(r.attribution) && x.id() == id; },
                                         p.start, p.end);
            text.addAttribution(r.attribution, p.start, p.end);
        }
        c.document.replaceNode(p.node->withText(text));
    }
}

void insertFragment(EditContext& c, const InsertFragmentRequest& r) {
    if (r.nodes.empty()) return;
    std::vector<NodePtr> nodes;
    nodes.reserve(r.nodes.size());
    for (const auto& n : r.nodes) {
        if (!n) throw ArgumentError(QStringLiteral("a fragment holds a null node"));
        nodes.push_back(n->withId(newNodeId()));
    }
    Document& d = c.document;
    const DocumentPosition pos = requirePosition(d, r.position);
    const NodePtr at = d.nodeById(pos.nodeId);
    DocumentPosition start, end;
    const auto t = asText(at);
    if (!t) {
        const int index = d.indexOf(at->id()) + (std::get<BlockPosition>(pos.position).edge == BlockEdge::downstream ? 1 : 0);
        d.insertNodes(index, nodes);
        start = d.beginningOf(nodes.front());
        end = d.endOf(nodes.back());
    } else if (nodes.size() == 1 && nodes.front()->hasText()) {
        const AttributedText& inserted = *nodes.front()->text();
        AttributedText text = t->attributedText();
        text.replace(pos.offset(), pos.offset(), inserted);
        d.replaceNode(t->withText(text));
        start = pos;
        end = DocumentPosition::text(t->id(), pos.offset() + inserted.length());
    } else {
        auto [head, tail] = t->attributedText().split(pos.offset());
        const NodePtr tailNode = splitTail(t, newNodeId(), tail);
        d.replaceNode(t->withText(head));
        d.insertNodeAfter(t->id(), tailNode);
        const NodePtr& first = nodes.front();
        std::size_t i = 0;
        QString previous = t->id();
        if (const auto ft = asText(first)) {
            // The first text joins the head; an empty head becomes that node outright.
            d.replaceNode(head.isEmpty() ? first->withId(t->id()) : t->withText(head.concatenated(ft->attributedText())));
            start = DocumentPosition::text(t->id(), pos.offset());
            i = 1;
        } else {
            start = d.beginningOf(first);
        }
        const bool lastJoinsTail = nodes.size() >= 2 && nodes.back()->hasText();
        const std::size_t stop = lastJoinsTail ? nodes.size() - 1 : nodes.size();
        if (i < stop) {
            d.insertNodes(d.indexOf(previous) + 1, std::vector<NodePtr>(nodes.begin() + std::ptrdiff_t(i),
                                                                         nodes.begin() + std::ptrdiff_t(stop)));
            previous = nodes[stop - 1]->id();
        }
        if (lastJoinsTail) {
            const auto lt = asText(nodes.back());
            d.replaceNode(tail.isEmpty() ? nodes.back()->withId(tailNode->id())
                                         : asText(tailNode)->withText(lt->attributedText().concatenated(tail)));
            end = DocumentPosition::text(tailNode->id(), lt->attributedText().length());
        } else {
            end = d.endOf(d.nodeById(previous));
            if (tail.isEmpty()) d.deleteNode(tailNode->id());
        }
        // A block put where the caret stood at a text's start leaves no empty head behind.
        if (!first->hasText() && head.isEmpty()) d.deleteNode(t->id());
    }
    if (r.selectInserted)
        c.composer.setSelection(DocumentSelection{start, end}, SelectionChangeType::insertContent,
                                SelectionChangeReason::userInteraction);
    else
        placeCaret(c, end, SelectionChangeType::insertContent);
}

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::optional<EditCommand> builtInCommand(const EditRequest& request) {
    return std::visit(
        Overloaded{
            [](const InsertNodeRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) { c.document.insertNode(r.index, r.node); };
            },
            [](const InsertNodeAfterRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) { c.document.insertNodeAfter(r.existingNodeId, r.node); };
            },
            [](const ReplaceNodeRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) { c.document.replaceNode(r.node); };
            },
            [](const DeleteNodeRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) { c.document.deleteNode(r.nodeId); };
            },
            [](const MoveNodeRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) { c.document.moveNode(r.nodeId, r.newIndex); };
            },
            [](const InsertTextRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    const DocumentPosition pos = requirePosition(c.document, r.position);
                    const AttributionSet styles = r.attributions ? *r.attributions : c.composer.caretStyles();
                    const NodePtr n = c.document.nodeById(pos.nodeId);
                    const int k = int(r.text.size());
                    if (auto t = asText(n)) {
                        AttributedText text = t->attributedText();
                        text.splice(pos.offset(), pos.offset(), r.text);
                        applyTypedStyles(text, pos.offset(), k, styles);
                        c.document.replaceNode(t->withText(text));
                        placeCaret(c, DocumentPosition::text(n->id(), pos.offset() + k), SelectionChangeType::insertContent);
                        return;
                    }
                    AttributedText text(r.text);
                    applyTypedStyles(text, 0, k, styles);
                    auto p = ParagraphNode::create(newNodeId(), text);
                    if (std::get<BlockPosition>(pos.position).edge == BlockEdge::downstream)
                        c.document.insertNodeAfter(n->id(), p);
                    else
                        c.document.insertNode(c.document.indexOf(n->id()), p);
                    placeCaret(c, DocumentPosition::text(p->id(), k), SelectionChangeType::insertContent);
                };
            },
            [](const ReplaceSelectionRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    auto sel = c.document.clamp(r.selection);
                    if (!sel) throw ArgumentError(QStringLiteral("selection outside the document"));
                    const SelectionRange range = c.document.ordered(*sel);
                    if (coversWholeBlocksOnly(c.document, range)) {
                        // Typing over a selected image or rule: the text takes the blocks' place.
                        auto p = ParagraphNode::create(newNodeId(), r.text);
                        c.document.insertNode(c.document.indexOf(range.start.nodeId), p);
                        deleteRange(c.document, range);
                        placeCaret(c, DocumentPosition::text(p->id(), r.text.length()), SelectionChangeType::insertContent);
                        return;
                    }
                    const DocumentPosition at = deleteRange(c.document, range);
                    const NodePtr n = c.document.nodeById(at.nodeId);
                    const int k = r.text.length();
                    if (auto t = asText(n)) {
                        AttributedText text = t->attributedText();
                        text.replace(at.offset(), at.offset(), r.text);
                        c.document.replaceNode(t->withText(text));
                        placeCaret(c, DocumentPosition::text(n->id(), at.offset() + k), SelectionChangeType::insertContent);
                        return;
                    }
                    auto p = ParagraphNode::create(newNodeId(), r.text);
                    if (std::get<BlockPosition>(at.position).edge == BlockEdge::downstream)
                        c.document.insertNodeAfter(n->id(), p);
                    else
                        c.document.insertNode(c.document.indexOf(n->id()), p);
                    placeCaret(c, DocumentPosition::text(p->id(), k), SelectionChangeType::insertContent);
                };
            },
            [](const DeleteContentRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    auto sel = c.document.clamp(r.selection);
                    if (!sel) throw ArgumentError(QStringLiteral("selection outside the document"));
                    const DocumentPosition caret = deleteRange(c.document, c.document.ordered(*sel));
                    placeCaret(c, caret, SelectionChangeType::deleteContent);
                };
            },
            [](const SplitBlockRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    const DocumentPosition pos = requirePosition(c.document, r.position);
                    const NodePtr n = c.document.nodeById(pos.nodeId);
                    const QString id = r.newNodeId.isEmpty() ? newNodeId() : r.newNodeId;
                    if (auto t = asText(n)) {
                        auto [head, tail] = t->attributedText().split(pos.offset());
                        NodePtr second = splitTail(t, id, tail);
                        c.document.replaceNode(t->withText(head));
                        c.document.insertNodeAfter(n->id(), second);
                        placeCaret(c, DocumentPosition::text(id, 0), SelectionChangeType::insertContent);
                        return;
                    }
                    auto p = ParagraphNode::create(id, AttributedText());
                    if (std::get<BlockPosition>(pos.position).edge == BlockEdge::downstream) {
                        c.document.insertNodeAfter(n->id(), p);
                        placeCaret(c, DocumentPosition::text(id, 0), SelectionChangeType::insertContent);
                    } else {
                        c.document.insertNode(c.document.indexOf(n->id()), p);
                        placeCaret(c, pos, SelectionChangeType::insertContent);
                    }
                };
            },
            [](const IndentRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    const NodePtr n = requireNode(c.document, r.nodeId);
                    if (n->hasText() && n->indent() < kMaxIndent) c.document.replaceNode(withIndent(n, n->indent() + 1));
                };
            },
            [](const OutdentRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    const NodePtr n = requireNode(c.document, r.nodeId);
                    if (n->hasText() && n->indent() > 0) c.document.replaceNode(withIndent(n, n->indent() - 1));
                };
            },
            [](const ChangeAlignmentRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    const NodePtr n = requireNode(c.document, r.nodeId);
                    c.document.replaceNode(n->withMetadataValue(meta::textAlign, r.alignment));
                };
            },
            [](const SetTaskCompletionRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    auto t = std::dynamic_pointer_cast<const TaskNode>(requireNode(c.document, r.nodeId));
                    if (!t) throw ArgumentError(QStringLiteral("not a task: ") + r.nodeId);
                    if (t->isCompleted() != r.completed) c.document.replaceNode(t->withCompleted(r.completed));
                };
            },
            [](const ConvertTextNodeRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    auto t = asText(requireNode(c.document, r.nodeId));
                    if (!t) throw ArgumentError(QStringLiteral("not a text node: ") + r.nodeId);
                    c.document.replaceNode(convertTextNode(t, r.target));
                };
            },
            [](const SetBlockTypeRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    auto t = asText(requireNode(c.document, r.nodeId));
                    if (!t) throw ArgumentError(QStringLiteral("not a text node: ") + r.nodeId);
                    NodePtr p = convertTextNode(t, ConvertTextNodeRequest::Target::paragraph);
                    c.document.replaceNode(
                        p->withMetadataValue(meta::blockType, QVariant::fromValue(Attribution::named(r.blockType))));
                };
            },
            [](const ToggleAttributionRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) { toggleAttribution(c, r); };
            },
            [](const ChangeSelectionRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) {
                    std::optional<DocumentSelection> sel;
                    if (r.selection) {
                        sel = c.document.clamp(*r.selection);
                        if (!sel) throw ArgumentError(QStringLiteral("selection outside the document"));
                        sel = adjustedSelection(c.document, *sel);
                    }
                    c.composer.setSelection(sel, r.type, r.reason);
                };
            },
            [](const InsertFragmentRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) { insertFragment(c, r); };
            },
            [](const ChangeInteractionModeRequest& r) -> std::optional<EditCommand> {
                return [r](EditContext& c) { c.composer.setInteractionMode(r.enabled); };
            },
            [](const std::shared_ptr<const CustomEditRequest>&) -> std::optional<EditCommand> { return std::nullopt; },
        },
        request);
}

DocumentSelection adjustedSelection(const Document& document, const DocumentSelection& selection) {
    DocumentSelection s = selection;
    auto askNode = [&](const QString& id) {
        const NodePtr n = document.nodeById(id);
        if (!n) return;
        if (auto adjusted = document.clamp(n->adjustSelection(s))) s = *adjusted;
    };
    askNode(s.extent.nodeId);
    if (s.base.nodeId != s.extent.nodeId) askNode(s.base.nodeId);
    return s;
}

}  // namespace skerrow::kit
