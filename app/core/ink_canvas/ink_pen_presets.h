#pragma once

// The pen presets of the more-pens menu, the nibs, and the rules that light the rail's pen
// buttons, over a tool state of the current tool, each tool's colour and width and the preset
// last picked.

#include "core/ink_canvas/ink_tool_prefs.h"
#include "models/ink_canvas/ink_entity.h"

#include <QList>
#include <QString>
#include <map>
#include <optional>

namespace skerrow {

enum class InkPenFamily { fineTip, highlighters, pencils, markers };
enum class InkNib { round };

struct InkPenPreset {
    QString id;  // also the key of its name
    InkPenFamily family;
    InkTool tool;
    quint32 color;
    double width;
    InkNib nib = InkNib::round;
    // "Pencil" / "铅笔", ...; an unknown key reads as itself.
    QString displayName() const;
    // "2px", "1.2px": no decimals for a whole width.
    QString widthText() const;
};

// "pencil", "marker", "liner", in menu order.
const QList<InkPenPreset>& inkPenPresets();
// Always a preset: an unknown id gives the first.
const InkPenPreset& inkPenPresetById(const QString& id);

// The nibs a pen tool offers ([round] for each pen tool, none for the others) and the label.
QList<InkNib> inkNibsFor(InkTool tool);
QString inkNibLabel(InkNib nib);

// Whether the tool keeps a colour and width of its own (the eyedropper and the colour and
// width chips change only these).
bool inkToolHasPrefs(InkTool tool);

class InkPenToolState {
public:
    InkPenToolState();

    InkTool tool() const { return tool_; }
    const std::optional<QString>& activePresetId() const { return activePresetId_; }
    // The tool's colour and width; #FF111111 and 2.5 for a tool without them.
    InkToolPrefs prefsFor(InkTool tool) const;
    bool hasPrefs(InkTool tool) const { return prefs_.count(tool) > 0; }

    // A rail pen button: that tool, and no preset any more.
    void tapRailPen(InkTool tool);
    // Another tool button (select, fill, erasers...): the preset stays.
    void selectTool(InkTool tool) { tool_ = tool; }
    void pickPreset(const InkPenPreset& preset);
    // The colour or width popover's result for the current tool; nothing for a tool without prefs.
    bool setColor(quint32 argb);
    bool setWidth(double width);
    // Replaces a tool's own entry (dark paper's default ink); nothing for a tool without one.
    void replacePrefs(InkTool tool, InkToolPrefs prefs);

    bool isRailPenToolActive(InkTool tool) const;
    bool isMorePensActive() const;
    // The menu entry's check mark: the preset's tool is current with exactly its colour and a
    // width within 0.01.
    bool isPresetSelected(const InkPenPreset& preset) const;

    // The more-pens menu's greatest height in a window of this height.
    static double morePensMenuMaxHeight(double overlayHeight);

private:
    InkTool tool_ = InkTool::pen;
    std::map<InkTool, InkToolPrefs> prefs_;
    std::optional<QString> activePresetId_;
};

}  // namespace skerrow
