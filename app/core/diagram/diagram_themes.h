#pragma once

// The diagram themes: each turns the page's paper and ink (and, for "custom", an accent) into
// the complete styling handed to a Mermaid renderer. Pure functions of their arguments.

#include <QColor>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "utils/json.h"

namespace skerrow::diagram {

struct DomPatch {
    QString s;                   // CSS selector of elements of the rendered SVG
    json::Object a;              // attributes to set (text to text)
    std::optional<QString> t;    // only elements of this tag
    json::Object toMap() const;  // {"s", "a"} plus "t" when present
};

struct MermaidRenderConfig {
    json::Object themeVariables;  // text to text, insertion-ordered
    QString themeCSS;             // one rule per line
    json::Object subConfig;       // diagram kind -> its settings
    std::vector<DomPatch> domPatches;
    std::optional<QString> effectiveBackground;

    QString themeVariable(const QString& name) const;  // empty when absent
    // effectiveBackground, else the "background" variable, else "#ffffff".
    QString background() const;
    json::Object toObject() const;
    QString toJson() const;
};

struct DiagramTheme {
    using Builder = std::function<MermaidRenderConfig(const QColor& paper, const QColor& ink, const std::optional<QColor>& accent)>;
    QString id;
    QString icon;  // the chooser's icon name
    Builder build;
    MermaidRenderConfig buildConfig(const QColor& paper, const QColor& ink,
                                    const std::optional<QColor>& accentColor = std::nullopt) const {
        return build(paper, ink, accentColor);
    }
};

// The five themes in menu order: modern, minimal, blueprint, pastel, custom.
const std::vector<DiagramTheme>& diagramThemes();
// Exact id match, or none.
const DiagramTheme* getDiagramThemeById(const QString& id);

// The colour arithmetic the builders share (exposed for tests and the backends).
namespace colors {
int r(const QColor& c);
int g(const QColor& c);
int b(const QColor& c);
QString hex(const QColor& c);                 // "#1a1a1a"
QString rgba(const QColor& c, double alpha);  // "rgba(26,26,26,0.1)"
bool isDark(const QColor& ink);               // a light ink: a dark page
struct Hsl {
    double h = 0, l = 0, s = 0;
};
Hsl rgbToHsl(const QColor& c);
QColor hslToColor(double h, double s, double l);
QColor surfaceTier(const QColor& base, const QColor& ink, int tier);
// Shortest decimal form that reads back as the same double ("0.1", "0.25", "2").
QString shortestDecimal(double value);
}  // namespace colors

}  // namespace skerrow::diagram
