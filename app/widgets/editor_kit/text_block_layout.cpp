#include "widgets/editor_kit/text_block_layout.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <set>

namespace skerrow::kit {

namespace {

constexpr QChar kLineSeparator = QChar(0x2028);
constexpr QChar kPlaceholderDisplay = QChar(0x00A0);
// While a run is drawn, the other lines of its layout are moved this far above or below
// it (within the range of the layout's fixed-point coordinates): QTextLayout::draw takes
// the lines as ordered top to bottom and skips those outside its clip.
constexpr double kFar = 1e6;

}  // namespace

void TextBlockLayout::setInput(TextBlockInput input) {
    input_ = std::move(input);
    build();
    width_ = -1;
}

void TextBlockLayout::build() {
    const AttributedText& t = input_.text;
    const int len = t.length();
    display_.clear();
    display_.reserve(len + 8);
    toDisplay_.assign(std::size_t(len) + 1, 0);
    toModel_.clear();
    toModel_.reserve(std::size_t(len) + 9);

    std::vector<DisplayInsertion> insertions = input_.insertions;
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const auto& a, const auto& b) { return a.modelOffset < b.modelOffset; });
    std::size_t nextInsertion = 0;

    // Hidden characters, decided per run of spans rather than per character.
    std::vector<bool> hidden;
    if (input_.hidden && !t.spans().empty()) {
        hidden.assign(std::size_t(len), false);
        for (const auto& s : t.spans())
            if (input_.hidden(s.attribution))
                for (int i = std::max(0, s.start); i <= std::min(s.end, len - 1); ++i) hidden[std::size_t(i)] = true;
    }

    QList<QTextLayout::FormatRange> formats;
    auto addInsertionsAt = [&](int offset) {
        while (nextInsertion < insertions.size() && insertions[nextInsertion].modelOffset <= offset) {
            const auto& ins = insertions[nextInsertion++];
            if (ins.text.isEmpty()) continue;
            TextStyle style = input_.styler(t.attributionsAt(std::max(0, offset - 1)), input_.baseStyle);
            if (ins.underline) style.underline = true;
            QTextLayout::FormatRange r;
            r.start = int(display_.size());
            r.length = int(ins.text.size());
            r.format = style.charFormat();
            formats.push_back(r);
            for (const auto& f : ins.formats) {
                const int a = std::clamp(f.start, 0, r.length), b = std::clamp(f.start + f.length, a, r.length);
                if (a < b) formats.push_back({r.start + a, b - a, f.format});
            }
            for (QChar c : ins.text) {
                display_.append(c == QLatin1Char('\n') ? kLineSeparator : c);
                toModel_.push_back(offset);
            }
        }
    };
    for (int i = 0; i < len; ++i) {
        addInsertionsAt(i);
        toDisplay_[std::size_t(i)] = int(display_.size());
        if (!hidden.empty() && hidden[std::size_t(i)]) continue;
        const QChar c = t.text().at(i);
        toModel_.push_back(i);
        if (c == QLatin1Char('\n'))
            display_.append(kLineSeparator);
        else if (c == kPlaceholderChar && t.placeholders().contains(i))
            display_.append(kPlaceholderDisplay);
        else
            display_.append(c);
    }
    addInsertionsAt(len);
    toDisplay_[std::size_t(len)] = int(display_.size());
    toModel_.push_back(len);

    // Formats per run of equal attributions: boundaries are span edges and placeholders.
    std::set<int> cuts{0, len};
    for (const auto& s : t.spans()) {
        cuts.insert(std::clamp(s.start, 0, len));
        cuts.insert(std::clamp(s.end + 1, 0, len));
    }
    for (const auto& [at, p] : t.placeholders()) {
        cuts.insert(at);
        cuts.insert(std::min(at + 1, len));
    }
    placeholderBoxes_.clear();
    for (auto it = cuts.begin(); it != cuts.end(); ++it) {
        auto next = std::next(it);
        if (next == cuts.end()) break;
        const int a = *it, b = *next;
        if (a >= b) continue;
        const int da = toDisplay_[std::size_t(a)], db = toDisplay_[std::size_t(b)];
        // Insertions at the run's own end belong to the next run's format, already added.
        int visibleEnd = da;
        for (int i = a; i < b; ++i)
            if (hidden.empty() || !hidden[std::size_t(i)]) visibleEnd = std::max(visibleEnd, toDisplay_[std::size_t(i)] + 1);
        if (visibleEnd <= da || db <= da) continue;
        TextStyle style = input_.styler(t.attributionsAt(a), input_.baseStyle);
        QTextLayout::FormatRange r;
        r.start = da;
        r.length = visibleEnd - da;
        if (auto ph = t.placeholders().find(a); ph != t.placeholders().end() && b == a + 1) {
            // Reserve the placeholder's box: font size gives its height, letter spacing its width.
            QSizeF box = input_.placeholders.size ? input_.placeholders.size(ph->second, style)
                                                  : QSizeF(style.fontPixelSize, style.fontPixelSize);
            box = box.expandedTo(QSizeF(1, 1)).boundedTo(QSizeF(4000, 4000));
            std::optional<double> descent;
            if (input_.placeholders.descent)
                descent = std::clamp(input_.placeholders.descent(ph->second, style), 0.0, box.height());
            TextStyle ps = style;
            // A box with a descent leaves the line's text metrics as they are: placeLines makes room.
            if (!descent) ps.fontPixelSize = std::max(box.height() / 1.2, 1.0);
            const double advance = QFontMetricsF(ps.font()).horizontalAdvance(kPlaceholderDisplay);
            ps.letterSpacing = box.width() - advance;
            style = ps;
            placeholderBoxes_.push_back({a, QRectF(QPointF(), box), descent});
        }
        r.format = style.charFormat();
        formats.push_back(r);
    }
    std::stable_sort(formats.begin(), formats.end(),
                     [](const auto& x, const auto& y) { return x.start < y.start; });
    // Underlines go last: overlapping ranges are merged in order, so they add to the runs' formats.
    for (const auto& u : input_.underlines) {
        const int a = toDisplay(std::clamp(u.start, 0, len)), b = toDisplay(std::clamp(u.end, 0, len));
        if (a >= b) continue;
        QTextLayout::FormatRange r;
        r.start = a;
        r.length = b - a;
        r.format.setUnderlineStyle(u.wavy ? QTextCharFormat::WaveUnderline : QTextCharFormat::SingleUnderline);
        r.format.setUnderlineColor(u.color);
        formats.push_back(r);
    }

    formats_ = std::move(formats);
    segments_.clear();
    lineCount_ = 0;
}

