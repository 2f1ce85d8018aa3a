#include "widgets/blocks/diagram/diagram_accent_picker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "config/s.h"
#include "core/diagram/render_options.h"
#include "widgets/blocks/diagram/diagram_look.h"
#include "widgets/editor_kit/editor_view.h"
#include "widgets/editor_kit/layers.h"

namespace skerrow::rich {

namespace {

struct LayoutSlider {
    const char* key;
    const char* en;
    const char* zh;
    int fallback;
};
const LayoutSlider kSliders[] = {
    {"layoutFontSize", "Font Size", "字号", 14},
    {"layoutNodeSpacing", "Node Gap", "节点间距", 45},
    {"layoutRankSpacing", "Layer Gap", "层间距", 65},
    {"layoutPadding", "Padding", "内边距", 20},
};

std::optional<int> layoutValue(const DiagramLayoutValues& v, int index) {
    switch (index) {
    case 0: return v.fontSize;
    case 1: return v.nodeSpacing;
    case 2: return v.rankSpacing;
    default: return v.padding;
    }
}

}  // namespace

DiagramAccentSwatch::DiagramAccentSwatch(const QString& hex, QColor ink, QWidget* parent)
    : QAbstractButton(parent), hex_(hex), ink_(ink) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(localized(QStringLiteral("Accent colour "), QStringLiteral("主题色 ")) + hex);
    setToolTip(hex);
}

void DiagramAccentSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = diagram::parseHexColor(hex_);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setBrush(fill);
    p.setPen(isChecked() ? QPen(ink_, 2) : QPen(diagram_look::faded(ink_, 0.15), 1));
    p.drawEllipse(box);
    if (isChecked()) {
        const double brightness = (0.299 * fill.red() + 0.587 * fill.green() + 0.114 * fill.blue()) / 255.0;
        p.setPen(QPen(brightness > 0.5 ? QColor(0, 0, 0, 222) : QColor(Qt::white), 2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        const QPointF c = box.center();
        p.drawPolyline(QList<QPointF>{c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -3.5)});
    }
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(diagram_look::primary(*this), 1.5, Qt::DotLine));
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

const QStringList& diagramAccentPresets() {
    static const QStringList all = {
        QStringLiteral("#3B82F6"), QStringLiteral("#8B5CF6"), QStringLiteral("#EC4899"), QStringLiteral("#EF4444"),
        QStringLiteral("#F97316"), QStringLiteral("#EAB308"), QStringLiteral("#22C55E"), QStringLiteral("#14B8A6"),
        QStringLiteral("#06B6D4"), QStringLiteral("#6366F1"), QStringLiteral("#A855F7"), QStringLiteral("#F43F5E"),
    };
    return all;
}

std::optional<QString> normalizeAccentHex(const QString& text) {
    QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('#'))) t.prepend(QLatin1Char('#'));
    t = t.toUpper();
    static const QRegularExpression six(QStringLiteral("^#[0-9A-F]{6}$"));
    static const QRegularExpression three(QStringLiteral("^#[0-9A-F]{3}$"));
    if (six.match(t).hasMatch()) return t;
    if (three.match(t).hasMatch()) {
        QString wide = QStringLiteral("#");
        for (int i = 1; i < 4; ++i) wide += QString(2, t.at(i));
        return wide;
    }
    return std::nullopt;
}

bool layoutSliderApplies(const QString& key, const QString& kind) {
    if (kind.isEmpty() || key == QLatin1String("layoutFontSize")) return true;
    if (key == QLatin1String("layoutNodeSpacing") || key == QLatin1String("layoutRankSpacing"))
        return kind == QLatin1String("flowchart") || kind == QLatin1String("sequence");
    if (key == QLatin1String("layoutPadding")) {
        static const QStringList kinds = {QStringLiteral("flowchart"), QStringLiteral("class"), QStringLiteral("state"),
                                          QStringLiteral("mindmap"),   QStringLiteral("block"), QStringLiteral("er"),
                                          QStringLiteral("gantt")};
        return kinds.contains(kind);
    }
    return false;
}

QPoint DiagramAccentPicker::panelPosition(const QPoint& wished, const QSize& host) {
    return {std::clamp(wished.x(), kMargin, std::max(kMargin, host.width() - kWidth - kMargin)),
            std::clamp(wished.y(), kMargin, std::max(kMargin, host.height() - kCountedHeight - kMargin))};
}

