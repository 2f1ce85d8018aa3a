// The page tab's header segment (modern layout only): the note's header style cards, the
// application-wide header density and the note's drop cap.

#include "config/s.h"
#include "core/editor/blocks/header_presets.h"
#include "utils/color_utils.h"
#include "widgets/blocks/header_style.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::page_tab {

namespace {

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QString styleLabel(HeaderStyle s) {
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

class StyleCard : public QToolButton {
public:
    StyleCard(HeaderStyle style, bool selected, QColor fg, QColor accent, QColor paper, QWidget* parent)
        : QToolButton(parent), style_(style), selected_(selected), fg_(fg), accent_(accent), paper_(paper) {
        setCheckable(true);
        setChecked(selected);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(120);
        setObjectName(QStringLiteral("headerStyle_") + headerStyleId(style));
        setAccessibleName(styleLabel(style));
        setToolTip(styleLabel(style));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(selected_ ? QPen(withOpacity(accent_, 0.6), 2) : QPen(withOpacity(fg_, 0.12), 1));
        p.setBrush(selected_ ? withOpacity(accent_, 0.08) : withOpacity(fg_, 0.02));
        p.drawRoundedRect(r, 10, 10);
        p.save();
        p.translate(6, 6);
        rich::paintHeaderStylePreview(p, fg_, paper_, style_, QSizeF(width() - 12, height() - 40));
        p.restore();
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(selected_ ? QFont::DemiBold : QFont::Medium);
        p.setFont(f);
        p.setPen(selected_ ? accent_ : withOpacity(fg_, 0.75));
        const HeaderStyleMeta& meta = HeaderPresetRegistry::getMeta(style_);
        QString fields;
        if (meta.supportsCoverImage) fields += QStringLiteral(" ▣");
        if (meta.supportsSubtitle) fields += QStringLiteral(" ≡");
        if (meta.supportsAuthorLine) fields += QStringLiteral(" ☺");
        if (meta.supportsAbstract) fields += QStringLiteral(" ¶");
        p.drawText(QRectF(8, height() - 30, width() - 16, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(styleLabel(style_), Qt::ElideRight, width() - 60) + fields);
    }

private:
    HeaderStyle style_;
    bool selected_;
    QColor fg_, accent_, paper_;
};

}  // namespace

QWidget* buildHeaderSegment(PageTab& tab) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 8, 0, 16);
    col->setSpacing(12);
    if (!tab.model().modernLayout()) {
        col->addStretch();
        return w;
    }
    QPointer<PageTab> self(&tab);
    const QColor fg = tab.foreground(), ac = tab.accent();
    col->addWidget(sectionTitle(tab, localized(QStringLiteral("Header Style"), QStringLiteral("标题样式"))));
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    int i = 0;
    // The previews on the paper being edited, whose foreground is their ink (the settings' paper
    // under a light ink would hide them).
    const QColor previewPaper = tab.paper();
    for (HeaderStyle s : HeaderPresetRegistry::availableStyles()) {
        auto* card = new StyleCard(s, tab.model().headerStyle() == headerStyleId(s), fg, ac, previewPaper, w);
        QObject::connect(card, &QToolButton::clicked, &tab, [self, s] {
            if (self) self->commitHeaderStyle(s);
        });
        grid->addWidget(card, i / 2, i % 2);
        ++i;
    }
    col->addLayout(grid);

    auto* densityTitle = new QLabel(localized(QStringLiteral("Header Density"), QStringLiteral("标题密度")));
    densityTitle->setStyleSheet(
        QStringLiteral("color:%1;font-size:12px;font-weight:500;").arg(css(withOpacity(fg, 0.6))));
    col->addWidget(densityTitle);
    auto* densities = new QHBoxLayout;
    densities->setSpacing(8);
    struct Density {
        const char* id;
        QString label, tip;
    };
    const Density choices[] = {
        {"compact", localized(QStringLiteral("Compact"), QStringLiteral("紧凑")),
         localized(QStringLiteral("Minimal spacing for dense layouts"), QStringLiteral("最小间距，适合信息密集布局"))},
        {"comfortable", localized(QStringLiteral("Comfortable"), QStringLiteral("舒适")),
         localized(QStringLiteral("Balanced spacing (default)"), QStringLiteral("平衡间距（默认）"))},
        {"expanded", localized(QStringLiteral("Expanded"), QStringLiteral("宽松")),
         localized(QStringLiteral("Generous spacing for elegant layouts"), QStringLiteral("充足间距，适合优雅排版"))}};
    for (const Density& d : choices) {
        const QString id = QString::fromLatin1(d.id);
        const bool selected = tab.model().headerDensity() == id;
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("headerDensity_") + id);
        b->setText(d.label);
        b->setAccessibleName(d.label);
        b->setToolTip(d.tip);
        b->setCheckable(true);
        b->setChecked(selected);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(
            QStringLiteral("QToolButton{border:1px solid %1;border-radius:8px;padding:6px;color:%2;background:%3;}")
                .arg(css(selected ? withOpacity(ac, 0.3) : withOpacity(fg, 0.1)),
                     css(selected ? ac : withOpacity(fg, 0.7)),
                     css(selected ? withOpacity(ac, 0.1) : withOpacity(fg, 0.03))));
        QObject::connect(b, &QToolButton::clicked, &tab, [self, id] {
            if (self) self->commit(self->editableModel().setHeaderDensity(id));
        });
        densities->addWidget(b);
    }
    col->addLayout(densities);

    auto* dropRow = new QHBoxLayout;
    const QString dropLabel = localized(QStringLiteral("Enable Drop Cap"), QStringLiteral("启用首字下沉"));
    auto* dl = new QLabel(dropLabel);
    dl->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(css(withOpacity(fg, 0.7))));
    dropRow->addWidget(dl, 1);
    auto* drop = new QCheckBox;
    drop->setObjectName(QStringLiteral("dropCapSwitch"));
    drop->setAccessibleName(dropLabel);
    drop->setChecked(tab.model().dropCap());
    QObject::connect(drop, &QCheckBox::toggled, &tab, [self](bool on) {
        if (self) self->commitDropCap(on);
    });
    dropRow->addWidget(drop);
    col->addLayout(dropRow);

    const HeaderStyleMeta& meta =
        HeaderPresetRegistry::getMeta(headerStyleFromId(tab.model().headerStyle()).value_or(HeaderStyle::defaultStyle));
    if (meta.supportsSubtitle || meta.supportsAuthorLine || meta.supportsAbstract || meta.supportsCoverImage) {
        auto* hint = new QLabel(
            localized(QStringLiteral("Click fields in the header to edit subtitle, author, abstract, or cover image"),
                      QStringLiteral("点击标题区域的字段可直接编辑副标题、作者、摘要或封面图片")));
        hint->setObjectName(QStringLiteral("headerFieldsHint"));
        hint->setWordWrap(true);
        hint->setStyleSheet(
            QStringLiteral("color:%1;font-size:11px;background:%2;border:1px solid %3;border-radius:8px;"
                           "padding:8px;")
                .arg(css(withOpacity(fg, 0.5)), css(withOpacity(fg, 0.03)), css(withOpacity(fg, 0.08))));
        col->addWidget(hint);
    }
    col->addStretch();
    return w;
}

}  // namespace skerrow::page_tab
