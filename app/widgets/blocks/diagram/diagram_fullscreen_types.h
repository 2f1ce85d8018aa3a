#pragma once

// What a diagram block hands its fullscreen editor and what the editor hands back when it
// closes. The editor works on these copies only; the block applies the answer itself.

#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace skerrow::rich {

// Set on a tool a block opens (its pickers): focus and presses inside it are the block's own.
inline constexpr char kDiagramToolProperty[] = "skerrowDiagramTool";

// The four layout values of the "custom" theme; each none when unset.
struct DiagramLayoutValues {
    std::optional<int> fontSize;     // "layoutFontSize", 10..22
    std::optional<int> nodeSpacing;  // "layoutNodeSpacing", 15..120
    std::optional<int> rankSpacing;  // "layoutRankSpacing", 20..150
    std::optional<int> padding;      // "layoutPadding", 4..50
    bool operator==(const DiagramLayoutValues&) const = default;
};

// The block's choices as the fullscreen editor edits them.
struct DiagramFullscreenValues {
    QString code;                        // U+200B removed
    QString theme;                       // a theme id, "custom" included
    std::optional<QString> accentColor;  // "#RRGGBB"
    std::optional<int> renderWidth;      // 400..4000; none is "Auto"
    DiagramLayoutValues layout;
    bool operator==(const DiagramFullscreenValues&) const = default;
};

struct DiagramFullscreenInput {
    DiagramFullscreenValues values;
    QString language;                    // "mermaid" when the block stores none
    QString paperColorHex;               // empty: the page has none
    QString inkColorHex;                 // empty: the page has none
};

// The editor's answer when it closes normally; the hook answers none when it was dismissed
// without one.
using DiagramFullscreenResult = DiagramFullscreenValues;

// What the accent picker of the "custom" theme shows: the current accent and layout values and
// the diagram's kind (empty: every slider enabled).
struct DiagramAccentRequest {
    QString currentHex;  // "#RRGGBB"; "#3B82F6" when the block has none
    DiagramLayoutValues layout;
    QString kind;        // diagram::diagramKindOf of the source
    QColor paper;        // the note's paper and ink the picker is drawn in; invalid: the palette's
    QColor ink;
};

// The tools a block's toolbar opens; each may be empty (its button then does nothing). The
// callbacks a tool receives check themselves that the block is still there, so a tool left
// open after its block went may call them safely (they then do nothing).
struct DiagramSurfaceHooks {
    // Under anchor, on the note's paper (invalid: the palette's); onPick gets the chosen
    // template's source.
    std::function<void(QWidget* anchor, QColor paper, std::function<void(QString code)> onPick)> openTemplatePicker;
    // Beside anchor. onAccent gets a "#RRGGBB" text; onLayout a layout key ("layoutFontSize",
    // "layoutNodeSpacing", "layoutRankSpacing", "layoutPadding") and its value on release.
    struct AccentCallbacks {
        std::function<void(QString hex)> onAccent;
        std::function<void(QString key, int value)> onLayout;
    };
    // The picker closes itself when its anchor goes.
    std::function<void(QWidget* anchor, DiagramAccentRequest request, AccentCallbacks callbacks)> openAccentPicker;
    // A full-window modal editor over host; none when it closed without an answer.
    std::function<QCoro::Task<std::optional<DiagramFullscreenResult>>(QWidget* host, DiagramFullscreenInput input)>
        openFullscreen;
};

}  // namespace skerrow::rich
