#pragma once

// The process-wide entry point to the tags of the open vault. This holds the
// in-memory tag graph and the lookups and implicit tag creation that notes
// need; reading and writing the vault's tag documents plug in through
// bindLoadedGraph and the graph saver.

#include "core/tags/tag_node.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace skerrow {

class TagServiceV2 {
public:
    // Writes the tag graph (and the style registry) of the open vault. Called when
    // a change owes a save; the service does not wait for it.
    using GraphSaver = std::function<void()>;

    static TagServiceV2& instance();

    TagServiceV2(const TagServiceV2&) = delete;
    TagServiceV2& operator=(const TagServiceV2&) = delete;

    // False until the open vault's tag documents have been loaded; never set back.
    bool isLoaded() const { return loaded_; }

    // Replaces the graph with the loaded tags (graph order) and marks the service loaded.
    void bindLoadedGraph(const QList<TagNode>& nodes);
    void setGraphSaver(GraphSaver saver);

    // The stored tag of that id, live or in the recycle bin.
    std::optional<TagNode> getTag(const QString& tagId) const;
    // The live tags in graph order.
    QList<TagNode> allTags() const;

    // Id of the first live tag named exactly name; creates one (id and name both
    // name) when there is none. Never fails.
    QString ensureTagSync(const QString& name);
    // The same, but names compare ignoring case.
    QString resolveOrCreateTagId(const QString& name);

    // While in batch mode, graph saves are collected into one at endBatch. A flag,
    // not a depth: one endBatch ends every beginBatch before it.
    void beginBatch();
    void endBatch();

    // Empties the graph, drops the saver and clears the loaded flag (tests).
    void resetForTesting();

private:
    TagServiceV2() = default;

    int indexOf(const QString& tagId) const;
    QString resolveOrCreate(const QString& name, Qt::CaseSensitivity cs);
    void addTag(const TagNode& node);
    void save();

    std::vector<TagNode> nodes_;  // graph order
    GraphSaver saver_;
    bool loaded_ = false;
    bool batchMode_ = false;
    bool batchSavePending_ = false;
};

}  // namespace skerrow
