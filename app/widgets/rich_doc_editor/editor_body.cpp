#include "widgets/rich_doc_editor/editor_body.h"

#include <QTimer>

#include "config/s.h"
#include "core/editor/blocks/note_header_footer.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/editor_kit/editor_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsBlurEffect>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace skerrow::rich {

bool& skipNextEditorTap() {
    static bool skip = false;
    return skip;
}

namespace {

const QString kTag = QStringLiteral("RichDocEditor");

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(std::clamp(a, 0.0, 1.0));
    return c;
}

QColor parsed(const QString& hex) { return hex.trimmed().isEmpty() ? QColor() : QColor::fromString(hex.trimmed()); }

// c at opacity a laid over base.
QColor blend(const QColor& c, double a, const QColor& base) {
    return QColor::fromRgbF(float(c.redF() * a + base.redF() * (1 - a)), float(c.greenF() * a + base.greenF() * (1 - a)),
                            float(c.blueF() * a + base.blueF() * (1 - a)));
}

bool isLink(const kit::Attribution& a) {
    return a.kind() == kit::AttributionKind::link || a.kind() == kit::AttributionKind::wikiLink;
}

}  // namespace

BodyInsets bodyInsets(double w, bool fixedPageMode, bool keyboardUp) {
    if (fixedPageMode) return {};
    BodyInsets in;
    if (w >= 960) in.left = 60, in.right = 48;
    else if (w >= 600) in.left = 28, in.right = 24;
    else in.left = 14, in.right = 10;
    in.top = 20;
    in.bottom = w >= 600 ? 48 : (keyboardUp ? 12 : 24);
    in.scrollbarGap = w >= 600 ? 16 : 0;
    return in;
}

QColor bodyPageColor(const QString& paperHex) {
    const QColor c = parsed(paperHex);
    return c.isValid() ? c : QColor(Qt::white);
}

QColor bodyInkColor(const QString& fontHex, const QString& paperHex) {
    if (const QColor c = parsed(fontHex); c.isValid()) return c;
    if (paperHex.trimmed().isEmpty()) return Qt::black;
    return relativeLuminance(bodyPageColor(paperHex)) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

QString bodyScrollbarStyleSheet(const QColor& ink, bool fixedPageMode) {
    const auto shown = [&](double a) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(a);
    };
    const auto thumb = [&](double a) { return fixedPageMode ? QStringLiteral("transparent") : shown(a); };
    // Thin and faint; wider and darker while the mouse is on it.
    return QStringLiteral(
               "QScrollBar:vertical{background:transparent;width:10px;margin:6px 2px 6px 2px;}"
               "QScrollBar::handle:vertical{background:%1;min-height:24px;border-radius:3px;margin:0 2px 0 2px;}"
               "QScrollBar::handle:vertical:hover,QScrollBar::handle:vertical:pressed{background:%2;border-radius:5px;margin:0;}"
               "QScrollBar:horizontal{background:transparent;height:10px;margin:2px 6px 2px 6px;}"
               // A zoomed page wider than the view scrolls sideways on paper too.
               "QScrollBar::handle:horizontal{background:%3;min-width:24px;border-radius:3px;margin:2px 0 2px 0;}"
               "QScrollBar::handle:horizontal:hover,QScrollBar::handle:horizontal:pressed{background:%4;border-radius:5px;margin:0;}"
               "QScrollBar::add-line,QScrollBar::sub-line{width:0;height:0;border:none;background:none;}"
               "QScrollBar::add-page,QScrollBar::sub-page{background:none;}")
        .arg(thumb(0.18), thumb(0.32), shown(0.18), shown(0.32));
}

QString loadingOverlayTitle(qsizetype markdownLength) {
    const double kb = double(markdownLength) / 1024.0;
    const QString size = kb > 0 ? QStringLiteral(" · %1 KB").arg(kb, 0, 'f', 1) : QString();
    return localizedOrEnglish(QStringLiteral("Loading document"), QStringLiteral("正在加载文档")) + size +
           QStringLiteral("…");
}

QString loadingOverlayNote() {
    return localizedOrEnglish(QStringLiteral("Large documents may take a few seconds to load on first open."),
                              QStringLiteral("首次打开大文档可能需要几秒，加载完成后会自动显示内容。"));
}

