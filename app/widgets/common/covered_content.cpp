#include "widgets/common/covered_content.h"

#include "widgets/common/modal_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace skerrow {

namespace {

const char* const kStandinProperty = "_skerrow_covered_standin";

// The picture of what is hidden, painted in its place (scaled when the cover is resized).
class StandinPicture final : public QWidget {
public:
    StandinPicture(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
        setProperty(kStandinProperty, true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), picture_);
    }

private:
    QPixmap picture_;
};

}  // namespace

CoveredContent* CoveredContent::follow(QWidget* cover, Standin standin) {
    if (!cover) return nullptr;
    return new CoveredContent(cover, standin);
}

CoveredContent::CoveredContent(QWidget* cover, Standin standin) : QObject(cover), cover_(cover), standin_(standin) {
    cover->installEventFilter(this);
    if (!cover->isHidden()) coverNow();
}

// A cover deleted while it shows gives back what it covered.
CoveredContent::~CoveredContent() { uncover(); }

QList<QWidget*> CoveredContent::hidden() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& w : hidden_)
        if (w && covering_) out << w.data();
    return out;
}

void CoveredContent::coverNow() {
    QWidget* parent = cover_ ? cover_->parentWidget() : nullptr;
    if (covering_ || !parent) return;
    covering_ = true;
    const QRect area = cover_->geometry();
    QList<QWidget*> under;
    for (QObject* child : parent->children()) {
        if (child == cover_) break;  // what comes later in the list lies over the cover
        auto* w = qobject_cast<QWidget*>(child);
        // Other layers keep their own showing and hiding; a dismissed one must not come back.
        if (!w || w->isWindow() || w->isHidden() || qobject_cast<ModalOverlay*>(w) ||
            w->property(kStandinProperty).toBool())
            continue;
        if (area.contains(w->geometry())) under << w;
    }
    if (standin_ == Standin::picture && !under.isEmpty() && !area.isEmpty()) {
        // One picture of them all, in their stacking order over the parent's background.
        const qreal ratio = parent->devicePixelRatioF();
        QPixmap picture(area.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(parent->palette().color(parent->backgroundRole()));
        {
            QPainter p(&picture);
            for (QWidget* w : std::as_const(under))
                w->render(&p, w->pos() - area.topLeft(), QRegion(),
                          QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        // Right over the topmost of them: a layer between them and the cover stays over it.
        const QObjectList siblings = parent->children();
        QWidget* above = cover_;
        for (qsizetype i = siblings.indexOf(under.last()) + 1; i < siblings.size(); ++i)
            if (auto* sw = qobject_cast<QWidget*>(siblings[i]); sw && !sw->isWindow()) {
                above = sw;
                break;
            }
        auto* s = new StandinPicture(picture, parent);
        s->setGeometry(area);
        s->stackUnder(above);
        s->show();
        standinWidget_ = s;
    }
    for (QWidget* w : std::as_const(under)) {
        w->installEventFilter(this);
        w->hide();
        hidden_ << w;
    }
}

void CoveredContent::uncover() {
    if (!covering_) return;
    covering_ = false;
    delete standinWidget_.data();
    const QList<QPointer<QWidget>> hidden = std::exchange(hidden_, {});
    for (const QPointer<QWidget>& w : hidden) {
        if (!w) continue;
        w->removeEventFilter(this);
        w->show();
    }
}

bool CoveredContent::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == cover_) {
        // A minimised window hides and shows its children by itself: nothing changes then.
        if (type == QEvent::Show && !event->spontaneous())
            coverNow();
        else if (type == QEvent::Hide && !event->spontaneous())
            uncover();
        // The picture stays under the cover at the cover's size (the window was resized).
        else if ((type == QEvent::Resize || type == QEvent::Move) && standinWidget_)
            standinWidget_->setGeometry(cover_->geometry());
    } else if (covering_ && type == QEvent::Show && !event->spontaneous()) {
        // Shown again by its own code while covered: hidden again once that has run.
        QPointer<QWidget> w = qobject_cast<QWidget*>(watched);
        QTimer::singleShot(0, this, [this, w] {
            if (covering_ && w && !w->isHidden()) w->hide();
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace skerrow
