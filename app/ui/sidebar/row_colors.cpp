#include "ui/sidebar/row_colors.h"

#include "utils/hct.h"

#include <algorithm>
#include <mutex>

namespace skerrow::sidebar {
namespace {

// Solving is a search; a list paints the same few papers over and over.
QColor derived(const QColor& paper, bool dark, bool icon) {
    static QHash<quint64, QRgb> cache;
    const quint64 key = (quint64(paper.rgba()) << 2) | (dark ? 2u : 0u) | (icon ? 1u : 0u);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return QColor::fromRgba(*it);
    const hct::Hct h = hct::hctOf(paper);
    double hue = h.hue, chroma = 0;
    if (h.chroma < 3) {
        hue = 0;
    } else {
        chroma = icon ? std::clamp(h.chroma * 0.5 + 12, 16.0, 36.0) : std::clamp(h.chroma * 0.3, 4.0, 12.0);
    }
    const double tone = icon ? (dark ? 72 : 52) : (dark ? 15 : 93);
    const QColor out = hct::solve(hue, chroma, tone);
    if (cache.size() > 4096) cache.clear();
    cache.insert(key, out.rgba());
    return out;
}

}  // namespace

QString resolveNotePaperHex(const NoteEntry& note, const QHash<QString, QString>& styleHints,
                            const AppSettings& settings) {
    if (note.meta.styleOverride && note.meta.styleOverride->paperColorHex) return *note.meta.styleOverride->paperColorHex;
    if (auto it = styleHints.constFind(note.id()); it != styleHints.constEnd()) return *it;
    if (auto it = settings.kindThemes.find(note.meta.kind); it != settings.kindThemes.end() && it->second.paperColorHex)
        return *it->second.paperColorHex;
    return settings.editorPaperColorHex;
}

std::optional<QColor> parsePaperHex(const QString& hex) {
    if (hex.isEmpty()) return std::nullopt;
    bool ok = false;
    const QString digits = QStringLiteral("FF") + hex.mid(1);
    const quint64 v = digits.toULongLong(&ok, 16);
    if (!ok || digits.size() > 8) return std::nullopt;
    return QColor::fromRgba(QRgb(v));
}

QColor deriveIconColor(const QColor& paper, bool dark) { return derived(paper, dark, true); }
QColor deriveBadgeBg(const QColor& paper, bool dark) { return derived(paper, dark, false); }

}  // namespace skerrow::sidebar
