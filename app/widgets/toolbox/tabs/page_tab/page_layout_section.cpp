// The page tab's page layout section (modern layout only): adaptive or fixed page, the paper
// size and orientation of a fixed page, a custom size, and the margins.

#include "config/s.h"
#include "core/editor/page_geometry.h"
#include "utils/color_utils.h"
#include "widgets/common/margin_preset_chips.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QComboBox>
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
    const std::pair<const char*, QString> modeCards[] = {
        {"adaptive",
         localized(QStringLiteral("Adaptive\nWidth adjusts with window"), QStringLiteral("自适应\n宽度随窗口调整"))},
        {"fixed", localized(QStringLiteral("Fixed Page\nFixed paper size with shadow"),
                            QStringLiteral("固定页面\n固定纸张大小带阴影"))},
    };
    for (const auto& [mode, text] : modeCards) {
        const QString id = QString::fromLatin1(mode);
        QToolButton* b = choice(tab, QStringLiteral("pageMode_") + id, text, v.pageSizeMode == id);
        QObject::connect(b, &QToolButton::clicked, &tab, [self, id] {
            if (self) self->commit(self->editableModel().setPageSizeMode(id));
        });
        modes->addWidget(b);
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
