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
    QHash<QString, std::pair<kit::NodePtr, int>> cache_;
};

}  // namespace skerrow::rich
