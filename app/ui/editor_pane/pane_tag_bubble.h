#pragma once

// The tag assistant's bubble over the lower right corner of the note: shown while the assistant
// has proposals, its buttons handed to the assistant (PaneSmartTags), made in the note's paper
// and ink, and stepping aside while an AI suggestion panel holds the keyboard (the bubble,
// drawn above the note, would cover the panel's buttons).

#include "ui/editor_pane/pane_state.h"
#include "utils/app_api.h"

#include <QMetaObject>
#include <QRect>
#include <functional>
#include <memory>

class QWidget;

namespace skerrow {

class PaneSmartTags;
class SmartTagBubble;

class SKERROW_APP_API PaneTagBubble {
public:
    struct Surface {
        QWidget* pane = nullptr;       // the bubble's parent, where the AI panels are looked for
        std::function<QRect()> area;   // the note's area in the pane
    };

    PaneTagBubble(PaneState& state, PaneSmartTags& tags, Surface surface);
    ~PaneTagBubble();
    PaneTagBubble(const PaneTagBubble&) = delete;
    PaneTagBubble& operator=(const PaneTagBubble&) = delete;

    // Shown, updated or taken away as the assistant's proposals and the AI panels stand now.
    void refresh();
    // Back in the corner after the note's area moved or grew.
    void place();
    // A new look: a bubble showing is made again in its colours.
    void restyled();
    SmartTagBubble* bubble() const { return bubble_; }

private:
    void drop();

    PaneState& state_;
    PaneSmartTags& tags_;
    Surface surface_;
    SmartTagBubble* bubble_ = nullptr;
    QMetaObject::Connection focusWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow
