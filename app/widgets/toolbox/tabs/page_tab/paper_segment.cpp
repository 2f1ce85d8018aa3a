// The page tab's paper segment: the pattern tiles, the paper colours, the ruled lines with
// their style and colour, and in the modern layout the page layout section.

#include "config/s.h"
#include "l10n/app_localizations.h"
#include "core/ink_canvas/ink_line_styles.h"
#include "utils/color_utils.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"
#include "widgets/toolbox/tabs/page_tab_painters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::page_tab {

namespace {

struct PaperType {
    const char* key;
    const char* en;
    const char* zh;
    const char* descEn;
    const char* descZh;
};
const PaperType kPaperTypes[] = {
    {"blank", "Blank", "空白", "Clean blank", "纯粹空白"},
    {"line", "Lined", "横线", "Lined · 20+ styles", "横线 · 20+ 线型"},
    {"grid", "Grid", "方格", "Grid · Layout & sketch", "方格 · 布局手绘"},
    {"dotgrid", "Dot Grid", "点阵", "Dot grid · Bullet journal", "点阵 · 子弹笔记"},
};

bool ruledKey(const QString& key) {
    return key == QLatin1String("line") || key == QLatin1String("cornell") || key == QLatin1String("todo");
}

// A pattern tile: its thumbnail on the current paper, the label and a line of description.
class PaperTile : public QToolButton {
public:
    PaperTile(const PaperType& type, PageTab& tab, QWidget* parent) : QToolButton(parent), type_(type) {
        const PageStyleValues& v = tab.model().values();
        selected_ = v.paperStyle == QLatin1String(type.key);
        paper_ = tab.paper();
        fg_ = tab.foreground();
        accent_ = tab.accent();
        thumb_ = PaperThumbnail{QString::fromLatin1(type.key),  QVcolorFromHex(v.lineColorHex),
                                QVcolorFromHex(v.fontColorHex), ruledKey(QString::fromLatin1(type.key)),
                                QStringLiteral("solid"),        false};
        setCheckable(true);
        setChecked(selected_);
        setFixedHeight(112);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        const QString label = localized(QString::fromUtf8(type.en), QString::fromUtf8(type.zh));
        setObjectName(QStringLiteral("paperStyle_") + QString::fromLatin1(type.key));
        setAccessibleName(label);
        setToolTip(localized(QString::fromUtf8(type.descEn), QString::fromUtf8(type.descZh)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(selected_ ? QPen(accent_, 1.5) : QPen(withOpacity(fg_, 0.08), 1));
        p.setBrush(selected_ ? withOpacity(accent_, 0.07) : withOpacity(fg_, 0.03));
        p.drawRoundedRect(r, 10, 10);
        const QRectF t(8, 8, width() - 16, 56);
        p.setPen(Qt::NoPen);
        p.setBrush(paper_);
        p.drawRoundedRect(t, 5, 5);
        p.save();
        p.translate(t.topLeft());
        paintPaperThumbnail(p, t.size(), thumb_);
        p.restore();
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(selected_ ? accent_ : fg_);
        p.drawText(QRectF(8, 70, width() - 16, 16), Qt::AlignCenter, accessibleName());
        f.setPixelSize(10);
        f.setWeight(QFont::Normal);
        p.setFont(f);
        p.setPen(withOpacity(fg_, 0.45));
        p.drawText(QRectF(8, 88, width() - 16, 18), Qt::AlignCenter | Qt::TextWordWrap,
                   p.fontMetrics().elidedText(toolTip(), Qt::ElideRight, width() - 16));
        if (selected_) {
            p.setPen(QPen(accent_, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(width() - 13, height() - 13), 6, 6);
        }
    }

private:
    PaperType type_;
    bool selected_ = false;
    QColor paper_, fg_, accent_;
    PaperThumbnail thumb_;
};

QWidget* titleRow(PageTab& tab, const QString& title, PageStyleField field, const QString& key) {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(sectionTitle(tab, title));
    if (QWidget* m = overrideMarker(tab, field, key)) l->addWidget(m);
    l->addStretch();
    return row;
}

}  // namespace

QWidget* buildPaperSegment(PageTab& tab) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 8, 0, 16);
    col->setSpacing(8);
    const PageStyleValues& v = tab.model().values();
    QPointer<PageTab> self(&tab);
    const QColor fg = tab.foreground();

