#pragma once

// Inline formatting of the rich editor: toggling named formats (bold, italics,
// underline, strike-through, inline code) and value formats (text colour,
// highlight, font size), removing and clearing them, the caret styles rebuilt on
// every caret move, the active formatting published to the controller, the
// recent-colour lists and the colour routines the editor's overlays share.

#include "core/editor/model/attributed_text.h"
#include "core/editor/model/document.h"
#include "core/editor/model/nodes.h"
#include "core/editor/model/position.h"
#include "utils/app_api.h"

#include <QColor>
#include <QStringList>
#include <optional>
#include <utility>

namespace skerrow::rich {

class RichDocEditor;
struct WysActiveFormatting;

// The part of one text node that a selection covers: [start, endExclusive).
struct CoveredText {
    std::shared_ptr<const kit::TextNode> node;
    int start = 0;
    int endExclusive = 0;
};

class SKERROW_APP_API InlineFormats {
public:
    explicit InlineFormats(RichDocEditor& editor) : editor_(editor) {}

    // A named attribution ("bold", "italics", "underline", "strikethrough", "inline_code").
    void toggleInlineAttribution(const kit::Attribution& attribution);
    // A text colour, highlight or font-size attribution; the value already in force turns it off.
    void toggleColorAttribution(const kit::Attribution& attribution);
    // Removes every attribution of that kind (textColor, highlight, fontSize) from the
    // selection, or from the whole run under a caret.
    void removeAttributionOfType(kit::AttributionKind kind);
    // Inline formats and links off the selection; headings, quotes, lists and tasks become
    // plain paragraphs. A caret only loses its caret styles (and the user is told).
    void clearInlineFormatting();

    // The caret styles after a selection change (the rule of the caret: see the .cpp).
    void syncComposerStylesAtCaret();
    void clearInlineFormattingFromPreferences();
    void dropHeadingBodyStylesFromComposerPreferences();

    WysActiveFormatting activeFormatting() const;
    // Publishes the active formatting and remembers the selection on the controller.
    void syncFormattingToController();

    QStringList& recentTextColors() { return recentTextColors_; }
    QStringList& recentHighlightColors() { return recentHighlightColors_; }
    std::optional<qint64> lastInlineToggleAt() const { return lastInlineToggleAt_; }

private:
    RichDocEditor& editor_;
    QStringList recentTextColors_;
    QStringList recentHighlightColors_;
    std::optional<qint64> lastInlineToggleAt_;
};

// The covered parts of the text nodes of a selection, in document order (empty texts and
// empty parts left out); the ends are ordered first.
SKERROW_APP_API std::vector<CoveredText> coveredTextNodes(const kit::Document& document,
                                                          const kit::DocumentSelection& selection);

// Splits at offset (clamped); each half keeps the parts of the spans over its characters.
SKERROW_APP_API std::pair<kit::AttributedText, kit::AttributedText>
splitAttributedTextKeepingSpans(const kit::AttributedText& text, int offset);

// "h1_body" .. "h6_body" for level 1..6 (clamped).
SKERROW_APP_API kit::Attribution headingBodyAttrForLevel(int level);
SKERROW_APP_API bool isHeadingBodyAttribution(const kit::Attribution& a);
SKERROW_APP_API kit::AttributedText stripHeadingBodyAttrs(kit::AttributedText text);

// Moves hex to the front of list (no duplicates, at most 3 entries).
SKERROW_APP_API void pushRecentColor(QStringList& list, const QString& hex);

// "RRGGBB" opaque, "AARRGGBB" with alpha, a leading "#" dropped; any other length opaque
// white; empty or not hexadecimal: the fallback.
SKERROW_APP_API QColor colorFromHex(const QString& hex, const QColor& fallback);
// Black or white ink for a paper colour by its relative luminance (above 0.5: black);
// for no paper colour, the configured ink (black when none).
SKERROW_APP_API QColor inkColorFor(const QString& paperHex, const QString& fontColorHex);

}  // namespace skerrow::rich
