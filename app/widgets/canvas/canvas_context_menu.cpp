#include "widgets/canvas/canvas_context_menu.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/blocks/block_clean_menu.h"
#include "widgets/canvas/canvas_icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow {

namespace {
using A = CanvasMenuAction;
using I = CanvasIcon;
constexpr int kMainWidth = 240;
constexpr int kSubWidth = 210;
constexpr int kRow = 36;
constexpr int kDivider = 9;

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }
QString check(bool on) { return on ? QStringLiteral("✓") : QString(); }

class MenuRow : public QAbstractButton {
public:
    MenuRow(const CanvasMenuEntry& entry, QColor ink, QWidget* parent) : QAbstractButton(parent), entry_(entry), ink_(ink) {
        setFixedHeight(entry.isDivider ? kDivider : kRow);
        QString name = entry.label;
        if (!entry.trailing.isEmpty() && !entry.hasSubmenu) name += QLatin1Char(' ') + entry.trailing;
        setAccessibleName(entry.isDivider ? localizedOrEnglish(QStringLiteral("Separator"), QStringLiteral("分隔线")) : name);
        if (!entry.shortcut.isEmpty()) setAccessibleDescription(entry.shortcut);
        setEnabled(!entry.isDivider && !entry.isDisabled);
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    const CanvasMenuEntry& entry() const { return entry_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (entry_.isDivider) {
            p.fillRect(QRectF(16, height() / 2.0 - 0.25, width() - 32, 0.5), withOpacity(ink_, 0.12));
            return;
        }
        const QColor fg = withOpacity(ink_, entry_.isDisabled ? 0.85 * 0.45 : 0.85);
        if (isEnabled() && (underMouse() || hasFocus())) p.fillRect(rect(), withOpacity(ink_, 0.08));
        const I icon = entry_.isDisabled ? I::check : entry_.icon;
        paintCanvasIcon(p, icon, QRectF(16, (height() - 18) / 2.0, 18, 18), fg);
        QFont f = font();
        f.setPixelSize(13);
        double right = width() - 16;
        const QString trailing = entry_.hasSubmenu ? QStringLiteral("▸") : entry_.trailing;
        if (!trailing.isEmpty()) {
            QFont t = f;
            t.setPixelSize(12);
            const double w = QFontMetricsF(t).horizontalAdvance(trailing);
            p.setFont(t);
            p.setPen(withOpacity(fg, 0.6));
            p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, trailing);
            right -= w + 8;
        }
        if (!entry_.shortcut.isEmpty()) {
            QFont t = f;
            t.setPixelSize(11);
            const double w = QFontMetricsF(t).horizontalAdvance(entry_.shortcut);
            p.setFont(t);
            p.setPen(withOpacity(fg, 0.5));
            p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, entry_.shortcut);
            right -= w + 8;
        }
        p.setFont(f);
        p.setPen(fg);
        const QRectF label(16 + 18 + 12, 0, right - 46, height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(f).elidedText(entry_.label, Qt::ElideRight, label.width()));
    }

private:
    CanvasMenuEntry entry_;
    QColor ink_;
};

void paintPanel(QPainter& p, const QRectF& geometry, const QColor& ink, const QColor& paper) {
    const QRectF r = geometry.adjusted(0.5, 0.5, -0.5, -0.5);
    for (int i = 1; i <= 4; ++i) {
        QPainterPath shadow;
        shadow.addRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
        p.fillPath(shadow, withOpacity(ink, 0.15 / 6));
    }
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    p.fillPath(path, withOpacity(paper, 0.98));
    p.setPen(QPen(withOpacity(ink, 0.12), 1));
    p.drawPath(path);
}
}  // namespace

CanvasMenuEntry CanvasMenuEntry::item(CanvasMenuAction action, CanvasIcon icon, QString label, QString shortcut,
                                      QString trailing) {
    CanvasMenuEntry e;
    e.action = action;
    e.icon = icon;
    e.label = std::move(label);
    e.shortcut = std::move(shortcut);
    e.trailing = std::move(trailing);
    return e;
}