DiagramAccentPicker* DiagramAccentPicker::open(QWidget* owner, DiagramAccentRequest request,
                                               DiagramSurfaceHooks::AccentCallbacks callbacks, Colors colors,
                                               kit::OverlayHost* overlay) {
    if (!owner || !owner->window()) return nullptr;
    if (!overlay)
        for (QWidget* w = owner->parentWidget(); w; w = w->parentWidget())
            if (auto* view = qobject_cast<kit::DocumentEditorView*>(w)) {
                overlay = &view->overlayHost();
                break;
            }
    QWidget* host = overlay && overlay->host() ? overlay->host() : owner->window();
    auto* picker = new DiagramAccentPicker(owner, std::move(request), std::move(callbacks), colors, host);
    picker->adjustSize();
    picker->setFixedWidth(kWidth);
    if (overlay && overlay->host()) {
        picker->overlay_ = overlay;
        const QPointer<DiagramAccentPicker> guard = picker;
        overlay->insert(picker, [guard, host]() { return guard ? guard->wishedPosition(host) : QPoint(); });
    } else {
        picker->move(picker->wishedPosition(host));
        picker->show();
        picker->raise();
    }
    if (!picker->swatches_.isEmpty()) {
        QAbstractButton* first = picker->swatches_.front();
        for (QAbstractButton* s : picker->swatches_)
            if (s->isChecked()) first = s;
        first->setFocus(Qt::PopupFocusReason);
    }
    return picker;
}

DiagramAccentPicker::DiagramAccentPicker(QWidget* owner, DiagramAccentRequest request,
                                         DiagramSurfaceHooks::AccentCallbacks callbacks, Colors colors, QWidget* parent)
    : QFrame(parent), owner_(owner), callbacks_(std::move(callbacks)), kind_(request.kind) {
    setObjectName(QStringLiteral("diagramAccentPicker"));
    // Focus and presses in here belong to the block that opened it (they do not end its editing).
    setProperty(kDiagramToolProperty, true);
    setAccessibleName(localized(QStringLiteral("Accent Color"), QStringLiteral("主题色")));
    background_ = colors.background.isValid() ? colors.background : owner->palette().color(QPalette::Base);
    ink_ = colors.ink.isValid() ? colors.ink : owner->palette().color(QPalette::Text);
    setStyleSheet(QStringLiteral("#diagramAccentPicker{background:%1;border:1px solid %2;border-radius:10px;}"
                                 "#diagramAccentPicker QLabel{color:%3;background:transparent;}"
                                 "#diagramAccentPicker QLabel:disabled{color:%4;}"
                                 "#diagramAccentPicker QLineEdit{color:%3;background:%1;border:1px solid %2;"
                                 "border-radius:4px;padding:0 6px;}")
                      .arg(background_.name(), diagram_look::faded(ink_, 0.15).name(QColor::HexArgb), ink_.name(),
                           diagram_look::faded(ink_, 0.38).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* title = new QLabel(localized(QStringLiteral("Accent Color"), QStringLiteral("主题色")), this);
    QFont bold = title->font();
    bold.setPixelSize(13);
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    column->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    int i = 0;
    for (const QString& hex : diagramAccentPresets()) {
        auto* s = new DiagramAccentSwatch(hex, ink_, this);
        connect(s, &QAbstractButton::clicked, this, [this, hex] {
            error_->hide();
            hex_->setText(hex);
            setCurrent(hex);
            if (owner_ && callbacks_.onAccent) callbacks_.onAccent(hex);
        });
        grid->addWidget(s, i / 6, i % 6);
        swatches_ << s;
        ++i;
    }
    column->addLayout(grid);

    auto* hexRow = new QGridLayout;
    hexRow->setSpacing(4);
    hex_ = new QLineEdit(this);
    hex_->setObjectName(QStringLiteral("diagramAccentHex"));
    hex_->setFixedHeight(32);
    hex_->setPlaceholderText(localized(QStringLiteral("e.g. #3B82F6"), QStringLiteral("例如 #3B82F6")));
    hex_->setAccessibleName(localized(QStringLiteral("Hex colour"), QStringLiteral("十六进制颜色")));
    connect(hex_, &QLineEdit::returnPressed, this, &DiagramAccentPicker::submitHex);
    auto* submit = new QToolButton(this);
    submit->setText(QStringLiteral("✓"));
    submit->setAccessibleName(localized(QStringLiteral("Apply colour"), QStringLiteral("应用颜色")));
    submit->setToolTip(submit->accessibleName());
    submit->setFixedSize(32, 32);
    submit->setFocusPolicy(Qt::StrongFocus);
    connect(submit, &QToolButton::clicked, this, &DiagramAccentPicker::submitHex);
    submit_ = submit;
    hexRow->addWidget(hex_, 0, 0);
    hexRow->addWidget(submit, 0, 1);
    error_ = new QLabel(localized(QStringLiteral("Invalid"), QStringLiteral("无效")), this);
    error_->setObjectName(QStringLiteral("diagramAccentError"));
    QFont small = error_->font();
    small.setPixelSize(10);
    error_->setFont(small);
    error_->setStyleSheet(QStringLiteral("color:#D32F2F;"));
    error_->hide();
    hexRow->addWidget(error_, 1, 0, 1, 2);
    column->addLayout(hexRow);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(diagram_look::faded(ink_, 0.12).name(QColor::HexArgb)));
    column->addWidget(divider);
    auto* layoutTitle = new QLabel(localized(QStringLiteral("Layout"), QStringLiteral("布局")), this);
    layoutTitle->setFont(bold);
    column->addWidget(layoutTitle);

    int index = 0;
    for (const LayoutSlider& entry : kSliders) {
        const QString key = QString::fromLatin1(entry.key);
        const bool applies = layoutSliderApplies(key, kind_);
        const diagram::LayoutRange& range = diagram::kLayoutRanges[index];
        const int start = std::clamp(layoutValue(request.layout, index).value_or(entry.fallback), range.min, range.max);
        const QString name = localized(QString::fromUtf8(entry.en), QString::fromUtf8(entry.zh));
        auto* row = new QGridLayout;
        row->setVerticalSpacing(0);
        auto* label = new QLabel(name, this);
        auto* value = new QLabel(applies ? QString::number(start) : QStringLiteral("N/A"), this);
        value->setObjectName(QStringLiteral("diagramLayoutValue_") + key);
        if (!applies) {
            QFont italic = value->font();
            italic.setItalic(true);
            value->setFont(italic);
            label->setEnabled(false);
            value->setEnabled(false);
        }
        row->addWidget(label, 0, 0);
        row->addWidget(value, 0, 1, Qt::AlignRight);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("diagramLayoutSlider_") + key);
        slider->setAccessibleName(name);
        slider->setRange(range.min, range.max);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        slider->setValue(start);
        slider->setFixedHeight(20);
        slider->setFocusPolicy(Qt::StrongFocus);
        slider->setEnabled(applies);
        connect(slider, &QSlider::valueChanged, this, [this, slider, value, key](int v) {
            value->setText(QString::number(v));
            // A keyboard step is its own release; a drag reports once, when let go.
            if (!slider->isSliderDown() && owner_ && callbacks_.onLayout) callbacks_.onLayout(key, v);
        });
        connect(slider, &QSlider::sliderReleased, this, [this, slider, key] {
            if (owner_ && callbacks_.onLayout) callbacks_.onLayout(key, slider->value());
        });
        row->addWidget(slider, 1, 0, 1, 2);
        column->addLayout(row);
        sliders_ << slider;
        values_ << value;
        ++index;
    }
    setCurrent(request.currentHex.isEmpty() ? diagramAccentPresets().front() : request.currentHex);
    hex_->setText(current_);
    qApp->installEventFilter(this);
    connect(owner, &QObject::destroyed, this, [this] {
        // The owner is half gone while it says so, and the editor may be going too: leave its
        // overlay host alone and go on the next turn; nothing is reported meanwhile.
        overlay_ = nullptr;
        closing_ = true;
        qApp->removeEventFilter(this);
        QMetaObject::invokeMethod(this, [this] { hide(); deleteLater(); }, Qt::QueuedConnection);
    });
}

