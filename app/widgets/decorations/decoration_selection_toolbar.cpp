#include "widgets/decorations/decoration_selection_toolbar.h"

#include "config/s.h"
#include "widgets/color_swatch.h"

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
#include <QTransform>
#include <QPolygonF>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

// Between the box and the bar: clear of the rotate handle above the box's top edge.
constexpr int kGap = 46;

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
    return b;
}

// Places a panel next to the bar, on the side away from the decoration when there is room.
void placeBeside(QWidget* panel, const QWidget* bar, const QRectF& box) {
    QWidget* host = panel->parentWidget();
    panel->adjustSize();
    const QSize s = panel->sizeHint().expandedTo(panel->minimumSizeHint());
    const bool barAbove = bar->geometry().bottom() <= box.top();
    int y = barAbove ? bar->geometry().top() - s.height() - 4 : bar->geometry().bottom() + 5;
    if (y < 2 || y + s.height() > host->height() - 2) y = barAbove ? bar->geometry().bottom() + 5 : bar->geometry().top() - s.height() - 4;
    y = std::clamp(y, 2, std::max(2, host->height() - s.height() - 2));
    const int x = std::clamp(bar->geometry().left(), 2, std::max(2, host->width() - s.width() - 2));
    panel->setGeometry(x, y, s.width(), s.height());
    panel->raise();
}

}  // namespace

// The colours of one purpose as swatches and a reset; a choice is reported at once.
class DecorationColorPanel : public QFrame {
public:
    DecorationColorPanel(DecorationSelectionToolbar* bar, QWidget* host) : QFrame(host), bar_(bar) {
        styleCard(this, QStringLiteral("decoColorPanel"), bar->inputs().paper);
        setAccessibleName(tr2("Colours", "颜色"));
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(8, 6, 8, 6);
        lay->setSpacing(4);
        const DecorationSelectionToolbar::Inputs& in = bar->inputs();
        addRow(lay, in.colorPurpose, in.colorPurpose == DecorationColorPurpose::stickyBg ? in.bgColor : in.tintColor,
               in.colorPurpose == DecorationColorPurpose::stickyBg ? tr2("Background", "背景") : QString());
        if (in.colorPurpose == DecorationColorPurpose::stickyBg)
            addRow(lay, DecorationColorPurpose::stickyText, in.textColor, tr2("Text", "文字"));
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            e->accept();
            if (QWidget* back = bar_->colorButton()) back->setFocus(Qt::OtherFocusReason);
            hide();
            deleteLater();
            return;
        }
        QFrame::keyPressEvent(e);
    }

private:
    void addRow(QVBoxLayout* lay, DecorationColorPurpose purpose, const QString& current, const QString& title) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        if (!title.isEmpty()) {
            auto* label = new QLabel(title, this);
            label->setMinimumWidth(44);
            row->addWidget(label);
        }
        QPointer<DecorationSelectionToolbar> bar(bar_);
        QPointer<DecorationColorPanel> self(this);
        auto pick = [bar, purpose, self](const QString& color) {
            // The panel goes with the choice (its marks would show the old colour).
            if (bar && bar->colorButton()) bar->colorButton()->setFocus(Qt::OtherFocusReason);
            if (self) {
                self->hide();
                self->deleteLater();
            }
            if (bar) call(bar->inputs().onColor, DecorationColorPickResult{color, purpose});
        };
        for (const QString& hex : DecorationSelectionToolbar::palette(purpose)) {
            auto* s = new ColorSwatch(QColor(hex), 18, 2, this);
            s->setAccessibleName(hex);
            s->setToolTip(hex);
            s->setFocusPolicy(Qt::StrongFocus);
            s->setMarked(current.compare(hex, Qt::CaseInsensitive) == 0);
            connect(s, &QAbstractButton::clicked, this, [pick, hex] { pick(hex); });
            row->addWidget(s);
        }
        auto* reset = new ColorSwatch(std::nullopt, 18, 2, this);
        reset->setAccessibleName(tr2("Default colour", "默认颜色"));
        reset->setToolTip(reset->accessibleName());
        reset->setFocusPolicy(Qt::StrongFocus);
        reset->setMarked(current.isEmpty());
        connect(reset, &QAbstractButton::clicked, this, [pick] { pick(QString()); });
        row->addWidget(reset);
        lay->addLayout(row);
    }

    DecorationSelectionToolbar* bar_;
};

