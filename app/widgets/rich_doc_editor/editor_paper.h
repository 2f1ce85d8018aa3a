#pragma once

// The note's paper behind the rich editor: the paper itself (PaperBackground, without
// rows) and, on lined pages, rules aligned with the body text's baselines
// (LinedBgPainter). The body line metrics are measured once per font family, size and
// line-height factor, with the kit's own text layout, so rules and text agree.

#include "core/ink_canvas/ink_paper.h"
#include "utils/app_api.h"
#include "widgets/editor_kit/stylesheet.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow::rich {

struct BodyLineMetrics {
    double height = 0;    // one line's pitch
    double baseline = 0;  // from the top of the line's pitch
};

class SKERROW_APP_API BodyLineMetricsCache {
public:
    BodyLineMetrics measure(const QString& family, double size, double factor);
    int measurements() const { return measurements_; }

private:
    struct Keys {
        QString family;
        double size = 0;
        double factor = 0;
        bool operator==(const Keys&) const = default;
    };
    std::optional<Keys> keys_;
    BodyLineMetrics metrics_;
    int measurements_ = 0;
};

// One line's height of the style's font at line-height factor 1, as the kit lays it out.
SKERROW_APP_API double naturalLineHeight(const kit::TextStyle& style);

struct EditorPaperInputs {
    QString paperStyle;
    QString paperColorHex;
    QString lineColorHex;
    QString lineStyle;
    bool lined = false;
    QColor ink;  // the page's ink: an empty rule colour is a tint of it
    BodyLineMetrics metrics;
    double scrollOffset = 0;
    double firstLineTop = 0;  // where the first body line's pitch starts, in viewport pixels at scroll 0
    double devicePixelRatio = 1;
};

// A vertical span (top, bottom) of the rules' coordinates.
using RuleSpan = std::pair<double, double>;

struct EditorPaper {
    PaperBackground paper;
    std::optional<LinedBgPainter> rules;  // none: not lined, or a grid paper
    // Where the rules pause: under blocks that are not lines of text (a table), which sit in
    // whole rule units instead, so the rules go on below them in step.
    std::vector<RuleSpan> pauses;
    // A block in view was not built yet: its place, and so the pauses, are known only after
    // the view painted it.
    bool pausesPending = false;
};

SKERROW_APP_API EditorPaper editorPaper(const EditorPaperInputs& in);

// The rules over a size, none inside the pauses (in any order, overlapping or not).
SKERROW_APP_API void paintRules(QPainter& painter, const LinedBgPainter& rules, QSizeF size, std::vector<RuleSpan> pauses);

}  // namespace skerrow::rich