CanvasMenuEntry CanvasMenuEntry::separator() {
    CanvasMenuEntry e;
    e.isDivider = true;
    return e;
}

CanvasMenuEntry CanvasMenuEntry::sub(CanvasIcon icon, QString label, QList<CanvasMenuEntry> entries) {
    CanvasMenuEntry e;
    e.icon = icon;
    e.label = std::move(label);
    e.hasSubmenu = true;
    e.submenu = std::move(entries);
    return e;
}

CanvasMenuEntry CanvasMenuEntry::callback(CanvasIcon icon, QString label, std::function<void()> onTap) {
    CanvasMenuEntry e;
    e.icon = icon;
    e.label = std::move(label);
    e.onTap = std::move(onTap);
    return e;
}

CanvasMenuEntry CanvasMenuEntry::disabled(QString label) {
    CanvasMenuEntry e;
    e.icon = CanvasIcon::check;
    e.label = std::move(label);
    e.isDisabled = true;
    return e;
}

QList<CanvasMenuEntry> buildCanvasMenuEntries(const CanvasContextMenuInputs& in) {
    using E = CanvasMenuEntry;
    QList<E> out;
    const CanvasData empty;
    const CanvasData& data = in.data ? *in.data : empty;
    const QString boardDefault = data.viewport.defaultEdgeStyle.value_or(QStringLiteral("bezier"));

    if (!in.hitNode && !in.hitEdgeId) {
        for (const auto& spec : kCanvasAddNodeSpecs())
            if (auto action = addNodeKindToAction(spec.kind)) {
                if (*action == A::addNoteRefNode && !in.offerNoteRef) continue;
                if ((*action == A::addImageNode || *action == A::addFileNode) && !in.offerMediaNodes) continue;
                out << E::item(*action, spec.icon, spec.label());
            }
        if (in.offerDecorations) out << E::item(A::addDecoration, I::smiley, tr2("Add decoration", "添加装饰"));
        if (in.hasClipboard) out << E::item(A::paste, I::paste, tr2("Paste", "粘贴"), QStringLiteral("Ctrl+V"));
        if (in.selectedNodeIds.size() > 1) out << E::item(A::groupSelected, I::groupCircle, tr2("Create Group", "创建分组"));
        out << E::separator();
        QList<E> layouts;
        const auto layoutSpecs = kCanvasAutoLayoutSpecs();
        for (int i = 0; i < layoutSpecs.size(); ++i) {
            layouts << E::item(autoLayoutModeToAction(layoutSpecs[i].mode), layoutSpecs[i].icon, layoutSpecs[i].label());
            if (i == 0) layouts << E::separator();
        }
        out << E::sub(I::mosaic, tr2("Auto layout", "自动布局"), layouts);
        QList<E> defaults;
        for (const auto& spec : kCanvasEdgeStyleSpecs())
            defaults << E::item(defaultEdgeStyleToAction(spec.style), spec.icon, spec.label(), {}, check(spec.style == boardDefault));
        defaults << E::separator()
                 << E::item(A::applyDefaultStyleToAllEdges, I::reset, tr2("Apply default to all edges", "应用默认线型到所有连线"));
        out << E::sub(I::polyline, tr2("Default Line Style", "默认线型"), defaults);
        if (in.aiAvailable) out << E::item(A::aiGenerate, I::sparkle, tr2("AI Generate", "AI 生成"));
        out << E::item(A::snapToGrid, in.snapToGrid ? I::grid : I::gridOff, tr2("Snap to Grid", "吸附网格"), {}, check(in.snapToGrid));
        out << E::item(A::fitToView, I::fitScreen, tr2("Fit to view", "适应视图"));
        if (in.onStartPresentation)
            out << E::callback(I::chevronRight, tr2("Start Presentation", "开始演示"), in.onStartPresentation);
        if (in.offerFiles) {
            out << E::separator();
            out << E::item(A::importJsonCanvas, I::download, tr2("Import JSON Canvas", "导入 JSON Canvas"));
            out << E::item(A::exportJsonCanvas, I::upload, tr2("Export JSON Canvas", "导出 JSON Canvas"));
            out << E::item(A::exportPng, I::picture, tr2("Export as Image", "导出为图片"));
        }
        return out;
    }

    if (!in.hitNode) {
        const CanvasEdge* edge = data.edgeById(*in.hitEdgeId);
        const QString arrow = edge && edge->arrowMode ? *edge->arrowMode : QStringLiteral("forward");
        const QString style = edge && edge->style ? *edge->style : boardDefault;
        const double width = edge && edge->strokeWidth ? *edge->strokeWidth : 1.5;
        const bool dashed = edge && edge->dashed.value_or(false);
        out << E::item(A::editEdgeLabel, I::label, tr2("Label", "标签"));
        out << E::item(A::changeEdgeColor, I::palette, tr2("Color", "颜色"));
        out << E::sub(I::arrow, tr2("Arrow Direction", "箭头方向"),
                      {E::item(A::arrowForward, I::arrowRight, tr2("Forward", "单向箭头"), {}, check(arrow == u"forward")),
                       E::item(A::arrowBackward, I::arrowLeft, tr2("Backward", "反向"), {}, check(arrow == u"backward")),
                       E::item(A::arrowBoth, I::arrowBoth, tr2("Bidirectional", "双向箭头"), {}, check(arrow == u"both")),
                       E::item(A::arrowNone, I::minus, tr2("No Arrow", "无箭头"), {}, check(arrow == u"none"))});
        QList<E> styles;
        for (const auto& spec : kCanvasEdgeStyleSpecs())
            styles << E::item(edgeStyleToAction(spec.style), spec.icon, spec.label(), {}, check(spec.style == style));
        out << E::sub(I::polyline, tr2("Line Style", "线型"), styles);
        out << E::sub(I::lineWeight, tr2("Line width", "线粗"),
                      {E::item(A::edgeWidthThin, I::horizontalLine, tr2("Thin", "细"), {}, check(width == 1)),
                       E::item(A::edgeWidthMedium, I::horizontalLine, tr2("Medium", "中"), {}, check(width == 1.5)),
                       E::item(A::edgeWidthThick, I::horizontalLine, tr2("Thick", "粗"), {}, check(width == 3))});
        out << E::item(A::edgeDashedToggle, dashed ? I::checkBox : I::checkBoxEmpty, tr2("Dashed", "虚线"));
        out << E::item(A::reverseEdgeDirection, I::swap, tr2("Reverse direction", "反转方向"));
        out << E::separator() << E::item(A::deleteSelected, I::deleteBin, tr2("Delete", "删除"));
        return out;
    }

    const CanvasNode& node = *in.hitNode;
    const bool group = node.type == u"group";
    if (node.type == u"text" || group) out << E::item(A::editNode, I::pencil, tr2("Edit", "编辑"));
    if (node.type == u"note_ref" && node.targetNoteId && !node.targetNoteId->isEmpty())
        out << E::item(A::openNote, I::openInNew, tr2("Open Note", "打开笔记"));
    if (!group) {
        QList<E> presets;
        const auto& list = canvasStylePresets();
        for (int i = 0; i < list.size(); ++i) presets << E::item(presetAction(i), presetIcon(list[i].shape), presetLabel(list[i].id));
        out << E::sub(I::style, tr2("Style Preset", "样式预设"), presets);
    }
    out << E::item(A::emojiBadge, I::smiley, tr2("Emoji Badge", "Emoji 徽章"));
    out << E::item(A::changeColor, I::palette, tr2("Color", "颜色"));
    if (group && in.onToggleFrame)
        out << E::callback(I::square, node.isFrame ? tr2("Unmark Frame", "取消标记为帧") : tr2("Mark as Frame", "标记为帧"),
                           in.onToggleFrame);
    if (!group) {
        QList<CanvasChoice> shapes = canvasShapeChoices();
        std::swap(shapes[0], shapes[1]);  // the node menu lists rounded first
        QList<E> shapeEntries;
        for (const auto& c : shapes) shapeEntries << E::item(c.action, c.icon, c.label);
        out << E::sub(I::shapes, tr2("Shape", "形状"), shapeEntries);
        QList<E> borders;
        for (const auto& c : canvasBorderChoices()) borders << E::item(c.action, c.icon, c.label);
        out << E::sub(I::borderStyle, tr2("Border", "边框"), borders);
        out << (node.collapsed ? E::item(A::collapseToggle, I::expand, tr2("Expand Preview", "展开预览"))
                               : E::item(A::collapseToggle, I::compress, tr2("Collapse", "折叠")));
    }
    out << E::separator();
    out << E::item(A::copy, I::copy, tr2("Copy", "复制"), QStringLiteral("Ctrl+C"));
    out << E::item(A::cut, I::cut, tr2("Cut", "剪切"), QStringLiteral("Ctrl+X"));
    out << E::item(A::duplicate, I::copyAll, tr2("Duplicate", "创建副本"), QStringLiteral("Ctrl+D"));
    const QList<CanvasGroupChoice> eligible = in.eligibleGroups ? in.eligibleGroups() : QList<CanvasGroupChoice>{};
    const bool canAdd = !eligible.isEmpty() && in.onAddToGroup;
    const bool canRemove = in.anySelectedInGroup && in.onRemoveFromGroup;
    const bool many = in.selectedNodeIds.size() > 1;
    if (canAdd || canRemove || in.containingGroupLabel || many) {
        out << E::separator();
        if (in.containingGroupLabel) out << E::disabled(tr2("In ", "已在 ") + *in.containingGroupLabel);
        if (canAdd) {
            QList<E> groups;
            for (const CanvasGroupChoice& g : eligible) {
                auto add = in.onAddToGroup;
                groups << E::callback(I::groupCircle, g.label, [add, id = g.id] { add(id); });
            }
            out << E::sub(I::groupAdd, tr2("Add to group", "加入分组"), groups);
        }
        if (canRemove) out << E::callback(I::groupRemove, tr2("Remove from group", "移出分组"), in.onRemoveFromGroup);
        if (many) {
            out << E::item(A::groupSelected, I::groupCircle, tr2("Create Group", "创建分组"));
            QList<E> aligns;
            const auto specs = kCanvasAlignSpecs();
            for (int i = 0; i < specs.size(); ++i) {
                if (i == 3) aligns << E::separator();
                aligns << E::item(alignModeToAction(specs[i].mode), specs[i].icon, specs[i].label());
            }
            out << E::sub(I::alignLeft, tr2("Align", "对齐"), aligns);
        }
    }
    if (in.selectedNodeIds.size() > 2)
        out << E::sub(I::spacing, tr2("Distribute", "等间距分布"),
                      {E::item(A::distributeH, I::distributeH, tr2("Distribute Horizontally", "水平分布")),
                       E::item(A::distributeV, I::distributeV, tr2("Distribute Vertically", "垂直分布"))});
    out << E::separator() << E::item(A::deleteSelected, I::deleteBin, tr2("Delete", "删除"));
    return out;
}

