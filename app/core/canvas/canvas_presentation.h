#pragma once

// A board as a slide show: its frames (groups marked for presenting) in slide order, the board
// each slide shows, the keys that move through the show, and the command that marks a group.

#include "models/canvas_data.h"

#include <QList>
#include <QString>

namespace skerrow {

// The board's frames by zIndex, then top edge; frames sharing both keep their board order.
QList<CanvasNode> presentationFrames(const CanvasData& data);

// A new board holding the frame first, then (in board order) the members the board still holds,
// then the edges whose two ends are both on it; the view at the origin, no snapping, no
// decorations.
CanvasData slideDataForFrame(const CanvasData& data, const CanvasNode& frame);

enum class PresentationStep { none, next, previous, exit };

// What a key does in the show (key repeats included): Escape ends; Right, Down, Space and
// Page Down go forward; Left, Up and Page Up go back; other keys are left to others.
PresentationStep presentationStepForKey(int key);

// A wheel or touchpad scroll in the show: the turns add up in accumulated until a notch (120,
// either way, up or left going back); a step empties it. Turns against the running sum start
// it afresh.
PresentationStep presentationStepForWheel(int& accumulated, int deltaX, int deltaY);

// A press dragged by (dx, dy) and let go on a slide of the given width: mostly sideways and
// further than a sixth of the width (at least 48) turns the page, leftwards forward.
PresentationStep presentationStepForSwipe(double dx, double dy, double width);

// Marks or unmarks a group as a frame; false when id names no group or the flag is already so.
bool setGroupFrame(CanvasData& data, const QString& id, bool frame);

}  // namespace skerrow
