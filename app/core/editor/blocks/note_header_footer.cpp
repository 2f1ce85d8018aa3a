#include "core/editor/blocks/note_header_footer.h"

namespace skerrow {

namespace {

const QStringList& styleIds() {
    static const QStringList ids = {QStringLiteral("defaultStyle"), QStringLiteral("minimal"),  QStringLiteral("classic"),
                                    QStringLiteral("magazine"),     QStringLiteral("newspaper"), QStringLiteral("academic"),
                                    QStringLiteral("creative")};
    return ids;
}

}  // namespace

std::optional<HeaderStyle> headerStyleFromId(const QString& id) {
    if (id.isEmpty()) return std::nullopt;
    const qsizetype i = styleIds().indexOf(id);
    return i < 0 ? HeaderStyle::defaultStyle : HeaderStyle(i);
}

QString headerStyleId(HeaderStyle style) { return styleIds().value(qsizetype(style)); }

std::shared_ptr<const NoteHeaderNode> NoteHeaderNode::create(NoteHeaderFields fields) {
    return std::make_shared<NoteHeaderNode>(std::move(fields));
}

bool NoteHeaderNode::contentEquals(const Node& other) const {
    const auto* o = dynamic_cast<const NoteHeaderNode*>(&other);
    if (!o) return false;
    const NoteHeaderFields& a = fields_;
    const NoteHeaderFields& b = o->fields_;
    return a.noteId == b.noteId && a.title == b.title && a.pinned == b.pinned && a.hidden == b.hidden &&
           a.createdAtMs == b.createdAtMs && a.hasNotePassword == b.hasNotePassword &&
           a.backlinkCount == b.backlinkCount && a.tags == b.tags && a.kind == b.kind && a.headerStyle == b.headerStyle &&
           a.subtitle == b.subtitle && a.authorLine == b.authorLine && a.abstractText == b.abstractText &&
           a.coverImageId == b.coverImageId && a.titleAlignment == b.titleAlignment;
}

kit::DocumentSelection NoteHeaderNode::adjustSelection(const kit::DocumentSelection& selection) const {
    if (selection.base.nodeId != id() && selection.extent.nodeId != id()) return selection;
    return kit::DocumentSelection::collapsed(kit::DocumentPosition::block(id(), kit::BlockEdge::upstream));
}

std::shared_ptr<const NoteFooterNode> NoteFooterNode::create(std::vector<BacklinkEntry> incomingLinks, QString noteId,
                                                             std::vector<BacklinkEntry> outgoingLinks) {
    return std::make_shared<NoteFooterNode>(std::move(incomingLinks), std::move(noteId), std::move(outgoingLinks));
}

bool NoteFooterNode::contentEquals(const Node& other) const {
    const auto* o = dynamic_cast<const NoteFooterNode*>(&other);
    return o && noteId_ == o->noteId_ && incoming_ == o->incoming_ && outgoing_ == o->outgoing_;
}

bool isNoteHeaderOrFooter(const kit::Node& node) { return node.id() == kNoteHeaderNodeId || node.id() == kNoteFooterNodeId; }

}  // namespace skerrow