std::shared_ptr<QTextLayout> TextBlockLayout::makeLayout(int from, int to) const {
    auto layout = std::make_shared<QTextLayout>(display_.mid(from, to - from), input_.baseStyle.font());
    QTextOption option(input_.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& f : formats_) {
        const int a = std::max(f.start, from), b = std::min(f.start + f.length, to);
        if (a < b) formats.push_back({a - from, b - a, f.format});
    }
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    return layout;
}

int TextBlockLayout::layOutLines(QTextLayout& layout, double width) {
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
    }
    layout.endLayout();
    return layout.lineCount();
}

void TextBlockLayout::reuseLinesOf(TextBlockLayout&& previous) {
    if (previous.segments_.empty() || previous.width_ < 0) return;
    previous_ = std::make_unique<TextBlockLayout>(std::move(previous));
}

void TextBlockLayout::layout(double width) {
    width = std::max(width, 10.0);
    if (width == width_ && !segments_.empty()) return;
    width_ = width;
    const bool reused = previous_ && layOutIncrementally(width);
    previous_.reset();
    if (!reused) {
        Segment whole;
        whole.layout = makeLayout(0, int(display_.size()));
        whole.lineTo = layOutLines(*whole.layout, width);
        segments_ = {std::move(whole)};
        lineCount_ = segments_.front().lineTo;
        linesLaidOut_ = lineCount_;
    }
    placeLines();
}

