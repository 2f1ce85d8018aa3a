#pragma once

// The note's header and links footer as editor nodes: block nodes the editor pane builds
// from the note's metadata and link lists each time it builds the editor, placed first and
// last in the document. Their fixed ids keep them out of drafts and Markdown.

#include "core/editor/model/nodes.h"
#include "models/note_model.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace skerrow {

inline const QString kNoteHeaderNodeId = QStringLiteral("__qv_virtual_header__");
inline const QString kNoteFooterNodeId = QStringLiteral("__qv_virtual_footer__");

// The header's styles; the stored id of a style is its member name.
enum class HeaderStyle { defaultStyle, minimal, classic, magazine, newspaper, academic, creative };
// Nothing for an empty id; the style whose name equals the id; defaultStyle otherwise.
std::optional<HeaderStyle> headerStyleFromId(const QString& id);
QString headerStyleId(HeaderStyle style);

// One link line of the header and footer.
struct BacklinkEntry {
    QString noteId;
    QString title;
    std::optional<QString> context;        // text around the link
    std::optional<QString> targetBlockId;  // the block linked to, when one is
    bool exists = true;                    // the note is among the vault's notes
    bool operator==(const BacklinkEntry&) const = default;
};

struct NoteHeaderFields {
    QString noteId;
    QString title;
    QStringList tags;
    NoteKind kind = NoteKind::note;
    qint64 createdAtMs = 0;
    bool pinned = false;
    std::optional<bool> hasNotePassword;
    bool hidden = false;
    int backlinkCount = 0;
    HeaderStyle headerStyle = HeaderStyle::defaultStyle;
    std::optional<QString> subtitle;
    std::optional<QString> authorLine;
    std::optional<QString> abstractText;
    std::optional<QString> coverImageId;
    std::optional<QString> titleAlignment;

    bool operator==(const NoteHeaderFields&) const = default;
};

class NoteHeaderNode final : public kit::BlockNode {
public:
    static std::shared_ptr<const NoteHeaderNode> create(NoteHeaderFields fields);

    QString blockName() const override { return QStringLiteral("note_header"); }
    QString plainText() const override { return fields_.title; }
    // Equal when every field the header shows is equal.
    bool contentEquals(const Node& other) const override;
    // Any selection that reaches into the header collapses to its upstream edge.
    kit::DocumentSelection adjustSelection(const kit::DocumentSelection& selection) const override;

    const NoteHeaderFields& fields() const { return fields_; }
    const QString& title() const { return fields_.title; }
    const QStringList& tags() const { return fields_.tags; }

    explicit NoteHeaderNode(NoteHeaderFields fields) : kit::BlockNode(kNoteHeaderNodeId, {}), fields_(std::move(fields)) {}

protected:
    std::shared_ptr<kit::Node> clone() const override { return std::make_shared<NoteHeaderNode>(*this); }

private:
    NoteHeaderFields fields_;
};

class NoteFooterNode final : public kit::BlockNode {
public:
    static std::shared_ptr<const NoteFooterNode> create(std::vector<BacklinkEntry> incomingLinks, QString noteId,
                                                        std::vector<BacklinkEntry> outgoingLinks);

    QString blockName() const override { return QStringLiteral("note_footer"); }
    bool contentEquals(const Node& other) const override;

    const QString& noteId() const { return noteId_; }
    const std::vector<BacklinkEntry>& incomingLinks() const { return incoming_; }
    const std::vector<BacklinkEntry>& outgoingLinks() const { return outgoing_; }

    NoteFooterNode(std::vector<BacklinkEntry> incoming, QString noteId, std::vector<BacklinkEntry> outgoing)
        : kit::BlockNode(kNoteFooterNodeId, {}), noteId_(std::move(noteId)), incoming_(std::move(incoming)), outgoing_(std::move(outgoing)) {}

protected:
    std::shared_ptr<kit::Node> clone() const override { return std::make_shared<NoteFooterNode>(*this); }

private:
    QString noteId_;
    std::vector<BacklinkEntry> incoming_;
    std::vector<BacklinkEntry> outgoing_;
};

// Whether a node is the header or the footer (by id: the fixed ids are theirs alone).
bool isNoteHeaderOrFooter(const kit::Node& node);

}  // namespace skerrow