double canvasMenuHeight(const QList<CanvasMenuEntry>& entries) {
    double h = 8;
    for (const auto& e : entries) h += e.isDivider ? kDivider : kRow;
    return h;
}

double canvasMenuEntryOffset(const QList<CanvasMenuEntry>& entries, int index) {
    double e = 4;
    for (int i = 0; i < index && i < entries.size(); ++i) e += entries[i].isDivider ? kDivider : kRow;
    return e;
}

int canvasMenuPanelWidth(const QList<CanvasMenuEntry>& entries, int minWidth) {
    // The row's own measures (see MenuRow::paintEvent): 46 before the label, 16 after it, and
    // each of the shortcut and the mark with a gap of 8.
    QFont f = QApplication::font();
    f.setPixelSize(13);
    QFont small = f;
    small.setPixelSize(12);
    QFont tiny = f;
    tiny.setPixelSize(11);
    const QFontMetricsF label(f), mark(small), shortcut(tiny);
    double widest = minWidth;
    for (const CanvasMenuEntry& e : entries) {
        if (e.isDivider) continue;
        double w = 46 + label.horizontalAdvance(e.label) + 16;
        const QString trailing = e.hasSubmenu ? QStringLiteral("▸") : e.trailing;
        if (!trailing.isEmpty()) w += mark.horizontalAdvance(trailing) + 8;
        if (!e.shortcut.isEmpty()) w += shortcut.horizontalAdvance(e.shortcut) + 8;
        widest = std::max(widest, w);
    }
    return int(std::ceil(widest));
}