QString hoverLinkTooltipLabel(const QString& text, const QString& target, const QString& type) {
    const QString shown = text.trimmed().isEmpty() ? target : text;
    QString label = (type == QLatin1String("wiki") ? QStringLiteral("Wikilink: ") : QStringLiteral("URL: ")) + shown;
    if (shown != target && !target.isEmpty()) label += QStringLiteral("\nTarget: ") + target;
    return label;
}

// ---- loading card ----------------------------------------------------------------------

LoadingOverlay::LoadingOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("editorLoadingOverlay"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("Loading document"), QStringLiteral("正在加载文档")));
    title_ = loadingOverlayTitle(0);
}

void LoadingOverlay::setColors(const QColor& ink, const QColor& page) {
    ink_ = ink;
    page_ = page;
    update();
}

void LoadingOverlay::setMarkdownLength(qsizetype length) {
    title_ = loadingOverlayTitle(length);
    setAccessibleDescription(title_);
    update();
}

bool LoadingOverlay::isDark() const { return relativeLuminance(page_) < 0.35; }

QRect LoadingOverlay::cardRect() const {
    const int w = std::max(0, std::min(460, width() - 48));
    const int textWidth = std::max(40, w - 18 - 18 - 22 - 14);
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    QFont noteFont = font();
    noteFont.setPixelSize(13);
    const QFontMetricsF tm(titleFont), nm(noteFont);
    const double titleH = tm.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, title_).height();
    const double noteH = nm.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, loadingOverlayNote()).height();
    const int h = int(std::ceil(16 + std::max(22.0, titleH + 6 + noteH) + 14));
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void LoadingOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    p.fillRect(rect(), dark ? withAlpha(Qt::black, 0.18) : withAlpha(Qt::white, 0.28));

    const QRect card = cardRect();
    // A soft shadow under the card, 12 px down.
    for (int i = 0; i < 8; ++i) {
        const double spread = 2 + i * 3;
        QPainterPath shadow;
        shadow.addRoundedRect(QRectF(card).translated(0, 12).adjusted(-spread, -spread, spread, spread), 14 + spread,
                              14 + spread);
        p.fillPath(shadow, withAlpha(Qt::black, (dark ? 0.35 : 0.10) / 8.0));
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(path, withAlpha(blend(ink_, dark ? 0.10 : 0.06, page_), 0.94));
    p.setPen(QPen(withAlpha(ink_, dark ? 0.22 : 0.14), 1));
    p.drawPath(path);

    // Spinner, then the title and the note beside it.
    const QRectF spin(card.left() + 18 + 1.3, card.top() + 16 + 1.3, 22 - 2.6, 22 - 2.6);
    p.setPen(QPen(withAlpha(ink_, 0.88), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(spin, -angle_ * 16, 270 * 16);
    const double x = card.left() + 18 + 22 + 14;
    const double textWidth = card.right() - 18 - x;
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(withAlpha(ink_, 0.92));
    QRectF titleRect(x, card.top() + 16, textWidth, 1e4);
    titleRect = p.boundingRect(titleRect, Qt::TextWordWrap, title_);
    p.drawText(titleRect, Qt::TextWordWrap, title_);
    QFont noteFont = font();
    noteFont.setPixelSize(13);
    p.setFont(noteFont);
    p.setPen(withAlpha(ink_, 0.7));
    p.drawText(QRectF(x, titleRect.bottom() + 6, textWidth, 1e4), Qt::TextWordWrap, loadingOverlayNote());
}

void LoadingOverlay::showEvent(QShowEvent*) {
    if (!spinTimer_) spinTimer_ = startTimer(33);
}

void LoadingOverlay::hideEvent(QHideEvent*) {
    if (spinTimer_) killTimer(spinTimer_);
    spinTimer_ = 0;
}

void LoadingOverlay::timerEvent(QTimerEvent* event) {
    if (event->timerId() != spinTimer_) return QWidget::timerEvent(event);
    angle_ = (angle_ + 12) % 360;
    update();
}

// ---- the body ----------------------------------------------------------------------------

EditorBody::EditorBody(QWidget& owner, Host host) : QObject(&owner), owner_(owner), host_(std::move(host)) {
    owner_.installEventFilter(this);
}

EditorBody::~EditorBody() {
    *alive_ = false;
    if (hoverTimer_) Clock::current().cancel(*hoverTimer_);
    if (toolbarTimer_) Clock::current().cancel(*toolbarTimer_);
    delete preview_.data();
}

void EditorBody::detach() {
    if (view_) view_->viewport()->removeEventFilter(this);
    view_ = nullptr;
    viewport_ = nullptr;
}

void EditorBody::attach(kit::DocumentEditorView& view) {
    dismissLinkPreview();
    hoveredKey_.reset();
    if (hoverTimer_) Clock::current().cancel(*hoverTimer_);
    hoverTimer_.reset();
    detach();
    view_ = &view;
    viewport_ = view.viewport();
    view.viewport()->installEventFilter(this);
    view.viewport()->setMouseTracking(true);
    view.viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    view.grabGesture(Qt::PinchGesture);
    // Sideways only when the zoomed page is wider than the view.
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Over the header (outside its own widgets) the mouse shows an arrow; links a hand.
    auto inner = view.cursorDelegate;
    view.cursorDelegate = [this, inner](const kit::DocumentPosition& p, const std::optional<kit::Attribution>& a) {
        if (inner)
            if (auto shape = inner(p, a)) return shape;
        return cursorFor(p, a);
    };
    relayout();
    if (loading_ && overlay_) {
        // A new view while the card shows: it is dimmed too, and the card stays on top.
        auto* blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(16);
        view.setGraphicsEffect(blur);
        overlay_->raise();
    }
}

std::optional<Qt::CursorShape> EditorBody::cursorFor(const kit::DocumentPosition& p,
                                                     const std::optional<kit::Attribution>& link) {
    if (host_.formatPainterArmed && host_.formatPainterArmed()) return Qt::CrossCursor;
    if (link) return Qt::PointingHandCursor;
    if (p.nodeId == kNoteHeaderNodeId) return Qt::ArrowCursor;
    return std::nullopt;
}

void EditorBody::relayout() {
    QWidget* window = owner_.window();
    const double w = window ? window->width() : owner_.width();
    const bool keyboardUp = QGuiApplication::inputMethod() && QGuiApplication::inputMethod()->isVisible() &&
                            !QGuiApplication::inputMethod()->keyboardRectangle().isEmpty();
    const bool fixed = host_.fixedPageMode && host_.fixedPageMode();
    const BodyInsets in = bodyInsets(w, fixed, keyboardUp);
    const QColor ink = host_.ink ? host_.ink() : QColor(Qt::black);
    const QColor page = host_.page ? host_.page() : QColor(Qt::white);
    if (overlay_) overlay_->setColors(ink, page);
    if (view_) {
        insets_ = in;
        const QMargins margins(int(in.left), int(in.top), int(in.right), int(in.bottom));
        if (view_->viewportInsets() != margins) view_->setViewportInsets(margins);
        if (auto* l = owner_.layout(); l && l->contentsMargins().right() != int(in.scrollbarGap))
            l->setContentsMargins(0, 0, int(in.scrollbarGap), 0);
        const QString sheet = bodyScrollbarStyleSheet(ink, fixed);
        if (view_->verticalScrollBar()->styleSheet() != sheet) view_->verticalScrollBar()->setStyleSheet(sheet);
        if (view_->horizontalScrollBar()->styleSheet() != sheet) view_->horizontalScrollBar()->setStyleSheet(sheet);
        const double width = view_->viewport()->width();
        if (width != viewportWidth_ || std::isnan(width) != std::isnan(viewportWidth_)) {
            viewportWidth_ = width;
            emit viewportWidthChanged(width);
        }
    }
    if (overlay_) overlay_->setGeometry(owner_.rect());
}

void EditorBody::setLoading(bool loading, qsizetype markdownLength) {
    loading_ = loading;
    if (!loading) {
        if (overlay_) overlay_->hide();
        if (view_) view_->setGraphicsEffect(nullptr);
        return;
    }
    if (!overlay_) overlay_ = new LoadingOverlay(&owner_);
    overlay_->setMarkdownLength(markdownLength);
    relayout();
    if (view_ && !view_->graphicsEffect()) {
        auto* blur = new QGraphicsBlurEffect;
        blur->setBlurRadius(16);  // a Gaussian of sigma 8
        view_->setGraphicsEffect(blur);
    }
    overlay_->show();
    overlay_->raise();
}

std::optional<HoveredLink> EditorBody::linkAt(const QPointF& viewportPoint) const {
    if (!view_) return std::nullopt;
    kit::DocumentLayout& layout = view_->documentLayout();
    const QPointF doc = view_->viewportToDocument(viewportPoint);
    const std::optional<kit::Attribution> a = layout.attributionAt(doc, isLink);
    if (!a) return std::nullopt;
    HoveredLink out;
    out.type = a->kind() == kit::AttributionKind::wikiLink ? QStringLiteral("wiki") : QStringLiteral("web");
    out.target = a->payload();
    if (const auto at = layout.positionAt(doc); at && at->isText())
        if (const kit::NodePtr n = view_->document().nodeById(at->nodeId); n && n->hasText()) {
            const kit::AttributedText& t = *n->text();
            const int offset = std::clamp(at->offset(), 0, std::max(0, t.length() - 1));
            for (const kit::Span& s : t.spansWhere([&](const kit::Attribution& x) { return x == *a; }))
                if (s.start <= offset && offset <= s.end + 1) {
                    out.text = t.textInRange(s.start, s.end + 1).remove(QChar(0x200B));
                    break;
                }
        }
    return out;
}

QLabel* EditorBody::linkPreview() const { return preview_.data(); }

bool EditorBody::linkPreviewShown() const { return preview_ && preview_->isVisible(); }

void EditorBody::dismissLinkPreview() {
    if (preview_) preview_->hide();
}

void EditorBody::showPreview(const QString& text, const QPoint& at, bool card) {
    if (!preview_) {
        preview_ = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        preview_->setObjectName(QStringLiteral("linkHoverPreview"));
        preview_->setWordWrap(true);
        preview_->setMargin(10);
        preview_->setTextFormat(Qt::PlainText);
        preview_->setAccessibleName(localizedOrEnglish(QStringLiteral("Link preview"), QStringLiteral("链接预览")));
    }
    const QColor ink = host_.ink ? host_.ink() : QColor(Qt::black);
    const QColor page = host_.page ? host_.page() : QColor(Qt::white);
    preview_->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border:1px solid %3;border-radius:8px;}")
                                .arg(blend(ink, 0.04, page).name(), ink.name(QColor::HexArgb),
                                     withAlpha(ink, 0.18).name(QColor::HexArgb)));
    preview_->setProperty("card", card);
    preview_->setMaximumWidth(card ? 360 : 420);
    preview_->setText(card ? text.left(kPreviewChars) : text);
    preview_->adjustSize();
    // Kept 12 px inside the screen.
    QPoint pos = at + QPoint(12, 16);
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect g = screen->availableGeometry().adjusted(12, 12, -12, -12);
        pos.setX(std::clamp(pos.x(), g.left(), std::max(g.left(), g.right() - preview_->width())));
        pos.setY(std::clamp(pos.y(), g.top(), std::max(g.top(), g.bottom() - preview_->height())));
    }
    preview_->move(pos);
    preview_->show();
}

