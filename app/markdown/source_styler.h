#pragma once

// Styling of Markdown source text for the source field: which ranges of a line take which
// look. Purely visual: the text is never changed and every syntax character stays visible.
// No Markdown parser is used; every pattern stops at a line break, so a line styled with the
// fence state carried from the lines above looks as it would in a pass over the whole text.

#include "utils/app_api.h"

#include <QColor>
#include <QString>
#include <QStringView>
#include <vector>

namespace skerrow::markdown {

enum class SourceRole {
    FenceLine,
    Code,  // plain code in a fenced body
    CodeComment,
    CodeString,
    CodeKeyword,
    CodeNumber,
    TableCell,
    TableBar,
    Callout,
    Rule,
    QuotePrefix,
    QuoteText,
    HeadingMarker,
    Heading1,
    Heading2,
    Heading3,
    Heading4,  // and deeper
    TaskMarker,
    TaskDoneText,
    BulletIndent,
    Bullet0,
    Bullet1,
    Bullet2,  // and deeper
    InlineCode,
    Bold,
    Italic,
    Strike,
    Link,
    Image,
    Math,
};

struct SourceStyleRange {
    int start = 0;  // UTF-16 offsets in the styled text, end exclusive
    int end = 0;
    SourceRole role = SourceRole::Code;
    bool operator==(const SourceStyleRange&) const = default;
};

// What carries from line to line: an open fence and its language (trimmed, lower-cased).
struct SourceFenceState {
    bool open = false;
    QString language;
    bool operator==(const SourceFenceState&) const = default;
};

// How one role looks; an invalid colour keeps the field's ink.
struct SourceLook {
    QColor color;
    int weight = 0;  // 0 keeps the field's weight
    bool italic = false;
    bool strike = false;
    bool underline = false;
    QColor underlineColor;
    bool monospace = false;
    QColor background;         // invalid: none
    double letterSpacing = 0;  // in pixels
};

// The looks, from the field's ink: dark ink (luminance below 0.5) on light paper takes the
// first colour of each pair, light ink the second.
class SKERROW_APP_API SourcePalette {
public:
    explicit SourcePalette(const QColor& ink = QColor(0, 0, 0));
    const QColor& ink() const { return ink_; }
    bool darkInk() const { return darkInk_; }
    SourceLook look(SourceRole role) const;

private:
    QColor ink_;
    bool darkInk_ = true;
};

// The ranges of one line (no line break in it), sorted and disjoint; state is the fence state
// before the line and becomes the one after it.
SKERROW_APP_API std::vector<SourceStyleRange> styleMarkdownSource(QStringView line, SourceFenceState& state);

// The ranges of a whole text in one pass (line pass, fenced bodies, then the inline patterns
// over the whole text); equal to styling the lines one by one.
SKERROW_APP_API std::vector<SourceStyleRange> styleMarkdownText(QStringView text);

}  // namespace skerrow::markdown
