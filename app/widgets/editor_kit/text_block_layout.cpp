#include "widgets/editor_kit/text_block_layout.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <set>

namespace skerrow::kit {

namespace {

constexpr QChar kLineSeparator = QChar(0x2028);
constexpr QChar kPlaceholderDisplay = QChar(0x00A0);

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
            TextStyle ps = style;
            ps.fontPixelSize = std::max(box.height() / 1.2, 1.0);
            const double advance = QFontMetricsF(ps.font()).horizontalAdvance(kPlaceholderDisplay);
            ps.letterSpacing = box.width() - advance;
            style = ps;
            placeholderBoxes_.push_back({a, QRectF(QPointF(), box)});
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

    layout_ = std::make_unique<QTextLayout>(display_, input_.baseStyle.font());
    QTextOption option(input_.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->setFormats(formats);
    layout_->setCacheEnabled(true);
}

void TextBlockLayout::layout(double width) {
    if (!layout_) build();
    width = std::max(width, 10.0);
    if (width == width_) return;
    width_ = width;
    const double factor = std::max(1.0, input_.baseStyle.lineHeight);
    layout_->beginLayout();
    double y = 0;
    double widest = 0;
    while (true) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const double extra = line.height() * (factor - 1.0);
        line.setPosition(QPointF(0, y + extra / 2));
        y += line.height() + extra;
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout_->endLayout();
    if (y == 0) y = QFontMetricsF(input_.baseStyle.font()).height() * factor;
    size_ = QSizeF(width, y);
    for (auto& [offset, rect] : placeholderBoxes_) {
        const int d = toDisplay(offset);
        const QTextLine line = layout_->lineForTextPosition(d);
        if (!line.isValid()) continue;
        const double x = line.cursorToX(d);
        rect.moveTopLeft(QPointF(x, line.y() + line.ascent() - rect.height() * 0.8));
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

int TextBlockLayout::lineIndexOf(int displayPos) const {
    const int n = layout_->lineCount();
    for (int i = 0; i < n; ++i) {
        const QTextLine l = layout_->lineAt(i);
        if (displayPos < l.textStart() + l.textLength()) return i;
    }
    return std::max(0, n - 1);
}

void TextBlockLayout::draw(QPainter& painter, const QPointF& origin, std::optional<std::pair<int, int>> selection,
                           const QColor& selectionColor, const QRectF& clip) const {
    if (!layout_) return;
    QList<QTextLayout::FormatRange> selections;
    if (selection && selection->first < selection->second) {
        QTextLayout::FormatRange r;
        r.start = toDisplay(selection->first);
        r.length = toDisplay(selection->second) - r.start;
        r.format.setBackground(selectionColor);
        selections.push_back(r);
    }
    layout_->draw(&painter, origin, selections, clip);
    auto shown = [&](const QRectF& r) { return !clip.isValid() || r.intersects(clip); };
    if (input_.placeholders.paint) {
        for (const auto& [offset, rect] : placeholderBoxes_) {
            auto it = input_.text.placeholders().find(offset);
            if (it != input_.text.placeholders().end() && shown(rect.translated(origin)))
                input_.placeholders.paint(painter, rect.translated(origin), it->second);
        }
    } else {
        painter.save();
        painter.setPen(QPen(input_.baseStyle.color, 1));
        for (const auto& [offset, rect] : placeholderBoxes_)
            if (shown(rect.translated(origin))) painter.drawRect(rect.translated(origin).adjusted(1, 1, -1, -1));
        painter.restore();
    }
}

int TextBlockLayout::offsetAt(const QPointF& local) const {
    if (!layout_ || layout_->lineCount() == 0) return 0;
    const int n = layout_->lineCount();
    int idx = n - 1;
    for (int i = 0; i < n; ++i) {
        const QTextLine l = layout_->lineAt(i);
        if (local.y() < l.y() + l.height()) {
            idx = i;
            break;
        }
    }
    const QTextLine line = layout_->lineAt(idx);
    int d = line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
    // A wrapped line's trailing space belongs before the break, not after it.
    const int lineEndPos = line.textStart() + line.textLength();
    if (idx < n - 1 && d >= lineEndPos && d > line.textStart()) d = lineEndPos - 1;
    return toModel(d);
}

QRectF TextBlockLayout::caretRect(int modelOffset, TextAffinity affinity) const {
    if (!layout_ || layout_->lineCount() == 0) return QRectF(0, 0, 2, size_.height());
    const int d = toDisplay(modelOffset);
    int idx = lineIndexOf(d);
    if (affinity == TextAffinity::upstream && idx > 0 && d == layout_->lineAt(idx).textStart()) --idx;
    const QTextLine line = layout_->lineAt(idx);
    const double x = line.cursorToX(d);
    return QRectF(x, line.y(), 2, line.height());
}

QRectF TextBlockLayout::caretRectAtDisplay(int displayPos) const {
    if (!layout_ || layout_->lineCount() == 0) return QRectF(0, 0, 2, size_.height());
    displayPos = std::clamp(displayPos, 0, int(display_.size()));
    const QTextLine line = layout_->lineAt(lineIndexOf(displayPos));
    return QRectF(line.cursorToX(displayPos), line.y(), 2, line.height());
}

std::vector<QRectF> TextBlockLayout::selectionRects(int from, int to) const {
    std::vector<QRectF> out;
    if (!layout_ || from >= to) return out;
    const int a = toDisplay(from), b = toDisplay(to);
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine l = layout_->lineAt(i);
        const int ls = l.textStart(), le = l.textStart() + l.textLength();
        if (b <= ls || a > le || (a == le && i < layout_->lineCount() - 1)) continue;
        const double x1 = l.cursorToX(std::max(a, ls));
        double x2 = l.cursorToX(std::min(b, le));
        if (b > le) x2 = std::max(x2, l.x() + l.naturalTextWidth() + 4);  // the selection goes on past the line
        out.emplace_back(QPointF(std::min(x1, x2), l.y()), QPointF(std::max(x1, x2), l.y() + l.height()));
    }
    return out;
}

std::optional<Attribution> TextBlockLayout::attributionAt(const QPointF& local, const AttributionPredicate& pred) const {
    if (!layout_) return std::nullopt;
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
    const int d = toDisplay(offset);
    if (d <= 0) return offset > 0 ? std::optional<int>(0) : std::nullopt;
    const int p = layout_->previousCursorPosition(d, QTextLayout::SkipCharacters);
    int m = toModel(p);
    // Stepping over a display-only insertion lands on the same model offset: go on.
    if (m >= offset && p > 0) m = toModel(layout_->previousCursorPosition(p, QTextLayout::SkipCharacters));
    return m < offset ? std::optional<int>(m) : std::nullopt;
}

std::optional<int> TextBlockLayout::nextCharacter(int offset) const {
    const int d = toDisplay(offset);
    if (d >= int(display_.size())) return offset < modelLength() ? std::optional<int>(modelLength()) : std::nullopt;
    const int n = layout_->nextCursorPosition(d, QTextLayout::SkipCharacters);
    int m = toModel(n);
    if (m <= offset && n < int(display_.size())) m = toModel(layout_->nextCursorPosition(n, QTextLayout::SkipCharacters));
    if (m <= offset) m = modelLength();
    return m > offset ? std::optional<int>(m) : std::nullopt;
}

std::optional<int> TextBlockLayout::previousWord(int offset) const {
    if (offset <= 0) return std::nullopt;
    const int d = toDisplay(offset);
    const int p = layout_->previousCursorPosition(d, QTextLayout::SkipWords);
    const int m = toModel(p);
    return m < offset ? m : 0;
}

std::optional<int> TextBlockLayout::nextWord(int offset) const {
    if (offset >= modelLength()) return std::nullopt;
    const int d = toDisplay(offset);
    const int n = layout_->nextCursorPosition(d, QTextLayout::SkipWords);
    const int m = toModel(n);
    return m > offset ? m : modelLength();
}

int TextBlockLayout::lineStart(int offset) const {
    if (!layout_ || layout_->lineCount() == 0) return 0;
    return toModel(layout_->lineAt(lineIndexOf(toDisplay(offset))).textStart());
}

int TextBlockLayout::lineEnd(int offset) const {
    if (!layout_ || layout_->lineCount() == 0) return modelLength();
    const int idx = lineIndexOf(toDisplay(offset));
    const QTextLine l = layout_->lineAt(idx);
    int end = l.textStart() + l.textLength();
    if (idx < layout_->lineCount() - 1 && end > l.textStart()) {
        const QChar last = display_.at(end - 1);
        if (last.isSpace() || last == kLineSeparator) --end;
    }
    return toModel(end);
}

std::optional<int> TextBlockLayout::lineAbove(int offset, double x) const {
    if (!layout_) return std::nullopt;
    const int idx = lineIndexOf(toDisplay(offset));
    if (idx <= 0) return std::nullopt;
    const QTextLine l = layout_->lineAt(idx - 1);
    return offsetAt(QPointF(x, l.y() + l.height() / 2));
}

std::optional<int> TextBlockLayout::lineBelow(int offset, double x) const {
    if (!layout_) return std::nullopt;
    const int idx = lineIndexOf(toDisplay(offset));
    if (idx >= layout_->lineCount() - 1) return std::nullopt;
    const QTextLine l = layout_->lineAt(idx + 1);
    return offsetAt(QPointF(x, l.y() + l.height() / 2));
}

}  // namespace skerrow::kit
