#include "widgets/knowledge/organizer/organizer_fades.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <algorithm>

namespace skerrow {

ClockFadeIn::~ClockFadeIn() { timer_.stop(); }

void ClockFadeIn::start(QWidget* target) {
    if (target_ && target_ != target) finish();
    target_ = target;
    if (!target || !target->isVisible()) {
        finish();
        return;
    }
    if (!effect_) {
        effect_ = new QGraphicsOpacityEffect(target);
        target->setGraphicsEffect(effect_);  // the widget owns it
    }
    effect_->setOpacity(0);
    startMs_ = Clock::current().nowMs();
    scheduleStep();
}

void ClockFadeIn::scheduleStep() {
    // The last step lands on the end itself.
    const qint64 left = startMs_ + durationMs_ - Clock::current().nowMs();
    timer_.start(std::clamp<qint64>(left, 1, kStepMs), [this] { step(); });
}

double ClockFadeIn::opacity() const { return effect_ ? effect_->opacity() : 1.0; }

void ClockFadeIn::step() {
    const double t = double(Clock::current().nowMs() - startMs_) / double(durationMs_);
    if (t >= 1 || !target_ || !effect_) {
        finish();
        return;
    }
    effect_->setOpacity(std::clamp(t, 0.0, 1.0));
    scheduleStep();
}

void ClockFadeIn::finish() {
    timer_.stop();
    if (target_ && effect_ && target_->graphicsEffect() == effect_) target_->setGraphicsEffect(nullptr);  // deletes it
    effect_ = nullptr;
}

void OrganizerFades::showScreen(QWidget* screen, int key) {
    if (key == screenKey_) return;
    screenKey_ = key;
    screen_.start(screen);
}

void OrganizerFades::showTip(QLabel* tip, const QString& text) {
    if (tip->text() == text) return;
    const bool first = tip->text().isEmpty();
    tip->setText(text);
    tip->setAccessibleName(text);
    // The first tip comes in with its screen.
    if (!first) tip_.start(tip);
}

}  // namespace skerrow
