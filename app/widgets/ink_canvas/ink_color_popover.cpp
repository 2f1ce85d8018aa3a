#include "widgets/ink_canvas/ink_color_popover.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/color_swatch.h"
#include "widgets/flow_layout.h"
#include "widgets/ink_canvas/ink_popover.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QColor argbColor(quint32 argb) { return QColor::fromRgba(argb); }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(c.alphaF() * a);
    return c;
}

QLabel* caption(const QString& text, const QColor& ink, QWidget* parent) {
    auto* l = new QLabel(text.toUpper(), parent);
    QFont f = l->font();
    f.setPointSizeF(7.5);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.9);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(inkCss(ink, 0.55)));
    return l;
}

// The title and a close button; the close ends the popover without a result.
QWidget* header(const QString& title, const QColor& ink, QWidget* parent, std::function<void()> close) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    h->addWidget(label, 1);
    auto* x = new QToolButton(row);
    x->setText(QStringLiteral("✕"));
    x->setAutoRaise(true);
    x->setAccessibleName(t("Close", "关闭"));
    x->setToolTip(x->accessibleName());
    // Reached by Tab after the controls: the card's first control is its first field.
    x->setFocusPolicy(Qt::ClickFocus);
    QObject::connect(x, &QToolButton::clicked, row, [close = std::move(close)] { close(); });
    h->addWidget(x);
    Q_UNUSED(ink);
    return row;
}

void paintChecker(QPainter& p, const QRectF& r, int cell) {
    p.fillRect(r, Qt::white);
    for (int y = 0; y < r.height(); y += cell)
        for (int x = 0; x < r.width(); x += cell)
            if (((x / cell) + (y / cell)) % 2 == 1) p.fillRect(QRectF(r.x() + x, r.y() + y, cell, cell), QColor(0xE0, 0xE0, 0xE0));
}

void paintKnob(QPainter& p, QPointF c, double radius) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 140), 1));
    p.drawEllipse(c, radius, radius);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(c, radius, radius);
}

class PreviewSwatch : public QWidget {
public:
    PreviewSwatch(QColor ink, QWidget* parent) : QWidget(parent), ink_(ink) { setFixedSize(36, 36); }
    void setColor(QColor c) {
        color_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(0.5, 0.5, 35, 35));
        p.setClipPath(circle);
        paintChecker(p, rect(), 6);
        p.fillRect(rect(), color_);
        p.setClipping(false);
        p.setPen(QPen(withAlpha(ink_, 0.2), 1));
        p.drawPath(circle);
    }

private:
    QColor ink_;
    QColor color_;
};

