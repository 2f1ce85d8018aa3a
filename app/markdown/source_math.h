#pragma once

// The formula written in Markdown source at a text offset: "$$...$$" or "\[...\]" (display),
// "$...$" or "\(...\)" (inline). Offsets count UTF-16 units.

#include "utils/app_api.h"

#include <QString>
#include <optional>

namespace skerrow::markdown {

struct SourceMathHit {
    int start = 0;  // the content between the delimiters: [start, end)
    int end = 0;
    QString latex;  // trimmed
    bool display = false;
    bool operator==(const SourceMathHit&) const = default;
};

// Display delimiters first: a blank display formula is no hit, and the inline ones are then
// not tried. A delimiter right after a backslash is skipped once. An inline formula does not
// run over a line break.
SKERROW_APP_API std::optional<SourceMathHit> findMathInSource(const QString& text, int offset);

}  // namespace skerrow::markdown
