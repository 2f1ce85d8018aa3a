#pragma once

// Notes whose stored embeddings are close to a note's, as the vault's embedding index answers
// them. While no index can answer (AI off, no embedding model) the answer is "unavailable"
// (nothing), which the views show as their empty state.

#include "models/related_note.h"
#include "utils/app_api.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace skerrow {

class VaultSession;

class RelatedNotes {
public:
    static constexpr int kLimit = 5;
    static constexpr double kMinScore = 0.55;

    virtual ~RelatedNotes() = default;
    // At most kLimit notes scoring kMinScore or more, the note itself left out, best first;
    // nothing when no embedding index can answer.
    virtual QCoro::Task<std::optional<std::vector<RelatedNote>>> findRelated(QString noteId) = 0;
};

// The session's own embedding index.
SKERROW_APP_API std::shared_ptr<RelatedNotes> relatedNotesOf(const VaultSession& session);

}  // namespace skerrow
