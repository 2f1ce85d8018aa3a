#pragma once

// The footer's word count over a document's nodes, by the one word count of utils/text_stats.

#include "utils/app_api.h"

#include "core/editor/model/nodes.h"
#include "utils/text_stats.h"

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

namespace skerrow::rich {

using skerrow::countWords;

// The count over a document's nodes, recounting only nodes that changed since the last call.
class SKERROW_APP_API DocumentWordCounter {
public:
    int count(const std::vector<kit::NodePtr>& nodes);
    // Counts at most budget more text nodes ahead of the first count, in order (a large note
    // opens in slices); true once all are counted. count() then recounts only what changed.
    bool prime(const std::vector<kit::NodePtr>& nodes, int budget);

private:
    struct Counted {
        kit::NodePtr node;  // nodes are never changed in place: the same object, the same count
        int words = 0;
    };
    // The text nodes of the last call, in order: while the list keeps its shape, node i meets
    // its own entry without a look-up; after a structural change, entries are found by id.
    std::vector<Counted> last_;
    std::size_t primed_ = 0;  // nodes prime() went through; count() ends priming
    bool counted_ = false;
};

}  // namespace skerrow::rich
