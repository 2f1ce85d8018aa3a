#pragma once

// The render options map a diagram block hands the render service, and how the renderers read
// it back: colours parsed, widths and layout values held to the ranges the controls offer,
// non-finite or absurd numbers treated as absent (options arrive by sync and import too).

#include <QColor>
#include <QString>
#include <optional>

#include "core/diagram/diagram_themes.h"
#include "utils/json.h"

namespace skerrow::rich {
struct DiagramMeta;
}

namespace skerrow::diagram {

// The bounds the renderers keep to.
inline constexpr int kMinRenderWidth = 400;
inline constexpr int kMaxRenderWidth = 4000;
struct LayoutRange {
    const char* key;
    int min;
    int max;
};
inline constexpr LayoutRange kLayoutRanges[] = {
    {"layoutFontSize", 10, 22},
    {"layoutNodeSpacing", 15, 120},
    {"layoutRankSpacing", 20, 150},
    {"layoutPadding", 4, 50},
};
// What a rendered PNG may take once decoded, in bytes.
inline constexpr qint64 kMaxDecodedPictureBytes = 256LL * 1024 * 1024;

// The options of one block, members in the order the cache key depends on: "paperColor",
// "inkColor" (null when the page has none), "theme", then "renderWidth" when set, then for
// "custom" "accentColor" and the layout values that are set. The theme is the block's own,
// else defaultTheme, else "modern".
json::Object buildRenderOptions(const rich::DiagramMeta& meta, const QString& paperHex, const QString& inkHex,
                                const QString& defaultTheme);

// "#abc", "#aabbcc", "#ffaabbcc" (alpha first); anything unreadable is opaque white.
QColor parseHexColor(const QString& text);

// A number of an options map as a whole number: the fractional part dropped; none for what
// is not a finite number.
std::optional<qint64> wholeNumber(const json::Object& options, const char* key);

// The options as the renderers use them.
struct DiagramRenderSettings {
    QString themeId = QStringLiteral("modern");  // as asked (may be unknown to the catalogue)
    QColor paper;
    QColor ink;
    std::optional<QColor> accent;
    QString paperText;                 // the paper option as given, or "#ffffff"
    std::optional<int> renderWidth;    // 400..4000; none when absent or not above 0
    std::optional<int> fontSize;       // the four layout values, each within its slider's range
    std::optional<int> nodeSpacing;
    std::optional<int> rankSpacing;
    std::optional<int> padding;
    double scale = 2;                  // 1..4

    static DiagramRenderSettings read(const std::optional<json::Object>& options);
    bool hasLayout() const { return fontSize || nodeSpacing || rankSpacing || padding; }
    // The theme's configuration ("modern" for an unknown id) with the layout values laid over it.
    MermaidRenderConfig config() const;
};

// Lays the layout values over a configuration's theme variables and sub-configurations.
void applyLayout(json::Object& themeVariables, json::Object& subConfig, const DiagramRenderSettings& settings);
void applyLayout(MermaidRenderConfig& config, const DiagramRenderSettings& settings);

// The kind of diagram a source declares on its first meaningful line (blank lines, "%%" comments
// and "---" lines skipped), by the line's start in any case: "flowchart", "sequence", "class",
// "state", "er", "gantt", "pie", "mindmap", "gitgraph", "timeline", "journey", "quadrant",
// "xychart", "block", "sankey", "requirement", "c4", "zenuml", "packet", "architecture"; empty
// when that line names none. The diagram tools decide by it which layout values apply.
QString diagramKindOf(const QString& code);

// Whether a source (leading white space dropped, any case) is a sankey diagram.
bool isSankeySource(const QString& code);

}  // namespace skerrow::diagram
