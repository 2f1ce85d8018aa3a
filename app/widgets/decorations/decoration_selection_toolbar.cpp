#include "widgets/decorations/decoration_selection_toolbar.h"

#include "config/s.h"
#include "core/decoration/decoration_toolbar_placement.h"
#include "widgets/color_swatch.h"
#include "widgets/decorations/decoration_edit_panels.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

// A callback is run from a copy: what it stores hands the bar new inputs, which replace it.
template <class F, class... A>
void call(const F& f, A&&... args) {
    if (!f) return;
    const F copy = f;
    copy(std::forward<A>(args)...);
}

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QColor inkFor(const QColor& paper) { return paper.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : QColor(0xEE, 0xEE, 0xEE); }

// The bar's card: the paper lifted a little, with a faint ink border.
QString cardStyle(const QString& name, const QColor& paper) {
    const QColor ink = inkFor(paper);
    const QColor card = paper.lightnessF() > 0.5 ? paper.lighter(103) : paper.lighter(135);
    const QString faint = QStringLiteral("rgba(%1,%2,%3,").arg(ink.red()).arg(ink.green()).arg(ink.blue());
    return QStringLiteral("QFrame#") + name + QStringLiteral(" { background: ") + card.name() +
           QStringLiteral("; border: 1px solid ") + faint + QStringLiteral("60); border-radius: 8px; }") +
           QStringLiteral("QToolButton { color: ") + ink.name() +
           QStringLiteral("; background: transparent; border: none; padding: 3px 6px; border-radius: 4px; }") +
           QStringLiteral("QToolButton:hover, QToolButton:focus { background: ") + faint + QStringLiteral("30); }") +
           QStringLiteral("QToolButton:checked { background: ") + faint + QStringLiteral("45); }") +
           QStringLiteral("QLabel, QCheckBox { color: ") + ink.name() + QStringLiteral("; }");
}

void styleCard(QFrame* f, const QString& name, const QColor& paper) {
    f->setObjectName(name);
    f->setStyleSheet(cardStyle(name, paper));
}

QToolButton* barButton(QWidget* parent, const QString& text, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAccessibleName(text);
    b->setToolTip(tip.isEmpty() ? text : tip);
    // Tab reaches it; a click leaves the keyboard where it was (the drawing keeps its keys).
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoRaise(true);
    b->setMinimumHeight(36);
    return b;
}

// A panel beside the decoration, so the page shows what the panel changes; without room on
// either side, centred under or over the bar.
void placeBeside(QWidget* panel, const QWidget* bar, const QRectF& R) {
    QWidget* host = panel->parentWidget();
    panel->adjustSize();
    const QSize s = panel->sizeHint().expandedTo(panel->minimumSizeHint());
    const double w = s.width(), h = s.height(), W = host->width(), H = host->height();
    double left = 0, top = 0;
    if (const std::optional<QPointF> side = decorationSidePanelPlacement(R, QSizeF(w, h), W, H)) {
        left = side->x();
        top = side->y();
        // Clear of the bar where they would meet: under it when the bar is above the box.
        const QRectF b = QRectF(bar->geometry()).adjusted(-4, -4, 4, 4);
        if (QRectF(left, top, w, h).intersects(b)) top = b.bottom() <= R.top() + 1 ? b.bottom() : b.top() - h;
        top = std::clamp(top, 8.0, std::max(H - h - 8, 8.0));
    } else {
        const QRect b = bar->geometry();
        left = decorationPanelCentredLeft(b.left(), b.width(), w, W);
        top = decorationPanelVerticalTop(R, h, b.top(), H, b.height());
        // The card lives inside the editor's area, narrower than the window: rather than cover
        // the decoration whose look it changes, it leans to the roomier side, clamped to the area.
        if (QRectF(left, top, w, h).intersects(R)) {
            const double roomRight = W - R.right() - 8, roomLeft = R.left() - 8;
            left = roomRight >= roomLeft ? std::min(R.right() + 10, W - w - 8) : std::max(8.0, R.left() - 10 - w);
            left = std::max(8.0, left);
        }
    }
    panel->setGeometry(int(std::lround(left)), int(std::lround(top)), s.width(), s.height());
    panel->raise();
}

}  // namespace

