#pragma once

// The rich editor's style sheet: a base paragraph style, the editor's rules around the
// kit's default rules (quotes, code, list items, tasks, headings by level, table lines,
// formula blocks, rule lines, captions) and the inline styler of headings, quotes, code,
// links, scripts, highlights, colours and sizes. The sheet is rebuilt only when one of
// its seven inputs changes; ruled paper, paper and ink are read when a rule runs.

#include "utils/app_api.h"
#include "widgets/editor_kit/stylesheet.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace skerrow::rich {

// What the sheet is built from (the cache's keys).
struct EditorStyleInputs {
    QString fontFamily;
    double runtimeSize = 16;  // the zoomed base size
    double lineHeight = 1.6;  // a multiple of the font size
    QString fontColorHex;
    QString paperColorHex;
    bool ligature = true;
    QString textAlign;
    bool operator==(const EditorStyleInputs&) const = default;
};

// Read each time a rule runs, so that none of them is a key.
struct EditorStyleLive {
    std::function<bool()> lined;
    std::function<QString()> paperColorHex;
    std::function<QString()> fontColorHex;
    // The base line of ruled paper (the body's measured line); 0: size x line height.
    std::function<double()> rulePitch;
};

// The style everything starts from: the size, line height and ink, no letter spacing,
// ligatures as set, the family (none when blank: the kit's default).
SKERROW_APP_API kit::TextStyle baseParagraphStyle(const EditorStyleInputs& in);
// Heading size of a list item or task: S x 2.0, 1.8, 1.6, 1.4, 1.2 for levels 1 to 5, else S.
SKERROW_APP_API double headingSizeForLevel(int level, double size);
// The ink at 0.24 on paper of luminance 0.3 or more (black when empty), else at 0.4.
SKERROW_APP_API QColor selectionColorFor(const QString& paperHex, const QString& fontHex);
// The caret's ink: the font colour, else black or white by the paper, else black.
SKERROW_APP_API QColor caretInkFor(const QString& paperHex, const QString& fontHex);
SKERROW_APP_API Qt::Alignment baseTextAlign(const QString& setting);
// The heading level the style sheet spaces a paragraph by: its level metadata (1 to 6)
// or a full-width "＃" prefix and a space; the kit's heading block types count too.
SKERROW_APP_API std::optional<int> styleHeadingLevel(const kit::Node& node);

// The heading text table: size factor, line height (0: the body's), weight, letter spacing factor.
struct HeadingTextStyle {
    double sizeFactor;
    double lineHeight;
    int weight;
    double spacingFactor;  // of the heading's size (level 6: of the base size)
};
SKERROW_APP_API HeadingTextStyle headingTextStyle(int level);

SKERROW_APP_API kit::StyleSheet buildEditorStyleSheet(const EditorStyleInputs& in, const EditorStyleLive& live,
                                                      const QColor& linkColor);

class SKERROW_APP_API EditorStyleSheetCache {
public:
    // The cached sheet while the inputs are those it was built from, else a new one.
    const kit::StyleSheet& get(const EditorStyleInputs& in, const EditorStyleLive& live, const QColor& linkColor);
    int builds() const { return builds_; }

private:
    std::optional<EditorStyleInputs> keys_;
    QColor linkColor_;
    kit::StyleSheet sheet_;
    int builds_ = 0;
};

}  // namespace skerrow::rich