QPointF placeCanvasMenu(const QList<CanvasMenuEntry>& entries, QPointF click, QSizeF overlay) {
    return rich::placeMenuPanel(click, QSizeF(canvasMenuPanelWidth(entries, kMainWidth), canvasMenuHeight(entries)), overlay);
}

QPointF placeCanvasSubmenu(const QList<CanvasMenuEntry>& submenu, QPointF mainTopLeft, double entryOffset, QSizeF overlay,
                           double mainWidth) {
    const double h = canvasMenuHeight(submenu);
    const double w = canvasMenuPanelWidth(submenu, kSubWidth);
    double left = mainTopLeft.x() + mainWidth - 4;
    // The left side instead when the right one runs out; then the shared clamping.
    if (left + w + 8 > overlay.width()) left = mainTopLeft.x() - w + 4;
    return rich::placeMenuPanel(QPointF(left, mainTopLeft.y() + entryOffset - 4), QSizeF(w, h), overlay);
}

CanvasContextMenu::CanvasContextMenu(QList<CanvasMenuEntry> entries, QColor ink, QColor paper, QWidget* window)
    : QWidget(window), entries_(std::move(entries)), ink_(std::move(ink)), paper_(std::move(paper)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(window->rect());
    setFocusPolicy(Qt::StrongFocus);
    panel_ = buildPanel(entries_, canvasMenuPanelWidth(entries_, kMainWidth), false);
    panel_->setAccessibleName(localizedOrEnglish(QStringLiteral("Whiteboard menu"), QStringLiteral("白板菜单")));
    installEventFilter(this);
}

