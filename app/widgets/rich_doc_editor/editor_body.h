#pragma once

// The frame around the rich editor's view: the insets and scrollbar gap by window width,
// the quiet scrollbar, the loading card over a large note, and the mouse layer (link
// hover previews, the header's arrow cursor, Ctrl+wheel and pinch zoom, focus on press).

#include "core/editor/model/attribution.h"
#include "utils/app_api.h"
#include "utils/clock.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace skerrow::kit {
class DocumentEditorView;
struct DocumentPosition;
}  // namespace skerrow::kit

namespace skerrow::rich {

struct BodyInsets {
    double left = 0, top = 0, right = 0, bottom = 0;
    double scrollbarGap = 0;  // right of the scrollbar
    bool operator==(const BodyInsets&) const = default;
};

// By the window's width (not the editor's): a fixed page draws its own margins.
SKERROW_APP_API BodyInsets bodyInsets(double windowWidth, bool fixedPageMode, bool keyboardUp);

// The page colour (white when it does not parse) and the ink on it (the font colour, else
// black or white by the page's luminance; black with no page colour at all).
SKERROW_APP_API QColor bodyPageColor(const QString& paperHex);
SKERROW_APP_API QColor bodyInkColor(const QString& fontHex, const QString& paperHex);

// The scrollbar: thin until hovered, rounded, a faint ink thumb (none on a fixed page).
SKERROW_APP_API QString bodyScrollbarStyleSheet(const QColor& ink, bool fixedPageMode);

// "Loading document · 20.0 KB…" for a note of that many characters (no size for none).
SKERROW_APP_API QString loadingOverlayTitle(qsizetype markdownLength);
SKERROW_APP_API QString loadingOverlayNote();

// The card over a large note while it loads: the content behind is dimmed, a spinner
// turns beside the title and a note. It lets every mouse event through.
class SKERROW_APP_API LoadingOverlay : public QWidget {
    Q_OBJECT

public:
    explicit LoadingOverlay(QWidget* parent = nullptr);
    void setColors(const QColor& ink, const QColor& page);
    void setMarkdownLength(qsizetype length);
    QString title() const { return title_; }
    QRect cardRect() const;
    bool isDark() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QColor ink_ = Qt::black, page_ = Qt::white;
    QString title_;
    int spinTimer_ = 0;
    int angle_ = 0;
};

// A link under the mouse: its kind ("wiki" or "web"), target and visible text.
struct HoveredLink {
    QString type;
    QString target;
    QString text;
};

// "Wikilink: " or "URL: " and the text, with a "Target:" line when the two differ.
SKERROW_APP_API QString hoverLinkTooltipLabel(const QString& text, const QString& target, const QString& type);

// Set by an embedded block that takes a secondary press itself or opens its own menu: the
// editor body then leaves the focus where it is, and its next secondary release (and the
// menu that click would open) does nothing but clear it. One for the process.
SKERROW_APP_API bool& skipNextEditorTap();

class SKERROW_APP_API EditorBody : public QObject {
    Q_OBJECT

public:
    struct Host {
        std::function<bool()> fixedPageMode;
        std::function<QColor()> ink;
        std::function<QColor()> page;
        std::function<bool()> formatPainterArmed;
        std::function<bool()> linkMenuOpen;
        // The preview text of a linked note; none: only the tooltip.
        std::function<QCoro::Task<std::optional<QString>>(QString)> queryNotePreview;
        std::function<void(double)> zoomStep;
        std::function<void()> pinchStart;
        std::function<void(double)> pinchUpdate;
        std::function<void()> pinchEnd;
        // A left click (press and release in place, no modifier) on a link: its menu.
        std::function<void(QPointF viewportPoint, QPoint globalPoint)> linkClicked;
        // A right click opens the context menu: the selection toolbar keeps away meanwhile.
        std::function<void(bool)> suppressToolbar;
    };
    static constexpr qint64 kContextMenuToolbarMs = 500;

    static constexpr qint64 kWikiHoverMs = 600;
    static constexpr qint64 kWebHoverMs = 350;
    static constexpr int kPreviewChars = 500;

    EditorBody(QWidget& owner, Host host);
    ~EditorBody() override;

    // A new view of a new build: its insets, scrollbar and mouse layer.
    void attach(kit::DocumentEditorView& view);
    // Lets go of the view before it is destroyed: events its viewport sends while it goes
    // would otherwise reach a view that is half taken down.
    void detach();
    // Insets, scrollbar and colours again (the window or the look changed).
    void relayout();
    BodyInsets insets() const { return insets_; }
    // The body's width for embedded blocks; told on change.
    double viewportWidth() const { return viewportWidth_; }

    // The loading card: shown over the owner while a large note loads.
    void setLoading(bool loading, qsizetype markdownLength);
    LoadingOverlay* loadingOverlay() const { return overlay_; }

    // The link under a viewport point, if any.
    std::optional<HoveredLink> linkAt(const QPointF& viewportPoint) const;
    // The card or tooltip shown for a hovered link (none: nothing shown).
    QLabel* linkPreview() const;
    bool linkPreviewShown() const;
    void dismissLinkPreview();
    // The hover the mouse layer reacts to (tests drive it too).
    void hoverAt(const QPointF& viewportPoint, const QPoint& globalPoint);

signals:
    void viewportWidthChanged(double width);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPreview(const QString& text, const QPoint& at, bool card);
    QCoro::Task<void> askPreview(QString target, QPoint at, QString label);
    std::optional<Qt::CursorShape> cursorFor(const kit::DocumentPosition& p, const std::optional<kit::Attribution>& link);

    QWidget& owner_;
    Host host_;
    QPointer<kit::DocumentEditorView> view_;
    QObject* viewport_ = nullptr;  // compared only, never used: the view's viewport
    QPointer<LoadingOverlay> overlay_;
    QPointer<QLabel> preview_;
    BodyInsets insets_;
    double viewportWidth_ = 0;
    double pinchScale_ = 1.0;
    bool loading_ = false;
    std::optional<QString> hoveredKey_;
    std::optional<Clock::TimerId> hoverTimer_;
    std::optional<Clock::TimerId> toolbarTimer_;
    std::optional<QPointF> plainPress_;  // where a left press without modifiers went down
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::rich
