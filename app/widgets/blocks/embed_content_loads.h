#pragma once

// The content of other notes that an editor's reference and embed cards show, loaded once
// per target through the host and kept for the editor's current document. Cards are made
// again on every layout of their block; they read the state here, and a load that ends
// builds the blocks waiting for it again.

#include "utils/app_api.h"
#include "widgets/blocks/note_block_environment.h"

#include <QHash>
#include <QSet>

namespace skerrow::rich {

class SKERROW_APP_API EmbedContentLoads {
public:
    struct State {
        bool loading = false;
        std::optional<EmbedContent> content;
        QString error;  // the loader's failure; empty: none
    };

    // The state of a target's load, starting it when none ran yet; the node is built again
    // when it ends. Without a loader the answer is "no content".
    const State& request(const QString& target, const QString& nodeId, const NoteBlockEnvironment& env);
    // Forgets every load (a new document).
    void clear();
    int loadsStarted() const { return started_; }

private:
    void finish(const QString& target, quint64 generation, State state);

    QHash<QString, State> states_;
    QHash<QString, QSet<QString>> waiting_;  // target -> node ids
    std::function<void(const QString&)> refresh_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    quint64 generation_ = 0;
    int started_ = 0;

public:
    ~EmbedContentLoads() { *alive_ = false; }
};

}  // namespace skerrow::rich
