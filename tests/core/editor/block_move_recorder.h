#pragma once

// A block-move context over a real kit document that keeps what the engine asked of it
// (snapshots with the ids they saw, drafts, scrolls), and a small X, Y, Z note.

#include "core/editor/block_move_engine.h"
#include "core/editor/blocks/note_header_footer.h"

#include <QRegularExpression>
#include <QStringList>

namespace skerrow::rich::testing {

namespace k = skerrow::kit;

inline k::NodePtr para(const QString& id) { return k::ParagraphNode::create(id, k::AttributedText(id + "-text")); }

// A context that keeps what the engine asked of it; the document is real.
struct RecordingContext final : BlockMoveContext {
    explicit RecordingContext(std::vector<k::NodePtr> nodes, bool virtualNodes)
        : doc(std::move(nodes)), header(virtualNodes) {
        listener = doc.addListener([this](const k::DocumentChangeLog&) { ++changeNotices; });
    }
    k::Document& document() override { return doc; }
    int virtualHeaderOffset() const override { return header ? 1 : 0; }
    std::optional<k::DocumentSelection> getCurrentSelection() const override { return selection; }
    void setSelection(const k::DocumentSelection& s) override { selection = s; }
    void pushHistorySnapshot(bool force, const QString& tag) override {
        snapshots.push_back({force, tag, ids()});
    }
    void invalidateCaches() override { calls << "invalidate"; }
    void markDirtyAndSerialize(const QString& reason) override { calls << "draft:" + reason; }
    void ensureNodeVisible(const QString& id) override { calls << "visible:" + id; }
    void refreshUI() override { calls << "refresh"; }

    // Ids in order; an edge paragraph (a UUID) shows as "E".
    QStringList ids() const {
        static const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QStringList out;
        for (const auto& n : doc.nodes()) {
            if (n->id() == kNoteHeaderNodeId) out << "H";
            else if (n->id() == kNoteFooterNodeId) out << "F";
            else if (uuid.match(n->id()).hasMatch()) out << "E";
            else out << n->id();
        }
        return out;
    }

    struct Snapshot {
        bool force;
        QString tag;
        QStringList ids;
    };
    k::Document doc;
    bool header;
    int listener = 0;
    int changeNotices = 0;
    std::optional<k::DocumentSelection> selection;
    std::vector<Snapshot> snapshots;
    QStringList calls;
};

inline std::vector<k::NodePtr> xyz(bool virtualNodes) {
    std::vector<k::NodePtr> out;
    if (virtualNodes) out.push_back(NoteHeaderNode::create({.noteId = "n", .title = "Note"}));
    for (const char* id : {"X", "Y", "Z"}) out.push_back(para(id));
    if (virtualNodes) out.push_back(NoteFooterNode::create({}, "n", {}));
    return out;
}


}  // namespace skerrow::rich::testing
