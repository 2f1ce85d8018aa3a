#include "ui/editor_pane/pane_format_brush.h"

#include "config/s.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <algorithm>

namespace skerrow {

namespace {

bool validSelection(const QString& text, int start, int end) {
    return start >= 0 && end >= 0 && std::max(start, end) <= text.size();
}

}  // namespace

std::optional<MdPainterMarkers> formatPaintCopy(const QString& text, int start, int end) {
    if (!validSelection(text, start, end)) return std::nullopt;
    const int a = std::min(start, end), b = std::max(start, end);
    static const MdPainterMarkers pairs[] = {
        {QStringLiteral("**"), QStringLiteral("**")}, {QStringLiteral("*"), QStringLiteral("*")},
        {QStringLiteral("~~"), QStringLiteral("~~")}, {QStringLiteral("`"), QStringLiteral("`")},
        {QStringLiteral("<u>"), QStringLiteral("</u>")},
    };
    const QString selected = text.mid(a, b - a);
    for (const MdPainterMarkers& p : pairs) {
        if (!selected.isEmpty() && selected.startsWith(p.prefix) && selected.endsWith(p.suffix)) return p;
        const int pl = int(p.prefix.size()), sl = int(p.suffix.size());
        if (a >= pl && b + sl <= text.size() && text.mid(a - pl, pl) == p.prefix && text.mid(b, sl) == p.suffix) return p;
    }
    return std::nullopt;
}

MdFieldEdit formatPaint(const QString& text, int start, int end, const MdPainterMarkers& m) {
    if (!validSelection(text, start, end)) return {text, start, end};
    const int a = std::min(start, end), b = std::max(start, end);
    const QString selected = text.mid(a, b - a);
    QString out = text;
    if (selected.isEmpty()) {
        out.insert(a, m.prefix + m.suffix);
        const int caret = a + int(m.prefix.size());
        return {out, caret, caret};
    }
    if (selected.size() >= m.prefix.size() + m.suffix.size() && selected.startsWith(m.prefix) &&
        selected.endsWith(m.suffix)) {
        const QString inner = selected.mid(m.prefix.size(), selected.size() - m.prefix.size() - m.suffix.size());
        out.replace(a, b - a, inner);
        return {out, a, a + int(inner.size())};
    }
    const QString wrapped = m.prefix + selected + m.suffix;
    out.replace(a, b - a, wrapped);
    return {out, a, a + int(wrapped.size())};
}

bool PaneFormatBrush::richTap(rich::WysController& controller) {
    const qint64 now = Clock::current().nowMs();
    const bool doubleTap = lastTap_ && now - *lastTap_ < kDoubleTapMs;
    lastTap_ = now;
    const bool armed = controller.toggleFormatPainter(doubleTap);
    active_ = armed;
    locked_ = armed && controller.isFormatPainterLocked();
    return armed;
}

std::optional<PaneFormatBrush::SourceTap> PaneFormatBrush::sourceTap(const QString& text, int start, int end) {
    if (!validSelection(text, start, end)) return std::nullopt;
    if (active_ && markers_) {
        SourceTap tap{formatPaint(text, start, end, *markers_), QString()};
        active_ = false;
        markers_.reset();
        return tap;
    }
    markers_ = formatPaintCopy(text, start, end);
    active_ = true;
    if (!markers_) {
        markers_ = MdPainterMarkers{QStringLiteral("**"), QStringLiteral("**")};
        return SourceTap{std::nullopt, localizedOrEnglish(QStringLiteral("Default copied bold"), QStringLiteral("默认复制粗体"))};
    }
    return SourceTap{std::nullopt, localizedOrEnglish(QStringLiteral("Format copied"), QStringLiteral("格式已复制"))};
}

}  // namespace skerrow