QWidget* CanvasContextMenu::buildPanel(const QList<CanvasMenuEntry>& entries, int width, bool sub) {
    auto* panel = new QWidget(this);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(0);
    for (int i = 0; i < entries.size(); ++i) {
        auto* row = new MenuRow(entries[i], ink_, panel);
        v->addWidget(row);
        if (row->isEnabled())
            connect(row, &QAbstractButton::clicked, this, [this, i, sub] { pick(sub ? entries_[submenuIndex_].submenu[i] : entries_[i], i, sub); });
    }
    panel->resize(width, int(canvasMenuHeight(entries)));
    return panel;
}

void CanvasContextMenu::pick(const CanvasMenuEntry& entry, int index, bool sub) {
    if (entry.hasSubmenu && !sub) {
        openSubmenu(index);
        return;
    }
    if (entry.onTap) {
        const auto tap = entry.onTap;
        closeAll(std::nullopt);
        tap();
        return;
    }
    if (entry.action) closeAll(entry.action);
}

void CanvasContextMenu::openSubmenu(int index) {
    closeSubmenu();
    if (index < 0 || index >= entries_.size() || !entries_[index].hasSubmenu) return;
    submenuIndex_ = index;
    QWidget* sub = buildPanel(entries_[index].submenu, canvasMenuPanelWidth(entries_[index].submenu, kSubWidth), true);
    sub->setAccessibleName(entries_[index].label);
    sub->move(placeCanvasSubmenu(entries_[index].submenu, panel_->pos(), canvasMenuEntryOffset(entries_, index), size(),
                                 panel_->width())
                  .toPoint());
    sub->show();
    sub->raise();
    submenu_ = sub;
    update();
    for (MenuRow* r : sub->findChildren<MenuRow*>())
        if (r->isEnabled()) {
            r->setFocus(Qt::TabFocusReason);
            break;
        }
}

