// The page tab's page layout section (modern layout only): adaptive or fixed page, the paper
// size and orientation of a fixed page, a custom size, and the margins.

#include "config/s.h"
#include "core/editor/page_geometry.h"
#include "utils/color_utils.h"
#include "widgets/common/margin_preset_chips.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::page_tab {

namespace {

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QToolButton* choice(PageTab& tab, const QString& name, const QString& text, bool selected) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setAccessibleName(text.section(QLatin1Char('\n'), 0, 0));
    b->setCheckable(true);
    b->setChecked(selected);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QColor fg = tab.foreground(), ac = tab.accent();
    b->setStyleSheet(
        QStringLiteral("QToolButton{border:1px solid %1;border-radius:8px;padding:6px;color:%2;background:%3;"
                       "font-weight:%4;}")
            .arg(css(selected ? ac : withOpacity(fg, 0.12)), css(selected ? ac : withOpacity(fg, 0.8)),
                 css(selected ? withOpacity(ac, 0.1) : withOpacity(fg, 0.03)),
                 selected ? QStringLiteral("600") : QStringLiteral("400")));
    return b;
}

// A page mode card: icon and title over a subtitle that wraps in the card's width (two cards
// share the 380 px panel; a subtitle on one line would be cut).
class ModeCard : public QAbstractButton {
public:
    ModeCard(bool fixedIcon, QString title, QString subtitle, bool selected, QColor fg, QColor accent)
        : fixedIcon_(fixedIcon), title_(std::move(title)), subtitle_(std::move(subtitle)), fg_(fg), accent_(accent) {
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title_);
        setAccessibleDescription(subtitle_);
        setToolTip(subtitle_);
        QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        return kPad + titleHeight() + kGap + subtitleRect(w).height() + kPad;
    }
    QSize sizeHint() const override { return QSize(160, heightForWidth(160)); }
    QSize minimumSizeHint() const override { return QSize(80, heightForWidth(80)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        p.setPen(QPen(on ? accent_ : withOpacity(fg_, 0.12), 1));
        p.setBrush(on ? withOpacity(accent_, 0.1) : withOpacity(fg_, 0.03));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // The icon: a wide frame with arrows for adaptive, a portrait sheet for fixed.
        const QColor iconColor = on ? accent_ : withOpacity(fg_, 0.5);
        p.setPen(QPen(iconColor, 1.4));
        p.setBrush(Qt::NoBrush);
        const int th = titleHeight();
        const QRectF icon(kPad, kPad + (th - 14) / 2.0, 14, 14);
        if (fixedIcon_) {
            p.drawRoundedRect(icon.adjusted(2.5, 0.5, -2.5, -0.5), 1.5, 1.5);
        } else {
            p.drawRoundedRect(icon.adjusted(0.5, 2.5, -0.5, -2.5), 1.5, 1.5);
            const double y = icon.center().y();
            p.drawLine(QPointF(icon.left() + 3, y), QPointF(icon.right() - 3, y));
        }
        QFont tf = font();
        tf.setPixelSize(12);
        tf.setWeight(on ? QFont::DemiBold : QFont::Normal);
        p.setFont(tf);
        p.setPen(on ? accent_ : withOpacity(fg_, 0.8));
        const QRect titleRect(kPad + 20, kPad, width() - 2 * kPad - 20, th);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(tf).elidedText(title_, Qt::ElideRight, titleRect.width()));
        p.setFont(subtitleFont());
        p.setPen(withOpacity(fg_, on ? 0.65 : 0.5));
        p.drawText(subtitleRect(width()).translated(0, kPad + th + kGap), Qt::TextWordWrap | Qt::AlignLeft,
                   subtitle_);
        if (hasFocus()) {
            p.setPen(QPen(withOpacity(accent_, 0.8), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 6, 6);
        }
    }

private:
    static constexpr int kPad = 8;
    static constexpr int kGap = 3;
    QFont subtitleFont() const {
        QFont f = font();
        f.setPixelSize(10);
        return f;
    }
    int titleHeight() const {
        QFont tf = font();
        tf.setPixelSize(12);
        return std::max(16, QFontMetrics(tf).height());
    }
    // Where the subtitle goes, from the top of the subtitle's line.
    QRect subtitleRect(int w) const {
        const int inner = std::max(20, w - 2 * kPad);
        const QRect r = QFontMetrics(subtitleFont()).boundingRect(QRect(0, 0, inner, 1000), Qt::TextWordWrap, subtitle_);
        return QRect(kPad, 0, inner, r.height());
    }
    bool fixedIcon_;
    QString title_, subtitle_;
    QColor fg_, accent_;
};

QLabel* small(PageTab& tab, const QString& text, double opacity) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(css(withOpacity(tab.foreground(), opacity))));
    return l;
}

}  // namespace

