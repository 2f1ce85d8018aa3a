#include "widgets/ink_canvas/ink_fullscreen_page.h"

#include "config/s.h"
#include "core/ink_canvas/ink_canvas_chrome.h"
#include "widgets/common/fullscreen_toggle_button.h"
#include "widgets/ink_canvas/ink_canvas_surface.h"
#include "widgets/ink_canvas/ink_side_rail.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QColor inkOf(const QColor& paper) { return paper.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : QColor(0xEE, 0xEE, 0xEE); }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QString rgba(const QColor& c, double a) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(a * 255));
}

bool isPenTool(InkTool t) {
    return t == InkTool::pen || t == InkTool::highlighter || t == InkTool::pencil || t == InkTool::marker;
}

// A tool becomes current, or the pen again when it already was.
void toggleToolBack(InkCanvasState& s, InkTool tool) { s.setTool(s.tool() == tool ? InkTool::pen : tool); }

constexpr int kRowHeight = 52;
constexpr int kSlideMs = 180;

// Lies over a dock row, the pointer passing through: the row's first and last 4 % fade into
// the dock's colour, so a row that scrolls shows it goes on.
class RowFade : public QWidget {
public:
    explicit RowFade(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("inkDockRowFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setColor(const QColor& c) {
        color_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        QColor clear = color_;
        clear.setAlpha(0);
        g.setColorAt(0, color_);
        g.setColorAt(0.04, clear);
        g.setColorAt(0.96, clear);
        g.setColorAt(1, color_);
        p.fillRect(rect(), g);
    }

private:
    QColor color_ = Qt::white;
};

}  // namespace

// ---- status line

InkStatusBar::InkStatusBar(std::shared_ptr<InkCanvasState> state, InkChromeActions actions, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("inkStatusBar"));
    setFixedHeight(28);
    connect(state_.get(), &InkCanvasState::changed, this, &InkStatusBar::refresh);
    connect(state_.get(), &InkCanvasState::viewChanged, this, &InkStatusBar::refresh);
    refresh();
}

void InkStatusBar::setPaperColor(const QColor& paper) {
    paper_ = paper;
    update();
}

void InkStatusBar::refresh() {
    const InkCanvasState& s = *state_;
    InkStatusLineInput in;
    in.tool = s.tool();
    const QList<InkLayer> layers = s.effectiveLayers();
    in.layerCount = int(layers.size());
    const int active = s.effectiveActiveLayerId();
    for (int i = 0; i < layers.size(); ++i)
        if (layers[i].id == active) in.activeLayerPosition = i + 1;
    in.canvasSize = s.canvasSize();
    in.zoom = s.shownZoom();
    in.strokeCount = s.phase() == InkLoadPhase::ready ? int(s.strokes().size()) : s.attrs().strokeCount;
    const QString text = inkStatusLine(in);
    const QString tip = inkStatusLineTooltip(s.isFullscreen());
    if (text != text_) {
        text_ = text;
        setAccessibleName(text);
        update();
    }
    if (toolTip() != tip) {
        setToolTip(tip);
        setAccessibleDescription(tip);
    }
}

void InkStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor ink = inkOf(paper_);
    p.fillRect(rect(), inkChromeColor(paper_, ink));
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(withAlpha(ink, 0.65));
    const QRect box = rect().adjusted(10, 0, -60, 0);  // clear of the exit button's corner
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text_, Qt::ElideRight, box.width()));
}

void InkStatusBar::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (actions_.toggleFullscreen) actions_.toggleFullscreen();
}

// ---- the chrome's buttons

