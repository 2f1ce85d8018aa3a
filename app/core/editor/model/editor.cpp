#include "core/editor/model/editor.h"

#include "utils/clock.h"
#include "utils/errors.h"

namespace skerrow::kit {

namespace {

// Node id the typing history joins on: the node of the first text insertion.
QString typingNodeOf(const std::vector<EditRequest>& requests) {
    for (const auto& r : requests)
        if (const auto* t = std::get_if<InsertTextRequest>(&r)) return t->position.nodeId;
    return {};
}

struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

Editor::Editor(Document& document, Composer& composer) : document_(document), composer_(composer) {}

void Editor::addRequestHandler(RequestHandler handler) { handlers_.push_back(std::move(handler)); }

std::optional<EditCommand> Editor::commandFor(const EditRequest& request, const EditContext& context) const {
    for (const auto& h : handlers_)
        if (auto c = h(request, context)) return c;
    return builtInCommand(request);
}

void Editor::execute(const std::vector<EditRequest>& requests, HistoryMode mode) {
    auto runAll = [&] {
        EditContext context{document_, composer_};
        for (const auto& r : requests) {
            auto command = commandFor(r, context);
            if (!command) throw ArgumentError(QStringLiteral("no handler takes the edit request"));
            (*command)(context);
        }
    };
    if (depth_ > 0) {
        // Part of a change already under way (a command's own requests, a group).
        runAll();
        return;
    }
    typingNode_ = typingNodeOf(requests);
    runAsOneChange(runAll, mode);
}

void Editor::runAsOneChange(const std::function<void()>& body, HistoryMode mode) {
    if (depth_ > 0) {
        body();
        return;
    }
    const std::optional<DocumentSelection> before = composer_.selection();
    const SelectionChange selectionBefore = composer_.lastChange();
    EditJournal journal;
    {
        DepthGuard depth(depth_);
        ComposerHold hold(composer_);
        DocumentBatch batch(document_);
        // The change writes itself down as it goes: what an undo step needs, and what puts
        // the document back if the change fails half-way.
        document_.openJournal();
        try {
            body();
            // A selection left in a deleted node has nowhere to be.
            if (const auto& sel = composer_.selection(); sel && !document_.clamp(*sel))
                composer_.clearSelection(SelectionChangeReason::contentChange);
        } catch (const AppError&) {
            // Put everything back before anyone hears of it, then report.
            document_.revert(document_.takeJournal());
            composer_.setSelection(selectionBefore.selection, selectionBefore.type, selectionBefore.reason);
            throw;
        } catch (...) {
            document_.takeJournal();
            throw;
        }
        journal = document_.takeJournal();
    }
    if (mode == HistoryMode::skip || !recording_ || journal.empty()) return;
    history_.record({std::move(journal), before, composer_.selection()}, mode == HistoryMode::typing, typingNode_,
                    Clock::current().nowMs());
}

bool Editor::restore(const EditStep* step, bool undo) {
    if (!step) return false;
    ComposerHold hold(composer_);
    try {
        if (undo)
            document_.revert(step->journal);
        else
            document_.replay(step->journal);
    } catch (const AppError&) {
        // The document was changed behind the history's back: its steps no longer apply.
        history_.clear();
        return false;
    }
    const auto& selection = undo ? step->selectionBefore : step->selectionAfter;
    composer_.setSelection(selection ? document_.clamp(*selection) : std::nullopt, SelectionChangeType::alteredContent,
                           SelectionChangeReason::contentChange);
    return true;
}

bool Editor::undo() { return restore(history_.undo(composer_.selection()), true); }

bool Editor::redo() { return restore(history_.redo(composer_.selection()), false); }

}  // namespace skerrow::kit
