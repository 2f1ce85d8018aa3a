#pragma once

// The draft document of the note in the editor, assembled incrementally: a block is
// written again only when its node changed (its fingerprint, which holds a
// revision counted per node, differs), on a forced pass, or when it is new; the
// draft text is joined from the cached block texts, never encoded whole.

#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/model/document.h"
#include "models/document/draft_document.h"

#include <QStringList>
#include <optional>

namespace skerrow::rich {

class DraftAssembler {
public:
    // The side tables of the document this assembler writes; they must outlive it.
    explicit DraftAssembler(const DocumentSideTables& side) : side_(&side) {}

    // While a long Markdown text loads behind its placeholder there is no draft.
    void setDeferredLoading(bool on) { deferredLoading_ = on; }
    bool deferredLoading() const { return deferredLoading_; }

    // The draft, or nothing when nothing changed since the last one (unless forced),
    // the document has no block, or a deferred load is on.
    std::optional<doc::DraftResult> assemble(const kit::Document& document, bool force);
    // The same, forced, and kept until the next assembly, priming, reset or dropKept: asked for
    // the current draft before anything changed (as a note opens), its caller hands it out
    // instead of writing a second text of a long note.
    void assembleAndKeep(const kit::Document& document);
    const std::optional<doc::DraftResult>& kept() const { return kept_; }
    void dropKept() { kept_.reset(); }

    // Back to the start state (block moves, undo restores): the next assembly gives a draft.
    void reset();

    // Writes the blocks of at most budget more nodes, in document order, without joining a
    // draft: a large note's blocks are written in slices while it opens, so that no one step
    // holds up the UI thread and the first draft after a keystroke writes only what changed.
    // True once every node is written. The next assembly then writes only blocks changed since
    // and always gives a draft (an edit between two slices is not lost); another id list
    // meanwhile starts the priming over.
    bool prime(const kit::Document& document, int budget);

    // Equal for two nodes whose stored form is equal; in memory only. The revision of a
    // node id counts its replacements, so changes the inputs do not cover still count;
    // sideHash is the hash of the node's side table entries.
    static quint64 nodeFingerprint(const kit::Node& node, quint64 revision, quint64 sideHash = 0);
    // The hash of all attribution spans of a text, in the order the text reports them.
    static quint64 spansHash(const kit::AttributedText& text);

    int cachedBlocks() const;

private:
    // One slot per node of the last id list, in document order: while the list stays
    // the same, node i meets its own slot without a look-up.
    struct Slot {
        kit::NodePtr node;
        quint64 revision = 0;
        quint64 fingerprint = 0;
        quint64 side = 0;
        bool hasBlock = false;
        QString idLiteral;  // the id as a JSON string
        QString json;       // the block's compact JSON text, unless a draft holds it:
        QString draft;      // then the last draft it went into (shared, not copied),
        qsizetype at = 0;   // where in it the text begins
        qsizetype length = 0;
        std::size_t jsonHash = 0;
        QStringView text() const { return draft.isNull() ? QStringView(json) : QStringView(draft).mid(at, length); }
    };
    // A block text this long is kept as its place in the last draft instead of a copy.
    static constexpr qsizetype kSharedTextChars = 64 * 1024;
    quint64 sideInputs(const kit::Node& node) const;

    const DocumentSideTables* side_;

    // Takes the document's id list, or keeps it when unchanged; true when it changed.
    bool takeIds(const std::vector<kit::NodePtr>& nodes);
    // Writes slot i's block for node (no block form: hasBlock false); true when it has one.
    bool write(Slot& slot, const kit::NodePtr& node, quint64 side);

    std::vector<Slot> slots_;
    std::size_t primed_ = 0;  // nodes prime() went through
    QStringList lastRoot_;
    std::size_t lastDraftHash_ = 0;
    bool deferredLoading_ = false;
    std::optional<doc::DraftResult> kept_;
};

}  // namespace skerrow::rich