InkChromeButtons::InkChromeButtons(std::shared_ptr<InkCanvasState> state, InkChromeActions actions, Layout layout,
                                   QWidget* parent)
    : QWidget(parent), state_(std::move(state)), actions_(std::move(actions)), layout_(layout) {
    setObjectName(layout == Layout::column ? QStringLiteral("inkToolColumn") : QStringLiteral("inkDock"));
    setAccessibleName(layout == Layout::column ? tr2("Drawing tools", "绘图工具") : tr2("Drawing dock", "绘图工具栏"));
    build();
    if (layout == Layout::dock) {
        shownHeight_ = 1 + kRowHeight;
        slide_ = new QVariantAnimation(this);
        slide_->setDuration(kSlideMs);
        slide_->setEasingCurve(QEasingCurve::OutCubic);
        connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            const int h = int(std::lround(v.toDouble()));
            if (h == shownHeight_) return;
            shownHeight_ = h;
            updateGeometry();
            place();
            emit shownHeightChanged();
        });
    }
    connect(state_.get(), &InkCanvasState::changed, this, &InkChromeButtons::refresh);
    refresh();
}

QToolButton* InkChromeButtons::addButton(QWidget* row, const QString& name, const QString& text, const QString& tip,
                                         std::function<void()> act) {
    auto* b = new QToolButton(row);
    b->setObjectName(name);
    b->setText(text);
    b->setAccessibleName(text);
    b->setToolTip(tip.isEmpty() ? text : tip);
    b->setFocusPolicy(Qt::TabFocus);
    b->setMinimumHeight(36);
    b->setMinimumWidth(36);
    connect(b, &QToolButton::clicked, this, [act = std::move(act)] { act(); });
    if (auto* box = qobject_cast<QBoxLayout*>(row->layout())) box->addWidget(b);
    b->installEventFilter(this);
    return b;
}

