#pragma once

// What a diagram block hands its fullscreen editor and what the editor hands back when it
// closes. The editor works on these copies only; the block applies the answer itself.

#include <QString>
#include <optional>

namespace skerrow::rich {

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

}  // namespace skerrow::rich
