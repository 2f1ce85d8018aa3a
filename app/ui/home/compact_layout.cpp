#include "ui/home/compact_layout.h"

#include "config/s.h"
#include "utils/clock.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <algorithm>
#include <cmath>

namespace skerrow {

// ---- CompactPaneController ----

CompactPaneController::CompactPaneController(std::function<void()> changed, double value)
    : changed_(std::move(changed)), value_(value), from_(value), to_(value) {}

CompactPaneController::~CompactPaneController() { ++*generation_; }

void CompactPaneController::jump(double value) {
    ++*generation_;
    running_ = false;
    value_ = from_ = to_ = std::clamp(value, 0.0, 1.0);
    if (changed_) changed_();
}

void CompactPaneController::animateTo(double to) {
    to = std::clamp(to, 0.0, 1.0);
    if (running_ && to == to_) return;
    if (!running_ && value_ == to) return;
    ++*generation_;
    from_ = value_;
    to_ = to;
    durationMs_ = std::max<qint64>(1, qint64(std::llround(double(kDurationMs) * std::abs(to - from_))));
    startMs_ = Clock::current().nowMs();
    running_ = true;
    scheduleStep();
}

void CompactPaneController::scheduleStep() {
    Clock::current().schedule(kStepMs, [this, weak = std::weak_ptr<quint64>(generation_), at = *generation_] {
        const std::shared_ptr<quint64> g = weak.lock();
        if (!g || *g != at) return;
        step();
    });
}

void CompactPaneController::step() {
    const double t = double(Clock::current().nowMs() - startMs_) / double(durationMs_);
    if (t >= 1 || (mayRun_ && !mayRun_())) {
        running_ = false;
        value_ = to_;
    } else {
        value_ = from_ + (to_ - from_) * std::max(0.0, t);
    }
    if (changed_) changed_();
    if (running_) scheduleStep();
}

// ---- the scrim ----

namespace {

class Scrim final : public QWidget {
public:
    Scrim(std::function<void()> tapped, QWidget* parent) : QWidget(parent), tapped_(std::move(tapped)) {
        setObjectName(QStringLiteral("compactScrim"));
        setCursor(Qt::PointingHandCursor);
        retranslate();
    }
    void setOpacity(double opacity) {
        if (opacity == opacity_) return;
        opacity_ = opacity;
        update();
    }
    double opacity() const { return opacity_; }
    void retranslate() { setAccessibleName(localized(QStringLiteral("Back to the note"), QStringLiteral("返回笔记"))); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(255 * opacity_))));
    }
    void mousePressEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && tapped_) tapped_();
    }
    // Shown only while the panes move: named in the language of that moment.
    void showEvent(QShowEvent* event) override {
        retranslate();
        QWidget::showEvent(event);
    }

private:
    std::function<void()> tapped_;
    double opacity_ = 0;
};

QSize smartMin(const QWidget* w) {
    QSize s = w->minimumSizeHint().expandedTo(QSize(0, 0));
    const QSize set = w->minimumSize();
    if (set.width() > 0) s.setWidth(set.width());
    if (set.height() > 0) s.setHeight(set.height());
    return s;
}

}  // namespace

// ---- CompactLayout ----

CompactLayout::CompactLayout(QSplitter* split, QWidget* sidebar, QWidget* editor, Hooks hooks, QWidget* parent)
    : QWidget(parent),
      split_(split),
      sidebar_(sidebar),
      editor_(editor),
      scrim_(new Scrim([this] { tappedScrim(); }, this)),
      hooks_(std::move(hooks)),
      controller_([this] {
          place();
          if (!moving()) settled();
      }) {
    setObjectName(QStringLiteral("compactLayout"));
    split_->setParent(this);
    split_->show();
    scrim_->hide();
    // A slide stops at its end while the stack is hidden or the desktop asks for less motion.
    controller_.setMayRun([this] { return mayAnimate(); });
    qApp->installEventFilter(this);
}

CompactLayout::~CompactLayout() {
    if (qApp) qApp->removeEventFilter(this);
}

void CompactLayout::setMorePanel(QWidget* more) {
    more_ = more;
    if (!more) return;
    more->setParent(this);
    more->hide();
    place();
}

QWidget* CompactLayout::scrim() const { return scrim_; }

bool CompactLayout::moving() const { return claimed_ || controller_.running() || (value() > 0 && value() < 1); }

bool CompactLayout::mayAnimate() const { return isVisible() && QApplication::isEffectEnabled(Qt::UI_General); }