QCoro::Task<void> EditorBody::askPreview(QString target, QPoint at, QString label) {
    std::weak_ptr<bool> alive = alive_;
    std::optional<QString> text;
    try {
        text = co_await host_.queryNotePreview(target);
    } catch (const std::exception& e) {
        log::info(kTag, QStringLiteral("link preview of %1 failed: %2").arg(target, QString::fromUtf8(e.what())));
    }
    const auto a = alive.lock();
    if (!a || !*a || hoveredKey_ != target) co_return;  // the mouse moved on
    if (text) showPreview(*text, at, true);
    else showPreview(label, at, false);
}

void EditorBody::hoverAt(const QPointF& viewportPoint, const QPoint& globalPoint) {
    if (host_.linkMenuOpen && host_.linkMenuOpen()) return;
    const std::optional<HoveredLink> link = linkAt(viewportPoint);
    if (!link) {
        if (hoverTimer_) Clock::current().cancel(*hoverTimer_);
        hoverTimer_.reset();
        hoveredKey_.reset();
        dismissLinkPreview();
        return;
    }
    if (hoveredKey_ == link->target) return;
    if (hoverTimer_) Clock::current().cancel(*hoverTimer_);
    hoveredKey_ = link->target;
    dismissLinkPreview();
    const QString label = hoverLinkTooltipLabel(link->text, link->target, link->type);
    const bool wiki = link->type == QLatin1String("wiki");
    std::weak_ptr<bool> alive = alive_;
    const QString target = link->target;
    hoverTimer_ = Clock::current().schedule(wiki ? kWikiHoverMs : kWebHoverMs, [this, alive, target, globalPoint, label, wiki] {
        const auto a = alive.lock();
        if (!a || !*a) return;
        hoverTimer_.reset();
        if (hoveredKey_ != target) return;
        if (wiki && host_.queryNotePreview) askPreview(target, globalPoint, label);
        else showPreview(label, globalPoint, false);
    });
}

