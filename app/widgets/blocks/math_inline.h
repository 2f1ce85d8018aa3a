#pragma once

// Inline formulas inside a paragraph, list item or task, in their two forms: a span of text
// that is the LaTeX itself under the "math_inline" attribution (QvMathInlineAttribution, the
// older form), and an object at one offset of the text (InlineMathPlaceholder, the kit's
// "math" placeholder, stored as "math_inline_new"). The placeholder's drawing typesets its
// source in text style; a source that the renderer cannot draw shows as "$source$".

#include "utils/app_api.h"
#include "core/editor/model/attributed_text.h"
#include "widgets/blocks/note_block_environment.h"
#include "widgets/editor_kit/text_block_layout.h"

#include <QString>
#include <cstddef>
#include <optional>

namespace skerrow::rich {

struct SKERROW_APP_API QvMathInlineAttribution {
    static const QString& id();  // "qv_math_inline"
    QString latex;
    bool operator==(const QvMathInlineAttribution& o) const { return latex == o.latex; }
    std::size_t hash() const;
    QString toString() const { return QStringLiteral("QvMathInlineAttribution(") + latex + QLatin1Char(')'); }
    // The kit's attribution that marks such a span.
    static kit::Attribution attribution();
    // The formula of the marked span that covers offset, or none.
    static std::optional<QvMathInlineAttribution> at(const kit::AttributedText& text, int offset);
};

struct SKERROW_APP_API InlineMathPlaceholder {
    static const QString& kind();  // "math"
    QString latex;
    bool operator==(const InlineMathPlaceholder& o) const { return latex == o.latex; }
    QString toString() const { return QStringLiteral("InlineMathPlaceholder(") + latex + QLatin1Char(')'); }
    kit::Placeholder toPlaceholder() const { return kit::Placeholder{kind(), latex}; }
    static std::optional<InlineMathPlaceholder> from(const kit::Placeholder& placeholder);
};

// What a placeholder's source shows: trimmed, then "$$…$$" (longer than 3) or "$…$" (longer
// than 1) unwrapped once; none when nothing is left (the formula then takes no room).
SKERROW_APP_API std::optional<QString> inlineMathShown(const QString& latex);

}  // namespace skerrow::rich
