#pragma once

// The footer's word count: runs of letters and digits between spaces count one each,
// every CJK character counts one, and the editor's own marks (caret paragraphs' zero-width
// spaces, inline object placeholders) count nothing.

#include "utils/app_api.h"

#include "core/editor/model/nodes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

namespace skerrow::rich {

SKERROW_APP_API int countWords(const QString& text);

// The count over a document's nodes, recounting only nodes that changed since the last call.
class SKERROW_APP_API DocumentWordCounter {
public:
    int count(const std::vector<kit::NodePtr>& nodes);

private:
    QHash<QString, std::pair<kit::NodePtr, int>> cache_;
};

}  // namespace skerrow::rich
