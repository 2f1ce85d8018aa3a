#include "widgets/ink_canvas/ink_canvas_settings_popover.h"

#include "config/s.h"
#include "core/ink_canvas/ink_line_styles.h"
#include "core/ink_canvas/ink_paper.h"
#include "core/ink_canvas/ink_settings_rules.h"
#include "l10n/app_localizations.h"
#include "models/color_catalogues.h"
#include "utils/color_utils.h"
#include "widgets/color_swatch.h"
#include "widgets/flow_layout.h"
#include "widgets/ink_canvas/ink_popover.h"

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPixmap>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString labelFrom(const QList<QPair<QString, QString>>& labels, const QString& id) {
    for (const auto& [key, label] : labels)
        if (key == id) return label;
    return id;
}

QString paperLabel(const QString& id) { return S::isLoaded() ? labelFrom(getPaperLabels(S::current()), id) : id; }
QString lineStyleLabel(const QString& id) { return S::isLoaded() ? labelFrom(getLineStyleLabels(S::current()), id) : id; }

// A 64 × 14 sample of a line style: one line across at half the height, 1.4 wide.
QIcon lineStylePreview(const QString& style, const QColor& color) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(64, 14) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    drawLineByStyle(p, QPointF(0, 7), QPointF(64, 7), color, style, 1.4);
    p.end();
    return QIcon(pm);
}

QLabel* caption(const QString& text, const QColor& ink, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSizeF(8);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(inkCss(ink, 0.55)));
    return l;
}

// A row or option: its title and an optional second line, one tap target, named for screen
// readers by both lines.
QPushButton* row(const QString& title, const QString& detail, QWidget* parent, bool current = false, bool chevron = true) {
    auto* b = new QPushButton(parent);
    QString text = title;
    if (!detail.isEmpty()) text += QStringLiteral("\n") + detail;
    if (chevron) text = text.section(QLatin1Char('\n'), 0, 0) + QStringLiteral("  ›") +
                        (detail.isEmpty() ? QString() : QStringLiteral("\n") + detail);
    b->setText(current ? QStringLiteral("✓ ") + text : text);
    b->setAccessibleName(detail.isEmpty() ? title : title + QStringLiteral(", ") + detail);
    b->setFlat(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setCheckable(current);
    b->setChecked(current);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 8px; border: none; border-radius: 6px; }"
                                    " QPushButton:focus { border: 1px solid palette(highlight); }"
                                    " QPushButton:checked { background: rgba(128,128,128,0.15); }"));
    QFont f = b->font();
    f.setWeight(current ? QFont::DemiBold : QFont::Normal);
    b->setFont(f);
    return b;
}

QWidget* pickerHeader(const QString& title, QWidget* parent, std::function<void()> back, std::function<void()> close) {
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 4);
    if (back) {
        auto* b = new QToolButton(w);
        b->setText(QStringLiteral("‹"));
        b->setAutoRaise(true);
        b->setAccessibleName(t("Back", "返回"));
        b->setToolTip(b->accessibleName());
        // Reached by Shift+Tab from the page's options (a keyboard's one way back), though the
        // page opens on its first option.
        b->setFocusPolicy(Qt::StrongFocus);
        b->setProperty("inkPageBack", true);
        QObject::connect(b, &QToolButton::clicked, w, [back] { back(); });
        h->addWidget(b);
    }
    auto* l = new QLabel(title, w);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    h->addWidget(l, 1);
    auto* x = new QToolButton(w);
    x->setText(QStringLiteral("✕"));
    x->setAutoRaise(true);
    x->setAccessibleName(t("Close", "关闭"));
    x->setToolTip(x->accessibleName());
    x->setFocusPolicy(Qt::ClickFocus);
    QObject::connect(x, &QToolButton::clicked, w, [close] { close(); });
    h->addWidget(x);
    return w;
}

}  // namespace

InkCanvasSettingsPanel::InkCanvasSettingsPanel(std::shared_ptr<InkCanvasState> state, const QColor& paper, InkPagePaper page,
                                               QWidget* parent)
    : QWidget(parent), state_(std::move(state)), paper_(paper), ink_(QVgetHighContrastInkColor(paper)), page_(std::move(page)) {
    setObjectName(QStringLiteral("inkCanvasSettings"));
    setFixedWidth(280);
    setMaximumHeight(500);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 8);
    showView(View::main);
}

void InkCanvasSettingsPanel::send(const std::optional<InkCanvasAttrsChanges>& changes) {
    // Merged into the attributes as they are now: never a copy taken when the panel opened.
    if (changes) state_->requestAttrsChanges(*changes);
}

