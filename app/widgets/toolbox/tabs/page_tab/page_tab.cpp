#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "utils/color_utils.h"
#include "widgets/toolbox/tabs/page_tab_painters.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace skerrow {

namespace {

struct SegmentName {
    const char* en;
    const char* zh;
};
const SegmentName kSegmentNames[PageTab::kSegments] = {
    {"Presets", "预设"}, {"Header", "版式"}, {"Paper", "纸面"}, {"Text", "文字"}, {"Decoration", "装饰"}};

QString segmentName(int i) {
    return localized(QString::fromUtf8(kSegmentNames[i].en), QString::fromUtf8(kSegmentNames[i].zh));
}

QString scopeName(StyleScope s) {
    switch (s) {
        case StyleScope::global:
            return localized(QStringLiteral("Global"), QStringLiteral("全局"));
        case StyleScope::kind:
            return localized(QStringLiteral("Kind"), QStringLiteral("类型"));
        case StyleScope::note:
            return localized(QStringLiteral("This Note"), QStringLiteral("本篇"));
    }
    return {};
}

QString scopeTip(StyleScope s, NoteKind kind) {
    switch (s) {
        case StyleScope::global:
            return localized(QStringLiteral("Applies to all notes"), QStringLiteral("对所有笔记生效"));
        case StyleScope::kind:
            return localized(QStringLiteral("Applies to all notes of this type (%1)"),
                             QStringLiteral("仅影响此类型的所有笔记（%1）"))
                .arg(noteKindLabel(kind));
        case StyleScope::note:
            return localized(QStringLiteral("This note only, overrides defaults"),
                             QStringLiteral("仅本篇，覆盖全局和类型默认值"));
    }
    return {};
}

QString headerStyleLabel(HeaderStyle s) {
    switch (s) {
        case HeaderStyle::defaultStyle:
            return localized(QStringLiteral("Default"), QStringLiteral("默认"));
        case HeaderStyle::minimal:
            return localized(QStringLiteral("Minimal"), QStringLiteral("极简"));
        case HeaderStyle::classic:
            return localized(QStringLiteral("Classic"), QStringLiteral("经典"));
        case HeaderStyle::magazine:
            return localized(QStringLiteral("Magazine"), QStringLiteral("杂志"));
        case HeaderStyle::newspaper:
            return localized(QStringLiteral("Newspaper"), QStringLiteral("报纸"));
        case HeaderStyle::academic:
            return localized(QStringLiteral("Academic"), QStringLiteral("学术"));
        case HeaderStyle::creative:
            return localized(QStringLiteral("Creative"), QStringLiteral("创意"));
    }
    return {};
}

QString paperStyleLabel(const QString& key) {
    static const std::pair<const char*, std::pair<const char*, const char*>> kLabels[] = {
        {"blank", {"Blank", "空白"}},      {"line", {"Lined", "横线"}},        {"grid", {"Grid", "方格"}},
        {"dotgrid", {"Dot Grid", "点阵"}}, {"cornell", {"Cornell", "康奈尔"}}, {"todo", {"Todo List", "清单"}}};
    for (const auto& [k, names] : kLabels)
        if (key == QLatin1String(k)) return localized(QString::fromUtf8(names.first), QString::fromUtf8(names.second));
    return key;
}

QIcon segmentIcon(int i, const QColor& color) {
    if (i > 2) return {};
    // Painted once per segment and colour: the frame is refreshed after every edit.
    static QHash<QString, QIcon> cache;
    const QString key = QString::number(i) + color.name(QColor::HexArgb);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QPixmap pm(32, 32);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QSizeF size(16, 16);
    if (i == 0) paintPresetIcon(p, size, color);
    if (i == 1) paintHeaderIcon(p, size, color);
    if (i == 2) paintLinedPaperIcon(p, size, color);
    p.end();
    const QIcon icon(pm);
    cache.insert(key, icon);
    return icon;
}

// The segment that goes, as a picture over the one that comes, fading out over 200 ms; clicks
// and keys reach the new segment from the first moment.
class SegmentFade : public QWidget {
public:
    SegmentFade(QWidget* over, QPixmap outgoing) : QWidget(over), outgoing_(std::move(outgoing)) {
        setObjectName(QStringLiteral("pageTabFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(over->rect());
        auto* a = new QVariantAnimation(this);
        a->setObjectName(QStringLiteral("pageTabFadeAnimation"));
        a->setStartValue(1.0);
        a->setEndValue(0.0);
        a->setDuration(PageTab::kFadeMs);
        a->setEasingCurve(QEasingCurve::InOutQuad);
        connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            opacity_ = v.toDouble();
            update();
        });
        connect(a, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        raise();
        a->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity_);
        p.drawPixmap(0, 0, outgoing_);
    }

private:
    QPixmap outgoing_;
    double opacity_ = 1.0;
};

}  // namespace