    col->addWidget(titleRow(tab, localized(QStringLiteral("Paper Style"), QStringLiteral("纸张样式")),
                            PageStyleField::paperStyle, QStringLiteral("paperStyle")));
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    int i = 0;
    for (const PaperType& type : kPaperTypes) {
        auto* tile = new PaperTile(type, tab, w);
        const QString key = QString::fromLatin1(type.key);
        QObject::connect(tile, &QToolButton::clicked, &tab, [self, key] {
            if (self) self->commit(self->editableModel().choosePaperStyle(key));
        });
        grid->addWidget(tile, i / 2, i % 2);
        ++i;
    }
    col->addLayout(grid);
    if (ruledKey(v.paperStyle)) {
        auto* hint = new QLabel(localized(
            QStringLiteral("Lined background works best with plain text (headings, paragraphs, lists). Images, tables, "
                           "and other rich content may cause lines to overlap with text."),
            QStringLiteral("横线背景最适合纯文本笔记（标题、段落、列表）。图片、表格等混排内容可能出现线穿字现象。")));
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(
            QStringLiteral("color:%1;font-size:10px;").arg(withOpacity(fg, 0.45).name(QColor::HexArgb)));
        col->addWidget(hint);
    }

    col->addWidget(titleRow(tab, localized(QStringLiteral("Select Paper Color"), QStringLiteral("选择纸张颜色")),
                            PageStyleField::paperColorHex, QStringLiteral("paperColorHex")));
    col->addWidget(swatchRow(tab, SwatchKind::paper));
    col->addSpacing(24);

    // Ruled lines.
    auto* linedRow = new QWidget;
    auto* lr = new QHBoxLayout(linedRow);
    lr->setContentsMargins(0, 0, 0, 0);
    lr->addWidget(sectionTitle(tab, localized(QStringLiteral("Lined"), QStringLiteral("横线"))));
    if (QWidget* m = overrideMarker(tab, PageStyleField::lined, QStringLiteral("lined"))) lr->addWidget(m);
    lr->addStretch();
    auto* lined = new QCheckBox(localized(QStringLiteral("Show Line"), QStringLiteral("显示行底线")));
    lined->setObjectName(QStringLiteral("linedSwitch"));
    lined->setAccessibleName(lined->text());
    lined->setChecked(v.lined);
    // A blank paper's switch takes no input.
    lined->setEnabled(v.paperStyle != QLatin1String("blank"));
    QObject::connect(lined, &QCheckBox::toggled, &tab, [self](bool on) {
        if (self) self->commit(self->editableModel().setLined(on));
    });
    lr->addWidget(lined);
    col->addWidget(linedRow);

    auto* block = new QWidget;
    auto* bl = new QVBoxLayout(block);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(10);
    auto* styles = new QComboBox(block);
    styles->setObjectName(QStringLiteral("lineStyleBox"));
    styles->setAccessibleName(localized(QStringLiteral("Line style"), QStringLiteral("线型")));
    const QColor lineColor = QVcolorFromHex(v.lineColorHex);
    int current = -1;
    const auto labels = getLineStyleLabels(S::current());
    for (const auto& [id, label] : labels) {
        QPixmap pm(100, 20);
        pm.setDevicePixelRatio(2);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintLinePreview(p, QSizeF(50, 10), id, lineColor);
        p.end();
        styles->addItem(QIcon(pm), label, id);
        if (id == v.lineStyle) current = styles->count() - 1;
    }
    styles->setIconSize(QSize(50, 10));
    // An id that is not one of the styles shows "solid"; the value stays until a pick.
    if (current < 0) current = styles->findData(QStringLiteral("solid"));
    styles->setCurrentIndex(current);
    QObject::connect(styles, &QComboBox::activated, &tab, [self, styles](int index) {
        if (self) self->commit(self->editableModel().setLineStyle(styles->itemData(index).toString()));
    });
    bl->addWidget(styles);
    bl->addWidget(swatchRow(tab, SwatchKind::line));
    block->setEnabled(v.lined);
    col->addWidget(block);

    if (tab.model().modernLayout()) {
        col->addSpacing(24);
        col->addWidget(buildPageLayoutSection(tab));
    }
    col->addStretch();
    return w;
}

}  // namespace skerrow::page_tab