void CompactLayout::follow(bool narrow, bool listShown, bool more) {
    const bool entering = narrow != narrow_;
    const bool changed = listShown != listShown_;
    if (!moving()) {
        restMin_ = restHint(true);
        restHint_ = restHint(false);
    }
    narrow_ = narrow;
    listShown_ = listShown;
    moreShown_ = more;
    const double target = listShown ? 1 : 0;
    if (!narrow || entering) {
        abandonDrag();
        controller_.jump(target);
        if (!narrow) restoreSplitterSizes();
        settled();
        return;
    }
    if (claimed_ && !abandoned_) {
        if (!changed) {
            place();
            return;
        }
        abandonDrag();
    }
    if (mayAnimate()) controller_.animateTo(target);
    else if (controller_.value() != target || controller_.running()) controller_.jump(target);
    place();
    if (!moving()) settled();
}

void CompactLayout::settled() {
    place();
    updateGeometry();
}

void CompactLayout::restoreSplitterSizes() {
    if (!sizesTouched_) return;
    sizesTouched_ = false;
    const int w = hooks_.sidebarWidth ? hooks_.sidebarWidth() : split_->sizes().value(0);
    split_->setSizes({w, std::max(0, width() - w - split_->handleWidth())});
}

void CompactLayout::place() {
    const int w = width();
    const int h = height();
    auto* scrim = static_cast<Scrim*>(scrim_);
    if (!narrow_) {
        scrim->hide();
        if (more_) more_->hide();
        if (editor_) editor_->show();
        if (sidebar_) sidebar_->setVisible(listShown_);
        split_->show();
        split_->setGeometry(rect());
        relayoutSplitter();
        return;
    }
    if (!moving()) {
        scrim->hide();
        const bool more = listShown_ && moreShown_ && more_;
        if (more_) more_->setVisible(more);
        split_->setVisible(!more);
        if (more) {
            more_->setGeometry(rect());
            more_->raise();
            return;
        }
        if (sidebar_) sidebar_->setVisible(listShown_);
        if (editor_) editor_->setVisible(!listShown_);
        split_->setGeometry(rect());
        relayoutSplitter();
        return;
    }
    const double v = controller_.value();
    const int editorX = int(std::lround(compactSlideCurve(v) * w));
    if (editor_) editor_->show();
    split_->show();
    if (moreShown_ && more_) {
        if (sidebar_) sidebar_->hide();
        split_->setGeometry(editorX, 0, w, h);
        more_->show();
        more_->setGeometry(editorX - w, 0, w, h);
    } else {
        if (more_) more_->hide();
        if (sidebar_ && sidebar_->isHidden()) {
            sidebar_->show();
            relayoutSplitter();
        }
        const int handle = split_->handleWidth();
        const int listW = std::max(w, sidebar_ ? sidebar_->minimumWidth() : 0);
        split_->setGeometry(editorX - handle - listW, 0, listW + handle + w, h);
        if (split_->sizes() != QList<int>{listW, w}) split_->setSizes({listW, w});
        sizesTouched_ = true;
    }
    const double opacity = compactScrimOpacity(v);
    scrim->setVisible(opacity > 0 && editorX < w);
    if (scrim->isVisible()) {
        scrim->setGeometry(editorX, 0, w - editorX, h);
        scrim->setOpacity(opacity);
        scrim->raise();
    }
    if (moreShown_ && more_) more_->raise();
}

void CompactLayout::relayoutSplitter() {
    // The splitter shares its width out again when it hears of a child shown or hidden, which
    // it is told later; the panes are placed now.
    QCoreApplication::sendPostedEvents(split_, QEvent::LayoutRequest);
}

QSize CompactLayout::restHint(bool minimum) const {
    QSize s(0, 0);
    for (const QWidget* w : {static_cast<const QWidget*>(split_), static_cast<const QWidget*>(more_.data())})
        if (w && !w->isHidden()) s = s.expandedTo(minimum ? smartMin(w) : w->sizeHint());
    return s;
}

QSize CompactLayout::sizeHint() const { return moving() ? restHint_ : restHint(false); }

QSize CompactLayout::minimumSizeHint() const { return moving() ? restMin_ : restHint(true); }

bool CompactLayout::event(QEvent* event) {
    // A child's size wishes changed (this stack has no layout of its own to hear it).
    if (event->type() == QEvent::LayoutRequest && !moving()) updateGeometry();
    return QWidget::event(event);
}

void CompactLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CompactLayout::tappedScrim() {
    if (!narrow_ || !listShown_) return;
    if (hooks_.setListShown) hooks_.setListShown(false);
}

// ---- the edge drags ----

void CompactLayout::resetDrag() {
    pending_ = false;
    claimed_ = false;
    abandoned_ = false;
    pressWidget_ = nullptr;
    samples_.clear();
}