void InkChromeButtons::build() {
    InkCanvasState* s = state_.get();
    auto divider = [this](QWidget* row) {
        auto* line = new QWidget(row);
        line->setObjectName(QStringLiteral("inkDivider"));
        if (layout_ == Layout::column)
            line->setFixedHeight(1);
        else
            line->setFixedWidth(1);
        line->setAutoFillBackground(true);
        if (auto* box = qobject_cast<QBoxLayout*>(row->layout())) box->addWidget(line);
    };
    auto tool = [this, s](QWidget* row, InkTool t, const QString& name, const QString& label) {
        QToolButton* b = addButton(row, name, label, QString(), [s, t] { toggleToolBack(*s, t); });
        b->setCheckable(true);
        b->setProperty("inkTool", int(t));
    };
    auto newRow = [this](bool vertical) {
        auto* row = new QWidget(this);
        auto* lay = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, row);
        lay->setContentsMargins(4, 4, 4, 4);
        lay->setSpacing(vertical ? 2 : 4);
        return row;
    };
    if (layout_ == Layout::column) {
        row1_ = newRow(true);
        tool(row1_, InkTool::pen, QStringLiteral("inkToolPen"), inkToolLabel(InkTool::pen));
        tool(row1_, InkTool::pencil, QStringLiteral("inkToolPencil"), inkToolLabel(InkTool::pencil));
        tool(row1_, InkTool::marker, QStringLiteral("inkToolMarker"), inkToolLabel(InkTool::marker));
        tool(row1_, InkTool::highlighter, QStringLiteral("inkToolHighlighter"), inkToolLabel(InkTool::highlighter));
        tool(row1_, InkTool::eraserVector, QStringLiteral("inkToolEraser"), tr2("Whole stroke", "整笔"));
        tool(row1_, InkTool::eraserPixel, QStringLiteral("inkToolPartial"), tr2("Partial", "局部"));
        tool(row1_, InkTool::select, QStringLiteral("inkToolSelect"), inkToolLabel(InkTool::select));
        tool(row1_, InkTool::fill, QStringLiteral("inkToolFill"), inkToolLabel(InkTool::fill));
        tool(row1_, InkTool::text, QStringLiteral("inkToolText"), inkToolLabel(InkTool::text));
        addButton(row1_, QStringLiteral("inkDecoration"), inkToolLabel(InkTool::sticker), QString(),
                  [this] { if (actions_.openSticker) actions_.openSticker(); });
        divider(row1_);
        QToolButton* layers = addButton(row1_, QStringLiteral("inkLayers"), tr2("Layers", "图层"), QString(), [] {});
        connect(layers, &QToolButton::clicked, this, [this, layers] { if (actions_.openLayers) actions_.openLayers(layers); });
        addButton(row1_, QStringLiteral("inkUndo"), tr2("Undo", "撤销"), tr2("Undo last stroke", "撤销上一笔"), [s] { s->undo(); });
        addButton(row1_, QStringLiteral("inkRedo"), tr2("Redo", "恢复"), tr2("Redo last undone stroke", "恢复已撤销的一笔"),
                  [s] { s->redo(); });
        divider(row1_);
        addButton(row1_, QStringLiteral("inkFitWidth"), tr2("Fit width", "适合宽度"), QString(), [s] { s->fitToWidth(); });
        addButton(row1_, QStringLiteral("inkFitAll"), tr2("Fit all", "适应全部"), QString(), [s] { s->resetView(); });
        addButton(row1_, QStringLiteral("inkMore"), tr2("More", "更多"), QString(), [this] { openMorePanel(); });
        static_cast<QBoxLayout*>(row1_->layout())->addStretch(1);
        return;
    }
    // The dock: row 1 always, row 2 above it while expanded.
    row2_ = newRow(false);
    row1_ = newRow(false);
    QToolButton* pen = addButton(row1_, QStringLiteral("inkToolPen"), inkToolLabel(InkTool::pen), QString(), [] {});
    pen->setCheckable(true);
    connect(pen, &QToolButton::clicked, this, [s] {
        // The pen tool row 1 shows is the current pen-like tool, else the pen.
        s->setTool(isPenTool(s->tool()) ? s->tool() : InkTool::pen);
    });
    tool(row1_, InkTool::eraserVector, QStringLiteral("inkToolEraser"), tr2("Whole stroke", "整笔"));
    tool(row1_, InkTool::select, QStringLiteral("inkToolSelect"), inkToolLabel(InkTool::select));
    divider(row1_);
    // The current tool's colour and width chips, each opening its popover at the chip.
    QToolButton* color = addButton(row1_, QStringLiteral("inkColor"), tr2("Color", "颜色"), QString(), [] {});
    QToolButton* width = addButton(row1_, QStringLiteral("inkWidth"), tr2("Width", "画笔宽度"), QString(), [] {});
    for (QToolButton* chip : {color, width}) {
        chip->setToolButtonStyle(Qt::ToolButtonIconOnly);
        chip->setIconSize(QSize(28, 28));
    }
    connect(color, &QToolButton::clicked, this, [this, color] {
        openInkToolColorPopover(color, state_, paper_, color->mapToGlobal(QPoint(0, 0)), actions_.activateEyedropper);
    });
    connect(width, &QToolButton::clicked, this, [this, width] {
        openInkToolWidthPopover(width, state_, paper_, width->mapToGlobal(QPoint(0, 0)));
    });
    divider(row1_);
    row1_->findChildren<QWidget*>(QStringLiteral("inkDivider")).last()->setProperty("chipDivider", true);
    QToolButton* layers = addButton(row1_, QStringLiteral("inkLayers"), tr2("Layers", "图层"), QString(), [] {});
    connect(layers, &QToolButton::clicked, this, [this, layers] { if (actions_.openLayers) actions_.openLayers(layers); });
    addButton(row1_, QStringLiteral("inkUndo"), tr2("Undo", "撤销"), tr2("Undo last stroke", "撤销上一笔"), [s] { s->undo(); });
    addButton(row1_, QStringLiteral("inkRedo"), tr2("Redo", "恢复"), tr2("Redo last undone stroke", "恢复已撤销的一笔"),
              [s] { s->redo(); });
    divider(row1_);
    addButton(row1_, QStringLiteral("inkMoreTools"), tr2("More tools", "更多工具"), QString(),
              [this] { setExpanded(!expanded_); });
    static_cast<QBoxLayout*>(row1_->layout())->addStretch(1);
    // Row 2: the other of pen and highlighter, the partial eraser, fill, text, decoration,
    // the view's fits and the More card.
    QToolButton* other = addButton(row2_, QStringLiteral("inkToolOtherPen"), inkToolLabel(InkTool::highlighter), QString(), [] {});
    other->setCheckable(true);
    connect(other, &QToolButton::clicked, this, [s] {
        s->setTool(s->tool() == InkTool::highlighter ? InkTool::pen : InkTool::highlighter);
    });
    QToolButton* morePens = addButton(row2_, QStringLiteral("inkMorePens"), tr2("More pens", "更多笔具"), QString(), [] {});
    morePens->setCheckable(true);
    connect(morePens, &QToolButton::clicked, this, [this, morePens] {
        openInkMorePensMenu(morePens, state_, paper_, morePens->mapToGlobal(QPoint(0, 0)));
    });
    tool(row2_, InkTool::eraserPixel, QStringLiteral("inkToolPartial"), tr2("Partial", "局部"));
    tool(row2_, InkTool::fill, QStringLiteral("inkToolFill"), inkToolLabel(InkTool::fill));
    tool(row2_, InkTool::text, QStringLiteral("inkToolText"), inkToolLabel(InkTool::text));
    addButton(row2_, QStringLiteral("inkDecoration"), inkToolLabel(InkTool::sticker), QString(),
              [this] { if (actions_.openSticker) actions_.openSticker(); });
    divider(row2_);
    addButton(row2_, QStringLiteral("inkFitWidth"), tr2("Fit width", "适合宽度"), QString(), [s] { s->fitToWidth(); });
    addButton(row2_, QStringLiteral("inkFitAll"), tr2("Fit all", "适应全部"), QString(), [s] { s->resetView(); });
    QToolButton* settings = addButton(row2_, QStringLiteral("inkSettings"), tr2("Drawing settings", "画板设置"), QString(), [] {});
    connect(settings, &QToolButton::clicked, this, [this, settings] {
        if (actions_.openSettings) actions_.openSettings(settings->mapToGlobal(QPoint(0, 0)));
    });
    QToolButton* mode = addButton(row2_, QStringLiteral("inkSelectMode"), QString(), QString(),
                                  [s] { s->setLassoSelect(!s->lassoSelect()); });
    mode->setCheckable(true);
    divider(row2_);
    addButton(row2_, QStringLiteral("inkMore"), tr2("More", "更多"), QString(), [this] { openMorePanel(); });
    static_cast<QBoxLayout*>(row2_->layout())->addStretch(1);
    row2_->hide();
    fade2_ = new RowFade(this);
    fade1_ = new RowFade(this);
    fade2_->hide();
}

