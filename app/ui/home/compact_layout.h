#pragma once

// The narrow layout's one-pane stack. Below 635 px the list pane (the sidebar column or the
// more panel) and the editor panel take the whole width one at a time and slide sideways
// against each other: a value from 0 (editor shown) to 1 (list shown) moves over 280 ms for
// the whole way on the clock facility, and both panes follow it through an ease-out cubic, the
// editor shifted right by the curved value times the width and the list left by the rest. A
// black scrim of 0.35 times the value dims the editor while they move; a click on it sends the
// list out again. While the editor shows, a mouse drag that starts less than 40 px from the
// left edge pulls the list in (CompactPaneDrag decides the release), and a quick leftward one
// within 55 px of the right edge toggles the toolbox. With Qt's general UI effects off (the
// desktop's reduced motion) or hidden, the panes take their places at once.
//
// The widgets are live throughout: the splitter that holds the sidebar and the editor area is
// laid out twice the width wide and shifted while they slide, the more panel lies over it.
// In the wide layout the splitter fills the stack and the value only follows the state.

#include "ui/home/compact_pane_drag.h"
#include "utils/app_api.h"

#include <QPointer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>

class QSplitter;

namespace skerrow {

// A value from 0 to 1 moved at a fixed speed (the whole way in kDurationMs, a part of it in
// that part of the time, as a reversal halfway takes half the time) on the clock facility, so
// that tests advance it by hand. Its steps are never cancelled on the clock, only disowned.
class SKERROW_APP_API CompactPaneController {
public:
    static constexpr qint64 kDurationMs = 280;
    static constexpr qint64 kStepMs = 16;

    explicit CompactPaneController(std::function<void()> changed, double value = 0);
    ~CompactPaneController();
    CompactPaneController(const CompactPaneController&) = delete;
    CompactPaneController& operator=(const CompactPaneController&) = delete;

    double value() const { return value_; }
    double target() const { return to_; }
    bool running() const { return running_; }
    // From where it stands towards `to` (0 or 1); nothing when it is there.
    void animateTo(double to);
    // Set without motion (a motion under way stops); a drag moves it so.
    void jump(double value);
    // Told before each step: false ends the motion at its target at once.
    void setMayRun(std::function<bool()> mayRun) { mayRun_ = std::move(mayRun); }

private:
    void scheduleStep();
    void step();

    std::function<void()> changed_;
    std::function<bool()> mayRun_;
    double value_ = 0;
    double from_ = 0;
    double to_ = 0;
    qint64 startMs_ = 0;
    qint64 durationMs_ = 0;
    bool running_ = false;
    std::shared_ptr<quint64> generation_ = std::make_shared<quint64>(0);
};

class SKERROW_APP_API CompactLayout : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // A drag released past the thresholds (true) or a click on the scrim (false).
        std::function<void(bool listShown)> setListShown;
        // A quick leftward drag from the right edge.
        std::function<void()> toggleToolbox;
        // The sidebar's width to give back to the splitter in the wide layout.
        std::function<int()> sidebarWidth;
    };

    // Takes the splitter (its first child the sidebar column, its second the editor area) as
    // its own child.
    CompactLayout(QSplitter* split, QWidget* sidebar, QWidget* editor, Hooks hooks, QWidget* parent = nullptr);
    ~CompactLayout() override;

    // The more panel, shown in the list pane's place; taken as a child.
    void setMorePanel(QWidget* more);
    // The state asked for. In the narrow layout a change of the pane slides there (from where
    // the panes stand, so a second change reverses a slide); entering either layout, and any
    // change in the wide one, moves the value without motion.
    void follow(bool narrow, bool listShown, bool more);

    bool narrow() const { return narrow_; }
    bool listShown() const { return listShown_; }
    double value() const { return controller_.value(); }
    // Both panes are on screen: sliding, or held by a drag.
    bool moving() const;
    bool dragging() const { return claimed_; }
    QWidget* scrim() const;
    // The widgets laid out: the pane(s) on screen and the splitter's place.
    QSplitter* splitter() const { return split_; }

    static constexpr double kScrimMax = 0.35;
    // Samples of a drag older than this do not count towards its release velocity, and a drag
    // held still this long before its release is released at rest.
    static constexpr qint64 kVelocityWindowMs = 100;
    static constexpr qint64 kStillMs = 40;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void restoreSplitterSizes();
    void relayoutSplitter();
    bool mayAnimate() const;
    QSize restHint(bool minimum) const;
    void settled();
    void abandonDrag();
    void finishDrag(double velocity);
    void resetDrag();
    double releaseVelocity() const;
    void cancelPress();
    void tappedScrim();

    QSplitter* split_;
    QPointer<QWidget> sidebar_;
    QPointer<QWidget> editor_;
    QPointer<QWidget> more_;
    QWidget* scrim_;
    Hooks hooks_;
    CompactPaneController controller_;
    bool narrow_ = false;
    bool listShown_ = false;
    bool moreShown_ = false;
    bool sizesTouched_ = false;
    QSize restMin_;
    QSize restHint_;

    // The drag: a left press in an edge zone is pending until it moves sideways by the drag
    // distance (then claimed: the widget under it gets a release far away, the rest of the drag
    // is this stack's) or otherwise.
    CompactPaneDrag drag_;
    bool pending_ = false;
    bool claimed_ = false;
    bool abandoned_ = false;
    bool cancelling_ = false;
    QPointer<QWidget> pressWidget_;
    QPointF pressPos_;
    double lastX_ = 0;
    struct Sample {
        qint64 ms;
        double x;
    };
    std::deque<Sample> samples_;
};

}  // namespace skerrow
