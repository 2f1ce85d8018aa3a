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

private:
    struct Counted {
        kit::NodePtr node;  // nodes are never changed in place: the same object, the same count
        int words = 0;
    };
    // The text nodes of the last call, in order: while the list keeps its shape, node i meets
    // its own entry without a look-up; after a structural change, entries are found by id.
    std::vector<Counted> last_;
};

}  // namespace skerrow::rich
