#pragma once

// Formulas written in Markdown source: "$$...$$" or "\[...\]" (display), "$...$" or "\(...\)"
// (inline). One left-to-right scan pairs the delimiters, so the source field's card opens
// exactly where the preview draws a formula. Offsets count UTF-16 units.

#include "utils/app_api.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace skerrow::markdown {

enum class InlineSpanKind {
    Math,    // a paired formula
    Code,    // a back-tick code span: nothing inside is a delimiter
    Escape,  // a backslash and the punctuation it escapes
};

struct InlineSpan {
    InlineSpanKind kind = InlineSpanKind::Math;
    int start = 0;  // the whole span, delimiters included: [start, end)
    int end = 0;
    int contentStart = 0;  // between the delimiters
    int contentEnd = 0;
    bool display = false;
    bool operator==(const InlineSpan&) const = default;
};

// The spans of one paragraph, left to right and disjoint. A single "$" opens only before a
// non-blank and closes only after a non-blank and not before a digit, so prices stay prose; an
// inline formula stays on its line; a delimiter without its partner is plain text.
SKERROW_APP_API std::vector<InlineSpan> scanInlineSpans(QStringView text);

struct SourceMathHit {
    int start = 0;  // the content between the delimiters: [start, end)
    int end = 0;
    QString latex;  // trimmed
    bool display = false;
    bool operator==(const SourceMathHit&) const = default;
};

// The formula whose delimiters enclose the offset, within its paragraph (fenced code has none).
// A blank formula is no hit.
SKERROW_APP_API std::optional<SourceMathHit> findMathInSource(const QString& text, int offset);

}  // namespace skerrow::markdown