QToolButton* InkChromeButtons::button(const QString& objectName) const {
    for (QToolButton* b : findChildren<QToolButton*>(objectName))
        if (!b->isHidden() || !row2_ || b->parentWidget() != row2_ || expanded_) return b;
    return findChild<QToolButton*>(objectName);
}

void InkChromeButtons::setExpanded(bool on) {
    if (expanded_ == on || !row2_) return;
    expanded_ = on;
    refresh();
    // From where a slide under way has got to.
    slide_->stop();
    slide_->setStartValue(double(shownHeight_));
    slide_->setEndValue(double(on ? 1 + 2 * kRowHeight : 1 + kRowHeight));
    slide_->start();
    place();
}

void InkChromeButtons::setPaperColor(const QColor& paper) {
    paper_ = paper;
    const QColor ink = inkOf(paper);
    const double active = paper.lightnessF() > 0.5 ? 0.12 : 0.2;
    setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; border-radius: 6px;"
                                 " padding: 2px 6px; }"
                                 "QToolButton:disabled { color: %2; }"
                                 "QToolButton:hover, QToolButton:focus { background: %3; }"
                                 "QToolButton:checked { background: %4; color: %5; }"
                                 "QWidget#inkDivider { background: %6; }")
                      .arg(rgba(ink, 0.75), rgba(ink, 0.28), rgba(ink, 0.08), rgba(ink, active), rgba(ink, 0.95),
                           rgba(ink, 0.22)));
    if (more_) more_->setStyleSheet(styleSheet());
    for (QWidget* f : {fade1_, fade2_})
        if (auto* fade = static_cast<RowFade*>(f)) fade->setColor(inkChromeColor(paper, ink));
    refresh();  // the chips' rims follow the ink
    update();
}

