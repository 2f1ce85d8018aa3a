#include "widgets/decorations/decoration_edit_panels.h"

#include "config/s.h"
#include "core/decoration/visuals/photo_filters.h"
#include "core/decoration/visuals/stamp_painter.h"
#include "utils/color_utils.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

struct Option {
    const char* value;
    const char* en;
    const char* zh;
};

constexpr Option kShapes[] = {{"circle", "Circle", "圆形"},     {"oval", "Oval", "椭圆"},
                              {"rounded_rect", "Rounded", "圆角"}, {"hexagon", "Hexagon", "六边形"},
                              {"shield", "Shield", "盾形"},      {"starburst", "Seal", "封缄"},
                              {"none", "No frame", "无边框"}};
constexpr Option kFonts[] = {{"condensed", "Bold", "粗体"}, {"serif", "Serif", "衬线"}, {"mono", "Type", "打字"}};
constexpr Option kFilters[] = {{"none", "Original", "原图"}, {"mono", "B&W", "黑白"},     {"sepia", "Vintage", "怀旧"},
                               {"fade", "Faded", "褪色"},    {"cool", "Cool", "冷调"},    {"warm", "Warm", "暖调"},
                               {"vivid", "Vivid", "鲜艳"},   {"punch", "Punch", "高对比"}, {"invert", "Invert", "负片"}};

template <std::size_t N>
QStringList values(const Option (&options)[N]) {
    QStringList out;
    for (const Option& o : options) out << QString::fromLatin1(o.value);
    return out;
}

template <std::size_t N>
QString label(const Option (&options)[N], const QString& v) {
    for (const Option& o : options)
        if (v == QLatin1String(o.value)) return tr2(o.en, o.zh);
    return tr2(options[0].en, options[0].zh);
}

// The look of the stamp text and the caption: a compact field in the page's ink.
QString fieldStyle(const QColor& k, int weight) {
    const auto rgba = [](const QColor& c) {
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2);
    };
    return QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-bottom: 1px solid %3;"
                          " padding: 4px 6px; font-size: 14px; font-weight: %5; }"
                          "QLineEdit:focus { border-bottom: 1.4px solid %4; }")
        .arg(rgba(k), rgba(withAlpha(k, 0.04)), rgba(withAlpha(k, 0.18)), rgba(withAlpha(k, 0.45)))
        .arg(weight);
}

QLabel* sectionLabel(const QString& text, const QColor& k, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, withAlpha(k, 0.5));
    l->setPalette(pal);
    return l;
}

