#include "ui/sidebar/dimension_tabs.h"

#include "config/s.h"
#include "widgets/common/theme_roles.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

namespace skerrow::sidebar {

using namespace explorer;

namespace {

struct TagTab {
    TagSubView view;
    const char* glyph;
    const char* en;
    const char* zh;
};
// Glyph names of the icon set.
constexpr TagTab kTagTabs[] = {{TagSubView::hierarchy, "account_tree", "Hierarchy", "层级"},
                               {TagSubView::facet, "category", "Category", "分类"},
                               {TagSubView::usage, "insights", "Frequent", "常用"}};

// A glyph drawn as a 15 px icon in the tab's colour: of the icon set when it is one of its
// private-use characters, else of the text font.
QIcon glyphIcon(const QString& glyph, const QColor& color, qreal dpr) {
    QPixmap pixmap(QSize(15, 15) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = p.font();
    f.setPixelSize(13);
    if (glyph.size() == 1 && glyph.front().unicode() >= 0xE000 && glyph.front().unicode() <= 0xF8FF) f = iconFont(15);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(0, 0, 15, 15), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

}  // namespace

QString listModeGlyph(ListMode mode) {
    switch (mode) {
    case ListMode::flat: return QStringLiteral("≡");
    case ListMode::dateTree: return QStringLiteral("⌥");
    case ListMode::tagTree: return QStringLiteral("⋔");
    case ListMode::calendar: return QStringLiteral("▣");
    case ListMode::titles: return QStringLiteral("☰");
    case ListMode::topicBoard: return QStringLiteral("◫");
    case ListMode::topicTimeline: return QStringLiteral("⋯");
    case ListMode::agenda: return QStringLiteral("☷");
    case ListMode::cardGrid: return QStringLiteral("▦");
    }
    return {};
}

DimensionTabs::DimensionTabs(NoteListEngine& engine, QWidget* parent) : QWidget(parent), engine_(engine) {
    setObjectName(QStringLiteral("dimensionTabs"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The strip scrolls sideways when its tabs do not fit, so it never widens the sidebar.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);  // the tabs are the Tab stops; the strip follows them
    auto* strip = new QWidget(scroll_);
    strip->setObjectName(QStringLiteral("dimensionTabStrip"));
    row_ = new QHBoxLayout(strip);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(6);
    row_->addStretch(1);
    scroll_->setWidget(strip);
    outer->addWidget(scroll_);
    setFixedHeight(28);
    setMinimumWidth(60);
}

QToolButton* DimensionTabs::modeButton(ListMode mode) const {
    const auto it = modeButtons_.find(mode);
    return it == modeButtons_.end() ? nullptr : it->second;
}

QToolButton* DimensionTabs::tagSubViewButton(TagSubView view) const {
    const auto it = subViewButtons_.find(view);
    return it == subViewButtons_.end() ? nullptr : it->second;
}

bool DimensionTabs::compact() const { return (parentWidget() ? parentWidget()->width() : width()) < kCompactWidth; }

void DimensionTabs::chooseMode(ListMode mode) {
    if (engine_.nav().listMode == mode) {
        refresh();  // the tab stays checked
        return;
    }
    // Every day group starts closed again.
    if (mode == ListMode::dateTree) engine_.nav().expanded.clear();
    engine_.switchToListMode(mode);
}

void DimensionTabs::rebuildTabs() {
    const NavDimension dimension = engine_.nav().dimension;
    if (tabsFor_ == dimension) return;
    const auto drop = [this](QToolButton* b) {
        b->hide();
        row_->removeWidget(b);
        b->deleteLater();
    };
    for (auto& [mode, b] : modeButtons_) drop(b);
    for (auto& [view, b] : subViewButtons_) drop(b);
    modeButtons_.clear();
    subViewButtons_.clear();
    int at = 0;
    auto make = [&](const QString& name) {
        auto* b = new QToolButton(scroll_->widget());
        b->setObjectName(name);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFixedHeight(26);
        row_->insertWidget(at++, b);
        return b;
    };
    if (dimension == NavDimension::tags) {
        for (const TagTab& tab : kTagTabs) {
            QToolButton* b = make(QStringLiteral("tagSubView_") + enumName(tab.view));
            subViewButtons_[tab.view] = b;
            const TagSubView view = tab.view;
            connect(b, &QToolButton::clicked, this, [this, view] {
                if (!engine_.switchTagSubView(view)) refresh();
            });
        }
    } else {
        for (ListMode mode : allowedModesFor(dimension)) {
            QToolButton* b = make(QStringLiteral("listMode_") + enumName(mode));
            modeButtons_[mode] = b;
            connect(b, &QToolButton::clicked, this, [this, mode] { chooseMode(mode); });
        }
    }
    tabsFor_ = dimension;
}

void DimensionTabs::styleTab(QToolButton* b, const QString& glyph, const QString& label, bool selected) {
    QColor color = palette().color(selected ? QPalette::Link : QPalette::WindowText);
    if (!selected) color.setAlphaF(0.55);
    b->setIcon(glyphIcon(glyph, color, devicePixelRatioF()));
    b->setIconSize(QSize(15, 15));
    b->setToolButtonStyle(compact() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    b->setText(compact() ? QString() : label);
    b->setToolTip(label);
    b->setAccessibleName(label);
    b->setChecked(selected);
    b->setStyleSheet(selected ? QStringLiteral("QToolButton { color: palette(link); font-weight: 600; padding: 2px %1px; }")
                                    .arg(compact() ? 4 : 6)
                              : QStringLiteral("QToolButton { color: rgba(%1, %2, %3, 0.55); padding: 2px %4px; }")
                                    .arg(color.red())
                                    .arg(color.green())
                                    .arg(color.blue())
                                    .arg(compact() ? 4 : 6));
}

void DimensionTabs::refresh() {
    rebuildTabs();
    const NavState& nav = engine_.nav();
    for (auto& [mode, b] : modeButtons_) styleTab(b, listModeGlyph(mode), listModeLabel(mode), mode == nav.listMode);
    for (const TagTab& tab : kTagTabs) {
        if (QToolButton* b = tagSubViewButton(tab.view))
            styleTab(b, iconGlyph(QString::fromLatin1(tab.glyph)), localized(QString::fromUtf8(tab.en), QString::fromUtf8(tab.zh)),
                     nav.tagSubView == tab.view);
    }
    for (auto& [mode, b] : modeButtons_)
        if (b->isChecked()) scroll_->ensureWidgetVisible(b, 8, 0);
    // Only over a vault's list, and not while the more panel or the graph has the activity.
    const bool listed = nav.activity != ActivityItem::more && nav.activity != ActivityItem::graph;
    setVisible(engine_.attached() && listed && (!modeButtons_.empty() || !subViewButtons_.empty()));
}

}  // namespace skerrow::sidebar