PageTab::PageTab(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)), model_(in_.model) {
    setObjectName(QStringLiteral("pageTab"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(localized(QStringLiteral("Style"), QStringLiteral("样式")));
    buildFrame();
    refresh();
}

namespace {

// What the segments show; the same after new inputs: the widgets stay (a slider being dragged).
QString shownState(const PageStyleModel& m) {
    const auto canon = [](const std::optional<NoteStyleOverride>& o) { return o ? o->toCanonicalString() : QString(); };
    const PageStyleValues& v = m.values();
    QStringList parts{QString::number(int(m.scope())),
                      QString::number(m.segment()),
                      m.headerStyle(),
                      m.dropCap() ? QStringLiteral("1") : QStringLiteral("0"),
                      m.headerDensity(),
                      canon(m.inputs().noteOverride),
                      canon(m.inputs().kindOverride),
                      m.inputs().customPresetsJson,
                      m.inputs().layoutMode,
                      QString::number(m.customPresets().size())};
    NoteStyleOverride all;
    all.fontFamily = v.selectedFont;
    all.fontSize = v.fontSize;
    all.lineHeight = v.lineHeight;
    all.fontColorHex = v.fontColorHex;
    all.paperColorHex = v.paperColorHex;
    all.paperStyle = v.paperStyle;
    all.lined = v.lined;
    all.lineColorHex = v.lineColorHex;
    all.lineStyle = v.lineStyle;
    all.ligature = v.ligature;
    all.textAlign = v.textAlign;
    all.firstLineIndent = v.firstLineIndent;
    all.showDecorations = v.showDecorations;
    all.decorationDensity = v.decorationDensity;
    all.favoritePackIds = v.favoritePackIds;
    all.pageSizeMode = v.pageSizeMode;
    all.pagePaperPreset = v.pagePaperPreset;
    all.pageOrientation = v.pageOrientation;
    all.pageMarginTopMm = v.pageMarginTopMm;
    all.pageMarginRightMm = v.pageMarginRightMm;
    all.pageMarginBottomMm = v.pageMarginBottomMm;
    all.pageMarginLeftMm = v.pageMarginLeftMm;
    all.pageWidthMm = v.pageWidthMm;
    all.pageHeightMm = v.pageHeightMm;
    parts << all.toCanonicalString();
    return parts.join(QLatin1Char('#'));
}

}  // namespace

void PageTab::setInputs(Inputs inputs) {
    const QString before = shownState(model_);
    in_ = std::move(inputs);
    model_.setInputs(in_.model);
    // A hidden tab (another tab of the drawer, or the drawer closed) draws once it shows.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    if (shownState(model_) == before && content_)
        refreshFrame();
    else
        refresh();
}

QColor PageTab::paper() const { return QVcolorFromHex(model_.values().paperColorHex); }

QColor PageTab::foreground() const {
    return relativeLuminance(paper()) >= 0.5 ? QColor(0, 0, 0, 222) : QColor(255, 255, 255, 230);
}

QColor PageTab::accent() const { return QVgetHighContrastInkColor(paper()); }

QToolButton* PageTab::scopeButton(StyleScope scope) const { return scopes_[int(scope)]; }

void PageTab::buildFrame() {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(12, 8, 12, 0);
    layout_->setSpacing(6);

    scopeRow_ = new QWidget(this);
    auto* sr = new QHBoxLayout(scopeRow_);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->addStretch();
    for (StyleScope s : {StyleScope::global, StyleScope::kind, StyleScope::note}) {
        auto* b = new QToolButton(scopeRow_);
        b->setObjectName(QStringLiteral("pageTabScope%1").arg(int(s)));
        b->setCheckable(true);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, s] {
            if (model_.scope() == s) {
                refreshFrame();
                return;
            }
            model_.setScope(s);
            refresh();
        });
        scopes_[int(s)] = b;
        sr->addWidget(b);
    }
    sr->addStretch();
    layout_->addWidget(scopeRow_);
    scopeHint_ = new QLabel(this);
    scopeHint_->setAlignment(Qt::AlignCenter);
    layout_->addWidget(scopeHint_);

    bar_ = new QWidget(this);
    bar_->setFixedHeight(32);
    auto* bl = new QHBoxLayout(bar_);
    bl->setContentsMargins(2, 2, 2, 2);
    bl->setSpacing(0);
    for (int i = 0; i < kSegments; ++i) {
        auto* b = new QToolButton(bar_);
        b->setObjectName(QStringLiteral("pageTabSegment%1").arg(i));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setMinimumWidth(1);
        connect(b, &QToolButton::clicked, this, [this, i] { selectSegment(i); });
        segments_[i] = b;
        bl->addWidget(b, 1);
    }
    layout_->addWidget(bar_);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("pageTabSummary"));
    summary_->setTextFormat(Qt::RichText);
    summary_->setAlignment(Qt::AlignCenter);
    connect(summary_, &QLabel::linkActivated, this, [this](const QString& link) { selectSegment(link.toInt()); });
    layout_->addWidget(summary_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout_->addWidget(scroll_, 1);
}