// The saturation-value square, the hue slider or the alpha slider: the pointer and the arrow
// keys edit it; the live colour goes out when a drag or a key's run ends.
class PickerTrack : public QWidget {
public:
    enum class Kind { square, hue, alpha };
    PickerTrack(Kind kind, InkColorPickerSurface* surface, QWidget* parent) : QWidget(parent), kind_(kind), surface_(surface) {
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(kind == Kind::square ? 160 : 20);
        setMinimumWidth(200);
        setCursor(Qt::CrossCursor);
        setAccessibleName(kind == Kind::square ? t("Saturation and brightness", "饱和度与亮度")
                          : kind == Kind::hue  ? t("Hue", "色相")
                                               : t("Opacity", "不透明度"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const InkHsv hsv = surface_->picker().hsv();
        const QRectF r = rect();
        const double radius = kind_ == Kind::square ? 8 : 10;
        QPainterPath clip;
        clip.addRoundedRect(r, radius, radius);
        p.save();
        p.setClipPath(clip);
        if (kind_ == Kind::square) {
            p.fillRect(r, QColor::fromHsvF(float(std::fmod(hsv.hue, 360.0) / 360.0), 1, 1));
            QLinearGradient white(r.topLeft(), r.topRight());
            white.setColorAt(0, Qt::white);
            white.setColorAt(1, QColor(255, 255, 255, 0));
            p.fillRect(r, white);
            QLinearGradient black(r.topLeft(), r.bottomLeft());
            black.setColorAt(0, QColor(0, 0, 0, 0));
            black.setColorAt(1, Qt::black);
            p.fillRect(r, black);
        } else if (kind_ == Kind::hue) {
            QLinearGradient g(r.topLeft(), r.topRight());
            for (int i = 0; i <= 12; ++i) g.setColorAt(i / 12.0, QColor::fromHsvF(float((i % 12) / 12.0), 1, 1));
            p.fillRect(r, g);
        } else {
            paintChecker(p, r, 5);
            QColor opaque = QColor::fromRgba(inkArgbOf(hsv, 1));
            QColor clear = opaque;
            clear.setAlpha(0);
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(0, clear);
            g.setColorAt(1, opaque);
            p.fillRect(r, g);
        }
        p.restore();
        const double w = r.width();
        if (kind_ == Kind::square)
            paintKnob(p, QPointF(hsv.saturation * w, (1 - hsv.value) * r.height()), 7);
        else {
            const double at = kind_ == Kind::hue ? hsv.hue / 360.0 : surface_->picker().alpha();
            paintKnob(p, QPointF(std::clamp(at * w, 6.0, w - 6), r.height() / 2), r.height() / 2 - 2);
        }
        if (hasFocus()) {
            p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        dragging_ = true;
        setAt(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (dragging_) setAt(e->position());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!dragging_ || e->button() != Qt::LeftButton) return;
        dragging_ = false;
        setAt(e->position());
        surface_->endDrag();
    }
    void keyPressEvent(QKeyEvent* e) override {
        const double step = (e->modifiers() & Qt::ShiftModifier) ? 0.1 : 0.02;
        double dx = 0, dy = 0;
        switch (e->key()) {
            case Qt::Key_Left: dx = -step; break;
            case Qt::Key_Right: dx = step; break;
            case Qt::Key_Up: dy = step; break;
            case Qt::Key_Down: dy = -step; break;
            default: QWidget::keyPressEvent(e); return;
        }
        InkHsv hsv = surface_->picker().hsv();
        if (kind_ == Kind::square) {
            hsv.saturation = std::clamp(hsv.saturation + dx, 0.0, 1.0);
            hsv.value = std::clamp(hsv.value + dy, 0.0, 1.0);
            surface_->applyHsv(hsv);
        } else if (kind_ == Kind::hue) {
            hsv.hue = std::clamp(hsv.hue + (dx + dy) * 360, 0.0, 360.0);
            surface_->applyHsv(hsv);
        } else {
            surface_->applyAlpha(std::clamp(surface_->picker().alpha() + dx + dy, 0.0, 1.0));
        }
        e->accept();
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!e->isAutoRepeat() && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up ||
                                   e->key() == Qt::Key_Down))
            surface_->endDrag();
        QWidget::keyReleaseEvent(e);
    }

private:
    void setAt(QPointF pos) {
        const double x = std::clamp(pos.x() / std::max(1, width()), 0.0, 1.0);
        const double y = std::clamp(pos.y() / std::max(1, height()), 0.0, 1.0);
        InkHsv hsv = surface_->picker().hsv();
        if (kind_ == Kind::square) {
            hsv.saturation = x;
            hsv.value = 1 - y;
            surface_->applyHsv(hsv);
        } else if (kind_ == Kind::hue) {
            hsv.hue = x * 360;
            surface_->applyHsv(hsv);
        } else {
            surface_->applyAlpha(x);
        }
    }
    Kind kind_;
    InkColorPickerSurface* surface_;
    bool dragging_ = false;
};

QCoro::Task<void> hydrateThenShow(QPointer<InkColorPickerSurface> surface, InkRecentColors* recent) {
    co_await recent->hydrate();
    if (surface) surface->refreshRecent();
}

void rememberInBackground(InkRecentColors& recent, InkColorPickResult result) {
    auto task = recent.rememberResult(result);
    Q_UNUSED(task);
}

class WidthPreview : public QWidget {
public:
    WidthPreview(QColor color, QWidget* parent) : QWidget(parent), color_(color) {}
    void setStroke(double width) {
        width_ = width;
        setFixedHeight(int(std::ceil(std::max(10 + width, 22.0))));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color_, width_, Qt::SolidLine, Qt::RoundCap));
        const double y = height() / 2.0;
        p.drawLine(QPointF(4, y), QPointF(width() - 4, y));
    }

private:
    QColor color_;
    double width_ = 2.5;
};