bool TextBlockLayout::layOutIncrementally(double width) {
    const TextBlockLayout& old = *previous_;
    const int newLength = int(display_.size()), oldLength = int(old.display_.size());
    if (old.width_ != width || old.lineCount_ == 0 || newLength < incrementalFrom || oldLength < incrementalFrom)
        return false;
    if (!(old.input_.baseStyle == input_.baseStyle) || old.input_.alignment != input_.alignment ||
        (input_.alignment & Qt::AlignJustify))
        return false;
    // Right-to-left text orders a paragraph as a whole: only left-to-right text is cut into runs.
    for (const QChar c : display_) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return false;
        default: break;
        }
    }
    // The changed stretch: [head, oldLength - tail) before, [head, newLength - tail) now.
    int head = 0;
    const int shortest = std::min(oldLength, newLength);
    while (head < shortest && display_.at(head) == old.display_.at(head)) ++head;
    int tail = 0;
    while (tail < shortest - head && display_.at(newLength - 1 - tail) == old.display_.at(oldLength - 1 - tail)) ++tail;
    const int delta = newLength - oldLength;
    // Outside it the formats must be the same, else the kept lines would show the old ones.
    auto clipped = [](const QList<QTextLayout::FormatRange>& formats, int from, int to, int shift) {
        QList<QTextLayout::FormatRange> out;
        for (const auto& f : formats) {
            const int a = std::max(f.start, from), b = std::min(f.start + f.length, to);
            if (a < b) out.push_back({a + shift, b - a, f.format});
        }
        return out;
    };
    auto same = [](const QList<QTextLayout::FormatRange>& x, const QList<QTextLayout::FormatRange>& y) {
        if (x.size() != y.size()) return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (x[i].start != y[i].start || x[i].length != y[i].length || !(x[i].format == y[i].format)) return false;
        return true;
    };
    if (!same(clipped(old.formats_, 0, head, 0), clipped(formats_, 0, head, 0)) ||
        !same(clipped(old.formats_, oldLength - tail, oldLength, delta), clipped(formats_, newLength - tail, newLength, 0)))
        return false;

    // From the line before the one holding the edited word's start: a shorter word may
    // now fit on the line before it. Earlier lines do not change.
    int wordStart = head;
    while (wordStart > 0 && head - wordStart < 4000 && !old.display_.at(wordStart - 1).isSpace()) --wordStart;
    int firstLine = std::max(0, old.lineIndexOf(wordStart) - 1);
    // Lines laid out anew by an earlier edit are taken in again, so that runs do not splinter.
    if (const Line l = old.lineAt(firstLine); l.segment->lineTo - l.segment->lineFrom <= 32)
        firstLine = l.segment->firstLine;
    const int from = old.lineAt(firstLine).start();
    // Lay out a stretch past the change and look for the first new line that starts where an
    // old one did (moved by delta): from there on the lines are the old ones. Uniform text
    // may take a while to fall into step again, so the stretch grows until it does.
    int meet = old.lineIndexOf(oldLength - tail) + 1;
    if (meet < old.lineCount_) {
        // Lines laid out anew by an earlier edit are taken in whole.
        if (const Line l = old.lineAt(meet); l.segment->lineTo - l.segment->lineFrom <= 32 && meet != l.segment->firstLine)
            meet = std::min(old.lineCount_, l.segment->firstLine + (l.segment->lineTo - l.segment->lineFrom));
    }
    std::shared_ptr<QTextLayout> middle;
    int middleLines = 0, keptFrom = old.lineCount_;
    for (int span = 16;; span *= 4) {
        const int last = std::min(old.lineCount_, meet + span);
        const int until = last < old.lineCount_ ? old.lineAt(last).start() + delta : newLength;
        auto trial = makeLayout(from, until);
        const int lines = layOutLines(*trial, width);
        int k = meet;  // old candidate lines [meet, last), their starts increasing like the new ones
        for (int i = 0; i < lines && k < last && !middle; ++i) {
            const int start = trial->lineAt(i).textStart() + from;
            while (k < last && old.lineAt(k).start() + delta < start) ++k;
            if (k < last && old.lineAt(k).start() + delta == start) {
                middle = trial;
                middleLines = i;
                keptFrom = k;
            }
        }
        if (middle) break;
        if (last >= old.lineCount_) {
            middle = std::move(trial);  // no meeting point: the rest of the text is new lines
            middleLines = lines;
            keptFrom = old.lineCount_;
            break;
        }
    }

    std::vector<Segment> segments;
    auto keep = [&](int lineFrom, int lineTo, int shift) {
        // The old lines [lineFrom, lineTo), run by run.
        for (const Segment& s : old.segments_) {
            const int a = std::max(lineFrom, s.firstLine), b = std::min(lineTo, s.firstLine + s.lineTo - s.lineFrom);
            if (a >= b) continue;
            Segment part = s;
            part.lineFrom = s.lineFrom + (a - s.firstLine);
            part.lineTo = s.lineFrom + (b - s.firstLine);
            part.shift = s.shift + shift;
            segments.push_back(std::move(part));
        }
    };
    keep(0, firstLine, 0);
    if (middleLines > 0) segments.push_back(Segment{middle, 0, middleLines, from, 0});
    keep(keptFrom, old.lineCount_, delta);
    // Too many runs make every query slower than a whole layout would: start afresh.
    if (segments.size() > 64 || segments.empty()) return false;
    int line = 0;
    for (Segment& s : segments) {
        s.firstLine = line;
        line += s.lineTo - s.lineFrom;
    }
    segments_ = std::move(segments);
    lineCount_ = line;
    linesLaidOut_ = middleLines;
    return true;
}