// The card both editors share: a form, Done and Escape close it, giving the keyboard back to Edit.
class DecorationEditorCard : public QFrame {
public:
    DecorationEditorCard(DecorationSelectionToolbar* bar, QWidget* host, const QString& objectName, const QString& name)
        : QFrame(host), bar_(bar), form_(new QFormLayout(this)) {
        styleCard(this, objectName, bar->inputs().paper);
        setAccessibleName(name);
        form_->setContentsMargins(10, 8, 10, 8);
    }

protected:
    struct Choice {
        const char* value;
        const char* en;
        const char* zh;
    };
    QComboBox* combo(std::initializer_list<Choice> choices, const QString& current, const QString& name) {
        auto* c = new QComboBox(this);
        c->setAccessibleName(name);
        for (const Choice& ch : choices) c->addItem(tr2(ch.en, ch.zh), QString::fromLatin1(ch.value));
        const int at = c->findData(current);
        c->setCurrentIndex(at < 0 ? 0 : at);
        return c;
    }
    // Done ends the form; Return in the given text field closes the card as well.
    void addDone(QLineEdit* field) {
        auto* done = new QToolButton(this);
        done->setText(tr2("Done", "完成"));
        done->setAccessibleName(done->text());
        form_->addRow(done);
        connect(done, &QToolButton::clicked, this, [this] { close(true); });
        connect(field, &QLineEdit::returnPressed, this, [this] { close(true); });
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            e->accept();
            close(false);
            return;
        }
        QFrame::keyPressEvent(e);
    }
    void close(bool commit) {
        if (closed_) return;
        closed_ = true;
        // The keyboard first: a hidden field would hand it to whatever comes next on the page.
        if (QWidget* back = bar_->editButton()) back->setFocus(Qt::OtherFocusReason);
        hide();
        deleteLater();
        // Last: storing the edit can hand the bar new inputs.
        const auto end = bar_->inputs().onEditEnd;
        if (end) end(commit);
    }
    bool closed_ = false;

    DecorationSelectionToolbar* bar_;
    QFormLayout* form_;
};

// A stamp's text, shape, font and text position; every change is reported as it is made.
class DecorationStampEditor : public DecorationEditorCard {
public:
    DecorationStampEditor(DecorationSelectionToolbar* bar, QWidget* host)
        : DecorationEditorCard(bar, host, QStringLiteral("decoStampEditor"), tr2("Stamp", "印章")) {
        const DecorationSelectionToolbar::Inputs& in = bar->inputs();
        text_ = new QLineEdit(in.stampText, this);
        text_->setAccessibleName(tr2("Stamp text", "印章文字"));
        text_->setMaxLength(40);
        form_->addRow(tr2("Text", "文字"), text_);
        // The stored values are the decoration format's own sets.
        shape_ = combo({{"circle", "Circle", "圆形"},
                        {"oval", "Oval", "椭圆"},
                        {"rounded_rect", "Rounded rectangle", "圆角矩形"},
                        {"hexagon", "Hexagon", "六边形"},
                        {"shield", "Shield", "盾形"},
                        {"starburst", "Starburst", "星芒"},
                        {"none", "No outline", "无边框"}},
                       in.stampShape, tr2("Shape", "形状"));
        form_->addRow(tr2("Shape", "形状"), shape_);
        font_ = combo({{"condensed", "Condensed", "窄体"}, {"serif", "Serif", "衬线"}, {"mono", "Monospace", "等宽"}},
                      in.stampFont, tr2("Font", "字体"));
        form_->addRow(tr2("Font", "字体"), font_);
        // Absent: along the arc on a circle, else in the middle.
        const QString pos = !in.stampTextPos.isEmpty() ? in.stampTextPos
                            : (in.stampShape.isEmpty() || in.stampShape == QLatin1String("circle")) ? QStringLiteral("arc")
                                                                                                    : QStringLiteral("center");
        pos_ = combo({{"center", "Centre", "居中"}, {"arc", "Arc", "弧形"}}, pos, tr2("Text position", "文字位置"));
        form_->addRow(tr2("Position", "位置"), pos_);
        addDone(text_);
        connect(text_, &QLineEdit::textEdited, this, [this](const QString& t) { report({.text = t}); });
        connect(shape_, &QComboBox::activated, this, [this] { report({.shape = shape_->currentData().toString()}); });
        connect(font_, &QComboBox::activated, this, [this] { report({.font = font_->currentData().toString()}); });
        connect(pos_, &QComboBox::activated, this, [this] { report({.textPos = pos_->currentData().toString()}); });
    }
    QLineEdit* textField() const { return text_; }

private:
    void report(DecorationStampEdit edit) { call(bar_->inputs().onStampEdit, std::move(edit)); }

    QLineEdit* text_;
    QComboBox* shape_;
    QComboBox* font_;
    QComboBox* pos_;
};

// A photo's caption, filter and polaroid frame; every change is reported as it is made.
class DecorationPolaroidEditor : public DecorationEditorCard {
public:
    DecorationPolaroidEditor(DecorationSelectionToolbar* bar, QWidget* host)
        : DecorationEditorCard(bar, host, QStringLiteral("decoPolaroidEditor"), tr2("Photo", "照片")) {
        const DecorationSelectionToolbar::Inputs& in = bar->inputs();
        caption_ = new QLineEdit(in.caption, this);
        caption_->setAccessibleName(tr2("Caption", "说明文字"));
        caption_->setMaxLength(80);
        form_->addRow(tr2("Caption", "说明"), caption_);
        filter_ = combo({{"none", "None", "无"},
                         {"mono", "Black and white", "黑白"},
                         {"sepia", "Sepia", "复古"},
                         {"fade", "Faded", "褪色"},
                         {"cool", "Cool", "冷色"},
                         {"warm", "Warm", "暖色"},
                         {"vivid", "Vivid", "鲜艳"},
                         {"punch", "Punch", "浓郁"},
                         {"invert", "Inverted", "反色"}},
                        in.filter, tr2("Filter", "滤镜"));
        form_->addRow(tr2("Filter", "滤镜"), filter_);
        frame_ = new QCheckBox(tr2("Polaroid frame", "拍立得相框"), this);
        frame_->setChecked(in.polaroid);
        form_->addRow(frame_);
        addDone(caption_);
        connect(caption_, &QLineEdit::textEdited, this, [this](const QString& t) { report({.caption = t}); });
        connect(filter_, &QComboBox::activated, this, [this] { report({.filter = filter_->currentData().toString()}); });
        connect(frame_, &QCheckBox::toggled, this, [this](bool on) { report({.framed = on}); });
    }

private:
    void report(DecorationPolaroidEdit edit) { call(bar_->inputs().onPolaroidEdit, std::move(edit)); }