// The floating card around a panel: the panel, and Done for the stamp and photo panels.
class DecorationPanelCard : public QFrame {
public:
    DecorationPanelCard(QWidget* host, const QString& objectName, const QColor& paper, QWidget* panel)
        : QFrame(host), panel_(panel) {
        styleCard(this, objectName, paper);
        // The card is the page's paper, as its panel is, so Done does not sit on a band of its own.
        setStyleSheet(styleSheet() + QStringLiteral("QFrame#") + objectName + QStringLiteral(" { background: ") + paper.name() +
                      QStringLiteral("; }"));
        setAccessibleName(panel->accessibleName());
        lay_ = new QVBoxLayout(this);
        lay_->setContentsMargins(1, 1, 1, 1);
        lay_->setSpacing(0);
        panel->setParent(this);
        lay_->addWidget(panel);
    }
    QToolButton* addDone(std::function<void()> done) {
        auto* b = new QToolButton(this);
        b->setText(tr2("Done", "完成"));
        b->setAccessibleName(b->text());
        b->setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(14, 0, 14, 10);
        row->addStretch(1);
        row->addWidget(b);
        lay_->addLayout(row);
        connect(b, &QToolButton::clicked, this, [done] { done(); });
        return b;
    }
    QWidget* panel() const { return panel_; }
    std::function<void()> onEscape;
    bool closing = false;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            e->accept();
            if (onEscape) {
                const auto f = onEscape;
                f();
            }
            return;
        }
        QFrame::keyPressEvent(e);
    }

private:
    QWidget* panel_;
    QVBoxLayout* lay_;
};

namespace {

DecorationStampEdit stampEdit(const StampPanelValues& v) { return {.font = v.font, .textPos = v.pos, .shape = v.shape, .text = v.text}; }

DecorationPolaroidEdit polaroidEdit(const PolaroidPanelValues& v) {
    return {.caption = v.caption, .filter = v.filter, .framed = v.frameOn};
}

std::optional<QString> present(const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); }

}  // namespace

QStringList DecorationSelectionToolbar::palette(DecorationColorPurpose) {
    QStringList out;
    for (quint32 argb : DecorationColorSwatchPanel::swatchColors()) out << argbToHex(argb);
    return out;
}

