#pragma once

// One text block laid out with QTextLayout. The laid-out string is a display
// string built from the model text: characters under a hidden attribution are
// left out, display-only insertions (a composing IME text, markers) are added,
// line feeds become line separators and placeholders become a space that
// reserves their width. Two offset maps translate between model and display
// positions, so every query here speaks model offsets.
//
// A long block given the layout of its text before an edit (reuseLinesOf) lays out
// only the lines the edit touched: from the line before the edited word to the first
// old line start that the new lines meet again; the lines before and after are kept
// as they were (runs of lines of the old QTextLayouts, the later ones moved by the
// edit's length). Greedy line breaking makes that exact; it is done only where it is:
// left-to-right text, not justified, the same style and width.

#include <QPainter>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/editor/model/attributed_text.h"
#include "core/editor/model/position.h"
#include "widgets/editor_kit/stylesheet.h"

namespace skerrow::kit {

// Text shown before the model offset that is not part of the document.
struct DisplayInsertion {
    int modelOffset = 0;
    QString text;
    bool underline = true;  // a composing region is drawn underlined
    // Formats over parts of the text (the input method's clause being converted),
    // ranges relative to the insertion, laid over its own style.
    QList<QTextLayout::FormatRange> formats;
};

// A marked range of the model text drawn underlined (a spelling mistake, a program's mark).
struct TextUnderline {
    int start = 0;  // model offsets, [start, end)
    int end = 0;
    QColor color = QColor(0xd0, 0x30, 0x30);
    bool wavy = true;
};

// Size and look of inline placeholders; without one a placeholder is a small box. With a
// descent, the box stands on the baseline and hangs that far below it (a formula's depth), and
// its line grows to hold it; without one, its lower fifth hangs below.
struct PlaceholderRenderer {
    std::function<QSizeF(const Placeholder&, const TextStyle&)> size;
    std::function<void(QPainter&, const QRectF&, const Placeholder&)> paint;
    std::function<double(const Placeholder&, const TextStyle&)> descent;
};

struct TextBlockInput {
    AttributedText text;
    TextStyle baseStyle;
    InlineTextStyler styler = defaultInlineStyle;
    AttributionPredicate hidden;  // characters to leave out of the display
    std::vector<DisplayInsertion> insertions;
    std::vector<TextUnderline> underlines;
    PlaceholderRenderer placeholders;
    Qt::Alignment alignment = Qt::AlignLeft;
    // > 0 (ruled paper): the room a line makes for its boxes above and below is whole steps,
    // so its baseline and the lines after it stay on the rules.
    double lineStep = 0;
};

class TextBlockLayout {
public:
    TextBlockLayout() = default;
    explicit TextBlockLayout(TextBlockInput input) { setInput(std::move(input)); }

    void setInput(TextBlockInput input);
    const TextBlockInput& input() const { return input_; }
    // The layout of this block's text before an edit; the next layout() keeps what it can of it.
    void reuseLinesOf(TextBlockLayout&& previous);
    // Lines the last layout() laid out anew.
    int linesLaidOut() const { return linesLaidOut_; }
    // Texts shorter than this are laid out whole: the bookkeeping would cost more than it saves.
    static constexpr int incrementalFrom = 2000;
    // Lays the text out in lines of the given width; size() answers afterwards.
    void layout(double width);
    QSizeF size() const { return size_; }
    int lineCount() const { return lineCount_; }
    const QString& displayText() const { return display_; }

    int modelLength() const { return input_.text.length(); }
    int toDisplay(int modelOffset) const;
    int toModel(int displayPos) const;

    // Draws at origin; selection is a model range [from, to). With a valid clip (in the
    // painter's coordinates) only the lines that meet it are drawn.
    void draw(QPainter& painter, const QPointF& origin, std::optional<std::pair<int, int>> selection,
              const QColor& selectionColor, const QRectF& clip = {}) const;

    int offsetAt(const QPointF& local) const;
    QRectF caretRect(int modelOffset, TextAffinity affinity = TextAffinity::downstream) const;
    // Caret at a display position (inside a display-only insertion such as composing text).
    QRectF caretRectAtDisplay(int displayPos) const;
    std::vector<QRectF> selectionRects(int from, int to) const;
    // Link payload (URL or wiki target) of the characters under the point, if any.
    std::optional<Attribution> attributionAt(const QPointF& local, const AttributionPredicate& pred) const;

    // Moves inside the block; nullopt when the move leaves it.
    std::optional<int> previousCharacter(int offset) const;
    std::optional<int> nextCharacter(int offset) const;
    std::optional<int> previousWord(int offset) const;
    std::optional<int> nextWord(int offset) const;
    int lineStart(int offset) const;
    int lineEnd(int offset) const;
    // The offset on the line above/below nearest x; nullopt on the first/last line.
    std::optional<int> lineAbove(int offset, double x) const;
    std::optional<int> lineBelow(int offset, double x) const;

private:
    // A run of lines of one QTextLayout; a display position is its layout's position + shift.
    struct Segment {
        std::shared_ptr<QTextLayout> layout;
        int lineFrom = 0;
        int lineTo = 0;
        int shift = 0;
        int firstLine = 0;  // the block's index of its first line
    };
    struct Line {
        const Segment* segment = nullptr;
        QTextLine line;
        int start() const { return line.textStart() + segment->shift; }
        int end() const { return line.textStart() + line.textLength() + segment->shift; }
        double cursorToX(int displayPos) const { return line.cursorToX(displayPos - segment->shift); }
        int xToCursor(double x) const { return line.xToCursor(x, QTextLine::CursorBetweenCharacters) + segment->shift; }
    };

    int lineIndexOf(int displayPos) const;
    Line lineAt(int index) const;
    // The segment whose lines hold the display position (a segment's first position is its own).
    const Segment& segmentAt(int displayPos) const;
    int previousCursor(int displayPos, QTextLayout::CursorMode mode) const;
    int nextCursor(int displayPos, QTextLayout::CursorMode mode) const;
    void build();
    std::shared_ptr<QTextLayout> makeLayout(int from, int to) const;
    static int layOutLines(QTextLayout& layout, double width);
    bool layOutIncrementally(double width);
    // Line positions (line height factor), the size and the placeholder boxes.
    void placeLines();

    TextBlockInput input_;
    QString display_;
    std::vector<int> toDisplay_;  // model offset (0..len) -> display position
    std::vector<int> toModel_;    // display position (0..dlen) -> model offset
    QList<QTextLayout::FormatRange> formats_;  // of the whole display string
    struct PlaceholderBox {
        int offset = 0;  // model offset
        QRectF rect;     // local
        std::optional<double> descent;
    };
    std::vector<PlaceholderBox> placeholderBoxes_;
    std::vector<Segment> segments_;
    int lineCount_ = 0;
    std::unique_ptr<TextBlockLayout> previous_;
    int linesLaidOut_ = 0;
    QSizeF size_;
    double width_ = -1;
};

}  // namespace skerrow::kit