QPainterPath starPath(QPointF c, double r) {
    QPainterPath path;
    for (int k = 0; k < 24; ++k) {
        const double a = -std::numbers::pi / 2 + k * std::numbers::pi / 12;
        const double d = k % 2 == 0 ? r : 0.62 * r;
        const QPointF pt(c.x() + d * std::cos(a), c.y() + d * std::sin(a));
        if (k == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// The shape and position glyphs of the stamp panel's chips.
void paintChipGlyph(QPainter& p, const QString& kind, const QRectF& box, const QColor& colour, bool selected, bool disabled) {
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    const double r = s / 2 - 1;
    const double a = disabled ? 0.28 : selected ? 0.95 : 0.6;
    QPen pen(withAlpha(colour, a), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (kind == QLatin1String("circle")) {
        p.drawEllipse(c, r, r);
    } else if (kind == QLatin1String("oval")) {
        p.drawEllipse(c, 0.66 * r, r);
    } else if (kind == QLatin1String("rounded_rect")) {
        p.drawRoundedRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 0.34 * r, 0.34 * r);
    } else if (kind == QLatin1String("hexagon") || kind == QLatin1String("shield")) {
        p.drawPath(StampPainter::framePath(kind, c, r, 2 * r));
    } else if (kind == QLatin1String("starburst")) {
        p.drawPath(starPath(c, r));
    } else if (kind == QLatin1String("none")) {
        const double m = 0.5 * r;
        const QRectF sq(c.x() - r, c.y() - r, 2 * r, 2 * r);
        for (const auto& [corner, dx, dy] : {std::tuple{sq.topLeft(), 1, 1}, std::tuple{sq.topRight(), -1, 1},
                                             std::tuple{sq.bottomLeft(), 1, -1}, std::tuple{sq.bottomRight(), -1, -1}}) {
            p.drawLine(corner, corner + QPointF(dx * m, 0));
            p.drawLine(corner, corner + QPointF(0, dy * m));
        }
    } else if (kind == QLatin1String("pos_center")) {
        p.setPen(QPen(withAlpha(colour, 0.45 * a), 1.2));
        p.drawEllipse(c, r, r);
        p.setPen(QPen(withAlpha(colour, a), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - 0.55 * r, c.y()), QPointF(c.x() + 0.55 * r, c.y()));
    } else if (kind == QLatin1String("pos_arc")) {
        p.setPen(QPen(withAlpha(colour, a), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree:
        // from upper left (1.15 pi, measured clockwise on screen) over the top to upper right.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(std::lround(162.0 * 16)), int(std::lround(-126.0 * 16)));
        p.setPen(QPen(withAlpha(colour, 0.55 * a), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() - 0.35 * r, c.y() + 0.5 * r), QPointF(c.x() + 0.35 * r, c.y() + 0.5 * r));
    }
}

void paintFrameGlyph(QPainter& p, bool framed, const QRectF& box, const QColor& colour, bool selected) {
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    const double r = s / 2 - 1;
    const double a = selected ? 0.95 : 0.6;
    QPen pen(withAlpha(colour, a), 1.4);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (!framed) {
        p.drawRoundedRect(QRectF(c.x() - 0.85 * r, c.y() - r, 1.7 * r, 2 * r), 2, 2);
        return;
    }
    const QRectF outline(c.x() - 1.05 * r, c.y() - 0.95 * r, 2.1 * r, 1.9 * r);
    p.drawRoundedRect(outline, 1.5, 1.5);
    const QRectF photo(outline.left() + 0.28 * r, outline.top() + 0.28 * r, outline.width() - 0.56 * r,
                       outline.height() - 0.28 * r - 0.62 * r);
    p.fillRect(photo, withAlpha(colour, 0.55 * a));
    const double y = (photo.bottom() + outline.bottom()) / 2;
    p.setPen(QPen(withAlpha(colour, 0.5 * a), 1.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(photo.left(), y), QPointF(photo.right(), y));
}

QImage filterSample(const QString& filter) {
    QImage img(34, 24, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QLinearGradient g(0, 0, 34, 0);
    g.setColorAt(0, QColor(0x3C, 0x7D, 0xD9));
    g.setColorAt(0.5, QColor(0x4F, 0xB4, 0x77));
    g.setColorAt(1, QColor(0xE0, 0x8A, 0x3C));
    p.fillRect(img.rect(), g);
    p.end();
    return maybePolaroidFilter(filter, img, QStringLiteral("panel-sample"));
}

}  // namespace

// One chip of the panels: a shape glyph, a glyph with its name, a font specimen or a filter
// sample, in the rounded frame the panels share.
class DecorationPanelChip : public QAbstractButton {
public:
    enum class Look { glyph, glyphAndName, specimen, filter, frame };

    DecorationPanelChip(Look look, QString value, QString name, QColor ink, QWidget* parent)
        : QAbstractButton(parent), look_(look), value_(std::move(value)), ink_(ink) {
        setText(name);
        setAccessibleName(name);
        setToolTip(name);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches a chip; a click leaves the keyboard in the text, so a pick commits the
        // typed text together with its value.
        setFocusPolicy(Qt::TabFocus);
        if (look == Look::glyph) setFixedSize(30, 30);
        else if (look == Look::filter) setFixedSize(38, 28);
        else {
            setFixedHeight(30);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        if (look == Look::filter) sample_ = filterSample(value_);
    }

    const QString& value() const { return value_; }
    void setSelected(bool on) {
        if (selected_ == on) return;
        selected_ = on;
        setAccessibleDescription(on ? tr2("Selected", "已选") : QString());
        update();
    }
    bool isSelected() const { return selected_; }
    // A disabled chip stays reachable for its explaining tooltip; a tap does nothing.
    void setBlocked(bool blocked, const QString& tip) {
        blocked_ = blocked;
        setToolTip(tip);
        setCursor(blocked ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
    bool isBlocked() const { return blocked_; }
    QSize sizeHint() const override { return look_ == Look::glyph ? QSize(30, 30) : look_ == Look::filter ? QSize(38, 28) : QSize(60, 30); }

    void setSpecimenFont(const QFont& f) { specimen_ = f; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        if (selected_) {
            p.setPen(QPen(withAlpha(ink_, look_ == Look::filter ? 0.7 : 0.55), look_ == Look::filter ? 1.6 : 1.4));
            p.setBrush(withAlpha(ink_, look_ == Look::filter ? 0.06 : 0.1));
        } else {
            p.setPen(QPen(withAlpha(ink_, blocked_ ? 0.08 : 0.16), 1));
            p.setBrush(Qt::NoBrush);
        }
        p.drawRoundedRect(r, 6, 6);
        if (!blocked_ && (underMouse() || hasFocus())) p.fillRect(r.adjusted(1, 1, -1, -1), withAlpha(ink_, isDown() ? 0.08 : 0.05));
        if (hasFocus()) {
            p.setPen(QPen(withAlpha(ink_, 0.45), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
        }
        switch (look_) {
            case Look::glyph:
                paintChipGlyph(p, value_, QRectF(6, 6, 18, 18), ink_, selected_, blocked_);
                break;
            case Look::filter: {
                QPainterPath clip;
                const QRectF inner(2, 2, width() - 4, height() - 4);
                clip.addRoundedRect(inner, 3, 3);
                p.setClipPath(clip);
                p.drawImage(inner, sample_);
                break;
            }
            case Look::specimen: {
                QFont f = specimen_;
                f.setPixelSize(15);
                p.setFont(f);
                p.setPen(withAlpha(ink_, selected_ ? 0.95 : 0.6));
                p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Ag"));
                break;
            }
            case Look::glyphAndName:
            case Look::frame: {
                QFont f = font();
                f.setPixelSize(12);
                f.setWeight(selected_ ? QFont::Bold : QFont::Medium);
                const QFontMetrics fm(f);
                const int room = width() - 12 - 18 - 6;
                const QString name = fm.elidedText(text(), Qt::ElideRight, std::max(0, room));
                const int total = 18 + 6 + fm.horizontalAdvance(name);
                const double x0 = std::max(6.0, (width() - total) / 2.0);
                const QRectF glyph(x0, (height() - 18) / 2.0, 18, 18);
                if (look_ == Look::frame) paintFrameGlyph(p, value_ == QLatin1String("on"), glyph, ink_, selected_);
                else paintChipGlyph(p, value_ == QLatin1String("arc") ? QStringLiteral("pos_arc") : QStringLiteral("pos_center"),
                                    glyph, ink_, selected_, blocked_);
                p.setFont(f);
                p.setPen(withAlpha(ink_, blocked_ ? 0.3 : selected_ ? 0.95 : 0.62));
                p.drawText(QRectF(glyph.right() + 6, 0, width() - glyph.right() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
                break;
            }
        }
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Enter picks like Space.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            click();
            return;
        }
        QAbstractButton::keyPressEvent(e);
    }

private:
    Look look_;
    QString value_;
    QColor ink_;
    QImage sample_;
    QFont specimen_;
    bool selected_ = false;
    bool blocked_ = false;
};

namespace {

QFont specimenFont(const QString& font) {
    QFont f;
    if (font == QLatin1String("serif")) {
        f.setFamily(QStringLiteral("serif"));
        f.setStyleHint(QFont::Serif);
        f.setWeight(QFont::Bold);
    } else if (font == QLatin1String("mono")) {
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
        f.setWeight(QFont::ExtraBold);
    } else {
        f.setFamily(QStringLiteral("skerrownotesSans"));
        f.setWeight(QFont::Black);
    }
    return f;
}

void styleCardBody(QFrame* f, const QColor& paper) {
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, paper);
    pal.setColor(QPalette::Base, paper);
    f->setPalette(pal);
}

DecorationPanelChip* findChip(const QList<DecorationPanelChip*>& chips, const QString& v) {
    for (DecorationPanelChip* c : chips)
        if (c->value() == v) return c;
    return nullptr;
}

}  // namespace

// ---- DecorationTextPanel ----

DecorationTextPanel::DecorationTextPanel(std::function<void()> onCancel, QWidget* parent)
    : QFrame(parent), onCancel_(std::move(onCancel)) {}

// Before the children go: a field losing the keyboard as it goes reports nothing.
DecorationTextPanel::~DecorationTextPanel() { finished_ = true; }

void DecorationTextPanel::watchText(QLineEdit* field, const QString& committed) {
    field_ = field;
    committed_ = committed;
    field->installEventFilter(this);
    connect(field, &QLineEdit::returnPressed, this, &DecorationTextPanel::flushText);
}

void DecorationTextPanel::flushText() {
    if (!reporting()) return;
    const QString now = field_->text();
    if (now == committed_) return;
    committed_ = now;
    commitText(now);
}

QString DecorationTextPanel::takeText() {
    committed_ = field_->text();
    return committed_;
}

void DecorationTextPanel::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (onCancel_) {
        const auto copy = onCancel_;
        copy();
    }
}

void DecorationTextPanel::finish() {
    if (finished_) return;
    field_->removeEventFilter(this);
    disconnect(field_, nullptr, this, nullptr);
    flushText();
    finished_ = true;
}

void DecorationTextPanel::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        cancel();
        return;
    }
    QFrame::keyPressEvent(e);
}

bool DecorationTextPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::FocusOut) flushText();
    return QFrame::eventFilter(watched, event);
}

void DecorationTextPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    if (focusedOnce_) return;
    focusedOnce_ = true;
    // After the first frame, if still shown.
    QTimer::singleShot(0, this, [self = QPointer<DecorationTextPanel>(this)] {
        if (self && self->isVisible() && self->reporting()) self->takeFirstFocus();
    });
}

// ---- StampEditPanel ----

StampEditPanel::StampEditPanel(Inputs inputs, QWidget* parent)
    : DecorationTextPanel(inputs.onCancel, parent), in_(std::move(inputs)) {
    const QColor paper = QVcolorFromHex(in_.paperColorHex);
    ink_ = QVgetHighContrastInkColor(paper);
    styleCardBody(this, paper);
    setObjectName(QStringLiteral("stampEditPanel"));
    setAccessibleName(tr2("Stamp", "印章"));
    setFixedWidth(kWidth);
    shape_ = in_.shape.value_or(QStringLiteral("circle"));
    font_ = in_.font.value_or(QStringLiteral("condensed"));
    pos_ = in_.textPos.value_or(shape_ == QLatin1String("circle") ? QStringLiteral("arc") : QStringLiteral("center"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(0);
    text_ = new QLineEdit(in_.text.value_or(QString()), this);
    text_->setObjectName(QStringLiteral("stampText"));
    text_->setPlaceholderText(tr2("Stamp text", "印章文字"));
    text_->setAccessibleName(text_->placeholderText());
    text_->setMaxLength(kMaxText);
    text_->setInputMethodHints(Qt::ImhPreferUppercase);
    text_->setStyleSheet(fieldStyle(ink_, 700));
    watchText(text_, in_.text.value_or(QString()));
    col->addWidget(text_);
    connect(text_, &QLineEdit::textEdited, this, &StampEditPanel::onTextChanged);

    const auto section = [&](const QString& title) {
        col->addSpacing(12);
        col->addWidget(sectionLabel(title, ink_, this));
        col->addSpacing(6);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        col->addLayout(row);
        return row;
    };
    QHBoxLayout* shapes = section(tr2("Shape", "形状"));
    bool first = true;
    for (const Option& o : kShapes) {
        if (!first) shapes->addStretch(1);
        first = false;
        auto* c = new DecorationPanelChip(DecorationPanelChip::Look::glyph, QString::fromLatin1(o.value), tr2(o.en, o.zh), ink_, this);
        connect(c, &QAbstractButton::clicked, this, [this, v = c->value()] { pickShape(v); });
        shapes->addWidget(c);
        shapeChips_ << c;
    }
    QHBoxLayout* fonts = section(tr2("Font", "字体"));
    fonts->setSpacing(6);
    for (const Option& o : kFonts) {
        auto* c = new DecorationPanelChip(DecorationPanelChip::Look::specimen, QString::fromLatin1(o.value), tr2(o.en, o.zh), ink_, this);
        c->setSpecimenFont(specimenFont(c->value()));
        connect(c, &QAbstractButton::clicked, this, [this, v = c->value()] { pickFont(v); });
        fonts->addWidget(c, 1);
        fontChips_ << c;
    }
    QHBoxLayout* positions = section(tr2("Text position", "文字位置"));
    positions->setSpacing(6);
    for (const char* v : {"center", "arc"}) {
        const QString value = QString::fromLatin1(v);
        auto* c = new DecorationPanelChip(DecorationPanelChip::Look::glyphAndName, value, posLabel(value), ink_, this);
        connect(c, &QAbstractButton::clicked, this, [this, value] { pickPos(value); });
        positions->addWidget(c, 1);
        posChips_ << c;
    }
    refreshChips();
}

// Removed without finish(): the host is going, so nothing more is reported.

const QStringList& StampEditPanel::shapes() {
    static const QStringList list = values(kShapes);
    return list;
}

const QStringList& StampEditPanel::fonts() {
    static const QStringList list = values(kFonts);
    return list;
}

QString StampEditPanel::shapeLabel(const QString& shape) { return label(kShapes, shape); }

QString StampEditPanel::posLabel(const QString& pos) {
    return pos == QLatin1String("arc") ? tr2("Along the edge", "沿边缘") : tr2("Centered", "居中");
}

QString StampEditPanel::effectivePos() const {
    return shape_ == QLatin1String("circle") ? pos_ : QStringLiteral("center");
}

QAbstractButton* StampEditPanel::shapeChip(const QString& v) const { return findChip(shapeChips_, v); }
QAbstractButton* StampEditPanel::fontChip(const QString& v) const { return findChip(fontChips_, v); }
QAbstractButton* StampEditPanel::posChip(const QString& v) const { return findChip(posChips_, v); }

void StampEditPanel::refreshChips() {
    for (DecorationPanelChip* c : shapeChips_) c->setSelected(c->value() == shape_);
    for (DecorationPanelChip* c : fontChips_) c->setSelected(c->value() == font_);
    const QString shown = effectivePos();
    for (DecorationPanelChip* c : posChips_) {
        c->setSelected(c->value() == shown);
        const bool blocked = c->value() == QLatin1String("arc") && shape_ != QLatin1String("circle");
        c->setBlocked(blocked, blocked ? tr2("Along the edge fits a circle only", "沿边缘仅适用于圆形") : posLabel(c->value()));
    }
}

void StampEditPanel::onTextChanged(const QString& text) { report(in_.onLiveChange, StampPanelValues{.text = text}); }

void StampEditPanel::commitText(const QString& text) { report(in_.onCommit, StampPanelValues{.text = text}); }

void StampEditPanel::pickShape(const QString& v) {
    if (v == shape_) return;
    shape_ = v;
    refreshChips();
    report(in_.onLiveChange, StampPanelValues{.shape = v});
    report(in_.onCommit, StampPanelValues{.text = takeText(), .shape = v});
}

void StampEditPanel::pickFont(const QString& v) {
    if (v == font_) return;
    font_ = v;
    refreshChips();
    report(in_.onLiveChange, StampPanelValues{.font = v});
    report(in_.onCommit, StampPanelValues{.text = takeText(), .font = v});
}

void StampEditPanel::pickPos(const QString& v) {
    if (v == pos_) return;
    if (v == QLatin1String("arc") && shape_ != QLatin1String("circle")) return;
    pos_ = v;
    refreshChips();
    report(in_.onLiveChange, StampPanelValues{.pos = v});
    report(in_.onCommit, StampPanelValues{.text = takeText(), .pos = v});
}

// The text takes the keyboard, caret at its end.
void StampEditPanel::takeFirstFocus() {
    text_->setFocus(Qt::OtherFocusReason);
    text_->setCursorPosition(int(text_->text().size()));
}

// ---- PolaroidEditPanel ----

PolaroidEditPanel::PolaroidEditPanel(Inputs inputs, QWidget* parent)
    : DecorationTextPanel(inputs.onCancel, parent), in_(std::move(inputs)) {
    const QColor paper = QVcolorFromHex(in_.paperColorHex);
    ink_ = QVgetHighContrastInkColor(paper);
    styleCardBody(this, paper);
    setObjectName(QStringLiteral("polaroidEditPanel"));
    setAccessibleName(tr2("Photo", "照片"));
    setFixedWidth(kWidth);
    frameOn_ = in_.frameOn;
    filter_ = in_.filter.value_or(QStringLiteral("none"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(0);
    col->addWidget(sectionLabel(tr2("Photo effect", "照片效果"), ink_, this));
    col->addSpacing(6);
    // Nine samples in a wrapping row: five fit the panel's width.
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    int i = 0;
    for (const Option& o : kFilters) {
        auto* c = new DecorationPanelChip(DecorationPanelChip::Look::filter, QString::fromLatin1(o.value), tr2(o.en, o.zh), ink_, this);
        connect(c, &QAbstractButton::clicked, this, [this, v = c->value()] { pickFilter(v); });
        grid->addWidget(c, i / 5, i % 5, Qt::AlignLeft);
        filterChips_ << c;
        ++i;
    }
    grid->setColumnStretch(5, 1);
    col->addLayout(grid);
    col->addSpacing(14);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette lp = line->palette();
    lp.setColor(QPalette::Window, withAlpha(ink_, 0.1));
    line->setPalette(lp);
    col->addWidget(line);
    col->addSpacing(12);
    col->addWidget(sectionLabel(tr2("Photo frame", "照片相框"), ink_, this));
    col->addSpacing(6);
    auto* frames = new QHBoxLayout;
    frames->setSpacing(6);
    for (const bool on : {true, false}) {
        auto* c = new DecorationPanelChip(DecorationPanelChip::Look::frame, on ? QStringLiteral("on") : QStringLiteral("off"),
                                          on ? tr2("Polaroid", "拍立得") : tr2("No frame", "无相框"), ink_, this);
        connect(c, &QAbstractButton::clicked, this, [this, on] { pickFrame(on); });
        frames->addWidget(c, 1);
        frameChips_ << c;
    }
    col->addLayout(frames);
    captionSection_ = new QWidget(this);
    auto* cap = new QVBoxLayout(captionSection_);
    cap->setContentsMargins(0, 12, 0, 0);
    caption_ = new QLineEdit(in_.caption.value_or(QString()), captionSection_);
    caption_->setObjectName(QStringLiteral("polaroidCaption"));
    caption_->setPlaceholderText(tr2("Add a caption…", "写句说明…"));
    caption_->setAccessibleName(tr2("Caption", "说明文字"));
    caption_->setMaxLength(kMaxCaption);
    caption_->setStyleSheet(fieldStyle(ink_, 600));
    watchText(caption_, in_.caption.value_or(QString()));
    cap->addWidget(caption_);
    col->addWidget(captionSection_);
    connect(caption_, &QLineEdit::textEdited, this, &PolaroidEditPanel::onTextChanged);
    refreshChips();
}


const QStringList& PolaroidEditPanel::filters() {
    static const QStringList list = values(kFilters);
    return list;
}

QString PolaroidEditPanel::fxLabel(const QString& filter) { return label(kFilters, filter); }

QAbstractButton* PolaroidEditPanel::filterChip(const QString& v) const { return findChip(filterChips_, v); }
QAbstractButton* PolaroidEditPanel::frameChip(bool on) const {
    return findChip(frameChips_, on ? QStringLiteral("on") : QStringLiteral("off"));
}

void PolaroidEditPanel::refreshChips() {
    for (DecorationPanelChip* c : filterChips_) c->setSelected(c->value() == filter_);
    for (DecorationPanelChip* c : frameChips_) c->setSelected((c->value() == QLatin1String("on")) == frameOn_);
    // The caption shows only under a frame; a hidden field hands the keyboard to its chip.
    if (!frameOn_ && caption_->hasFocus()) frameChip(false)->setFocus(Qt::OtherFocusReason);
    captionSection_->setVisible(frameOn_);
    adjustSize();
}

void PolaroidEditPanel::onTextChanged(const QString& text) { report(in_.onLiveChange, PolaroidPanelValues{.caption = text}); }

void PolaroidEditPanel::commitText(const QString& text) { report(in_.onCommit, PolaroidPanelValues{.caption = text}); }

void PolaroidEditPanel::pickFrame(bool on) {
    if (on == frameOn_) return;
    frameOn_ = on;
    refreshChips();
    report(in_.onLiveChange, PolaroidPanelValues{.frameOn = on});
    report(in_.onCommit, PolaroidPanelValues{.caption = takeText(), .frameOn = on});
}

void PolaroidEditPanel::pickFilter(const QString& v) {
    if (v == filter_) return;
    filter_ = v;
    refreshChips();
    report(in_.onLiveChange, PolaroidPanelValues{.filter = v});
    report(in_.onCommit, PolaroidPanelValues{.caption = takeText(), .filter = v});
}

// The caption exists only under a frame; else the selected filter takes the keyboard.
void PolaroidEditPanel::takeFirstFocus() {
    if (frameOn_) {
        caption_->setFocus(Qt::OtherFocusReason);
        caption_->setCursorPosition(int(caption_->text().size()));
    } else if (QAbstractButton* c = filterChip(filter_)) {
        c->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace skerrow
