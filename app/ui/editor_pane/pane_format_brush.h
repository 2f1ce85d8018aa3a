#pragma once

// The pane's format brush. In rich mode it arms the rich editor's painter (a second tap
// within 400 ms locks it); in source mode the first tap copies the Markdown markers around
// or inside the selection (bold when none fit) and the next tap paints them onto the
// selection of that moment, once.

#include "utils/app_api.h"

#include <QString>
#include <optional>

namespace skerrow {

namespace rich {
class WysController;
}

struct MdPainterMarkers {
    QString prefix;
    QString suffix;
    bool operator==(const MdPainterMarkers&) const = default;
};

// A source field edit: the new text and selection.
struct MdFieldEdit {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool operator==(const MdFieldEdit&) const = default;
};

// The first pair (bold, italic, strikethrough, inline code, underline) that fills the
// selection or stands right around it; none when none fits or the selection is invalid.
SKERROW_APP_API std::optional<MdPainterMarkers> formatPaintCopy(const QString& text, int start, int end);
// Wraps the selection in the markers, unwraps a selection that already has them, or puts
// both around the caret; an invalid selection leaves everything as it was.
SKERROW_APP_API MdFieldEdit formatPaint(const QString& text, int start, int end, const MdPainterMarkers& markers);

class SKERROW_APP_API PaneFormatBrush {
public:
    static constexpr qint64 kDoubleTapMs = 400;

    // The rich tap; the answer is whether the painter is armed afterwards.
    bool richTap(rich::WysController& controller);
    // The source tap: the edit to apply (a paint), else the status message of a copy; nothing
    // for an invalid selection.
    struct SourceTap {
        std::optional<MdFieldEdit> edit;
        QString message;
    };
    std::optional<SourceTap> sourceTap(const QString& text, int start, int end);
    // The rich editor's painter was disarmed (one use spent, Escape, the next tap).
    void onPainterDisarmed() { active_ = locked_ = false; }

    bool active() const { return active_; }
    bool locked() const { return locked_; }
    const std::optional<MdPainterMarkers>& markers() const { return markers_; }

private:
    bool active_ = false;
    bool locked_ = false;
    std::optional<qint64> lastTap_;
    std::optional<MdPainterMarkers> markers_;
};

}  // namespace skerrow
