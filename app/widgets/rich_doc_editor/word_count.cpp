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
    return words;
}

}  // namespace skerrow::rich
