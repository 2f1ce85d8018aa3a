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
    EditSnapshot before{document_.nodes(), composer_.selection()};
    const SelectionChange selectionBefore = composer_.lastChange();
    {
        DepthGuard depth(depth_);
        ComposerHold hold(composer_);
        DocumentBatch batch(document_);
        try {
            body();
            // A selection left in a deleted node has nowhere to be.
            if (const auto& sel = composer_.selection(); sel && !document_.clamp(*sel))
                composer_.clearSelection(SelectionChangeReason::contentChange);
        } catch (const AppError&) {
            // Put everything back before anyone hears of it, then report.
            document_.resetNodes(before.nodes);
            composer_.setSelection(selectionBefore.selection, selectionBefore.type, selectionBefore.reason);
            throw;
        }
    }
    if (mode == HistoryMode::skip || before.nodes == document_.nodes()) return;
    history_.record(std::move(before), mode == HistoryMode::typing, typingNode_, Clock::current().nowMs());
}

bool Editor::undo() {
    auto s = history_.undo({document_.nodes(), composer_.selection()});
    if (!s) return false;
    ComposerHold hold(composer_);
    document_.resetNodes(std::move(s->nodes));
    composer_.setSelection(s->selection ? document_.clamp(*s->selection) : std::nullopt,
                           SelectionChangeType::alteredContent, SelectionChangeReason::contentChange);
    return true;
}

bool Editor::redo() {
    auto s = history_.redo({document_.nodes(), composer_.selection()});
    if (!s) return false;
    ComposerHold hold(composer_);
    document_.resetNodes(std::move(s->nodes));
    composer_.setSelection(s->selection ? document_.clamp(*s->selection) : std::nullopt,
                           SelectionChangeType::alteredContent, SelectionChangeReason::contentChange);
    return true;
}

}  // namespace skerrow::kit