// A width preset: a short sample of its width and its label.
class WidthChip : public QToolButton {
public:
    WidthChip(const InkWidthPreset& preset, QColor ink, QColor stroke, QWidget* parent)
        : QToolButton(parent), preset_(preset), ink_(ink), stroke_(stroke) {
        setText(preset.label());
        setAccessibleName(preset.label() + QStringLiteral(" ") + InkWidthPicker::format(preset.width));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPointSizeF(8.5);
        setFont(f);
    }
    void setSelected(bool on) {
        selected_ = on;
        setChecked(on);
        update();
    }
    const InkWidthPreset& preset() const { return preset_; }
    QSize sizeHint() const override {
        const int textW = fontMetrics().horizontalAdvance(text());
        return {10 + 26 + 8 + textW + 10, 12 + std::max(int(std::ceil(std::max(preset_.width, 10.0))), fontMetrics().height())};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(selected_ ? withAlpha(ink_, 0.10) : Qt::transparent);
        p.setPen(QPen(withAlpha(ink_, hasFocus() ? 0.9 : selected_ ? 0.5 : 0.2), hasFocus() ? 2 : 1));
        p.drawRoundedRect(r, 6, 6);
        p.setPen(QPen(stroke_, preset_.width, Qt::SolidLine, Qt::RoundCap));
        const double y = height() / 2.0;
        const double x0 = 10 + preset_.width / 2, x1 = 36 - preset_.width / 2;
        p.drawLine(QPointF(x0, y), QPointF(std::max(x0, x1), y));
        p.setPen(ink_);
        p.drawText(QRectF(44, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    InkWidthPreset preset_;
    QColor ink_;
    QColor stroke_;
    bool selected_ = false;
};

}  // namespace

// ---- colour

InkColorPickerSurface::InkColorPickerSurface(const QColor& paper, quint32 initialArgb, InkRecentColors* recent,
                                             QWidget* parent)
    : QWidget(parent), paper_(paper), ink_(QVgetHighContrastInkColor(paper)), picker_(initialArgb), recent_(recent) {
    setObjectName(QStringLiteral("inkColorPicker"));
    setFixedWidth(280);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 4, 12, 12);
    col->setSpacing(0);
    col->addWidget(header(t("Color", "颜色"), ink_, this, [this] { emit dismissed(); }));
    col->addSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    preview_ = new PreviewSwatch(ink_, this);
    row->addWidget(preview_);
    row->addSpacing(10);
    auto* prefix = new QLabel(t("Hex", "色值"), this);
    QFont pf = prefix->font();
    pf.setPointSizeF(7.5);
    pf.setBold(true);
    prefix->setFont(pf);
    prefix->setStyleSheet(QStringLiteral("color: %1;").arg(inkCss(ink_, 0.5)));
    row->addWidget(prefix);
    row->addSpacing(4);
    hex_ = new QLineEdit(picker_.hexText(), this);
    hex_->setObjectName(QStringLiteral("inkHexField"));
    hex_->setAccessibleName(t("Hex colour", "十六进制色值"));
    hex_->setMaxLength(9);
    hex_->setFixedHeight(36);
    hex_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[#0-9a-fA-F]{0,9}")), hex_));
    row->addWidget(hex_, 1);
    row->addSpacing(8);
    auto* eyedropper = new QToolButton(this);
    eyedropper->setObjectName(QStringLiteral("inkEyedropperButton"));
    eyedropper->setFixedSize(36, 36);
    {
        // A pipette, drawn in the ink at 85 %.
        QPixmap pm(18, 18);
        pm.fill(Qt::transparent);
        QPainter ip(&pm);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setPen(QPen(withAlpha(ink_, 0.85), 1.6, Qt::SolidLine, Qt::RoundCap));
        ip.drawLine(QPointF(3, 15), QPointF(11, 7));
        ip.setBrush(withAlpha(ink_, 0.85));
        ip.drawEllipse(QPointF(13, 5), 2.6, 2.6);
        ip.drawLine(QPointF(9, 5), QPointF(13, 9));
        ip.end();
        eyedropper->setIcon(QIcon(pm));
        eyedropper->setIconSize(QSize(18, 18));
    }
    eyedropper->setToolTip(t("Eyedropper — pick a colour from the drawing", "吸管 — 从画布上取色"));
    eyedropper->setAccessibleName(t("Eyedropper", "吸管"));
    eyedropper->setAccessibleDescription(eyedropper->toolTip());
    eyedropper->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                  .arg(inkCss(ink_, 0.05), inkCss(ink_, 0.15)));
    row->addWidget(eyedropper);
    col->addLayout(row);
    col->addSpacing(12);
    square_ = new PickerTrack(PickerTrack::Kind::square, this, this);
    col->addWidget(square_);
    col->addSpacing(10);
    hue_ = new PickerTrack(PickerTrack::Kind::hue, this, this);
    col->addWidget(hue_);
    col->addSpacing(10);
    alpha_ = new PickerTrack(PickerTrack::Kind::alpha, this, this);
    col->addWidget(alpha_);
    col->addSpacing(14);
    col->addWidget(caption(t("Presets", "预设"), ink_, this));
    col->addSpacing(8);
    auto* presetBox = new QWidget(this);
    presets_ = new FlowLayout(presetBox, 6);
    presets_->setContentsMargins(0, 0, 0, 0);
    col->addWidget(presetBox);
    recentBox_ = new QWidget(this);
    auto* rcol = new QVBoxLayout(recentBox_);
    rcol->setContentsMargins(0, 12, 0, 0);
    rcol->setSpacing(8);
    recentCaption_ = caption(t("Recent", "最近"), ink_, recentBox_);
    rcol->addWidget(recentCaption_);
    auto* strip = new QWidget(recentBox_);
    recentStrip_ = new FlowLayout(strip, 6);
    recentStrip_->setContentsMargins(0, 0, 0, 0);
    rcol->addWidget(strip);
    col->addWidget(recentBox_);
    fillStrip(presets_, inkPresetColors());

    connect(hex_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!picker_.applyHex(text)) return;
        refresh();
        emit liveChange(picker_.currentArgb());
    });
    connect(hex_, &QLineEdit::returnPressed, this, [this] { emit finished(picker_.submitHex(hex_->text())); });
    connect(eyedropper, &QToolButton::clicked, this, [this] { emit finished(InkColorPicker::requestEyedropper()); });
    refreshRecent();
    if (recent_ && !recent_->hydrated()) {
        auto task = hydrateThenShow(QPointer<InkColorPickerSurface>(this), recent_);
        Q_UNUSED(task);
    }
    refresh();
}