    QLineEdit* caption_;
    QComboBox* filter_;
    QCheckBox* frame_;
};

QStringList DecorationSelectionToolbar::palette(DecorationColorPurpose purpose) {
    switch (purpose) {
        case DecorationColorPurpose::stickyBg:
            return {QStringLiteral("#FFF59D"), QStringLiteral("#FFCC80"), QStringLiteral("#F8BBD0"),
                    QStringLiteral("#C5E1A5"), QStringLiteral("#B3E5FC"), QStringLiteral("#D1C4E9")};
        case DecorationColorPurpose::stickyText:
            return {QStringLiteral("#212121"), QStringLiteral("#5D4037"), QStringLiteral("#1565C0"),
                    QStringLiteral("#C62828"), QStringLiteral("#FFFFFF")};
        case DecorationColorPurpose::stickerTint:
        default:
            return {QStringLiteral("#E53935"), QStringLiteral("#FB8C00"), QStringLiteral("#FDD835"),
                    QStringLiteral("#43A047"), QStringLiteral("#1E88E5"), QStringLiteral("#8E24AA"),
                    QStringLiteral("#212121")};
    }
}

DecorationSelectionToolbar::DecorationSelectionToolbar(QWidget* host, Inputs inputs)
    : QFrame(host), inputs_(std::move(inputs)) {
    setAccessibleName(tr2("Decoration toolbar", "装饰工具栏"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    row->setSpacing(2);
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
    connect(edit_, &QToolButton::clicked, this, &DecorationSelectionToolbar::edit);
    connect(color_, &QToolButton::clicked, this, [this] { openColorMenu(); });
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

void DecorationSelectionToolbar::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    adjustSize();
    const QSize s = sizeHint();
    const QRectF& box = inputs_.box;
    int y = int(std::floor(box.top())) - kGap - s.height();
    // No room above: below the box, and over it when there is none below either.
    if (y < 2) y = int(std::ceil(box.bottom())) + kGap;
    y = std::clamp(y, 2, std::max(2, host->height() - s.height() - 2));
    const int x = std::clamp(int(std::lround(box.center().x() - s.width() / 2.0)), 2,
                             std::max(2, host->width() - s.width() - 2));
    setGeometry(x, y, s.width(), s.height());
    raise();
    if (stampEditor_) placeBeside(stampEditor_, this, box);
    if (polaroidEditor_) placeBeside(polaroidEditor_, this, box);
    if (colorPanel_) placeBeside(colorPanel_, this, box);
}

void DecorationSelectionToolbar::edit() {
    switch (inputs_.edit) {
        case EditKind::stickyNote:
            call(inputs_.onEditStickyNote);
            return;
        case EditKind::stamp:
            if (!stampEditor_) {
                stampEditor_ = new DecorationStampEditor(this, parentWidget());
                stampEditor_->show();
                placeBeside(stampEditor_, this, inputs_.box);
            }
            stampEditor_->textField()->setFocus(Qt::OtherFocusReason);
            return;
        case EditKind::photo:
            if (!polaroidEditor_) {
                polaroidEditor_ = new DecorationPolaroidEditor(this, parentWidget());
                polaroidEditor_->show();
                placeBeside(polaroidEditor_, this, inputs_.box);
            }
            polaroidEditor_->setFocus(Qt::OtherFocusReason);
            return;
        case EditKind::none:
            return;
    }
}

QWidget* DecorationSelectionToolbar::openColorMenu() {
    QWidget* host = parentWidget();
    if (!host || !inputs_.showColor) return nullptr;
    // Opened again: the old one gives way, so its marks follow the current colour.
    delete colorPanel_.data();
    auto* panel = new DecorationColorPanel(this, host);
    colorPanel_ = panel;
    panel->show();
    placeBeside(panel, this, inputs_.box);
    if (auto* first = panel->findChild<ColorSwatch*>()) first->setFocus(Qt::OtherFocusReason);
    return panel;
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
    // The bar keeps clear of the turned box.
    QTransform turn;
    turn.translate(box.center().x(), box.center().y());
    turn.rotateRadians(d.transform.rotation());
    turn.translate(-box.center().x(), -box.center().y());
    in.box = turn.map(QPolygonF(box)).boundingRect();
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