bool EditorBody::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &owner_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) relayout();
        return false;
    }
    if (!viewport_ || watched != viewport_ || !view_) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->buttons() == Qt::NoButton) hoverAt(e->position(), e->globalPosition().toPoint());
        break;
    }
    case QEvent::Leave:
        hoverAt(QPointF(-1e6, -1e6), {});
        break;
    case QEvent::MouseButtonPress: {
        dismissLinkPreview();
        if (!view_->hasFocus() && !skipNextEditorTap()) view_->setFocus(Qt::MouseFocusReason);
        auto* e = static_cast<QMouseEvent*>(event);
        plainPress_.reset();
        if (e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier) plainPress_ = e->position();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::RightButton && std::exchange(skipNextEditorTap(), false)) return true;
        const std::optional<QPointF> press = std::exchange(plainPress_, std::nullopt);
        // A click, not a drag: the caret lands first, then the link's menu opens.
        if (!press || e->button() != Qt::LeftButton || (e->position() - *press).manhattanLength() > 4) break;
        if (!host_.linkClicked || !linkAt(e->position())) break;
        const QPointF at = e->position();
        const QPoint global = e->globalPosition().toPoint();
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(0, this, [this, alive, at, global] {
            if (auto a = alive.lock(); a && *a) host_.linkClicked(at, global);
        });
        break;
    }
    case QEvent::Resize:
        relayout();
        break;
    case QEvent::ContextMenu: {
        // A link has its own menus on a left click: a right click on it opens nothing.
        auto* e = static_cast<QContextMenuEvent*>(event);
        if (linkAt(e->pos())) return true;
        if (!view_->hasFocus()) view_->setFocus(Qt::MouseFocusReason);
        if (host_.suppressToolbar) {
            host_.suppressToolbar(true);
            if (toolbarTimer_) Clock::current().cancel(*toolbarTimer_);
            std::weak_ptr<bool> alive = alive_;
            toolbarTimer_ = Clock::current().schedule(kContextMenuToolbarMs, [this, alive] {
                const auto a = alive.lock();
                if (!a || !*a) return;
                toolbarTimer_.reset();
                host_.suppressToolbar(false);
            });
        }
        break;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        if (!(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) break;
        // Ctrl + wheel zooms the page instead of scrolling; positive is a scroll down.
        const double dy = !e->pixelDelta().isNull() ? -e->pixelDelta().y() : -e->angleDelta().y() / 120.0 * 100.0;
        if (dy != 0 && host_.zoomStep) host_.zoomStep(dy);
        return true;
    }
    case QEvent::NativeGesture: {
        auto* e = static_cast<QNativeGestureEvent*>(event);
        switch (e->gestureType()) {
        case Qt::BeginNativeGesture:
            pinchScale_ = 1.0;
            if (host_.pinchStart) host_.pinchStart();
            return true;
        case Qt::ZoomNativeGesture:
            pinchScale_ *= 1.0 + e->value();
            if (std::abs(pinchScale_ - 1.0) >= 0.005 && host_.pinchUpdate) host_.pinchUpdate(pinchScale_);
            return true;
        case Qt::EndNativeGesture:
            if (host_.pinchEnd) host_.pinchEnd();
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

}  // namespace skerrow::rich
