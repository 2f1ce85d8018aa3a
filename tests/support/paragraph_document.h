#pragma once

// A stored note's primary document whose body is one paragraph a line, as a test's fixture.

#include "utils/json.h"

#include <QStringList>

namespace skerrow::test {

// {"format": "qvnote.primary", "doc": {root, blocks}}: blocks "b0", "b1", ... in the lines' order.
inline json::Object paragraphDocument(const QStringList& lines) {
    json::Array root;
    json::Object blocks;
    for (int i = 0; i < lines.size(); ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        json::Object content;
        content["text"] = json::str(lines[i]);
        json::Object block;
        block["type"] = "paragraph";
        block["content"] = std::move(content);
        blocks[json::str(id)] = std::move(block);
        root.emplace_back(json::str(id));
    }
    json::Object doc;
    doc["root"] = std::move(root);
    doc["blocks"] = std::move(blocks);
    json::Object out;
    out["format"] = "qvnote.primary";
    out["doc"] = std::move(doc);
    return out;
}

}  // namespace skerrow::test