void CanvasContextMenu::closeSubmenu() {
    if (submenu_) {
        submenu_->hide();
        submenu_->deleteLater();
    }
    submenu_ = nullptr;
    const int was = submenuIndex_;
    submenuIndex_ = -1;
    update();
    if (was >= 0) {
        const auto rows = panel_->findChildren<MenuRow*>();
        if (was < rows.size()) rows[was]->setFocus(Qt::TabFocusReason);
    }
}

void CanvasContextMenu::closeAll(std::optional<CanvasMenuAction> result) {
    if (closed_) return;
    closed_ = true;
    if (submenu_) submenu_->hide();
    emit chosen(result);
    close();
}

QWidget* CanvasContextMenu::entryWidget(const QString& label) const {
    for (QWidget* p : {panel_, submenu_.data()}) {
        if (!p) continue;
        for (MenuRow* r : p->findChildren<MenuRow*>())
            if (r->entry().label == label) return r;
    }
    return nullptr;
}

bool CanvasContextMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this && event->type() == QEvent::MouseButtonPress) {
        const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!panel_->geometry().contains(p) && !(submenu_ && submenu_->geometry().contains(p))) {
            closeAll(std::nullopt);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CanvasContextMenu::keyPressEvent(QKeyEvent* event) {
    // Reached by keyboard (the Menu key), so it is also left and walked by keyboard.
    QWidget* focus = focusWidget();
    auto* row = dynamic_cast<MenuRow*>(focus);
    const bool inSub = row && submenu_ && row->parentWidget() == submenu_;
    switch (event->key()) {
        case Qt::Key_Escape:
            if (submenu_) closeSubmenu();
            else closeAll(std::nullopt);
            return;
        case Qt::Key_Left:
            if (inSub) closeSubmenu();
            return;
        case Qt::Key_Right:
            if (row && !inSub && row->entry().hasSubmenu) row->click();
            return;
        case Qt::Key_Down:
        case Qt::Key_Up: {
            QWidget* host = inSub ? submenu_.data() : panel_;
            QList<MenuRow*> rows;
            for (MenuRow* r : host->findChildren<MenuRow*>())
                if (r->isEnabled()) rows << r;
            if (rows.isEmpty()) return;
            qsizetype i = rows.indexOf(row);
            i = i < 0 ? 0 : (i + (event->key() == Qt::Key_Down ? 1 : rows.size() - 1)) % rows.size();
            rows[i]->setFocus(Qt::TabFocusReason);
            return;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (row) row->click();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CanvasContextMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintPanel(p, QRectF(panel_->geometry()), ink_, paper_);
    if (submenu_) paintPanel(p, QRectF(submenu_->geometry()), ink_, paper_);
}

CanvasContextMenu* showCanvasContextMenu(QWidget* anchor, const CanvasContextMenuInputs& inputs,
                                         std::function<void(std::optional<CanvasMenuAction>)> done) {
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (!window || window->width() <= 0 || window->height() <= 0) {
        if (done) done(std::nullopt);
        return nullptr;
    }
    auto* menu = new CanvasContextMenu(buildCanvasMenuEntries(inputs), inputs.inkColor, inputs.paperColor, window);
    menu->panel()->move(placeCanvasMenu(menu->entries(), window->mapFromGlobal(inputs.position), window->size()).toPoint());
    if (done) QObject::connect(menu, &CanvasContextMenu::chosen, menu, [done](std::optional<CanvasMenuAction> a) { done(a); });
    menu->show();
    menu->raise();
    for (QWidget* w : menu->panel()->findChildren<QWidget*>())
        if (w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus(Qt::PopupFocusReason);
            break;
        }
    return menu;
}

}  // namespace skerrow