void InkChromeButtons::refresh() {
    const InkCanvasState& s = *state_;
    const bool ready = s.phase() == InkLoadPhase::ready;
    for (QToolButton* b : findChildren<QToolButton*>()) {
        const QString name = b->objectName();
        b->setEnabled(ready || name == QLatin1String("inkMoreTools"));
        const QVariant t = b->property("inkTool");
        if (t.isValid()) b->setChecked(int(s.tool()) == t.toInt());
        if (name == QLatin1String("inkUndo")) b->setEnabled(ready && s.canUndo());
        if (name == QLatin1String("inkRedo")) b->setEnabled(ready && s.canRedo());
        if (name == QLatin1String("inkMoreTools")) {
            b->setText(expanded_ ? tr2("Show fewer", "收起工具") : tr2("More tools", "更多工具"));
            b->setAccessibleName(b->text());
            b->setToolTip(b->text());
            b->setCheckable(true);
            b->setChecked(expanded_);
        }
    }
    if (layout_ == Layout::dock) {
        // Row 1's pen button names the current pen-like tool; row 2 offers the other of pen and highlighter.
        const InkTool shown = isPenTool(s.tool()) ? s.tool() : InkTool::pen;
        if (QToolButton* pen = findChild<QToolButton*>(QStringLiteral("inkToolPen"))) {
            pen->setText(inkToolLabel(shown));
            pen->setAccessibleName(pen->text());
            pen->setChecked(s.tool() == shown);
        }
        if (QToolButton* other = findChild<QToolButton*>(QStringLiteral("inkToolOtherPen"))) {
            const InkTool o = shown == InkTool::highlighter ? InkTool::pen : InkTool::highlighter;
            other->setText(inkToolLabel(o));
            other->setAccessibleName(other->text());
            other->setChecked(false);
        }
        // The chips follow the current tool: colour for the pens, fill and text, width for the pens.
        const InkToolPrefs prefs = s.penTools().prefsFor(s.tool());
        const bool colorChip = inkToolHasPrefs(s.tool());
        const bool widthChip = isPenTool(s.tool());
        const QColor ink = inkOf(paper_);
        if (QToolButton* c = findChild<QToolButton*>(QStringLiteral("inkColor"))) {
            c->setVisible(colorChip);
            c->setIcon(inkChipIcon(true, prefs.color, prefs.width, ink));
        }
        if (QToolButton* w = findChild<QToolButton*>(QStringLiteral("inkWidth"))) {
            w->setVisible(widthChip);
            w->setIcon(inkChipIcon(false, prefs.color, prefs.width, ink));
        }
        for (QWidget* d : row1_->findChildren<QWidget*>(QStringLiteral("inkDivider")))
            if (d->property("chipDivider").toBool()) d->setVisible(colorChip);
        if (QToolButton* m = findChild<QToolButton*>(QStringLiteral("inkMorePens")))
            m->setChecked(s.penTools().isMorePensActive());
        if (QToolButton* mode = findChild<QToolButton*>(QStringLiteral("inkSelectMode"))) {
            const QString label = s.lassoSelect() ? tr2("Lasso select", "套索框选") : tr2("Rectangle select", "矩形框选");
            if (mode->text() != label) {
                mode->setText(label);
                mode->setAccessibleName(label);
                mode->setToolTip(label);
            }
            mode->setChecked(s.lassoSelect());
            mode->setVisible(s.tool() == InkTool::select);
        }
        if (QToolButton* sel = findChild<QToolButton*>(QStringLiteral("inkToolSelect"))) {
            const QString label = inkToolLabel(InkTool::select) + QStringLiteral(" · ") +
                                  (s.lassoSelect() ? tr2("Lasso select", "套索框选") : tr2("Rectangle select", "矩形框选"));
            if (sel->toolTip() != label) sel->setToolTip(label);
        }
        place();
    }
    if (more_) {
        const bool content = ready && (s.hasPicture() || s.attrs().strokeCount > 0);
        for (QToolButton* b : more_->findChildren<QToolButton*>())
            if (b->objectName() != QLatin1String("inkMoreClose")) b->setEnabled(content);
    }
}