void PageTab::selectSegment(int segment) {
    if (!model_.selectSegment(segment)) {
        refreshFrame();
        return;
    }
    refresh();
    emit segmentChanged(segment);
}

namespace {

// The segment a Ctrl+digit asks for (top-row digits, not the keypad), or none.
std::optional<int> segmentKey(const QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    if (!ctrl || keypad || event->isAutoRepeat() || event->key() < Qt::Key_1 || event->key() > Qt::Key_5)
        return std::nullopt;
    return event->key() - Qt::Key_1;
}

}  // namespace

bool PageTab::event(QEvent* event) {
    // The editor's own Ctrl+digit shortcuts give way while a digit changes the segment here.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const std::optional<int> segment = segmentKey(key); segment && *segment != model_.segment()) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void PageTab::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<int> segment = segmentKey(event)) {
        if (model_.selectSegment(*segment)) {
            refresh();
            emit segmentChanged(*segment);
            event->accept();
            return;
        }
    }
    // A key that changes nothing goes on to the parent.
    QWidget::keyPressEvent(event);
}

void PageTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!stale_) return;
    stale_ = false;
    refresh();
}

void PageTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshSegmentLabels();
}

void PageTab::commit(const PageStyleWrite& write, bool rebuild) {
    if (!write.isNone() && in_.write) in_.write(write);
    if (rebuild)
        refresh();
    else
        refreshFrame();
}

void PageTab::commitHeaderStyle(HeaderStyle style) {
    model_.setHeaderStyle(headerStyleId(style));
    refresh();
    if (in_.headerStyleChanged) in_.headerStyleChanged(headerStyleId(style));
}

void PageTab::commitDropCap(bool on) {
    model_.setDropCap(on);
    refresh();
    if (in_.dropCapChanged) in_.dropCapChanged(on);
}

void PageTab::refreshSegmentLabels() {
    const QColor fg = foreground(), ac = accent();
    for (int i = 0; i < kSegments; ++i) {
        QToolButton* b = segments_[i];
        const bool active = model_.segment() == i;
        const QColor c = active ? ac : withOpacity(fg, 0.5);
        b->setIcon(segmentIcon(i, c));
        b->setIconSize(QSize(16, 16));
        const bool wide = b->width() >= kLabelMinWidth;
        QString text = segmentName(i);
        if (i > 2) text = (i == 3 ? QStringLiteral("T  ") : QStringLiteral("✎  ")) + text;
        b->setText(text);
        b->setToolButtonStyle(wide ? Qt::ToolButtonTextBesideIcon
                                   : (i > 2 ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly));
        if (!wide && i > 2) b->setText(i == 3 ? QStringLiteral("T") : QStringLiteral("✎"));
        b->setToolTip(segmentName(i));
        b->setAccessibleName(segmentName(i));
        b->setChecked(active);
        b->setStyleSheet(
            QStringLiteral("QToolButton{border:none;border-radius:6px;padding:0 4px;color:%1;font-size:11px;"
                           "font-weight:%2;background:%3;}")
                .arg(c.name(QColor::HexArgb), active ? QStringLiteral("600") : QStringLiteral("500"),
                     active ? withOpacity(ac, 0.12).name(QColor::HexArgb) : QStringLiteral("transparent")));
    }
}

