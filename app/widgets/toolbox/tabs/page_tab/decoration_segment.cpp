// The page tab's decoration segment: the decoration layer switch, the density limit and the
// favourite sticker packs. No global setting holds the switch or the density: at the global
// scope they are disabled with a hint.

#include "config/s.h"
#include "core/sticker/sticker_pack_registry.h"
#include "utils/color_utils.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::page_tab {

namespace {

QString css(const QColor& c) { return c.name(QColor::HexArgb); }

QToolButton* chip(PageTab& tab, const QString& name, const QString& text, bool selected) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setAccessibleName(text);
    b->setCheckable(true);
    b->setChecked(selected);
    const QColor fg = tab.foreground(), ac = tab.accent();
    b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:12px;padding:3px 10px;color:%2;"
                                    "background:%3;font-weight:%4;}QToolButton:disabled{color:%5;}")
                         .arg(css(selected ? withOpacity(ac, 0.5) : withOpacity(fg, 0.12)),
                              css(selected ? ac : withOpacity(fg, 0.7)),
                              css(selected ? withOpacity(ac, 0.12) : QColor(Qt::transparent)),
                              selected ? QStringLiteral("600") : QStringLiteral("400"), css(withOpacity(fg, 0.3))));
    return b;
}

QLabel* note(PageTab& tab, const QString& text, double opacity, bool italic) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color:%1;font-size:11px;%2")
                         .arg(css(withOpacity(tab.foreground(), opacity)),
                              italic ? QStringLiteral("font-style:italic;") : QString()));
    return l;
}

}  // namespace

QWidget* buildDecorationSegment(PageTab& tab) {
    auto* w = new QWidget;
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 8, 0, 16);
    col->setSpacing(8);
    const PageStyleModel& m = tab.model();
    const PageStyleValues& v = m.values();
    QPointer<PageTab> self(&tab);
    const bool editable = m.decorationsEditable();

    auto* showRow = new QHBoxLayout;
    const QString showLabel = localized(QStringLiteral("Show Decoration Layer"), QStringLiteral("显示装饰层"));
    auto* showText = new QLabel(showLabel);
    showText->setStyleSheet(QStringLiteral("color:%1;font-size:13px;").arg(css(withOpacity(tab.foreground(), 0.85))));
    showRow->addWidget(showText, 1);
    auto* show = new QCheckBox;
    show->setObjectName(QStringLiteral("showDecorationsSwitch"));
    show->setAccessibleName(showLabel);
    show->setChecked(v.showDecorations);
    show->setEnabled(editable);
    QObject::connect(show, &QCheckBox::toggled, &tab, [self](bool on) {
        if (self) self->commit(self->editableModel().setShowDecorations(on));
    });
    showRow->addWidget(show);
    col->addLayout(showRow);

    col->addSpacing(10);
    col->addWidget(
        sectionTitle(tab, localized(QStringLiteral("Decoration Density Limit"), QStringLiteral("装饰密度上限"))));
    auto* densities = new QHBoxLayout;
    densities->setSpacing(6);
    const std::pair<const char*, QString> choices[] = {
        {"unlimited", localized(QStringLiteral("Unlimited"), QStringLiteral("无限制"))},
        {"normal", localized(QStringLiteral("Normal"), QStringLiteral("普通"))},
        {"minimal", localized(QStringLiteral("Minimal"), QStringLiteral("极简"))}};
    for (const auto& [id, label] : choices) {
        const QString d = QString::fromLatin1(id);
        QToolButton* c = chip(tab, QStringLiteral("density_") + d, label, v.decorationDensity == d);
        c->setEnabled(editable);
        QObject::connect(c, &QToolButton::clicked, &tab, [self, d] {
            if (self) self->commit(self->editableModel().setDecorationDensity(d));
        });
        densities->addWidget(c);
    }
    densities->addStretch();
    col->addLayout(densities);
    col->addWidget(
        note(tab,
             localized(QStringLiteral("Adding more is rejected once limit is reached (unlimited is uncapped)"),
                       QStringLiteral("超过上限将拒绝添加（“不限”即无上限）")),
             0.45, true));
    if (!editable) {
        auto* hint = note(tab,
                          localized(QStringLiteral("The decoration layer and its limit are set per kind or per note; "
                                                   "choose Kind or This Note above."),
                                    QStringLiteral("装饰层与密度上限按类型或按篇设置；请在上方选择“类型”或“本篇”。")),
                          0.6, false);
        hint->setObjectName(QStringLiteral("decorationGlobalHint"));
        col->addWidget(hint);
    }

    col->addSpacing(10);
    col->addWidget(sectionTitle(tab, localized(QStringLiteral("Favorite Packs"), QStringLiteral("收藏的贴纸包"))));
    auto* packs = new QHBoxLayout;
    packs->setSpacing(6);
    const bool chinese = m.inputs().chinese;
    for (const StickerPack& p : StickerPackRegistry::allPacks()) {
        const bool selected = v.favoritePackIds.contains(p.id);
        QToolButton* c =
            chip(tab, QStringLiteral("pack_") + p.id, p.displayName(chinese), selected);
        c->setAccessibleName(p.displayName(chinese));
        const QString id = p.id;
        QObject::connect(c, &QToolButton::clicked, &tab, [self, id, selected] {
            if (self) self->commit(self->editableModel().setFavoritePack(id, !selected));
        });
        packs->addWidget(c);
    }
    packs->addStretch();
    col->addLayout(packs);
    col->addSpacing(20);
    col->addWidget(
        note(tab,
             localized(QStringLiteral("Configure preferences here. Drag decorations from inside the editor."),
                       QStringLiteral("此处只配置偏好，装饰内容在编辑器内拖拽")),
             0.5, false));
    col->addStretch();
    return w;
}

}  // namespace skerrow::page_tab