QSize InkChromeButtons::sizeHint() const {
    if (layout_ == Layout::column) {
        // From the buttons themselves: the row's own hint may predate their style.
        int w = 48;
        for (QToolButton* b : row1_->findChildren<QToolButton*>()) {
            b->ensurePolished();
            w = std::max(w, b->sizeHint().width() + 8);
        }
        return {w, row1_->sizeHint().height()};
    }
    return {400, shownHeight_};
}

void InkChromeButtons::resizeEvent(QResizeEvent*) { place(); }

void InkChromeButtons::place() {
    if (layout_ == Layout::column) {
        row1_->setGeometry(0, 0, width(), std::max(height(), row1_->sizeHint().height()));
        return;
    }
    // Each row at its own width; wider than the dock it scrolls (wheel, or a button taking
    // the keyboard). Row 1 stands at the bottom, row 2 above it, cut by the dock's top while
    // the dock slides.
    const int y1 = shownHeight_ - kRowHeight;
    auto lay = [this](QWidget* row, QWidget* fade, int y) {
        const int w = std::max(width(), row->sizeHint().width());
        const int offset = std::clamp(row->property("scroll").toInt(), 0, w - width());
        row->setGeometry(-offset, y, w, kRowHeight);
        fade->setGeometry(0, y, width(), kRowHeight);
        fade->raise();
    };
    const bool second = expanded_ || shownHeight_ > 1 + kRowHeight;
    row2_->setVisible(second);
    fade2_->setVisible(second);
    lay(row2_, fade2_, y1 - kRowHeight);
    lay(row1_, fade1_, y1);
}

void InkChromeButtons::scrollRow(QWidget* row, int offset) {
    row->setProperty("scroll", std::max(0, offset));
    place();
}

bool InkChromeButtons::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (more_ && w && event->type() == QEvent::MouseButtonPress) {
        // A press outside the More card closes it. By the point, not the receiver: a press the
        // card leaves unhandled goes on to its parents. The More button's click closes it already.
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        auto hit = [&at](const QWidget* x) { return x && x->isVisible() && QRect(x->mapToGlobal(QPoint(0, 0)), x->size()).contains(at); };
        bool keep = hit(more_);
        for (QToolButton* b : findChildren<QToolButton*>(QStringLiteral("inkMore"))) keep = keep || hit(b);
        if (!keep) {
            more_->deleteLater();
            more_ = nullptr;
        }
        return false;
    }
    QWidget* row = w ? w->parentWidget() : nullptr;
    if (layout_ != Layout::dock || (row != row1_ && row != row2_)) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // The button with the keyboard shows whole.
        const int offset = row->property("scroll").toInt();
        const QRect g = w->geometry();
        if (g.left() - offset < 0)
            scrollRow(row, g.left() - 4);
        else if (g.right() - offset > width())
            scrollRow(row, g.right() - width() + 8);
    } else if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int d = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        scrollRow(row, row->property("scroll").toInt() - d / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void InkChromeButtons::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor ink = inkOf(paper_);
    p.fillRect(rect(), inkChromeColor(paper_, ink));
    if (layout_ == Layout::dock) p.fillRect(QRect(0, 0, width(), 1), withAlpha(ink, 0.15));
    else p.fillRect(QRect(width() - 1, 0, 1, height()), withAlpha(ink, 0.15));
}

