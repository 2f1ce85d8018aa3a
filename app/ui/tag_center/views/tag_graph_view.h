#pragma once

// The tag map: every live tag as a chip and an arrow from parent to child for each manual link
// and each pending or active inferred one, painted by one widget under a pan-and-zoom transform.
// Two modes: hierarchy (the layered engine, unlinked tags in a grid below) and force (a force
// simulation started from the hierarchy and stepped every 16 ms on the clock until calm, tags
// dragged and pinned). It fits after every layout, centres a tag for the search, fades what is
// not related to the focused tag, and shows the statistics with a health check. Its public
// operations are for the page that hosts it. Timers stop while it is hidden.

#include "core/layout/force_simulation.h"
#include "core/tags/tag_map_logic.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QTransform>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace skerrow {

class TagServiceV2;
class VaultSession;

class SKERROW_APP_API TagGraphView : public QWidget {
    Q_OBJECT
public:
    enum class Mode { hierarchy, force };

    struct Inputs {
        // The open vault's tag service, asked at each layout; none: no tags.
        std::function<TagServiceV2*()> tags;
        // For the tag's context menu; none: only the pin entries.
        std::weak_ptr<VaultSession> session;
        std::function<void(const QString& tagId)> onEditStyle;
        std::function<void(const QString& tagId)> onFilterNotes;
        // Notes per tag name (the tag or a descendant); a missing name counts 0.
        QHash<QString, int> noteCounts;
    };

    explicit TagGraphView(Inputs inputs, QWidget* parent = nullptr);
    ~TagGraphView() override;

    // ---- for the host ----
    void refreshLayout();
    void switchToForce() { switchMode(Mode::force); }
    void switchToHierarchy() { switchMode(Mode::hierarchy); }
    void toggleSearch();
    void centerOnTag(const QString& tagId);
    void fitToView();
    void resetPins();
    bool hasPinnedNodes() const;
    int nodeCount() const { return int(layout_.positions.size()); }
    void setNoteCounts(QHash<QString, int> counts);

    // ---- state (tests, the walk) ----
    Mode mode() const { return mode_; }
    const LayoutResult& layout() const { return layout_; }
    QTransform viewTransform() const { return transform_; }
    std::optional<QString> focusedTag() const { return focused_; }
    QStringList related() const { return related_; }
    QStringList matches() const { return matches_; }
    int matchIndex() const { return matchIndex_; }
    bool searchVisible() const;
    bool statsVisible() const { return statsVisible_; }
    const tagmap::TagStats& stats() const { return stats_; }
    bool physicsRunning() const { return physics_.isActive(); }
    bool animating() const { return animation_.isActive(); }
    bool dragging() const { return dragging_; }
    ForceSimulation* simulation() const { return sim_.get(); }
    QLineEdit* searchField() const { return search_; }
    QToolButton* statsButton() const { return statsButton_; }
    // Where a tag's box is on screen, or an empty box.
    QRectF boxOnScreen(const QString& tagId) const;
    QString pinHint() const { return hint_; }
    QList<LayoutRoutedEdge> edgesForPaint() const;

    void togglePin(const QString& tagId);
    void setFocusedTag(std::optional<QString> tagId);
    void nextMatch();
    void prevMatch();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void switchMode(Mode mode);
    void computeLayout();
    void startPhysics();
    void ensurePhysicsRunning();
    void physicsTick();
    void animateTo(const QTransform& target);
    void afterFrame(std::function<void(TagGraphView*)> step);
    void performSearch(const QString& text);
    void closeSearch();
    void showMenu(const QString& tagId, QPoint globalPos);
    void showHint(const QString& text);
    void retranslate();
    void placeChildren();
    std::optional<QString> tagAt(const QPointF& screen) const;
    QPointF offset() const { return tagmap::contentOffset(layout_.bounds); }
    QPixmap chipFor(const QString& tagId);
    TagServiceV2* service() const { return in_.tags ? in_.tags() : nullptr; }

    Inputs in_;
    Mode mode_ = Mode::hierarchy;
    LayoutResult layout_;
    QHash<QString, QSizeF> sizes_;
    QHash<QString, QString> names_;
    QHash<QString, int> parentCounts_;
    std::unique_ptr<ForceSimulation> sim_;
    Timer physics_;
    Timer animation_;
    QTransform transform_;
    QTransform animFrom_, animTo_;
    qint64 animElapsed_ = 0;
    bool fitPending_ = true;
    bool hintShown_ = false;
    QString hint_;
    Timer hintTimer_;
    std::optional<int> lastWidth_;
    std::optional<QString> hovered_, focused_;
    QStringList related_;
    QStringList matches_;
    int matchIndex_ = 0;
    bool statsVisible_ = true;
    tagmap::TagStats stats_;
    int statsFor_ = -1;
    // Pointer gestures.
    std::optional<QString> dragCandidate_;
    double dragDistance_ = 0;
    bool dragging_ = false;
    bool panning_ = false;
    bool pressMoved_ = false;
    QPointF lastPos_;
    QHash<QString, QPixmap> chips_;

    QWidget* searchBar_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* counter_ = nullptr;
    QToolButton* prev_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* close_ = nullptr;
    QToolButton* statsButton_ = nullptr;
    QToolButton* focusChip_ = nullptr;
};

}  // namespace skerrow