void CompactLayout::abandonDrag() {
    if (!claimed_) {
        pending_ = false;
        return;
    }
    // The rest of the gesture is swallowed; its release does nothing.
    abandoned_ = true;
    drag_.end(0);
}

void CompactLayout::cancelPress() {
    QWidget* w = pressWidget_;
    if (!w) return;
    // Far outside anything: a button under the press does not click, a selection ends.
    const QPointF away(-100000, -100000);
    QMouseEvent release(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    cancelling_ = true;
    QCoreApplication::sendEvent(w, &release);
    cancelling_ = false;
}

double CompactLayout::releaseVelocity() const {
    if (samples_.size() < 2) return 0;
    const qint64 now = Clock::current().nowMs();
    const Sample& last = samples_.back();
    if (now - last.ms > kStillMs) return 0;
    const Sample* first = &samples_.front();
    for (const Sample& s : samples_)
        if (last.ms - s.ms <= kVelocityWindowMs) {
            first = &s;
            break;
        }
    const qint64 dt = last.ms - first->ms;
    return dt > 0 ? (last.x - first->x) * 1000.0 / double(dt) : 0;
}

bool CompactLayout::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
    if (cancelling_ || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w != this && !isAncestorOf(w)) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = mapFromGlobal(mouse->globalPosition());

    // A drag whose release went elsewhere (a popup, another window) ends at rest.
    if (claimed_ && ((type == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) ||
                     (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton)))
        finishDrag(0);

    if (type == QEvent::MouseButtonPress) {
        if (pending_ || claimed_) return claimed_;
        // Heard only while the editor panel shows.
        if (!narrow_ || listShown_ || mouse->button() != Qt::LeftButton || w == scrim_) return false;
        const double x = at.x();
        if (!(x < CompactPaneDrag::kLeftEdge || x > width() - CompactPaneDrag::kRightEdge)) return false;
        pending_ = true;
        pressWidget_ = w;
        pressPos_ = at;
        return false;
    }

    if (type == QEvent::MouseMove) {
        if (claimed_) {
            mouse->accept();
            if (abandoned_) return true;
            const double dx = at.x() - lastX_;
            lastX_ = at.x();
            samples_.push_back({Clock::current().nowMs(), at.x()});
            while (samples_.size() > 2 && samples_.back().ms - samples_.front().ms > kVelocityWindowMs) samples_.pop_front();
            const double before = controller_.value();
            const double v = drag_.update(dx);
            if (v != before) controller_.jump(v);
            return true;
        }
        if (!pending_) return false;
        if (!(mouse->buttons() & Qt::LeftButton)) {
            resetDrag();
            return false;
        }
        const QPointF d = at - pressPos_;
        const double slop = QApplication::startDragDistance();
        if (std::abs(d.x()) > slop && std::abs(d.x()) > std::abs(d.y())) {
            const bool left = pressPos_.x() < CompactPaneDrag::kLeftEdge;
            // From the right edge only a leftward drag is this stack's; a rightward one selects.
            if (!left && d.x() > 0) {
                resetDrag();
                return false;
            }
            claimed_ = true;
            pending_ = false;
            cancelPress();
            drag_.start(pressPos_.x(), width(), controller_.value());
            // The pane follows the pointer from the press on.
            lastX_ = pressPos_.x();
            const double v = drag_.update(at.x() - lastX_);
            lastX_ = at.x();
            samples_.push_back({Clock::current().nowMs(), at.x()});
            controller_.jump(v);
            mouse->accept();
            return true;
        }
        if (std::abs(d.y()) > slop) resetDrag();  // a vertical drag is the editor's
        return false;
    }

    // Release.
    if (!claimed_) {
        if (pending_) resetDrag();
        return false;
    }
    mouse->accept();
    finishDrag(releaseVelocity());
    return true;
}

void CompactLayout::finishDrag(double velocity) {
    if (abandoned_) {
        resetDrag();
        if (!moving()) settled();
        return;
    }
    const CompactPaneDrag::Release release = drag_.end(velocity);
    resetDrag();
    switch (release) {
    case CompactPaneDrag::Release::openList:
        if (hooks_.setListShown) hooks_.setListShown(true);
        // The page's state follows at once; without a page, the stack opens by itself.
        if (!listShown_) follow(narrow_, true, moreShown_);
        break;
    case CompactPaneDrag::Release::closeList:
        if (mayAnimate()) controller_.animateTo(0);
        else controller_.jump(0);
        break;
    case CompactPaneDrag::Release::toggleToolbox:
        if (hooks_.toggleToolbox) hooks_.toggleToolbox();
        break;
    case CompactPaneDrag::Release::none:
        break;
    }
    if (!moving()) settled();
}

}  // namespace skerrow
