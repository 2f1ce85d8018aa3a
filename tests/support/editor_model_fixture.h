#pragma once

// A document written as a short text, and a summary of the document back as text:
// "P:abc / L1:item / X:done / R / I".
//   P paragraph, H1..H6 heading, Q quote, L unordered item, O ordered item,
//   T open task, X done task, R rule, I image; a digit after the letter is the indent.
// Positions read "index:offset", or "index:up"/"index:down" for a block edge.

#include <QStringList>
#include <gtest/gtest.h>

#include "core/editor/model/editor.h"

namespace skerrow::kit::test {

inline NodePtr nodeFromSpec(const QString& spec, int index) {
    const QString id = QStringLiteral("n%1").arg(index);
    const qsizetype colon = spec.indexOf(QLatin1Char(':'));
    const QString head = colon < 0 ? spec : spec.left(colon);
    const QString text = colon < 0 ? QString() : spec.mid(colon + 1);
    const QChar kind = head.at(0);
    int indent = 0;
    if (kind != QLatin1Char('H') && head.size() > 1) indent = head.mid(1).toInt();
    const AttributedText t(text);
    auto typed = [&](const QString& type) {
        return ParagraphNode::create(id, t, {{meta::blockType, QVariant::fromValue(Attribution::named(type))}}, indent);
    };
    switch (kind.unicode()) {
    case 'P': return ParagraphNode::create(id, t, {}, indent);
    case 'H': return typed(blocktype::header(head.mid(1).toInt()));
    case 'Q': return typed(blocktype::blockquote);
    case 'L': return ListItemNode::create(id, ListType::unordered, t, indent);
    case 'O': return ListItemNode::create(id, ListType::ordered, t, indent);
    case 'T': return TaskNode::create(id, false, t, indent);
    case 'X': return TaskNode::create(id, true, t, indent);
    case 'R': return HorizontalRuleNode::create(id);
    case 'I': return ImageNode::create(id, QStringLiteral("file:///nonexistent.png"), QStringLiteral("alt"));
    default: break;
    }
    ADD_FAILURE() << "bad node spec " << spec.toStdString();
    return ParagraphNode::create(id, t);
}

inline std::vector<NodePtr> docFromSpec(const QString& spec) {
    std::vector<NodePtr> nodes;
    int i = 0;
    for (const QString& part : spec.split(QStringLiteral(" / "))) nodes.push_back(nodeFromSpec(part, i++));
    return nodes;
}

inline QString nodeSummary(const Node& n) {
    QString head;
    const QString type = n.blockType();
    switch (n.kind()) {
    case NodeKind::paragraph:
        if (type.startsWith(QLatin1String("header"))) head = QStringLiteral("H") + type.right(1);
        else if (type == blocktype::blockquote) head = QStringLiteral("Q");
        else head = QStringLiteral("P");
        break;
    case NodeKind::listItem:
        head = static_cast<const ListItemNode&>(n).listType() == ListType::ordered ? QStringLiteral("O")
                                                                                  : QStringLiteral("L");
        break;
    case NodeKind::task:
        head = static_cast<const TaskNode&>(n).isCompleted() ? QStringLiteral("X") : QStringLiteral("T");
        break;
    case NodeKind::horizontalRule: return QStringLiteral("R");
    case NodeKind::image: return QStringLiteral("I");
    case NodeKind::block: return QStringLiteral("B");
    }
    if (n.indent() > 0 && !head.startsWith(QLatin1Char('H'))) head += QString::number(n.indent());
    return head + QLatin1Char(':') + n.text()->text();
}

inline QString docSummary(const Document& d) {
    QStringList parts;
    for (const auto& n : d.nodes()) parts << nodeSummary(*n);
    return parts.join(QStringLiteral(" / "));
}

// "index:offset" for a text position, "index:up"/"index:down" for a block edge.
inline QString positionSummary(const Document& d, const DocumentPosition& p) {
    const QString where = QString::number(d.indexOf(p.nodeId));
    if (p.isText()) return where + QLatin1Char(':') + QString::number(p.offset());
    return where + (std::get<BlockPosition>(p.position).edge == BlockEdge::upstream ? QStringLiteral(":up")
                                                                                     : QStringLiteral(":down"));
}

// "base..extent", or the caret alone when collapsed; "none" without a selection.
inline QString selectionSummary(const Document& d, const std::optional<DocumentSelection>& s) {
    if (!s) return QStringLiteral("none");
    if (s->isCollapsed()) return positionSummary(d, s->extent);
    return positionSummary(d, s->base) + QStringLiteral("..") + positionSummary(d, s->extent);
}

inline DocumentPosition positionFromSummary(const Document& d, const QString& s) {
    const auto parts = s.split(QLatin1Char(':'));
    const NodePtr n = d.nodeAt(parts[0].toInt());
    if (parts[1] == QLatin1String("up")) return DocumentPosition::block(n->id(), BlockEdge::upstream);
    if (parts[1] == QLatin1String("down")) return DocumentPosition::block(n->id(), BlockEdge::downstream);
    return DocumentPosition::text(n->id(), parts[1].toInt());
}

// A document with its composer and editor, no view.
struct ModelFixture {
    Document doc;
    Composer composer;
    Editor editor{doc, composer};

    explicit ModelFixture(const QString& spec) : doc(docFromSpec(spec)) {}
    void place(const QString& caret) {
        composer.setSelection(DocumentSelection::collapsed(positionFromSummary(doc, caret)));
    }
    void select(const QString& base, const QString& extent) {
        composer.setSelection(DocumentSelection{positionFromSummary(doc, base), positionFromSummary(doc, extent)});
    }
    QString summary() const { return docSummary(doc); }
    QString selection() const { return selectionSummary(doc, composer.selection()); }
};

}  // namespace skerrow::kit::test
