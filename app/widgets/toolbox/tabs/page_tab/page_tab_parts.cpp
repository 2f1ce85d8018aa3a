// Pieces the page tab's segments share: section titles, the override marker with its clear
// button, and the rows of quick colour circles with their "more" picker.

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "models/color_catalogues.h"
#include "utils/color_utils.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/editor/editor_color_pickers.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace skerrow::page_tab {

namespace {

// One colour circle; the "more" circle shows three dots unless it holds a custom colour.
class ColorCircle : public QToolButton {
public:
    ColorCircle(const QString& hex, bool selected, bool more, int size, QColor fg, QColor accent, QWidget* parent)
        : QToolButton(parent), hex_(hex), selected_(selected), more_(more), fg_(fg), accent_(accent) {
        setFixedSize(size + 6, size + 6);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        const QColor fill = QVcolorFromHex(hex_);
        if (more_ && !selected_) {
            p.setPen(QPen(withOpacity(fg_, 0.18), 1));
            p.setBrush(withOpacity(fg_, 0.06));
            p.drawEllipse(r);
            p.setPen(withOpacity(fg_, 0.45));
            p.drawText(r, Qt::AlignCenter, QStringLiteral("···"));
            return;
        }
        p.setPen(selected_ ? QPen(accent_, 2) : QPen(withOpacity(fg_, 0.18), 1));
        p.setBrush(fill);
        p.drawEllipse(r);
        if (selected_) {
            p.setPen(QPen(QVisLightColor(fill) ? QColor(0, 0, 0, 138) : QColor(255, 255, 255, 179), 1.6));
            const QPointF c = r.center();
            p.drawPolyline(QPolygonF({c + QPointF(-3.5, 0), c + QPointF(-1, 2.5), c + QPointF(3.5, -2.5)}));
        }
    }

private:
    QString hex_;
    bool selected_, more_;
    QColor fg_, accent_;
};

struct SwatchSpec {
    QStringList quick;
    int size;
    ColorCatalogue catalogue;
    QString title;
};

SwatchSpec specOf(SwatchKind kind) {
    switch (kind) {
        case SwatchKind::paper:
            return {{"#FFFFFF", "#FFFDF7", "#FAF3E0", "#F7F3EB", "#EFF3E8", "#CCE8CF", "#2B2B2B", "#2C2A27"},
                    26,
                    ColorCatalogue::paper,
                    localized(QStringLiteral("Select Paper Color"), QStringLiteral("选择纸张颜色"))};
        case SwatchKind::line:
            return {{"#9E9E9E", "#757575", "#3F3F3F", "#212121", "#2C3E50", "#004D40", "#8B4513", "#D4AF37"},
                    22,
                    ColorCatalogue::line,
                    localized(QStringLiteral("Select Line Color"), QStringLiteral("选择线条颜色"))};
        case SwatchKind::font:
            return {{"#1A1A1A", "#2C2C2C", "#2A3420", "#2C3E50", "#3D2B1F", "#004D40", "#C8BFA8", "#E8E0D0"},
                    26,
                    ColorCatalogue::font,
                    localized(QStringLiteral("Default Text Color"), QStringLiteral("默认文字颜色"))};
    }
    return {};
}

QString currentOf(const PageTab& tab, SwatchKind kind) {
    const PageStyleValues& v = tab.model().values();
    return kind == SwatchKind::paper ? v.paperColorHex : kind == SwatchKind::line ? v.lineColorHex : v.fontColorHex;
}

PageStyleWrite setColor(PageTab& tab, SwatchKind kind, const QString& hex) {
    PageStyleModel& m = tab.editableModel();
    return kind == SwatchKind::paper  ? m.setPaperColor(hex)
           : kind == SwatchKind::line ? m.setLineColor(hex)
                                      : m.setFontColor(hex);
}

}  // namespace

QLabel* sectionTitle(PageTab& tab, const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:12px;font-weight:600;letter-spacing:0.5px;")
                         .arg(withOpacity(tab.foreground(), 0.6).name(QColor::HexArgb)));
    return l;
}

QWidget* overrideMarker(PageTab& tab, PageStyleField field, const QString& clearKey) {
    const std::optional<StyleScope> scope = tab.model().overrideMarker(field);
    if (!scope) return nullptr;
    const QColor c = *scope == StyleScope::note ? QColor(0xE0, 0x8A, 0x00) : QColor(0x4F, 0x6F, 0xD8);
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(4, 0, 0, 0);
    l->setSpacing(2);
    auto* bar = new QWidget(w);
    bar->setFixedSize(3, 12);
    bar->setStyleSheet(QStringLiteral("background:%1;border-radius:1px;").arg(c.name()));
    l->addWidget(bar);
    auto* clear = new QToolButton(w);
    clear->setObjectName(QStringLiteral("clearOverride_") + clearKey);
    clear->setText(QStringLiteral("×"));
    clear->setAutoRaise(true);
    const QString tip = localized(QStringLiteral("Clear this override"), QStringLiteral("清除此项覆盖"));
    clear->setToolTip(tip);
    clear->setAccessibleName(tip);
    clear->setStyleSheet(QStringLiteral("QToolButton{color:%1;border:none;font-size:12px;padding:0;}").arg(c.name()));
    QPointer<PageTab> self(&tab);
    QObject::connect(clear, &QToolButton::clicked, &tab, [self, clearKey] {
        if (self) self->commit(self->editableModel().clearField(clearKey));
    });
    l->addWidget(clear);
    return w;
}

QWidget* swatchRow(PageTab& tab, SwatchKind kind) {
    const SwatchSpec spec = specOf(kind);
    const QString current = currentOf(tab, kind);
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    bool anySelected = false;
    QPointer<PageTab> self(&tab);
    for (const QString& hex : spec.quick) {
        const bool selected = hex.compare(current, Qt::CaseInsensitive) == 0;
        anySelected = anySelected || selected;
        auto* c = new ColorCircle(hex, selected, false, spec.size, tab.foreground(), tab.accent(), row);
        const QString name = findColorName(spec.catalogue, hex, S::current().isZh()).value_or(hex);
        c->setObjectName(QStringLiteral("swatch_") + hex.mid(1));
        c->setToolTip(name);
        c->setAccessibleName(name);
        // The swatch stores its text as listed, in upper case.
        QObject::connect(c, &QToolButton::clicked, &tab, [self, kind, hex] {
            if (self) self->commit(setColor(*self, kind, hex));
        });
        l->addWidget(c);
    }
    auto* more = new ColorCircle(current, !anySelected, true, spec.size, tab.foreground(), tab.accent(), row);
    more->setObjectName(QStringLiteral("swatchMore"));
    const QString moreName = localized(QStringLiteral("More colours"), QStringLiteral("更多颜色"));
    more->setToolTip(moreName);
    more->setAccessibleName(moreName);
    QObject::connect(more, &QToolButton::clicked, &tab, [self, kind, spec] {
        if (!self) return;
        const QString now = currentOf(*self, kind);
        const auto picked = [self, kind](const QString& hex) {
            if (self) self->commit(setColor(*self, kind, hex));
        };
        if (kind == SwatchKind::paper)
            showCategorizedPaperColorPicker(self, now, self->foreground(), picked);
        else
            pickColorSimple(self, now, self->foreground(), self->paper(), spec.catalogue, picked);
    });
    l->addWidget(more);
    l->addStretch();
    return row;
}

}  // namespace skerrow::page_tab
