#pragma once

// The outline of a note (its headings and tasks) and the title its Markdown source carries in
// its first line, over a source text or a rich draft.

#include "utils/app_api.h"
#include "utils/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace skerrow::markdown {

struct OutlineItem {
    int level = 1;  // 1 to 6
    QString text;
    int offset = 0;  // UTF-16 offset into the source (or the headings written out alone)
    bool operator==(const OutlineItem&) const = default;
};

struct OutlineTaskItem {
    QString text;
    bool done = false;
    int indent = 0;
    bool operator==(const OutlineTaskItem&) const = default;
};

struct DraftOutline {
    std::vector<OutlineItem> headings;
    std::vector<OutlineTaskItem> tasks;
};

// Every line "#"..."######", white space and text, with its offset (fenced code not excluded).
SKERROW_APP_API std::vector<OutlineItem> outlineOfSource(const QString& content);
// Headings and tasks of a "blocks_v1_sub" draft; empty lists for anything else.
SKERROW_APP_API DraftOutline outlineOfDraft(const json::Object& draft);
// The title a source text's first line gives: "# " and text (exactly one "#"), trimmed; none
// when the line is no such heading or its text is empty.
SKERROW_APP_API std::optional<QString> titleOfSource(const QString& content);

}  // namespace skerrow::markdown