QWidget* InkChromeButtons::openMorePanel() {
    if (more_) {
        more_->deleteLater();
        more_ = nullptr;
        return nullptr;
    }
    QWidget* page = parentWidget() ? parentWidget() : this;
    QToolButton* at = nullptr;
    for (QToolButton* b : findChildren<QToolButton*>(QStringLiteral("inkMore")))
        if (b->isVisible()) at = b;
    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("inkMorePanel"));
    card->setAccessibleName(tr2("More", "更多"));
    const QColor ink = inkOf(paper_);
    card->setStyleSheet(styleSheet() + QStringLiteral("QFrame#inkMorePanel { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                                      "QLabel { color: %3; font-weight: 600; }")
                                           .arg(paper_.name(), rgba(ink, 0.15), rgba(ink, 0.92)));
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(10, 8, 10, 8);
    lay->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(tr2("More", "更多"), card);
    head->addWidget(title, 1);
    auto* close = new QToolButton(card);
    close->setObjectName(QStringLiteral("inkMoreClose"));
    close->setText(QStringLiteral("×"));
    close->setAccessibleName(tr2("Close", "关闭"));
    close->setToolTip(close->accessibleName());
    head->addWidget(close);
    lay->addLayout(head);
    auto row = [&](const QString& name, const QString& text, std::function<void()> act) {
        auto* b = new QToolButton(card);
        b->setObjectName(name);
        b->setText(text);
        b->setAccessibleName(text);
        b->setMinimumHeight(36);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, [this, act = std::move(act)] {
            if (more_) more_->deleteLater();
            more_ = nullptr;
            act();
        });
        lay->addWidget(b);
    };
    QPointer<QToolButton> anchor(at);
    row(QStringLiteral("inkMoreExport"), tr2("Export drawing", "导出画板"), [this, anchor] {
        if (!actions_.openExportMenu) return;
        QWidget* from = anchor ? static_cast<QWidget*>(anchor.data()) : this;
        actions_.openExportMenu(from->mapToGlobal(QPoint(0, from->height())));
    });
    row(QStringLiteral("inkMoreClear"), tr2("Clear", "清空"), [this] { if (actions_.askClear) actions_.askClear(); });
    connect(close, &QToolButton::clicked, this, [this] {
        if (more_) more_->deleteLater();
        more_ = nullptr;
    });
    more_ = card;
    qApp->installEventFilter(this);
    connect(card, &QObject::destroyed, this, [this] { qApp->removeEventFilter(this); });
    refresh();
    card->setFixedWidth(220);
    card->adjustSize();
    // Beside the column's button, above the dock's.
    QPoint spot = at ? at->mapTo(page, QPoint(0, 0)) : QPoint(8, 8);
    if (layout_ == Layout::column)
        spot = QPoint(width() + 6, std::min(spot.y(), page->height() - card->height() - 8));
    else
        spot = QPoint(std::min(spot.x(), page->width() - card->width() - 8), mapTo(page, QPoint(0, 0)).y() - card->height() - 6);
    card->move(std::max(4, spot.x()), std::max(4, spot.y()));
    card->show();
    card->raise();
    for (QToolButton* b : card->findChildren<QToolButton*>())
        if (b->isEnabled() && b->objectName() != QLatin1String("inkMoreClose")) {
            b->setFocus(Qt::OtherFocusReason);
            break;
        }
    return card;
}

// ---- the page

