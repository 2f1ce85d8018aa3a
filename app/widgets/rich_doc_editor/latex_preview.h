#pragma once

// The LaTeX card: while the caret stands in a formula written as text (or a selection
// touches one), a small card under it shows the formula drawn. The card can be pinned
// (it then stays where it was put, through focus loss and caret moves), dragged while
// pinned, zoomed with Ctrl (or Meta) and the wheel or a pinch (0.6..4.0), and closed
// (its button, Escape or a click outside while unpinned). The card lives in the window.
// The rich editor finds formulas at its own selection; another text field (the Markdown
// source) gives the card its formula and rectangle through show().

#include "core/editor/latex_finder.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "widgets/math_renderer.h"

#include <QFrame>
#include <QJsonObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;

namespace skerrow::rich {

class RichDocEditor;

class LatexCard;

// What differs between the hosts of the card: its zoom range and wheel step, the formula's
// size at zoom 1, how a pinned card keeps inside the window, and whether Escape closes it
// while pinned.
struct LatexCardHost {
    double minScale = 0.6;
    double maxScale = 4.0;
    double wheelStep = 0;  // 0: a notch scales by 1.1 (0.9 down); else it adds (takes) this much
    double bodySize = 18;
    double pinnedInset = 12;
    double pinnedHeight = 0;  // counted below a pinned card's top; 0: the card's own height
    bool escapeClosesPinned = false;
    bool unpinCloses = false;  // the pin button pressed on a pinned card closes it

    static LatexCardHost richEditor() { return {}; }
    static LatexCardHost sourceField() { return {0.6, 3.0, 0.12, 22, 8, 300, true, true}; }
};

// A formula found under the pointer: where the card goes (window coordinates) and what it shows.
struct LatexPointerHit {
    QRectF rect;
    QString source;
    bool display = false;
};

class SKERROW_APP_API LatexPreview : public QObject {
    Q_OBJECT

public:
    static constexpr double kMinScale = 0.6;
    static constexpr double kMaxScale = 4.0;
    static constexpr double kBodySize = 18;

    explicit LatexPreview(RichDocEditor& editor);
    // A card over any text field, on the paper the function gives.
    LatexPreview(QWidget& field, std::function<QColor()> paper, LatexCardHost host = LatexCardHost::sourceField());
    ~LatexPreview() override;

    // The caret's rectangle in window coordinates; true when a show was scheduled.
    bool maybeShow(const QRectF& caretRect);
    void schedule(const QRectF& rect, const QString& source, bool display);
    void show(const QRectF& rect, const QString& source, bool display);
    // Removal after the next frame, resp. at once; both reset the zoom.
    void dismissLater();
    void dismissNow();

    // A press of the pointer in the field: find runs after the next frame and once more 40 ms
    // (on the application clock) later while no card shows; a hit shows the card as opened by
    // the pointer, a miss dismisses an unpinned card.
    void pointerDown(std::function<std::optional<LatexPointerHit>()> find);
    // The pointer left the field: a card the pointer did not open goes 120 ms later unless the
    // pointer is on it, pressing it, or its pin is being toggled.
    void pointerExit();
    // Removes an unpinned card and forgets the pointer's state; nothing while pinned.
    void dismiss();

    void togglePin();
    void close();  // the close button
    // Ctrl + wheel (downward when deltaY <= 0 in the toolkit's sense: Qt's angle delta < 0).
    void wheelZoom(bool down);
    void pinch(double factor);
    void dragBy(const QPointF& delta);

    bool isShown() const { return card_ != nullptr; }
    bool isPinned() const { return pinned_; }
    bool showScheduled() const { return scheduled_; }
    bool openedByPointer() const { return openedByPointer_; }
    bool hovering() const { return hovering_; }
    bool pressing() const { return pressing_; }
    bool pinToggleInProgress() const { return pinToggle_; }
    bool hideScheduled() const { return hide_.isActive(); }
    // The card's pointer events.
    void cardEntered();
    void cardLeft();
    void cardPressed();
    void cardReleased();
    double scale() const { return scale_; }
    const LatexCardHost& host() const { return host_; }
    double pixelSize() const { return host_.bodySize * scale_; }
    QPointF pinnedOffset() const { return offset_; }
    QString source() const { return source_; }
    bool display() const { return display_; }
    LatexCard* card() const { return card_; }
    // The card's rectangle in window coordinates as the layout places it.
    QRectF cardGeometry() const;
    void setRenderer(std::shared_ptr<MathRenderer> renderer) { renderer_ = std::move(renderer); }
    const MathRenderer& renderer() const { return *renderer_; }

    // Selection changes and focus moves of the editor.
    void onSelectionChanged();
    void onFocusLeft();

signals:
    void traced(const QJsonObject& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize windowSize() const;
    void place();
    void rebuild();
    void afterFrame(std::function<void()> step);
    QColor paper() const;

    RichDocEditor* editor_ = nullptr;  // none over another field
    QPointer<QWidget> field_;
    std::function<QColor()> paperOf_;
    LatexCardHost host_;
    std::shared_ptr<MathRenderer> renderer_;
    QPointer<LatexCard> card_;
    bool pinned_ = false;
    bool scheduled_ = false;
    std::optional<QRectF> pendingRect_;
    std::optional<QString> pendingSource_;
    bool pendingBlock_ = false;
    QPointF offset_{-1, -1};
    double scale_ = 1.0;
    QRectF rect_;
    QString source_;
    bool display_ = false;
    bool openedByPointer_ = false;
    bool hovering_ = false;
    bool pressing_ = false;
    bool pinToggle_ = false;
    Timer retry_;
    Timer hide_;
    Timer pinGuard_;
};

class SKERROW_APP_API LatexCard : public QFrame {
    Q_OBJECT

public:
    LatexCard(LatexPreview& preview, QWidget* parent, QColor paper, QColor ink);
    QToolButton* pinButton() const { return pin_; }
    QToolButton* closeButton() const { return close_; }
    QWidget* body() const { return body_; }
    void refresh();

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    LatexPreview& preview_;
    QColor ink_;
    QToolButton* pin_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* body_ = nullptr;
    QPointF dragFrom_;
};

}  // namespace skerrow::rich
