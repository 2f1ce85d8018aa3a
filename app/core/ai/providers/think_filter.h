#pragma once

// The reasoning some models write between think tags never reaches the user: whole answers are
// stripped, streamed ones filtered chunk by chunk with a held-back tail that may begin a tag.

#include <QString>

namespace skerrow {

struct ThinkFilterResult {
    QString text;     // visible text of this chunk, possibly empty
    bool inThink = false;
    QString pending;  // at most a tag's length, held because it may begin one
};

// One step of the stream filter; tags match in any letter case, the text keeps its case.
ThinkFilterResult filterThinkChunk(const QString& chunk, bool inThink, const QString& pending);

// Every closed think block removed; an unclosed one at the very start drops the rest; then
// leading whitespace goes.
QString stripThinkingTags(const QString& text);

// The stream filter with its state: feed() gives each chunk's visible text, finish() the tail.
class ThinkFilter {
public:
    QString feed(const QString& chunk);
    // A tail held outside a think block is visible text; one inside is dropped.
    QString finish();

private:
    bool inThink_ = false;
    QString pending_;
};

}  // namespace skerrow
