#include "core/table/cell_content.h"

#include "core/editor/blocks/block_writer.h"
#include "core/table/formula_entry.h"

#include <QRegularExpression>

namespace skerrow::table {

CheckBoxCell checkBoxOf(const QString& shown) {
    CheckBoxCell out;
    auto is = [&](QLatin1StringView mark) { return shown == mark || shown.startsWith(mark + u' '); };
    if (is(QLatin1StringView("[ ]"))) out.mark = CheckMark::unticked;
    else if (is(QLatin1StringView("[x]")) || is(QLatin1StringView("[X]"))) out.mark = CheckMark::ticked;
    else return out;
    out.label = shown.size() >= 5 ? shown.mid(4) : QString();
    return out;
}

QString toggledCheckBox(const CheckBoxCell& cell) {
    return (cell.mark == CheckMark::ticked ? QStringLiteral("[ ] ") : QStringLiteral("[x] ")) + cell.label;
}

bool hasInlineMarkers(const QString& text) {
    return text.contains(u'`') || text.contains(u'*') || text.contains(u'_') || text.contains(u'$') ||
           text.contains(QLatin1StringView("http://")) || text.contains(QLatin1StringView("https://"));
}

std::vector<InlineRun> markerRuns(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("(`[^`]+`)|(\\*\\*[^*]+\\*\\*)|(__[^_]+__)|(\\$[^\\$]+\\$)|(https?://[^\\s<>\\[\\]()]+)"));
    std::vector<InlineRun> out;
    qsizetype at = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(0) > at) out.push_back({InlineRun::Kind::plain, text.mid(at, m.capturedStart(0) - at)});
        const QString whole = m.captured(0);
        if (m.hasCaptured(1)) out.push_back({InlineRun::Kind::code, whole.mid(1, whole.size() - 2)});
        else if (m.hasCaptured(2) || m.hasCaptured(3)) out.push_back({InlineRun::Kind::bold, whole.mid(2, whole.size() - 4)});
        else if (m.hasCaptured(4)) out.push_back({InlineRun::Kind::math, whole.mid(1, whole.size() - 2)});
        else out.push_back({InlineRun::Kind::link, whole});
        at = m.capturedEnd(0);
    }
    if (at < text.size()) out.push_back({InlineRun::Kind::plain, text.mid(at)});
    return out;
}

QString placeholderLatex(const QString& payload) {
    QString s = payload;
    s.remove(QChar(0x200B));
    return s.trimmed();
}

bool hasMathPlaceholder(const kit::AttributedText& text) {
    for (const auto& [offset, p] : text.placeholders())
        if (p.kind == rich::kMathPlaceholderKind) return true;
    return false;
}

std::vector<InlineRun> placeholderRuns(const kit::AttributedText& text) {
    std::vector<InlineRun> out;
    if (!hasMathPlaceholder(text)) return out;
    const QString& s = text.text();
    const auto& placeholders = text.placeholders();
    QString run;
    for (int i = 0; i < s.size(); ++i) {
        const auto p = placeholders.find(i);
        if (p == placeholders.end()) {
            run += s.at(i);
            continue;
        }
        if (p->second.kind != rich::kMathPlaceholderKind) continue;
        if (!run.isEmpty()) out.push_back({InlineRun::Kind::plain, std::exchange(run, QString())});
        out.push_back({InlineRun::Kind::math, placeholderLatex(p->second.payload)});
    }
    if (!run.isEmpty()) out.push_back({InlineRun::Kind::plain, run});
    return out;
}

QString cellEditText(const kit::AttributedText& text) {
    const auto& placeholders = text.placeholders();
    if (placeholders.empty()) return text.text();
    const QString& s = text.text();
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        const auto p = placeholders.find(i);
        if (p == placeholders.end()) out += s.at(i);
        else if (p->second.kind == rich::kMathPlaceholderKind) out += u'$' + placeholderLatex(p->second.payload) + u'$';
        // Any other placeholder has no text form: leaving its object character would store it.
    }
    return out;
}

QColor blendOver(const QColor& under, const QColor& over) {
    const double a = over.alphaF(), b = under.alphaF() * (1 - a);
    const double out = a + b;
    if (out <= 0) return QColor(0, 0, 0, 0);
    auto mix = [&](double o, double u) { return (o * a + u * b) / out; };
    QColor c;
    c.setRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
              float(mix(over.blueF(), under.blueF())), float(out));
    return c;
}

QColor cellBackground(const QColor& ink, const CellMarks& m) {
    auto inkAt = [&](double a) {
        QColor c = ink;
        c.setAlphaF(float(a));
        return c;
    };
    QColor bg(0, 0, 0, 0);
    if (m.header) bg = inkAt(ink_alpha::header);
    else if (m.zebra) bg = inkAt(ink_alpha::zebra);
    if (m.cellColor) bg = *m.cellColor;
    if (!m.editing && m.hover) bg = blendOver(bg, inkAt(ink_alpha::hover));
    if (!m.editing && m.selected) bg = blendOver(bg, inkAt(ink_alpha::selected));
    if (m.fillPreview) bg = blendOver(bg, QColor(0, 0, 255, 38));
    if (m.referenceColor >= 0) bg = blendOver(bg, referenceTint(m.referenceColor));
    if (!m.editing && m.active) bg = blendOver(bg, inkAt(ink_alpha::active));
    return bg;
}

bool cellWantsTooltip(const QString& shown, bool formula) {
    return formula || shown.contains(u'\n') || shown.size() > 100;
}

}  // namespace skerrow::table
