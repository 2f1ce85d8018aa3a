#pragma once

// Stored drafts written out in tests: the envelope around a note's blocks.

#include <QString>

namespace skerrow::test {

// blocks: the members of "blocks" ("id":{...},...); root: the quoted ids in order.
inline QString draftOf(const QString& blocks, const QString& root) {
    return QStringLiteral(R"({"format":"qvnote.draft","schema_version":1,"payload_kind":"blocks_v1_sub","updated_at":1,)"
                          R"("doc":{"inline_math":"spans","root":[%1],"blocks":{%2}}})")
        .arg(root, blocks);
}

}  // namespace skerrow::test