void PageTab::refreshFrame() {
    const QColor fg = foreground(), ac = accent();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, paper());
    pal.setColor(QPalette::WindowText, fg);
    setPalette(pal);
    setAutoFillBackground(true);

    const std::vector<StyleScope> offered = model_.offeredScopes();
    for (StyleScope s : {StyleScope::global, StyleScope::kind, StyleScope::note}) {
        QToolButton* b = scopes_[int(s)];
        const bool shown = std::find(offered.begin(), offered.end(), s) != offered.end();
        b->setVisible(shown);
        const bool active = model_.scope() == s;
        b->setText(scopeName(s));
        b->setAccessibleName(scopeName(s));
        b->setToolTip(scopeTip(s, model_.inputs().kind));
        b->setChecked(active);
        b->setStyleSheet(QStringLiteral("QToolButton{border:none;border-bottom:2px solid %1;padding:2px 12px;"
                                        "font-size:12.5px;color:%2;font-weight:%3;}")
                             .arg(active ? ac.name(QColor::HexArgb) : QStringLiteral("transparent"),
                                  active ? ac.name(QColor::HexArgb) : withOpacity(fg, 0.45).name(QColor::HexArgb),
                                  active ? QStringLiteral("600") : QStringLiteral("400")));
    }
    scopeHint_->setText(scopeTip(model_.scope(), model_.inputs().kind));
    scopeHint_->setStyleSheet(
        QStringLiteral("color:%1;font-size:11px;").arg(withOpacity(fg, 0.5).name(QColor::HexArgb)));
    bar_->setStyleSheet(
        QStringLiteral("background:%1;border-radius:8px;").arg(withOpacity(fg, 0.04).name(QColor::HexArgb)));
    refreshSegmentLabels();

    // The summary: preset, header style, paper and colour, font and size; each opens its segment.
    const PageStyleValues& v = model_.values();
    const QString sep = QStringLiteral("<span style='color:%1'>&nbsp;&nbsp;|&nbsp;&nbsp;</span>")
                            .arg(withOpacity(fg, 0.2).name(QColor::HexArgb));
    const QString chip = QStringLiteral("<a href='%1' style='color:%2;text-decoration:none'>%3</a>");
    const QString color = withOpacity(fg, 0.4).name(QColor::HexArgb);
    const QString fontName = model_.isDefaultFont()
                                 ? localized(QStringLiteral("System Default"), QStringLiteral("系统默认"))
                                 : pagestyle::summaryFontName(v.selectedFont);
    const QStringList parts = {
        chip.arg(0).arg(color, model_.activePresetName().value_or(QStringLiteral("—")).toHtmlEscaped()),
        chip.arg(1).arg(color,
                        headerStyleLabel(headerStyleFromId(model_.headerStyle()).value_or(HeaderStyle::defaultStyle))
                            .toHtmlEscaped()),
        chip.arg(2).arg(color, (paperStyleLabel(v.paperStyle) + QStringLiteral(" · ") +
                                model_.paperColorName(S::current().isZh())
                                    .value_or(localized(QStringLiteral("Custom"), QStringLiteral("自定义"))))
                                   .toHtmlEscaped()),
        chip.arg(3).arg(color,
                        (fontName + QStringLiteral(" · ") + QString::number(pagestyle::summaryFontSize(v.fontSize)))
                            .toHtmlEscaped()),
    };
    summary_->setText(QStringLiteral("<span style='font-size:11px'>") + parts.join(sep) + QStringLiteral("</span>"));
}

QWidget* PageTab::buildSegment(int segment) {
    switch (segment) {
        case 1:
            return page_tab::buildHeaderSegment(*this);
        case 2:
            return page_tab::buildPaperSegment(*this);
        case 3:
            return page_tab::buildTextSegment(*this);
        case 4:
            return page_tab::buildDecorationSegment(*this);
        default:
            return page_tab::buildPresetsSegment(*this);
    }
}

void PageTab::refresh() {
    refreshFrame();
    const int scrollY = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    QWidget* next = buildSegment(model_.segment());
    next->setObjectName(QStringLiteral("pageTabContent%1").arg(model_.segment()));
    QPalette pal = next->palette();
    pal.setColor(QPalette::Window, paper());
    pal.setColor(QPalette::WindowText, foreground());
    next->setPalette(pal);
    next->setAutoFillBackground(true);
    // The style's own check boxes read on any paper.
    next->setStyleSheet(QStringLiteral("QCheckBox{color:%1;}").arg(foreground().name(QColor::HexArgb)));
    // As wide as the panel: a long label is cut rather than pushing controls out of sight.
    next->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Another segment cross-fades in; the same one is replaced at once (an edit's rebuild).
    const bool fade = shownSegment_ >= 0 && shownSegment_ != model_.segment() && content_ && isVisible();
    if (fade) {
        for (QWidget* f : scroll_->viewport()->findChildren<QWidget*>(QStringLiteral("pageTabFade"),
                                                                      Qt::FindDirectChildrenOnly))
            delete f;
        new SegmentFade(scroll_->viewport(), scroll_->viewport()->grab());
    }
    shownSegment_ = model_.segment();
    // The keyboard stays in the tab: on the control of the same name when there is one.
    const QWidget* focused = QApplication::focusWidget();
    const bool focusInside = focused && content_ && content_->isAncestorOf(focused);
    const QString focusName = focusInside ? focused->objectName() : QString();
    // The old content may be the sender of the click being handled: deleted later.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(next);
    content_ = next;
    if (focusInside) {
        QWidget* again = focusName.isEmpty() ? nullptr : next->findChild<QWidget*>(focusName);
        if (again && again->isVisibleTo(next) && again->focusPolicy() != Qt::NoFocus)
            again->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
    if (QWidget* f = scroll_->viewport()->findChild<QWidget*>(QStringLiteral("pageTabFade"), Qt::FindDirectChildrenOnly))
        f->raise();
    if (scroll_->verticalScrollBar()) scroll_->verticalScrollBar()->setValue(scrollY);
}

}  // namespace skerrow