DecorationSelectionToolbar::DecorationSelectionToolbar(QWidget* host, Inputs inputs)
    : QFrame(host), inputs_(std::move(inputs)) {
    setAccessibleName(tr2("Decoration toolbar", "装饰工具栏"));
    auto* row = new QHBoxLayout(this);
    // 36-high targets with 6 above and below: the 48-high bar its placement counts on.
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(2);
    setFixedHeight(int(kDecorationToolbarHeight));
    edit_ = barButton(this, tr2("Edit", "编辑"), QString());
    color_ = barButton(this, tr2("Colour", "颜色"), QString());
    opacity_ = new QSlider(Qt::Horizontal, this);
    opacity_->setRange(15, 100);
    opacity_->setSingleStep(5);
    opacity_->setPageStep(15);
    opacity_->setFixedWidth(72);
    opacity_->setFocusPolicy(Qt::StrongFocus);
    opacity_->setAccessibleName(tr2("Opacity", "不透明度"));
    anchor_ = barButton(this, tr2("Anchor to text", "锚定到文字"), QString());
    anchor_->setCheckable(true);
    forward_ = barButton(this, tr2("Forward", "上移"), tr2("Bring forward (Shift: to front)", "上移一层（按住 Shift：置于顶层）"));
    backward_ = barButton(this, tr2("Backward", "下移"), tr2("Send backward (Shift: to back)", "下移一层（按住 Shift：置于底层）"));
    delete_ = barButton(this, tr2("Delete", "删除"), QString());
    for (QWidget* w : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(color_), static_cast<QWidget*>(opacity_),
                       static_cast<QWidget*>(anchor_), static_cast<QWidget*>(forward_), static_cast<QWidget*>(backward_),
                       static_cast<QWidget*>(delete_)})
        row->addWidget(w);
    // Each button toggles its panel.
    connect(edit_, &QToolButton::clicked, this, [this] {
        if (stampEditor_ || polaroidEditor_) closeEditCard(true);
        else edit();
    });
    connect(color_, &QToolButton::clicked, this, [this] {
        if (colorPanel_) closeColorCard(true);
        else openColorMenu();
    });
    connect(opacity_, &QSlider::valueChanged, this, [this](int v) {
        call(inputs_.onOpacity, v / 100.0, !opacity_->isSliderDown());
    });
    connect(opacity_, &QSlider::sliderReleased, this, [this] {
        call(inputs_.onOpacity, opacity_->value() / 100.0, true);
    });
    connect(anchor_, &QToolButton::toggled, this, [this](bool on) {
        call(inputs_.onAnchor, on);
    });
    connect(forward_, &QToolButton::clicked, this, [this] {
        call(inputs_.onForward, QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    connect(backward_, &QToolButton::clicked, this, [this] {
        call(inputs_.onBackward, QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    connect(delete_, &QToolButton::clicked, this, [this] {
        call(inputs_.onDelete);
    });
    setInputs(inputs_);
    show();
}

DecorationSelectionToolbar::~DecorationSelectionToolbar() {
    delete stampEditor_.data();
    delete polaroidEditor_.data();
    delete colorPanel_.data();
}

bool DecorationSelectionToolbar::owns(const QWidget* w) const {
    for (const QWidget* part : {static_cast<const QWidget*>(this), static_cast<const QWidget*>(stampEditor_.data()),
                                static_cast<const QWidget*>(polaroidEditor_.data()), static_cast<const QWidget*>(colorPanel_.data())})
        if (part && w && (part == w || part->isAncestorOf(w))) return true;
    return false;
}

bool DecorationSelectionToolbar::holdsFocus() const {
    const QWidget* f = QApplication::focusWidget();
    if (!f) return false;
    for (const QWidget* w : {static_cast<const QWidget*>(this), static_cast<const QWidget*>(stampEditor_.data()),
                             static_cast<const QWidget*>(polaroidEditor_.data()), static_cast<const QWidget*>(colorPanel_.data())})
        if (w && (w == f || w->isAncestorOf(f))) return true;
    return false;
}

QWidget* DecorationSelectionToolbar::stampEditor() const { return stampEditor_.data(); }
QWidget* DecorationSelectionToolbar::polaroidEditor() const { return polaroidEditor_.data(); }

StampEditPanel* DecorationSelectionToolbar::stampPanel() const {
    return stampEditor_ ? static_cast<StampEditPanel*>(stampEditor_->panel()) : nullptr;
}

PolaroidEditPanel* DecorationSelectionToolbar::polaroidPanel() const {
    return polaroidEditor_ ? static_cast<PolaroidEditPanel*>(polaroidEditor_->panel()) : nullptr;
}

DecorationColorSwatchPanel* DecorationSelectionToolbar::colorPanel() const {
    return colorPanel_ ? static_cast<DecorationColorSwatchPanel*>(colorPanel_->panel()) : nullptr;
}

void DecorationSelectionToolbar::setInputs(Inputs inputs) {
    const QColor oldPaper = inputs_.paper;
    const bool first = !opacity_->property("set").isValid();
    inputs_ = std::move(inputs);
    edit_->setVisible(inputs_.edit != EditKind::none);
    color_->setVisible(inputs_.showColor);
    anchor_->setVisible(inputs_.showAnchor);
    if (!opacity_->isSliderDown()) {
        const QSignalBlocker quiet(opacity_);
        opacity_->setValue(int(std::lround(std::clamp(inputs_.opacity, 0.15, 1.0) * 100)));
        opacity_->setProperty("set", true);
    }
    opacity_->setToolTip(tr2("Opacity %1%", "不透明度 %1%").arg(opacity_->value()));
    if (first || oldPaper != inputs_.paper) applyColors();
    place();
}

void DecorationSelectionToolbar::applyColors() { styleCard(this, QStringLiteral("decoToolbar"), inputs_.paper); }

void DecorationSelectionToolbar::paintEvent(QPaintEvent* event) { QFrame::paintEvent(event); }

QRectF DecorationSelectionToolbar::clearOf() const {
    return inputs_.handleBox.isEmpty() ? inputs_.box : inputs_.box.united(inputs_.handleBox);
}

void DecorationSelectionToolbar::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    adjustSize();
    const QSize s(sizeHint().width(), int(kDecorationToolbarHeight));
    const QRectF R = clearOf();
    const QPointF at = decorationToolbarPosition(R, QSizeF(host->size()), QSizeF(s));
    setGeometry(int(std::lround(at.x())), int(std::lround(at.y())), s.width(), s.height());
    raise();
    if (stampEditor_) placeBeside(stampEditor_, this, R);
    if (polaroidEditor_) placeBeside(polaroidEditor_, this, R);
    if (colorPanel_) placeBeside(colorPanel_, this, R);
}

void DecorationSelectionToolbar::edit() {
    switch (inputs_.edit) {
        case EditKind::stickyNote:
            call(inputs_.onEditStickyNote);
            return;
        case EditKind::stamp:
        case EditKind::photo:
            openEditCard(inputs_.edit);
            return;
        case EditKind::none:
            return;
    }
}

void DecorationSelectionToolbar::openEditCard(EditKind kind) {
    QWidget* host = parentWidget();
    const bool stamp = kind == EditKind::stamp;
    // A panel shows only with a host that takes its commits.
    if (!host || (stamp ? !inputs_.onStampCommit : !inputs_.onPolaroidCommit)) return;
    QPointer<DecorationPanelCard>& slot = stamp ? stampEditor_ : polaroidEditor_;
    if (!slot) {
        closeColorCard(true);
        QPointer<DecorationSelectionToolbar> self(this);
        const QString paper = inputs_.paper.name(QColor::HexRgb);
        QWidget* panel = nullptr;
        if (stamp) {
            StampEditPanel::Inputs in;
            in.paperColorHex = paper;
            in.text = present(inputs_.stampText);
            in.shape = present(inputs_.stampShape);
            in.font = present(inputs_.stampFont);
            in.textPos = present(inputs_.stampTextPos);
            in.onCommit = [self](const StampPanelValues& v) {
                if (self) call(self->inputs_.onStampCommit, stampEdit(v));
            };
            in.onLiveChange = [self](const StampPanelValues& v) {
                if (self) call(self->inputs_.onStampPreview, stampEdit(v));
            };
            in.onCancel = [self] {
                if (self) self->closeEditCard(false);
            };
            panel = new StampEditPanel(std::move(in));
        } else {
            PolaroidEditPanel::Inputs in;
            in.paperColorHex = paper;
            in.caption = present(inputs_.caption);
            in.frameOn = inputs_.polaroid;
            in.filter = present(inputs_.filter);
            in.onCommit = [self](const PolaroidPanelValues& v) {
                if (self) call(self->inputs_.onPolaroidCommit, polaroidEdit(v));
            };
            in.onLiveChange = [self](const PolaroidPanelValues& v) {
                if (self) call(self->inputs_.onPolaroidPreview, polaroidEdit(v));
            };
            in.onCancel = [self] {
                if (self) self->closeEditCard(false);
            };
            panel = new PolaroidEditPanel(std::move(in));
        }
        auto* card = new DecorationPanelCard(host, stamp ? QStringLiteral("decoStampEditor") : QStringLiteral("decoPolaroidEditor"),
                                             inputs_.paper, panel);
        card->addDone([self] {
            if (self) self->closeEditCard(true);
        });
        card->onEscape = [self] {
            if (self) self->closeEditCard(false);
        };
        // Enter in the text commits it (the panel's own step), then the card closes as Done.
        QLineEdit* field = stamp ? static_cast<StampEditPanel*>(panel)->textField() : static_cast<PolaroidEditPanel*>(panel)->captionField();
        connect(field, &QLineEdit::returnPressed, card, [self] {
            if (self) self->closeEditCard(true);
        });
        slot = card;
        card->show();
        placeBeside(card, this, clearOf());
    }
    if (stamp) {
        stampPanel()->textField()->setFocus(Qt::OtherFocusReason);
    } else if (PolaroidEditPanel* p = polaroidPanel()) {
        if (p->frameOn()) p->captionField()->setFocus(Qt::OtherFocusReason);
        else if (QAbstractButton* chip = p->filterChip(p->filter())) chip->setFocus(Qt::OtherFocusReason);
    }
}

void DecorationSelectionToolbar::finishEditing() {
    if (stampEditor_ || polaroidEditor_) closeEditCard(true);
}

void DecorationSelectionToolbar::closeEditCard(bool commit) {
    DecorationPanelCard* card = stampEditor_ ? stampEditor_.data() : polaroidEditor_.data();
    if (!card || card->closing) return;
    card->closing = true;
    const bool stamp = card == stampEditor_.data();
    // The keyboard first: a hidden field would hand it to whatever comes next on the page.
    if (card->isAncestorOf(QApplication::focusWidget()) && edit_) edit_->setFocus(Qt::OtherFocusReason);
    // Any close but Escape keeps what was typed and not yet committed.
    if (commit) {
        if (StampEditPanel* s = stampPanel()) s->finish();
        if (PolaroidEditPanel* p = polaroidPanel()) p->finish();
    }
    stampEditor_.clear();
    polaroidEditor_.clear();
    card->hide();
    card->deleteLater();
    // Last: storing the edit can hand the bar new inputs.
    const Inputs in = inputs_;
    call(stamp ? in.onStampPreviewClear : in.onPolaroidPreviewClear);
    call(in.onEditEnd, commit);
}

void DecorationSelectionToolbar::closeColorCard(bool restore) {
    DecorationPanelCard* card = colorPanel_.data();
    if (!card || card->closing) return;
    card->closing = true;
    if (card->isAncestorOf(QApplication::focusWidget()) && color_) color_->setFocus(Qt::OtherFocusReason);
    colorPanel_.clear();
    card->hide();
    card->deleteLater();
    if (restore) {
        const Inputs in = inputs_;
        call(in.onColorPreview, std::optional<DecorationColorPickResult>());
    }
}

QWidget* DecorationSelectionToolbar::openColorMenu() {
    QWidget* host = parentWidget();
    if (!host || !inputs_.showColor) return nullptr;
    finishEditing();
    // Opened again: the old one gives way, so its marks follow the current colour.
    closeColorCard(true);
    QPointer<DecorationSelectionToolbar> self(this);
    DecorationColorSwatchPanel::Inputs in;
    in.paperColorHex = inputs_.paper.name(QColor::HexRgb);
    in.tintColorHex = inputs_.tintColor;
    in.bgColorHex = inputs_.bgColor;
    in.textColorHex = inputs_.textColor;
    in.colorPurpose = inputs_.colorPurpose;
    in.onPick = [self](DecorationColorPickResult r) {
        if (!self) return;
        // The panel goes with the choice (its marks would show the old colour).
        self->closeColorCard(false);
        call(self->inputs_.onColor, r);
    };
    if (inputs_.onColorPreview)
        in.onPreview = [self](std::optional<DecorationColorPickResult> r) {
            if (self && self->colorPanel_ && !self->colorPanel_->closing) call(self->inputs_.onColorPreview, r);
        };
    auto* panel = new DecorationColorSwatchPanel(std::move(in));
    auto* card = new DecorationPanelCard(host, QStringLiteral("decoColorPanel"), inputs_.paper, panel);
    card->onEscape = [self] {
        if (self) self->closeColorCard(true);
    };
    colorPanel_ = card;
    card->show();
    placeBeside(card, this, clearOf());
    // The keyboard starts on the current colour, so trying others starts from it.
    ColorSwatch* start = panel->swatches().first();
    for (ColorSwatch* s : panel->swatches())
        if (s->isMarked()) start = s;
    start->setFocus(Qt::OtherFocusReason);
    return card;
}

namespace {

QString extraText(const Decoration& d, const char* key) {
    return d.extras ? json::optString(*d.extras, key).value_or(QString()) : QString();
}

bool isUserPhotoSticker(const Decoration& d) {
    return d.kind == DecorationKind::sticker && d.resourceId.startsWith(QLatin1String("user-"));
}

}  // namespace

DecorationSelectionToolbar::EditKind decorationEditKind(const Decoration& d) {
    if (d.kind == DecorationKind::stickyNote) return DecorationSelectionToolbar::EditKind::stickyNote;
    if (d.kind == DecorationKind::stamp || extraText(d, "render") == QLatin1String("stamp"))
        return DecorationSelectionToolbar::EditKind::stamp;
    if (isUserPhotoSticker(d)) return DecorationSelectionToolbar::EditKind::photo;
    return DecorationSelectionToolbar::EditKind::none;
}

DecorationSelectionToolbar::Inputs decorationToolbarLook(const Decoration& d, const QRectF& box, const QColor& paper) {
    DecorationSelectionToolbar::Inputs in;
    // The bar keeps clear of the turned box and of the handles on the upright one.
    in.box = decorationTurnedBounds(box, d.transform.rotation());
    in.handleBox = box;
    in.paper = paper;
    in.edit = decorationEditKind(d);
    in.showColor = !isUserPhotoSticker(d);
    in.colorPurpose = d.kind == DecorationKind::stickyNote ? DecorationColorPurpose::stickyBg
                                                           : DecorationColorPurpose::stickerTint;
    in.tintColor = extraText(d, "tint_color");
    in.bgColor = extraText(d, "bg_color");
    in.textColor = extraText(d, "text_color");
    in.opacity = d.transform.opacity();
    in.stampText = extraText(d, "text");
    in.stampShape = extraText(d, "stamp_shape");
    in.stampFont = extraText(d, "stamp_font");
    in.stampTextPos = extraText(d, "stamp_text_pos");
    in.caption = extraText(d, "text");
    in.polaroid = extraText(d, "render") == QLatin1String("polaroid");
    in.filter = extraText(d, "photo_filter");
    if (in.filter.isEmpty()) in.filter = extraText(d, "polaroid_filter");
    in.showAnchor = false;
    return in;
}

}  // namespace skerrow
