#include "markdown/source_blocks.h"

#include "markdown/markdown_reader.h"

#include <QHash>
#include <QSet>
#include <deque>

namespace skerrow::markdown {

SourceBase sourceBaseOf(std::vector<json::Object> blocks, MarkdownWriter write) {
    SourceBase base;
    base.write = write;
    base.keys.reserve(blocks.size());
    for (const json::Object& b : blocks) base.keys.push_back(write({b}));
    base.blocks = std::move(blocks);
    return base;
}

std::vector<json::Object> blocksFromSource(const QString& markdown, const SourceBase& base, doc::NodeIdSource& ids) {
    std::vector<json::Object> fresh = readMarkdown(markdown, ids).objects();
    // Nothing left: the one empty paragraph the reader gives is new, not a drawing that also
    // writes an empty line.
    if (markdown.trimmed().isEmpty()) return fresh;
    const std::size_t n = fresh.size(), m = base.blocks.size();
    std::vector<QString> keys(n);
    // A base of no blocks (an empty note) matches nothing and may carry no writer.
    if (base.write)
        for (std::size_t i = 0; i < n; ++i) keys[i] = base.write({fresh[i]});
    std::vector<json::Object> out(n);
    std::vector<bool> kept(n, false);
    // What is unchanged before and after the edited stretch stays in place.
    std::size_t head = 0;
    while (head < n && head < m && keys[head] == base.keys[head]) ++head;
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head && keys[n - 1 - tail] == base.keys[m - 1 - tail]) ++tail;
    for (std::size_t i = 0; i < head; ++i) {
        out[i] = base.blocks[i];
        kept[i] = true;
    }
    for (std::size_t k = 0; k < tail; ++k) {
        out[n - 1 - k] = base.blocks[m - 1 - k];
        kept[n - 1 - k] = true;
    }
    // Inside it, a block that reads the same is the old one (moved or not), each old block once.
    QHash<QString, std::deque<std::size_t>> unused;
    for (std::size_t j = head; j < m - tail; ++j) unused[base.keys[j]].push_back(j);
    std::vector<bool> baseUsed(m, false);
    for (std::size_t i = head; i < n - tail; ++i) {
        auto it = unused.find(keys[i]);
        if (it == unused.end() || it->empty()) continue;
        const std::size_t j = it->front();
        it->pop_front();
        out[i] = base.blocks[j];
        kept[i] = true;
        baseUsed[j] = true;
    }
    // A changed block keeps the id of the next unmatched old block of its kind, in order.
    std::size_t next = head;
    for (std::size_t i = head; i < n - tail; ++i) {
        if (kept[i]) continue;
        const QString type = doc::blockType(fresh[i]);
        for (std::size_t j = next; j < m - tail; ++j) {
            if (baseUsed[j] || doc::blockType(base.blocks[j]) != type) continue;
            fresh[i]["id"] = json::str(doc::blockId(base.blocks[j]));
            baseUsed[j] = true;
            next = j + 1;
            break;
        }
    }
    QSet<QString> taken;
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i]) taken.insert(doc::blockId(out[i]));
    for (std::size_t i = 0; i < n; ++i) {
        if (kept[i]) continue;
        QString id = doc::blockId(fresh[i]);
        if (id.isEmpty() || taken.contains(id)) {
            id = ids.unique(taken);
            fresh[i]["id"] = json::str(id);
        }
        taken.insert(id);
        out[i] = std::move(fresh[i]);
    }
    return out;
}

}  // namespace skerrow::markdown