void TextBlockLayout::placeLines() {
    const double factor = std::max(1.0, input_.baseStyle.lineHeight);
    // Room a line needs above its ascent and below its descent for the boxes standing on it.
    std::vector<std::pair<double, double>> reach;
    std::vector<bool> holdsBox;
    for (const PlaceholderBox& box : placeholderBoxes_) {
        if (lineCount_ == 0) continue;
        const int index = lineIndexOf(toDisplay(box.offset));
        if (holdsBox.empty()) holdsBox.assign(std::size_t(lineCount_), false);
        holdsBox[std::size_t(index)] = true;
        if (!box.descent) continue;
        if (reach.empty()) reach.assign(std::size_t(lineCount_), {0.0, 0.0});
        const QTextLine line = lineAt(index).line;
        auto& [above, below] = reach[std::size_t(index)];
        above = std::max(above, box.rect.height() - *box.descent - line.ascent());
        below = std::max(below, *box.descent - line.descent());
    }
    // On ruled paper a plain line of the block's font spans whole rows with its baseline on a
    // rule; a line that a box (a formula) makes taller grows by whole rows above and below its
    // baseline, so its baseline and every line after it stay on the rules.
    const double step = input_.lineStep;
    const QFontMetricsF plain(input_.baseStyle.font());
    const double plainExtra = (plain.ascent() + plain.descent()) * (factor - 1.0);
    const double plainAbove = plainExtra / 2 + plain.ascent();  // line top to baseline
    const double plainBelow = plain.descent() + plainExtra / 2;  // baseline to line bottom
    // Only where a plain line is whole steps itself (the body's text on ruled paper).
    const double plainSteps = step > 0 ? (plainAbove + plainBelow) / step : 0;
    const bool onSteps = plainSteps > 0.5 && std::abs(plainSteps - std::round(plainSteps)) < 0.02;
    double y = 0;
    int index = 0;
    for (const Segment& s : segments_) {
        for (int i = s.lineFrom; i < s.lineTo; ++i, ++index) {
            QTextLine line = s.layout->lineAt(i);
            const double extra = line.height() * (factor - 1.0);
            const auto [above, below] = reach.empty() ? std::pair{0.0, 0.0} : reach[std::size_t(index)];
            const double up = extra / 2 + above + line.ascent();
            const double down = line.descent() + extra / 2 + below;
            const bool boxed = !holdsBox.empty() && holdsBox[std::size_t(index)];
            if (onSteps && boxed) {
                // A box may reach into the empty leading of the row next to it before a row is added.
                const double slack = std::max(0.5, plainExtra / 2);
                const auto rows = [step, slack](double over) {
                    return over > slack ? std::ceil((over - slack) / step) * step : 0.0;
                };
                const double upOnRows = plainAbove + rows(up - plainAbove);
                const double downOnRows = plainBelow + rows(down - plainBelow);
                line.setPosition(QPointF(0, y + upOnRows - line.ascent()));
                y += std::max(1.0, std::round((upOnRows + downOnRows) / step)) * step;
                continue;
            }
            line.setPosition(QPointF(0, y + extra / 2 + above));
            y += line.height() + extra + above + below;
        }
    }
    if (y == 0) y = QFontMetricsF(input_.baseStyle.font()).height() * factor;
    size_ = QSizeF(width_, y);
    for (PlaceholderBox& box : placeholderBoxes_) {
        const int d = toDisplay(box.offset);
        if (lineCount_ == 0) continue;
        const Line line = lineAt(lineIndexOf(d));
        const double x = line.cursorToX(d);
        const double baseline = line.line.y() + line.line.ascent();
        const double rise = box.descent ? box.rect.height() - *box.descent : box.rect.height() * 0.8;
        box.rect.moveTopLeft(QPointF(x, baseline - rise));
    }
}

