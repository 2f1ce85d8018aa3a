#pragma once

// The editor runs lists of edit requests against the document and the composer.
// Each request is turned into a command by the first handler that takes it,
// program handlers before the built-in ones; a list runs as one change, with one
// document notification, one selection notification and one undo step.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/editor/model/composer.h"
#include "core/editor/model/document.h"
#include "core/editor/model/edit_history.h"

namespace skerrow::kit {

struct InsertNodeRequest {
    int index = 0;
    NodePtr node;
};
struct InsertNodeAfterRequest {
    QString existingNodeId;
    NodePtr node;
};
struct ReplaceNodeRequest {
    NodePtr node;
};
struct DeleteNodeRequest {
    QString nodeId;
};
struct MoveNodeRequest {
    QString nodeId;
    int newIndex = 0;
};
// Inserts text at a position; the caret ends after it. The text takes the given
// attributions, or the composer's caret styles when none are given. At a block's
// edge a new paragraph holds the text.
struct InsertTextRequest {
    DocumentPosition position;
    QString text;
    std::optional<AttributionSet> attributions;
};
// Replaces the selected content with formatted text (paste, IME commit).
struct ReplaceSelectionRequest {
    DocumentSelection selection;
    AttributedText text;
};
// Deletes the selected content; a range across blocks merges its first and last
// text blocks, the first one's kind winning. The caret ends at the range's start.
struct DeleteContentRequest {
    DocumentSelection selection;
};
// Splits the block at the position (Enter). newNodeId is made when empty.
struct SplitBlockRequest {
    DocumentPosition position;
    QString newNodeId;
};
struct IndentRequest {
    QString nodeId;
};
struct OutdentRequest {
    QString nodeId;
};
struct ChangeAlignmentRequest {
    QString nodeId;
    QString alignment;  // "left", "center", "right", "justify"; stored as "textAlign"
};
struct SetTaskCompletionRequest {
    QString nodeId;
    bool completed = false;
};
// Turns a text node into another text kind, keeping id, text and indent.
struct ConvertTextNodeRequest {
    enum class Target : quint8 { paragraph, unorderedListItem, orderedListItem, task };
    QString nodeId;
    Target target = Target::paragraph;
};
// Sets a paragraph's "blockType" ("paragraph", "header1", "blockquote", ...).
struct SetBlockTypeRequest {
    QString nodeId;
    QString blockType;
};
// Adds the attribution over the selection, or removes it when every selected
// character already carries it. A collapsed selection toggles the caret style.
struct ToggleAttributionRequest {
    DocumentSelection selection;
    Attribution attribution;
};
struct ChangeSelectionRequest {
    std::optional<DocumentSelection> selection;
    SelectionChangeType type = SelectionChangeType::placeCaret;
    SelectionChangeReason reason = SelectionChangeReason::userInteraction;
};

// Inserts a fragment's nodes (fresh ids) at a position. In a text block the block
// splits there: the first text node's text ends the first half, the last one's starts
// the second half, the nodes between go between; a half left empty takes the kind of
// the node that fills it. On a block's edge the nodes go before or after the block.
// The caret ends after the inserted content, or the content is selected.
struct InsertFragmentRequest {
    DocumentPosition position;
    std::vector<NodePtr> nodes;
    bool selectInserted = false;
};

// Turns the composer's interaction mode on or off (the Ctrl/Cmd key action).
struct ChangeInteractionModeRequest {
    bool enabled = false;
};

// A program's own request; its handler recognises it by type (dynamic_cast).
class CustomEditRequest {
public:
    virtual ~CustomEditRequest() = default;
    virtual QString name() const = 0;
};

using EditRequest =
    std::variant<InsertNodeRequest, InsertNodeAfterRequest, ReplaceNodeRequest, DeleteNodeRequest, MoveNodeRequest,
                 InsertTextRequest, ReplaceSelectionRequest, DeleteContentRequest, SplitBlockRequest, IndentRequest,
                 OutdentRequest, ChangeAlignmentRequest, SetTaskCompletionRequest, ConvertTextNodeRequest,
                 SetBlockTypeRequest, ToggleAttributionRequest, ChangeSelectionRequest,
                 ChangeInteractionModeRequest, InsertFragmentRequest, std::shared_ptr<const CustomEditRequest>>;

struct EditContext {
    Document& document;
    Composer& composer;
};

using EditCommand = std::function<void(EditContext&)>;
// Returns a command for the request, or nullopt to let the next handler look.
using RequestHandler = std::function<std::optional<EditCommand>(const EditRequest&, const EditContext&)>;

// How a run of requests enters the undo history.
enum class HistoryMode : quint8 {
    record,  // one step of its own
    typing,  // joins the previous typing step of the same node when close in time
    skip,    // not recorded (undo/redo restores, programmatic loads)
};

class Editor {
public:
    Editor(Document& document, Composer& composer);

    Document& document() { return document_; }
    Composer& composer() { return composer_; }
    EditHistory& history() { return history_; }

    // Program handlers are asked before the built-in ones, in the order added.
    void addRequestHandler(RequestHandler handler);

    // Runs the requests as one change. A request no handler takes, or a command that
    // fails, raises ArgumentError after the document and selection are put back.
    void execute(const std::vector<EditRequest>& requests, HistoryMode mode = HistoryMode::record);
    void execute(const EditRequest& request, HistoryMode mode = HistoryMode::record) {
        execute(std::vector<EditRequest>{request}, mode);
    }

    // Runs body as one change: every execute() inside it joins the same document and
    // selection notification and undo step; a failure inside puts everything back.
    void runAsOneChange(const std::function<void()>& body, HistoryMode mode = HistoryMode::record);

    bool undo();
    bool redo();

    // Off: changes are not written to the kit's history (a program keeping its own).
    void setHistoryRecording(bool on) { recording_ = on; }
    bool historyRecording() const { return recording_; }

private:
    std::optional<EditCommand> commandFor(const EditRequest& request, const EditContext& context) const;
    // Reverts (undo) or replays a step and puts its selection back.
    bool restore(const EditStep* step, bool undo);

    Document& document_;
    Composer& composer_;
    EditHistory history_;
    std::vector<RequestHandler> handlers_;
    int depth_ = 0;
    bool recording_ = true;
    QString typingNode_;  // node of the running typing change, for joining undo steps
};

// The kit's own commands, also usable by program handlers that wrap them.
std::optional<EditCommand> builtInCommand(const EditRequest& request);

// The selection as the blocks it begins and ends in reshape it (Node::adjustSelection):
// the extent's node first, then the base's. An answer that names no position of the
// document is ignored.
DocumentSelection adjustedSelection(const Document& document, const DocumentSelection& selection);

}  // namespace skerrow::kit