void InkCanvasSettingsPanel::showView(View view) {
    view_ = view;
    if (current_) {
        current_->hide();
        current_->deleteLater();
    }
    current_ = buildPage(view);
    layout()->addWidget(current_);
    adjustSize();
    if (InkPopover* pop = InkPopover::around(this)) pop->card()->adjustSize();
    // The keyboard goes to the page's first control.
    for (QWidget* c : current_->findChildren<QWidget*>())
        if ((c->focusPolicy() & Qt::TabFocus) && !c->property("inkPageBack").toBool()) {
            c->setFocus(Qt::PopupFocusReason);
            break;
        }
}

QWidget* InkCanvasSettingsPanel::buildPage(View view) {
    auto* page = new QWidget(this);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    const InkCanvasAttrs a = state_->attrs();
    auto close = [this] { emit closeRequested(); };
    auto back = [this] { showView(View::main); };
    // A choice: sent when it differs (the rules say), then back to the main page.
    auto choose = [this](QAbstractButton* b, std::function<std::optional<InkCanvasAttrsChanges>()> change) {
        connect(b, &QAbstractButton::clicked, this, [this, change = std::move(change)] {
            send(change());
            showView(View::main);
        });
    };
    switch (view) {
        case View::main: {
            col->addWidget(pickerHeader(t("Drawing settings", "画板设置"), page, {}, close));
            col->addWidget(caption(t("Page", "页面"), ink_, page));
            auto* style = row(t("Paper Style", "纸张样式"), paperLabel(a.paperStyle), page);
            connect(style, &QAbstractButton::clicked, this, [this] { showView(View::paperStyle); });
            col->addWidget(style);
            if (inkPaperIsRuled(a.paperStyle)) {
                auto* ls = row(t("Line Style", "线条样式"), lineStyleLabel(a.lineStyle), page);
                connect(ls, &QAbstractButton::clicked, this, [this] { showView(View::lineStyle); });
                col->addWidget(ls);
                auto* lc = row(t("Line color", "线条颜色"), inkLineColorText(a.lineColorHex), page);
                connect(lc, &QAbstractButton::clicked, this, [this] { showView(View::lineColor); });
                col->addWidget(lc);
                auto* sp = row(t("Line spacing", "行间距"), inkLineSpacingText(a.lineHeight), page);
                connect(sp, &QAbstractButton::clicked, this, [this] { showView(View::lineSpacing); });
                col->addWidget(sp);
            }
            auto* reset = row(t("Reset to page style", "重置为页面样式"), t("Copy paper from the current page", "复制当前页面的纸面"),
                              page, false, false);
            connect(reset, &QAbstractButton::clicked, this, [this] {
                send(inkResetToPage(page_.style, page_.lineStyle, page_.lineColor));
                showView(View::main);
            });
            col->addWidget(reset);
            col->addWidget(caption(t("Snap", "吸附"), ink_, page));
            auto* shape = new QCheckBox(t("Shape snap", "形状识别"), page);
            shape->setChecked(a.shapeSnapEnabled);
            connect(shape, &QCheckBox::toggled, this, [this](bool on) { send(inkSetShapeSnap(on)); });
            col->addWidget(shape);
            if (inkPaperHasGrid(a.paperStyle)) {
                auto* grid = new QCheckBox(t("Snap to grid", "对齐网格"), page);
                grid->setChecked(a.snapToGrid);
                connect(grid, &QCheckBox::toggled, this, [this](bool on) { send(inkSetSnapToGrid(on)); });
                col->addWidget(grid);
            }
            auto* size = row(t("Drawing size", "画板尺寸"), inkSizeTileText(QSizeF(a.width, a.height)), page);
            connect(size, &QAbstractButton::clicked, this, [this] { emit sizeRequested(); });
            col->addWidget(size);
            break;
        }
        case View::paperStyle:
            col->addWidget(pickerHeader(t("Paper Style", "纸张样式"), page, back, close));
            for (const QString& id : inkOfferedPaperStyles()) {
                QAbstractButton* b = row(paperLabel(id), {}, page, id == a.paperStyle, false);
                choose(b, [this, id] { return inkPickPaperStyle(state_->attrs(), id); });
                col->addWidget(b);
            }
            break;
        case View::lineStyle: {
            col->addWidget(pickerHeader(t("Line Style", "线条样式"), page, back, close));
            auto* scroll = new QScrollArea(page);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setMaximumHeight(380);
            auto* list = new QWidget;
            auto* lc = new QVBoxLayout(list);
            lc->setContentsMargins(0, 0, 0, 0);
            lc->setSpacing(1);
            // The previews in the drawing's line colour when one is set, else the ink at 0.85.
            static const QRegularExpression hexText(QStringLiteral("^#?([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
            const QString hex = a.lineColorHex.trimmed();
            const QColor lineInk = hexText.match(hex).hasMatch() ? QVcolorFromHex(hex) : withOpacity(ink_, 0.85);
            for (const auto& [id, label] : S::isLoaded() ? getLineStyleLabels(S::current()) : QList<QPair<QString, QString>>{}) {
                QAbstractButton* b = row(label, {}, list, id == a.lineStyle, false);
                b->setObjectName(QStringLiteral("inkLineStyle_") + id);
                b->setIcon(lineStylePreview(id, lineInk));
                b->setIconSize(QSize(64, 14));
                choose(b, [this, id = id] { return inkPickLineStyle(state_->attrs(), id); });
                lc->addWidget(b);
            }
            scroll->setWidget(list);
            col->addWidget(scroll);
            break;
        }
        case View::lineColor:
        case View::lineColorMore: {
            const bool more = view == View::lineColorMore;
            col->addWidget(pickerHeader(more ? t("Select Line Color", "选择线条颜色") : t("Line color", "线条颜色"), page,
                                        more ? std::function<void()>([this] { showView(View::lineColor); }) : back, close));
            if (!more) {
                QAbstractButton* follow = row(t("Follow paper", "跟随纸面"), {}, page, a.lineColorHex.isEmpty(), false);
                choose(follow, [this] { return inkPickLineColor(state_->attrs(), QString()); });
                col->addWidget(follow);
            }
            auto* box = new QWidget(page);
            auto* flow = new FlowLayout(box, 8);
            flow->setContentsMargins(0, 4, 0, 4);
            QList<QPair<QString, QString>> colors;
            if (more)
                for (const PaperColorOption& o : inkLineColorPalette())
                    colors.append({o.color.toString(), colorOptionName(o, S::current().isZh())});
            else
                for (const QString& c : inkQuickLineColors()) colors.append({c, c});
            for (const auto& [hex, name] : colors) {
                auto* s = new ColorSwatch(inkParseLineColor(hex).value_or(Qt::gray), 28, 2, box);
                s->setFocusPolicy(Qt::StrongFocus);
                s->setMarked(a.lineColorHex.toUpper() == hex.toUpper());
                s->setAccessibleName(name == hex ? hex : name + QStringLiteral(" ") + hex);
                s->setToolTip(name);
                connect(s, &ColorSwatch::clicked, this, [this, hex = hex] {
                    send(inkPickLineColor(state_->attrs(), hex));
                    showView(View::main);
                });
                flow->addWidget(s);
            }
            if (!more) {
                auto* m = new QToolButton(box);
                m->setText(QStringLiteral("•••"));
                m->setAccessibleName(t("More colours", "更多颜色"));
                m->setFocusPolicy(Qt::StrongFocus);
                connect(m, &QToolButton::clicked, this, [this] { showView(View::lineColorMore); });
                flow->addWidget(m);
            }
            col->addWidget(box);
            break;
        }
        case View::lineSpacing:
            col->addWidget(pickerHeader(t("Line spacing", "行间距"), page, back, close));
            for (double spacing : inkLineSpacings()) {
                QAbstractButton* b = row(inkLineSpacingText(spacing), {}, page, std::abs(spacing - a.lineHeight) < 0.5, false);
                choose(b, [this, spacing] { return inkPickLineSpacing(state_->attrs(), spacing); });
                col->addWidget(b);
            }
            break;
    }
    return page;
}

// ---- size

InkSizePickerSurface::InkSizePickerSurface(const QColor& paper, double width, double height, QWidget* parent)
    : QWidget(parent), ink_(QVgetHighContrastInkColor(paper)), picker_(width, height) {
    setObjectName(QStringLiteral("inkSizePicker"));
    setFixedWidth(300);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 6, 12, 12);
    rebuild();
}

void InkSizePickerSurface::rebuild() {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(pickerHeader(t("Size", "尺寸"), body_, {}, [this] { emit dismissed(); }));
    auto* top = new QHBoxLayout;
    top->addWidget(caption(t("Paper", "纸张"), ink_, body_), 1);
    for (bool landscape : {false, true}) {
        auto* b = new QToolButton(body_);
        b->setText(landscape ? QStringLiteral("▭") : QStringLiteral("▯"));
        b->setAccessibleName(landscape ? t("Landscape", "横向") : t("Portrait", "纵向"));
        b->setToolTip(b->accessibleName());
        b->setCheckable(true);
        b->setChecked(picker_.landscape() == landscape);
        b->setFocusPolicy(Qt::StrongFocus);
        connect(b, &QToolButton::clicked, this, [this, landscape] {
            if (const std::optional<QSizeF> size = picker_.toggleOrientation(landscape))
                emit finished(*size);
            else
                rebuild();
        });
        top->addWidget(b);
    }
    col->addLayout(top);
    auto grid = [this, col](const QList<InkCanvasSizePreset>& presets, InkSizeGroup group) {
        auto* g = new QGridLayout;
        g->setSpacing(6);
        int i = 0;
        for (const InkCanvasSizePreset& p : presets) {
            const QSizeF size = inkOrientedPresetSize(p, group, picker_.landscape());
            auto* b = new QToolButton(body_);
            b->setText(p.label() + QStringLiteral("\n") + inkSizeTileText(size));
            b->setAccessibleName(p.label() + QStringLiteral(", ") + inkSizeTileText(size));
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setMinimumHeight(44);
            b->setCheckable(true);
            b->setChecked(picker_.isSelected(p, group));
            b->setFocusPolicy(Qt::StrongFocus);
            connect(b, &QToolButton::clicked, this, [this, p, group] { emit finished(picker_.choose(p, group)); });
            g->addWidget(b, i / 2, i % 2);
            ++i;
        }
        col->addLayout(g);
    };
    grid(inkPaperPresets(), InkSizeGroup::paper);
    col->addWidget(caption(t("Tablet & Phone", "平板与手机"), ink_, body_));
    grid(inkMobilePresets(), InkSizeGroup::mobile);
    col->addWidget(caption(t("Drawing", "绘画"), ink_, body_));
    grid(inkDrawingPresets(), InkSizeGroup::drawing);
    col->addWidget(caption(t("Custom", "自定义"), ink_, body_));
    auto* custom = new QHBoxLayout;
    const QString wText = w_ ? w_->text() : picker_.widthText();
    const QString hText = h_ ? h_->text() : picker_.heightText();
    w_ = new QLineEdit(wText, body_);
    h_ = new QLineEdit(hText, body_);
    for (QLineEdit* f : {w_, h_}) {
        f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
        f->setAlignment(Qt::AlignCenter);
        f->setFixedHeight(32);
        connect(f, &QLineEdit::returnPressed, this, [this] {
            picker_.setWidthText(w_->text());
            picker_.setHeightText(h_->text());
            if (const std::optional<QSizeF> size = picker_.commitCustom()) emit finished(*size);
        });
    }
    w_->setAccessibleName(t("Width", "宽"));
    w_->setToolTip(w_->accessibleName());
    h_->setAccessibleName(t("Height", "高"));
    h_->setToolTip(h_->accessibleName());
    custom->addWidget(w_);
    custom->addWidget(new QLabel(QStringLiteral("×"), body_));
    custom->addWidget(h_);
    col->addLayout(custom);
    layout()->addWidget(body_);
    adjustSize();
    if (InkPopover* pop = InkPopover::around(this)) pop->card()->adjustSize();
}

// ---- openers

InkPopover* showInkSizePopover(QWidget* owner, QPoint globalPos, std::shared_ptr<InkCanvasState> state, const QColor& paper) {
    auto* pop = new InkPopover(paper, owner, t("Size", "尺寸"));
    auto* surface = new InkSizePickerSurface(paper, state->attrs().width, state->attrs().height, pop);
    pop->setContent(surface);
    QObject::connect(surface, &InkSizePickerSurface::finished, pop, [pop, state](QSizeF size) {
        // Compared with the attributes as they are now; only the width and height are sent.
        const InkCanvasAttrs now = state->attrs();
        if (size.width() != now.width || size.height() != now.height)
            state->requestAttrsChanges(inkSetCanvasSize(size.width(), size.height()));
        pop->close();
    });
    QObject::connect(surface, &InkSizePickerSurface::dismissed, pop, &QWidget::close);
    pop->popupAt(globalPos);
    return pop;
}

InkPopover* showInkCanvasSettingsPopover(QWidget* owner, QPoint globalPos, std::shared_ptr<InkCanvasState> state,
                                         const QColor& paper, InkPagePaper page) {
    auto* pop = new InkPopover(paper, owner, t("Drawing settings", "画板设置"));
    auto* panel = new InkCanvasSettingsPanel(state, paper, std::move(page), pop);
    pop->setContent(panel);
    QObject::connect(panel, &InkCanvasSettingsPanel::closeRequested, pop, &QWidget::close);
    QPointer<QWidget> ownerRef(owner);
    QObject::connect(panel, &InkCanvasSettingsPanel::sizeRequested, pop, [pop, ownerRef, state, paper, globalPos] {
        pop->close();
        if (ownerRef) showInkSizePopover(ownerRef, globalPos, state, paper);
    });
    pop->popupAt(globalPos);
    return pop;
}

}  // namespace skerrow