void InkColorPickerSurface::fillStrip(FlowLayout* strip, const QList<quint32>& colors) {
    while (QLayoutItem* item = strip->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (quint32 argb : colors) {
        auto* s = new ColorSwatch(argbColor(argb), 26, 2, strip->parentWidget());
        s->setFocusPolicy(Qt::StrongFocus);
        s->setCursor(Qt::PointingHandCursor);
        s->setProperty("inkArgb", qulonglong(argb));
        s->setAccessibleName(inkHexString(argb));
        s->setToolTip(inkHexString(argb));
        connect(s, &ColorSwatch::clicked, this, [this, argb] { emit finished(InkColorPicker::pickSwatch(argb)); });
        strip->addWidget(s);
    }
}

void InkColorPickerSurface::refreshRecent() {
    const QList<quint32> colors = recent_ ? recent_->colors() : QList<quint32>{};
    fillStrip(recentStrip_, colors);
    recentBox_->setVisible(!colors.isEmpty());
    refresh();
    // The card grows with the row; never the window the card lies in.
    adjustSize();
    if (InkPopover* pop = InkPopover::around(this)) pop->card()->adjustSize();
}

void InkColorPickerSurface::applyHsv(InkHsv hsv) {
    picker_.applyHsv(hsv);
    hex_->setText(picker_.hexText());
    refresh();
}

void InkColorPickerSurface::applyAlpha(double alpha) {
    picker_.applyAlpha(alpha);
    hex_->setText(picker_.hexText());
    refresh();
}

void InkColorPickerSurface::endDrag() { emit liveChange(picker_.currentArgb()); }

void InkColorPickerSurface::refresh() {
    static_cast<PreviewSwatch*>(preview_)->setColor(argbColor(picker_.currentArgb()));
    square_->update();
    hue_->update();
    alpha_->update();
    for (ColorSwatch* s : findChildren<ColorSwatch*>()) s->setMarked(picker_.isSelected(quint32(s->property("inkArgb").toULongLong())));
}

// ---- width

InkWidthPickerSurface::InkWidthPickerSurface(const QColor& paper, double width, quint32 strokeArgb, QWidget* parent)
    : QWidget(parent), ink_(QVgetHighContrastInkColor(paper)), stroke_(argbColor(strokeArgb)), picker_(width) {
    setObjectName(QStringLiteral("inkWidthPicker"));
    setFixedWidth(280);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 4, 14, 12);
    col->setSpacing(0);
    col->addWidget(header(t("Width", "画笔宽度"), ink_, this, [this] { emit dismissed(); }));
    col->addSpacing(6);
    preview_ = new WidthPreview(stroke_, this);
    col->addWidget(preview_);
    col->addSpacing(8);
    auto* row = new QHBoxLayout;
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("inkWidthSlider"));
    slider_->setRange(int(InkWidthPicker::kMin * 100), int(InkWidthPicker::kMax * 100));
    slider_->setAccessibleName(t("Width", "画笔宽度"));
    row->addWidget(slider_, 1);
    row->addSpacing(10);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("inkWidthField"));
    field_->setAccessibleName(t("Width in points", "宽度（pt）"));
    field_->setFixedSize(72, 36);
    field_->setAlignment(Qt::AlignCenter);
    field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), field_));
    row->addWidget(field_);
    auto* unit = new QLabel(QStringLiteral("pt"), this);
    unit->setStyleSheet(QStringLiteral("color: %1;").arg(inkCss(ink_, 0.5)));
    row->addWidget(unit);
    col->addLayout(row);
    col->addSpacing(10);
    col->addWidget(caption(t("Presets", "预设"), ink_, this));
    col->addSpacing(8);
    auto* box = new QWidget(this);
    auto* flow = new FlowLayout(box, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const InkWidthPreset& preset : inkWidthPresets()) {
        auto* chip = new WidthChip(preset, ink_, stroke_, box);
        flow->addWidget(chip);
        chips_.append(chip);
        connect(chip, &QToolButton::clicked, this, [this, w = preset.width] {
            picker_.apply(w);
            refresh(false);
            emit finished(picker_.width());
        });
    }
    col->addWidget(box);

    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        if (syncing_) return;
        picker_.apply(v / 100.0);
        refresh(false);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] { emit finished(picker_.width()); });
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (picker_.applyFromText(text)) refresh(true);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        picker_.applyFromText(field_->text());
        emit finished(picker_.width());
    });
    refresh(false);
}