QWidget* buildPageLayoutSection(PageTab& tab) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("pageLayoutSection"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const PageStyleValues& v = tab.model().values();
    QPointer<PageTab> self(&tab);
    col->addWidget(sectionTitle(tab, localized(QStringLiteral("Page Layout"), QStringLiteral("页面布局"))));

    const bool fixed = v.pageSizeMode == QLatin1String("fixed");
    auto* modes = new QHBoxLayout;
    modes->setSpacing(8);
    struct Mode {
        const char* id;
        QString title, subtitle;
    };
    const Mode modeCards[] = {
        {"adaptive", localized(QStringLiteral("Adaptive"), QStringLiteral("自适应")),
         localized(QStringLiteral("Width adjusts with window"), QStringLiteral("宽度随窗口调整"))},
        {"fixed", localized(QStringLiteral("Fixed Page"), QStringLiteral("固定页面")),
         localized(QStringLiteral("Fixed paper size with shadow"), QStringLiteral("固定纸张大小带阴影"))},
    };
    for (const Mode& m : modeCards) {
        const QString id = QString::fromLatin1(m.id);
        auto* b = new ModeCard(id == QLatin1String("fixed"), m.title, m.subtitle, v.pageSizeMode == id,
                               tab.foreground(), tab.accent());
        b->setObjectName(QStringLiteral("pageMode_") + id);
        QObject::connect(b, &QAbstractButton::clicked, &tab, [self, id] {
            if (self) self->commit(self->editableModel().setPageSizeMode(id));
        });
        modes->addWidget(b, 1);
    }
    col->addLayout(modes);

    if (fixed) {
        auto* sizeRow = new QHBoxLayout;
        sizeRow->addWidget(small(tab, localized(QStringLiteral("Paper Size"), QStringLiteral("纸张大小")), 0.5));
        sizeRow->addStretch();
        auto* presets = new QComboBox;
        presets->setObjectName(QStringLiteral("paperPresetBox"));
        presets->setAccessibleName(localized(QStringLiteral("Paper Size"), QStringLiteral("纸张大小")));
        for (const page::PaperPreset& p : page::kPaperPresets) {
            const QString id = QString::fromLatin1(p.id);
            presets->addItem(
                id == QLatin1String("Custom") ? localized(QStringLiteral("Custom"), QStringLiteral("自定义")) : id, id);
        }
        presets->setCurrentIndex(std::max(0, presets->findData(v.pagePaperPreset)));
        QObject::connect(presets, &QComboBox::activated, &tab, [self, presets](int index) {
            if (self) self->commit(self->editableModel().choosePaperPreset(presets->itemData(index).toString()));
        });
        sizeRow->addWidget(presets);
        col->addLayout(sizeRow);

        auto* orient = new QHBoxLayout;
        orient->addWidget(small(tab, localized(QStringLiteral("Orientation"), QStringLiteral("方向")), 0.5));
        orient->addStretch();
        const std::pair<const char*, QString> orientations[] = {
            {"portrait", localized(QStringLiteral("Portrait"), QStringLiteral("纵向"))},
            {"landscape", localized(QStringLiteral("Landscape"), QStringLiteral("横向"))},
        };
        for (const auto& [o, label] : orientations) {
            const QString id = QString::fromLatin1(o);
            QToolButton* b = choice(tab, QStringLiteral("orientation_") + id, label, v.pageOrientation == id);
            b->setToolTip(label);
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            QObject::connect(b, &QToolButton::clicked, &tab, [self, id] {
                if (self) self->commit(self->editableModel().setPageOrientation(id));
            });
            orient->addWidget(b);
        }
        col->addLayout(orient);

        if (v.pagePaperPreset == QLatin1String("Custom")) {
            auto* custom = new QHBoxLayout;
            const std::pair<QString, bool> sides[] = {
                {localized(QStringLiteral("Width"), QStringLiteral("宽度")), true},
                {localized(QStringLiteral("Height"), QStringLiteral("高度")), false}};
            for (const auto& [label, isWidth] : sides) {
                custom->addWidget(small(tab, label, 0.5));
                auto* edit = new QLineEdit(isWidth ? tab.model().widthText() : tab.model().heightText());
                edit->setObjectName(isWidth ? QStringLiteral("pageWidthField") : QStringLiteral("pageHeightField"));
                edit->setAccessibleName(label);
                edit->setFixedHeight(32);
                edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
                const bool w2 = isWidth;
                // Enter takes a number within 10..2000 mm; anything else stays as typed.
                QObject::connect(edit, &QLineEdit::returnPressed, &tab, [self, edit, w2] {
                    if (!self) return;
                    PageStyleModel& m = self->editableModel();
                    const PageStyleWrite write =
                        w2 ? m.submitPageWidth(edit->text()) : m.submitPageHeight(edit->text());
                    if (!write.isNone()) self->commit(write, false);
                });
                custom->addWidget(edit);
                custom->addWidget(small(tab, QStringLiteral("mm"), 0.5));
            }
            col->addLayout(custom);
        }
    }

    col->addWidget(small(tab, localized(QStringLiteral("Margin"), QStringLiteral("边距")), fixed ? 0.5 : 0.35));
    MarginPresetChips::Config mc;
    mc.margins = PageMargins{v.pageMarginTopMm, v.pageMarginRightMm, v.pageMarginBottomMm, v.pageMarginLeftMm};
    mc.allowCustom = true;
    mc.linked = tab.model().marginsLinked();
    mc.ink = tab.foreground();
    mc.accent = tab.accent();
    mc.onChanged = [self](const PageMargins& m) {
        if (self) self->commit(self->editableModel().setMargins(m.top, m.right, m.bottom, m.left), false);
    };
    mc.onLinkedChanged = [self](bool linked) {
        if (self) self->editableModel().setMarginsLinked(linked);
    };
    auto* chips = new MarginPresetChips(mc);
    chips->setObjectName(QStringLiteral("marginChips"));
    col->addWidget(chips);
    auto* foot = small(tab,
                       localized(QStringLiteral("Used for fixed-page view, export and print"),
                                 QStringLiteral("用于固定页面视图、导出与打印")),
                       0.45);
    col->addWidget(foot);
    return w;
}

}  // namespace skerrow::page_tab