InkFullscreenPage::InkFullscreenPage(std::shared_ptr<InkCanvasState> state, InkCanvasSurface* surface,
                                     InkChromeActions actions, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), surface_(surface), actions_(actions) {
    setObjectName(QStringLiteral("inkFullscreen"));
    setAccessibleName(tr2("Drawing, full screen", "绘图，全屏"));
    surface_->setParent(this);
    status_ = new InkStatusBar(state_, actions, this);
    rail_ = new InkSideRail(state_, this);
    QPointer<InkSideRail> rail(rail_);
    rail_->setActions({
        .openSticker = actions.openSticker,
        .openLayers =
            [rail, open = actions.openLayers](QPoint) {
                if (rail && open) open(rail->button(QStringLiteral("layers")));
            },
        .openSettings = actions.openSettings,
        .openMore = actions.openMore,
        .activateEyedropper = actions.activateEyedropper,
    });
    dock_ = new InkChromeButtons(state_, actions, InkChromeButtons::Layout::dock, this);
    connect(dock_, &InkChromeButtons::shownHeightChanged, this, &InkFullscreenPage::place);
    exit_ = new FullscreenToggleButton({.enter = false, .onPressed = actions.toggleFullscreen}, this);
    exit_->show();
    connect(state_.get(), &InkCanvasState::changed, this, [this] { status_->update(); });
    setPaperColor(Qt::white);
}

void InkFullscreenPage::setPaperColor(const QColor& paper) {
    paper_ = paper;
    surface_->setPaperColor(paper);
    status_->setPaperColor(paper);
    rail_->setPaperColor(paper);
    dock_->setPaperColor(paper);
    exit_->setInputs({.enter = false,
                      .onPressed = actions_.toggleFullscreen,
                      .background = paper,
                      .foreground = inkOf(paper)});
    update();
}

void InkFullscreenPage::resizeEvent(QResizeEvent*) { place(); }

bool InkFullscreenPage::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) place();
    return QWidget::event(event);
}

void InkFullscreenPage::place() {
    const bool w = wide();
    status_->setVisible(w);
    rail_->setVisible(w);
    dock_->setVisible(!w);
    if (w) {
        const int cw = InkSideRail::kWidth;
        rail_->setGeometry(0, 0, cw, height());
        status_->setGeometry(cw, 0, width() - cw, 28);
        surface_->setGeometry(cw, 28, width() - cw, height() - 28);
    } else {
        const int dh = dock_->sizeHint().height();
        dock_->setGeometry(0, height() - dh, width(), dh);
        surface_->setGeometry(0, 0, width(), height() - dh);
    }
    exit_->raise();
}

void InkFullscreenPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), paper_);
}

// ---- the inline placeholder

InkFullscreenPlaceholder::InkFullscreenPlaceholder(std::function<void()> exit, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("inkFullscreenPlaceholder"));
    setAccessibleName(tr2("Drawing is in fullscreen", "画布已进入全屏模式"));
    exit_ = new QToolButton(this);
    exit_->setText(tr2("Exit fullscreen", "退出全屏"));
    exit_->setAccessibleName(exit_->text());
    exit_->setFocusPolicy(Qt::StrongFocus);
    connect(exit_, &QToolButton::clicked, this, [exit = std::move(exit)] {
        if (exit) exit();
    });
}

void InkFullscreenPlaceholder::setPaperColor(const QColor& paper) {
    paper_ = paper;
    const QColor ink = inkOf(paper);
    exit_->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: 1px solid %2;"
                                        " border-radius: 6px; padding: 4px 10px; }"
                                        "QToolButton:hover, QToolButton:focus { background: %3; }")
                             .arg(ink.name(), rgba(ink, 0.3), rgba(ink, 0.1)));
    update();
}

void InkFullscreenPlaceholder::resizeEvent(QResizeEvent*) {
    const QSize s = exit_->sizeHint();
    exit_->setGeometry(width() - s.width() - 12, (height() - s.height()) / 2, s.width(), s.height());
}

void InkFullscreenPlaceholder::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor ink = inkOf(paper_);
    p.fillRect(rect(), inkChromeColor(paper_, ink));
    p.setPen(withAlpha(ink, 0.8));
    const QRect box(16, 0, exit_->x() - 28, height());
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(accessibleName(), Qt::ElideRight, box.width()));
}

}  // namespace skerrow