void InkWidthPickerSurface::refresh(bool fromText) {
    syncing_ = true;
    slider_->setValue(int(std::lround(picker_.width() * 100)));
    syncing_ = false;
    if (!fromText) field_->setText(picker_.text());
    static_cast<WidthPreview*>(preview_)->setStroke(picker_.width());
    for (QWidget* w : chips_) {
        auto* chip = static_cast<WidthChip*>(w);
        chip->setSelected(picker_.isSelected(chip->preset()));
    }
}

// ---- openers

InkPopover* showInkColorPopover(QWidget* owner, QPoint globalPos, quint32 initialArgb, const QColor& paper,
                                InkRecentColors* recent, std::function<void(quint32)> live,
                                std::function<void(std::optional<InkColorPickResult>)> done) {
    auto* pop = new InkPopover(paper, owner, t("Color", "颜色"));
    auto* surface = new InkColorPickerSurface(paper, initialArgb, recent, pop);
    pop->setContent(surface);
    auto result = std::make_shared<std::optional<InkColorPickResult>>();
    QObject::connect(surface, &InkColorPickerSurface::liveChange, pop, [live](quint32 argb) {
        if (live) live(argb);
    });
    QObject::connect(surface, &InkColorPickerSurface::finished, pop, [pop, result, recent](InkColorPickResult r) {
        if (*result) return;
        *result = r;
        // Only committed colours become recent: live previews and the eyedropper do not.
        if (recent) rememberInBackground(*recent, r);
        pop->close();
    });
    QObject::connect(surface, &InkColorPickerSurface::dismissed, pop, &QWidget::close);
    QObject::connect(pop, &InkPopover::closed, pop, [result, done] {
        if (done) done(*result);
    });
    pop->popupAt(globalPos);
    return pop;
}

InkPopover* showInkWidthPopover(QWidget* owner, QPoint globalPos, quint32 strokeArgb, const QColor& paper, double width,
                                std::function<void(std::optional<double>)> done) {
    auto* pop = new InkPopover(paper, owner, t("Width", "画笔宽度"));
    auto* surface = new InkWidthPickerSurface(paper, width, strokeArgb, pop);
    pop->setContent(surface);
    auto result = std::make_shared<std::optional<double>>();
    QObject::connect(surface, &InkWidthPickerSurface::finished, pop, [pop, result](double w) {
        if (*result) return;
        *result = w;
        pop->close();
    });
    QObject::connect(surface, &InkWidthPickerSurface::dismissed, pop, &QWidget::close);
    QObject::connect(pop, &InkPopover::closed, pop, [result, done] {
        if (done) done(*result);
    });
    pop->popupAt(globalPos);
    return pop;
}

}  // namespace skerrow
