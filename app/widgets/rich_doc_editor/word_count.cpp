#include "widgets/rich_doc_editor/word_count.h"

namespace skerrow::rich {

int DocumentWordCounter::count(const std::vector<kit::NodePtr>& nodes) {
    QHash<QString, std::pair<kit::NodePtr, int>> next;
    next.reserve(qsizetype(nodes.size()));
    int words = 0;
    for (const kit::NodePtr& n : nodes) {
        if (!n->hasText()) continue;
        const auto it = cache_.constFind(n->id());
        const int c = it != cache_.constEnd() && it->first == n ? it->second : countWords(n->text()->text());
        next.insert(n->id(), {n, c});
        words += c;
    }
    cache_ = std::move(next);
    return words;
}

}  // namespace skerrow::rich