int TextBlockLayout::toDisplay(int modelOffset) const {
    modelOffset = std::clamp(modelOffset, 0, modelLength());
    return toDisplay_[std::size_t(modelOffset)];
}

int TextBlockLayout::toModel(int displayPos) const {
    displayPos = std::clamp(displayPos, 0, int(toModel_.size()) - 1);
    return toModel_[std::size_t(displayPos)];
}

TextBlockLayout::Line TextBlockLayout::lineAt(int index) const {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), index,
                               [](int v, const Segment& s) { return v < s.firstLine; });
    const Segment& s = *std::prev(it);
    return Line{&s, s.layout->lineAt(s.lineFrom + index - s.firstLine)};
}

int TextBlockLayout::lineIndexOf(int displayPos) const {
    // The first line that ends after the position, else the last.
    int lo = 0, hi = lineCount_ - 1;
    if (hi < 0) return 0;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (displayPos < lineAt(mid).end())
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

const TextBlockLayout::Segment& TextBlockLayout::segmentAt(int displayPos) const {
    return *lineAt(lineIndexOf(displayPos)).segment;
}

int TextBlockLayout::previousCursor(int displayPos, QTextLayout::CursorMode mode) const {
    const Segment* s = &segmentAt(displayPos);
    const int start = s->layout->lineAt(s->lineFrom).textStart() + s->shift;
    if (displayPos <= start && s != &segments_.front()) s = s - 1;  // a run's first position looks back into the run before
    const int first = s->layout->lineAt(s->lineFrom).textStart() + s->shift;
    return std::max(first, s->layout->previousCursorPosition(displayPos - s->shift, mode) + s->shift);
}

int TextBlockLayout::nextCursor(int displayPos, QTextLayout::CursorMode mode) const {
    const Segment& s = segmentAt(displayPos);
    const QTextLine last = s.layout->lineAt(s.lineTo - 1);
    const int end = last.textStart() + last.textLength() + s.shift;
    return std::min(end, s.layout->nextCursorPosition(displayPos - s.shift, mode) + s.shift);
}

void TextBlockLayout::draw(QPainter& painter, const QPointF& origin, std::optional<std::pair<int, int>> selection,
                           const QColor& selectionColor, const QRectF& clip) const {
    for (const Segment& s : segments_) {
        const QTextLine first = s.layout->lineAt(s.lineFrom), last = s.layout->lineAt(s.lineTo - 1);
        // Each run draws only its own lines: the clip keeps out the rest of a kept layout.
        const QRectF run(QPointF(-1e5, origin.y() + first.y()), QPointF(1e5, origin.y() + last.y() + last.height()));
        if (clip.isValid() && !run.intersects(clip)) continue;
        const QRectF runClip = clip.isValid() ? clip : run;
        QList<QTextLayout::FormatRange> selections;
        if (selection && selection->first < selection->second) {
            QTextLayout::FormatRange r;
            r.start = toDisplay(selection->first) - s.shift;
            r.length = toDisplay(selection->second) - s.shift - r.start;
            r.format.setBackground(selectionColor);
            selections.push_back(r);
        }
        // A run of some of a layout's lines: the others step aside while it is drawn.
        const int count = s.layout->lineCount();
        const bool part = s.lineFrom > 0 || s.lineTo < count;
        std::vector<QPointF> saved;
        if (part) {
            saved.reserve(std::size_t(count));
            for (int i = 0; i < count; ++i) {
                QTextLine l = s.layout->lineAt(i);
                saved.push_back(l.position());
                if (i < s.lineFrom) l.setPosition(QPointF(0, -kFar));
                if (i >= s.lineTo) l.setPosition(QPointF(0, kFar));
            }
        }
        s.layout->draw(&painter, origin, selections, runClip);
        if (part)
            for (int i = 0; i < count; ++i)
                if (i < s.lineFrom || i >= s.lineTo) s.layout->lineAt(i).setPosition(saved[std::size_t(i)]);
    }
    auto shown = [&](const QRectF& r) { return !clip.isValid() || r.intersects(clip); };
    if (input_.placeholders.paint) {
        for (const PlaceholderBox& box : placeholderBoxes_) {
            auto it = input_.text.placeholders().find(box.offset);
            if (it != input_.text.placeholders().end() && shown(box.rect.translated(origin)))
                input_.placeholders.paint(painter, box.rect.translated(origin), it->second);
        }
    } else {
        painter.save();
        painter.setPen(QPen(input_.baseStyle.color, 1));
        for (const PlaceholderBox& box : placeholderBoxes_)
            if (shown(box.rect.translated(origin))) painter.drawRect(box.rect.translated(origin).adjusted(1, 1, -1, -1));
        painter.restore();
    }
}

int TextBlockLayout::offsetAt(const QPointF& local) const {
    if (lineCount_ == 0) return 0;
    const int n = lineCount_;
    int idx = n - 1;
    {
        int lo = 0, hi = n - 1;
        while (lo < hi) {  // the first line whose bottom is below the point
            const int mid = (lo + hi) / 2;
            const QTextLine l = lineAt(mid).line;
            if (local.y() < l.y() + l.height())
                hi = mid;
            else
                lo = mid + 1;
        }
        idx = lo;
    }
    const Line line = lineAt(idx);
    int d = line.xToCursor(local.x());
    // A wrapped line's trailing space belongs before the break, not after it.
    const int lineEndPos = line.end();
    if (idx < n - 1 && d >= lineEndPos && d > line.start()) d = lineEndPos - 1;
    return toModel(d);
}

QRectF TextBlockLayout::caretRect(int modelOffset, TextAffinity affinity) const {
    if (lineCount_ == 0) return QRectF(0, 0, 2, size_.height());
    const int d = toDisplay(modelOffset);
    int idx = lineIndexOf(d);
    if (affinity == TextAffinity::upstream && idx > 0 && d == lineAt(idx).start()) --idx;
    const Line line = lineAt(idx);
    return QRectF(line.cursorToX(d), line.line.y(), 2, line.line.height());
}

QRectF TextBlockLayout::caretRectAtDisplay(int displayPos) const {
    if (lineCount_ == 0) return QRectF(0, 0, 2, size_.height());
    displayPos = std::clamp(displayPos, 0, int(display_.size()));
    const Line line = lineAt(lineIndexOf(displayPos));
    return QRectF(line.cursorToX(displayPos), line.line.y(), 2, line.line.height());
}

std::vector<QRectF> TextBlockLayout::selectionRects(int from, int to) const {
    std::vector<QRectF> out;
    if (lineCount_ == 0 || from >= to) return out;
    const int a = toDisplay(from), b = toDisplay(to);
    for (int i = lineIndexOf(a); i < lineCount_; ++i) {
        const Line line = lineAt(i);
        const QTextLine& l = line.line;
        const int ls = line.start(), le = line.end();
        if (ls >= b && i > 0) break;
        if (b <= ls || a > le || (a == le && i < lineCount_ - 1)) continue;
        const double x1 = line.cursorToX(std::max(a, ls));
        double x2 = line.cursorToX(std::min(b, le));
        if (b > le) x2 = std::max(x2, l.x() + l.naturalTextWidth() + 4);  // the selection goes on past the line
        out.emplace_back(QPointF(std::min(x1, x2), l.y()), QPointF(std::max(x1, x2), l.y() + l.height()));
    }
    return out;
}

std::optional<Attribution> TextBlockLayout::attributionAt(const QPointF& local, const AttributionPredicate& pred) const {
    if (lineCount_ == 0) return std::nullopt;
    const int offset = offsetAt(local);
    // The character under the point is the one whose box holds it.
    for (int candidate : {offset, offset - 1}) {
        if (candidate < 0 || candidate >= modelLength()) continue;
        const QRectF a = caretRect(candidate), b = caretRect(candidate + 1);
        if (local.x() < std::min(a.left(), b.left()) || local.x() > std::max(a.left(), b.left())) continue;
        for (const auto& x : input_.text.attributionsAt(candidate))
            if (pred(x)) return x;
    }
    return std::nullopt;
}

std::optional<int> TextBlockLayout::previousCharacter(int offset) const {
    if (segments_.empty()) return offset > 0 ? std::optional<int>(offset - 1) : std::nullopt;
    const int d = toDisplay(offset);
    if (d <= 0) return offset > 0 ? std::optional<int>(0) : std::nullopt;
    const int p = previousCursor(d, QTextLayout::SkipCharacters);
    int m = toModel(p);
    // Stepping over a display-only insertion lands on the same model offset: go on.
    if (m >= offset && p > 0) m = toModel(previousCursor(p, QTextLayout::SkipCharacters));
    return m < offset ? std::optional<int>(m) : std::nullopt;
}

std::optional<int> TextBlockLayout::nextCharacter(int offset) const {
    if (segments_.empty()) return offset < modelLength() ? std::optional<int>(offset + 1) : std::nullopt;
    const int d = toDisplay(offset);
    if (d >= int(display_.size())) return offset < modelLength() ? std::optional<int>(modelLength()) : std::nullopt;
    const int n = nextCursor(d, QTextLayout::SkipCharacters);
    int m = toModel(n);
    if (m <= offset && n < int(display_.size())) m = toModel(nextCursor(n, QTextLayout::SkipCharacters));
    if (m <= offset) m = modelLength();
    return m > offset ? std::optional<int>(m) : std::nullopt;
}

std::optional<int> TextBlockLayout::previousWord(int offset) const {
    if (offset <= 0) return std::nullopt;
    if (segments_.empty()) return 0;
    const int d = toDisplay(offset);
    const int p = previousCursor(d, QTextLayout::SkipWords);
    const int m = toModel(p);
    return m < offset ? m : 0;
}

std::optional<int> TextBlockLayout::nextWord(int offset) const {
    if (offset >= modelLength()) return std::nullopt;
    if (segments_.empty()) return modelLength();
    const int d = toDisplay(offset);
    const int n = nextCursor(d, QTextLayout::SkipWords);
    const int m = toModel(n);
    return m > offset ? m : modelLength();
}

int TextBlockLayout::lineStart(int offset) const {
    if (lineCount_ == 0) return 0;
    return toModel(lineAt(lineIndexOf(toDisplay(offset))).start());
}

int TextBlockLayout::lineEnd(int offset) const {
    if (lineCount_ == 0) return modelLength();
    const int idx = lineIndexOf(toDisplay(offset));
    const Line l = lineAt(idx);
    int end = l.end();
    if (idx < lineCount_ - 1 && end > l.start()) {
        const QChar last = display_.at(end - 1);
        if (last.isSpace() || last == kLineSeparator) --end;
    }
    return toModel(end);
}

std::optional<int> TextBlockLayout::lineAbove(int offset, double x) const {
    if (lineCount_ == 0) return std::nullopt;
    const int idx = lineIndexOf(toDisplay(offset));
    if (idx <= 0) return std::nullopt;
    const QTextLine l = lineAt(idx - 1).line;
    return offsetAt(QPointF(x, l.y() + l.height() / 2));
}

std::optional<int> TextBlockLayout::lineBelow(int offset, double x) const {
    if (lineCount_ == 0) return std::nullopt;
    const int idx = lineIndexOf(toDisplay(offset));
    if (idx >= lineCount_ - 1) return std::nullopt;
    const QTextLine l = lineAt(idx + 1).line;
    return offsetAt(QPointF(x, l.y() + l.height() / 2));
}

}  // namespace skerrow::kit
