#pragma once

// One note found close to another by their stored embeddings.

#include <QString>

namespace skerrow {

struct RelatedNote {
    QString noteId;
    double score = 0;  // similarity, 0 to 1
};

}  // namespace skerrow
