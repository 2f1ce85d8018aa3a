#include "widgets/rich_doc_editor/word_count.h"

namespace skerrow::rich {

int DocumentWordCounter::count(const std::vector<kit::NodePtr>& nodes) {
    std::vector<Counted> next;
    next.reserve(last_.size());
    QHash<QString, const Counted*> byId;  // built only when the list changed shape
    int words = 0;
    for (const kit::NodePtr& n : nodes) {
        if (!n->hasText()) continue;
        const std::size_t k = next.size();
        const Counted* known = nullptr;
        if (k < last_.size() && (last_[k].node == n || last_[k].node->id() == n->id())) {
            known = &last_[k];
        } else {
            if (byId.isEmpty() && !last_.empty()) {
                byId.reserve(qsizetype(last_.size()));
                for (const Counted& c : last_) byId.insert(c.node->id(), &c);
            }
            known = byId.value(n->id());
        }
        const int c = known && known->node == n ? known->words : countWords(n->text()->text());
        next.push_back({n, c});
        words += c;
    }
    last_ = std::move(next);
    counted_ = true;
    return words;
}

bool DocumentWordCounter::prime(const std::vector<kit::NodePtr>& nodes, int budget) {
    if (counted_) return true;
    // Entries out of step with the nodes (an edit between slices) only cost a recount later.
    for (; primed_ < nodes.size() && budget > 0; ++primed_) {
        const kit::NodePtr& n = nodes[primed_];
        if (!n->hasText()) continue;
        last_.push_back({n, countWords(n->text()->text())});
        --budget;
    }
    return primed_ >= nodes.size();
}

}  // namespace skerrow::rich