DiagramAccentPicker::~DiagramAccentPicker() { qApp->removeEventFilter(this); }

QPoint DiagramAccentPicker::wishedPosition(QWidget* host) const {
    QPoint wished;
    if (owner_) wished = owner_->mapTo(host->window(), QPoint(owner_->width() - kWidth, 32));
    if (host != host->window()) wished = host->mapFrom(host->window(), wished);
    return panelPosition(wished, host->size());
}

void DiagramAccentPicker::setCurrent(const QString& hex) {
    current_ = hex;
    for (QAbstractButton* b : swatches_)
        b->setChecked(static_cast<DiagramAccentSwatch*>(b)->hex().compare(hex, Qt::CaseInsensitive) == 0);
}

void DiagramAccentPicker::submitHex() {
    const std::optional<QString> hex = normalizeAccentHex(hex_->text());
    if (!hex) {
        error_->show();
        return;
    }
    error_->hide();
    hex_->setText(*hex);
    setCurrent(*hex);
    if (owner_ && callbacks_.onAccent) callbacks_.onAccent(*hex);
}

QSlider* DiagramAccentPicker::slider(const QString& key) const {
    for (int i = 0; i < int(std::size(kSliders)); ++i)
        if (key == QLatin1String(kSliders[i].key)) return sliders_.value(i);
    return nullptr;
}

QLabel* DiagramAccentPicker::valueLabel(const QString& key) const {
    for (int i = 0; i < int(std::size(kSliders)); ++i)
        if (key == QLatin1String(kSliders[i].key)) return values_.value(i);
    return nullptr;
}

void DiagramAccentPicker::close() {
    if (closing_) return;
    closing_ = true;
    qApp->removeEventFilter(this);
    if (overlay_) overlay_->remove(this);
    hide();
    deleteLater();
}

bool DiagramAccentPicker::eventFilter(QObject* watched, QEvent* event) {
    // The type first: other events also come while widgets are being destroyed.
    if (event->type() != QEvent::MouseButtonPress || closing_) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // A press outside the panel closes it and still reaches what it hit.
    if (w && w->window() == window() && w != this && !isAncestorOf(w)) close();
    return false;
}

void DiagramAccentPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        const QPointer<QWidget> owner = owner_;
        close();
        if (owner) owner->setFocus(Qt::PopupFocusReason);
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace skerrow::rich
