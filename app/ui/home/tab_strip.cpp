#include "ui/home/tab_strip.h"

#include "config/s.h"
#include "services/tabs/tabs_controller.h"
#include "utils/color_utils.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

constexpr double kFlare = 15;
constexpr double kCorner = 10;

// The active tab's outline: rounded top corners, bottom corners flaring out into the strip.
QPainterPath tabShape(const QRectF& box, bool closed) {
    const double w = box.width(), h = box.height(), f = kFlare, r = kCorner;
    QPainterPath p;
    p.moveTo(0, h);
    p.quadTo(f, h, f, h - f);
    p.lineTo(f, r);
    p.quadTo(f, 0, f + r, 0);
    p.lineTo(w - f - r, 0);
    p.quadTo(w - f, 0, w - f, r);
    p.lineTo(w - f, h - f);
    p.quadTo(w - f, h, w, h);
    if (closed) {
        p.lineTo(0, h);
        p.closeSubpath();
    }
    return p.translated(box.topLeft());
}

// Tabs are announced as page tabs, the active one selected.
class TabAccessible final : public QAccessibleWidget {
public:
    explicit TabAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::PageTab) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        if (const auto* tab = qobject_cast<NoteTab*>(widget())) s.selected = tab->view().active;
        return s;
    }
};

QAccessibleInterface* tabAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("skerrow::NoteTab") && object && object->isWidgetType())
        return new TabAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

QToolButton* flatButton(const QString& glyph, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

QPoint tabMenuTopLeft(QPoint pointer, QSize window) {
    constexpr int kWidth = 240, kHeight = 220, kMargin = 8;
    int left = pointer.x(), top = pointer.y();
    if (left + kWidth > window.width() - kMargin) left = window.width() - kWidth - kMargin;
    if (top + kHeight > window.height() - kMargin) top = window.height() - kHeight - kMargin;
    return {left, top};
}

// ---- NoteTab ----

NoteTab::NoteTab(TabStrip& strip, int index) : QWidget(strip.row_), strip_(strip), index_(index) {
    static const bool registered = [] {
        QAccessible::installFactory(tabAccessibleFactory);
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("noteTab"));
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    close_ = flatButton(QStringLiteral("×"), this);
    close_->setObjectName(QStringLiteral("closeTab"));
    close_->setFixedSize(18, 18);
    close_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; font-size: 14px; padding: 0; }"
                                         "QToolButton:hover { background: rgba(127,127,127,0.22); }"));
    connect(close_, &QToolButton::clicked, this, [this] { emit strip_.tabCloseRequested(index_); });
    longPress_ = new QTimer(this);
    longPress_->setSingleShot(true);
    longPress_->setInterval(TabStrip::kLongPressMs);
    connect(longPress_, &QTimer::timeout, this, [this] {
        dragging_ = true;
        strip_.startDrag(this, pressPos_);
    });
    retranslate();
}

void NoteTab::setView(const TabView& view, double width) {
    view_ = view;
    setFocusPolicy(view_.active ? Qt::TabFocus : Qt::NoFocus);
    setFixedSize(int(std::lround(width)), TabStrip::kHeight);
    close_->move(width - 10 - 18, (TabStrip::kHeight - 18) / 2);
    updateTrailing();
    describe();
    setToolTip(view_.title);
    update();
}

bool NoteTab::narrow() const { return width() < tabs::kNarrowTab; }

bool NoteTab::showsUnsavedMark() const { return !narrow() && !view_.active && !hovered_ && view_.dirty; }

void NoteTab::updateTrailing() {
    close_->setVisible(!narrow() && (view_.active || hovered_));
    const QColor ink = view_.active ? QVgetSubtleInkColor(strip_.paperColor()) : QVgetSubtleInkColor(strip_.surfaceColor());
    QPalette p = close_->palette();
    p.setColor(QPalette::ButtonText, ink);
    close_->setPalette(p);
}

void NoteTab::describe() {
    const QString title = view_.title.isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题")) : view_.title;
    setAccessibleName(title);
    setAccessibleDescription(view_.dirty ? localized(QStringLiteral("Unsaved changes"), QStringLiteral("有未保存的更改"))
                                         : QString());
}

void NoteTab::retranslate() {
    close_->setAccessibleName(localized(QStringLiteral("Close Tab"), QStringLiteral("关闭标签页")));
    close_->setToolTip(close_->accessibleName());
    describe();
}

void NoteTab::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor subtle = QVgetSubtleInkColor(strip_.surfaceColor());
    QColor textColor = view_.active ? QVgetSubtleInkColor(strip_.paperColor()) : subtle;
    if (!view_.active) textColor.setAlphaF(hovered_ ? 0.8 : 0.6);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(view_.active ? QFont::Medium : QFont::Normal);
    p.setFont(f);
    p.setPen(textColor);
    const int right = narrow() ? 10 : 10 + 18 + 4;
    const QRect textBox(10, 0, std::max(0, width() - 10 - right), height());
    const QString shown = view_.title.isEmpty() ? localized(QStringLiteral("Untitled"), QStringLiteral("无标题")) : view_.title;
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(shown, Qt::ElideRight, textBox.width()));
    if (showsUnsavedMark()) {
        QColor dot = subtle;
        dot.setAlphaF(0.55);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QPointF(width() - 10 - 9, height() / 2.0), 3.5, 3.5);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(6, 5, width() - 12, height() - 10), 5, 5);
    }
}

void NoteTab::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void NoteTab::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void NoteTab::mousePressEvent(QMouseEvent* event) {
    pressPos_ = event->position().toPoint();
    switch (event->button()) {
    case Qt::LeftButton:
        // Holding the press starts a drag. An inactive tab becomes active when the press ends
        // without having moved a tab, so a drag leaves the active tab as it was.
        switchOnRelease_ = !view_.active;
        longPress_->start();
        break;
    case Qt::MiddleButton:
        emit strip_.tabCloseRequested(index_);
        break;
    case Qt::RightButton: {
        const QWidget* w = window();
        emit strip_.tabMenuRequested(index_, w->mapFromGlobal(event->globalPosition().toPoint()));
        break;
    }
    default:
        break;
    }
    event->accept();
}

void NoteTab::contextMenuEvent(QContextMenuEvent* event) {
    // The pointer's menu comes from the press; this is the keyboard's.
    if (event->reason() == QContextMenuEvent::Mouse) return;
    emit strip_.tabMenuRequested(index_, mapTo(window(), QPoint(0, height())));
    event->accept();
}

void NoteTab::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::ShiftModifier)) {
        emit strip_.tabMenuRequested(index_, mapTo(window(), QPoint(0, height())));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NoteTab::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) strip_.moveDrag(event->globalPosition().toPoint());
    QWidget::mouseMoveEvent(event);
}

void NoteTab::mouseReleaseEvent(QMouseEvent* event) {
    longPress_->stop();
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const bool wantsSwitch = std::exchange(switchOnRelease_, false);
    bool moved = false;
    if (std::exchange(dragging_, false))
        moved = strip_.endDrag(event->globalPosition().toPoint());
    else if (!rect().contains(event->position().toPoint()))
        return;  // a press taken off the tab is no click
    // The strip may build its tabs again on the switch: nothing of this one is used after it.
    if (wantsSwitch && !moved) emit strip_.tabPressed(index_);
}

void NoteTab::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    updateTrailing();
    update();
    QWidget::enterEvent(event);
}

void NoteTab::leaveEvent(QEvent* event) {
    hovered_ = false;
    updateTrailing();
    update();
    QWidget::leaveEvent(event);
}

// ---- TabStrip ----

TabStrip::TabStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabStrip"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 4, 0);
    outer->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("tabRow"));
    row_->installEventFilter(this);
    scroll_->setWidget(row_);
    scroll_->viewport()->installEventFilter(this);
    outer->addWidget(scroll_, 1);
    newTab_ = flatButton(QStringLiteral("+"), row_);
    newTab_->setObjectName(QStringLiteral("newTab"));
    newTab_->setFixedSize(kNewTabWidth, kHeight);
    newTab_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(newTab_, &QToolButton::clicked, this, &TabStrip::newTabRequested);
    connect(newTab_, &QToolButton::customContextMenuRequested, this, &TabStrip::newTabMenuRequested);
    more_ = flatButton(QStringLiteral("⋮"), this);
    more_->setObjectName(QStringLiteral("tabMore"));
    more_->setFixedSize(30, 30);
    connect(more_, &QToolButton::clicked, this, [this] {
        if (QMenu* menu = openMoreMenu()) {
            const QPoint below = more_->mapToGlobal(QPoint(more_->width(), more_->height() + 4));
            menu->popup(below - QPoint(menu->sizeHint().width(), 0));
        }
    });
    outer->addWidget(more_, 0, Qt::AlignVCenter);
    dropMark_ = new QWidget(row_);
    dropMark_->setFixedSize(2, 28);
    dropMark_->setStyleSheet(QStringLiteral("background: #1E88E5;"));
    dropMark_->hide();
    setColors(paper_, surface_);
    retranslate();
    layoutTabs();
}

TabStrip::~TabStrip() {
    if (dragCard_) delete dragCard_.data();
}

NoteTab* TabStrip::tab(int index) const { return index >= 0 && index < tabWidgets_.size() ? tabWidgets_[index] : nullptr; }

void TabStrip::setColors(const QColor& paper, const QColor& surface) {
    paper_ = paper;
    surface_ = surface;
    QPalette p = palette();
    p.setColor(QPalette::Window, surface_);
    setPalette(p);
    const QColor ink = QVgetSubtleInkColor(surface_);
    for (QToolButton* b : {newTab_, more_}) {
        QPalette bp = b->palette();
        bp.setColor(QPalette::ButtonText, ink);
        b->setPalette(bp);
    }
    row_->update();
}

void TabStrip::retranslate() {
    newTab_->setAccessibleName(localized(QStringLiteral("New Note"), QStringLiteral("新建笔记")));
    newTab_->setToolTip(newTab_->accessibleName());
    more_->setAccessibleName(localized(QStringLiteral("More Options"), QStringLiteral("更多选项")));
    more_->setToolTip(more_->accessibleName());
    for (NoteTab* t : tabWidgets_) t->retranslate();
}

void TabStrip::setTabs(const QList<TabView>& tabs) {
    tabs_ = tabs;
    while (tabWidgets_.size() > tabs_.size()) delete tabWidgets_.takeLast();
    while (tabWidgets_.size() < tabs_.size()) {
        auto* t = new NoteTab(*this, int(tabWidgets_.size()));
        t->show();
        tabWidgets_.append(t);
    }
    layoutTabs();
}

void TabStrip::setMoreState(bool hasVault, bool hasCurrentNote) {
    hasVault_ = hasVault;
    hasCurrentNote_ = hasCurrentNote;
}

double TabStrip::tabAreaWidth() const { return scroll_->viewport()->width(); }

double TabStrip::tabWidth() const { return tabs::tabWidth(int(tabs_.size()), tabAreaWidth()); }

void TabStrip::layoutTabs() {
    const double w = tabWidth();
    int x = kLeadGap;
    for (int i = 0; i < tabWidgets_.size(); ++i) {
        tabWidgets_[i]->setView(tabs_[i], w);
        tabWidgets_[i]->move(x, 0);
        x += tabWidgets_[i]->width();
    }
    newTab_->move(x, 0);
    x += kNewTabWidth;
    row_->resize(std::max(x, 1), kHeight);
    row_->update();
}

void TabStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, [this] { layoutTabs(); });
}

void TabStrip::ensureActiveVisible() {
    for (NoteTab* t : tabWidgets_) {
        if (!t->view().active) continue;
        QTimer::singleShot(0, this, [this, tab = QPointer<NoteTab>(t)] {
            if (tab) scroll_->ensureWidgetVisible(tab, 0, 0);
        });
        return;
    }
}

bool TabStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == row_ && event->type() == QEvent::Paint) {
        // The active tab's shape, reaching into its neighbours' space and open at the bottom
        // where the page of the same colour continues.
        for (NoteTab* t : tabWidgets_) {
            if (!t->view().active) continue;
            QPainter p(row_);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box = QRectF(t->geometry()).adjusted(-kFlare, 0, kFlare, 0);
            p.fillPath(tabShape(box, true), paper_);
            if (const std::optional<QColor> edge = adaptivePaperEdgeColor(paper_, surface_)) {
                p.setPen(QPen(*edge, 1));
                p.drawPath(tabShape(box, false));
            }
        }
        return false;
    }
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        // The wheel scrolls the row sideways at once.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = scroll_->horizontalScrollBar();
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        bar->setValue(std::clamp(bar->value() - delta, 0, bar->maximum()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QMenu* TabStrip::openMoreMenu() {
    if (moreMenu_) moreMenu_->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("tabMoreMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(210);
    menu->setAccessibleName(localized(QStringLiteral("More Options"), QStringLiteral("更多选项")));
    auto add = [&](const QString& id, const QString& en, const QString& zh, bool enabled) {
        QAction* a = menu->addAction(localized(en, zh));
        a->setObjectName(id);
        a->setEnabled(enabled && (!available_ || available_(id)));
        connect(a, &QAction::triggered, this, [this, id] { emit moreSelected(id); });
        return a;
    };
    if (hasVault_) {
        add(QStringLiteral("new_note"), QStringLiteral("New Note"), QStringLiteral("新建笔记"), true);
        menu->addSeparator();
    }
    add(QStringLiteral("print"), QStringLiteral("Print Note"), QStringLiteral("打印笔记"), hasCurrentNote_);
    add(QStringLiteral("export"), QStringLiteral("Export..."), QStringLiteral("导出..."), hasCurrentNote_);
    add(QStringLiteral("copy_markdown"), QStringLiteral("Copy as Markdown"), QStringLiteral("复制为 Markdown"), hasCurrentNote_);
    menu->addSeparator();
    add(QStringLiteral("duplicate"), QStringLiteral("Duplicate Note"), QStringLiteral("复制笔记"), hasCurrentNote_);
    add(QStringLiteral("history"), QStringLiteral("Version History..."), QStringLiteral("历史版本..."), hasCurrentNote_);
    add(QStringLiteral("trash"), QStringLiteral("Move to Trash"), QStringLiteral("移到回收站"), hasCurrentNote_);
    menu->addSeparator();
    QAction* opened = add(QStringLiteral("opened_tabs"), QStringLiteral("Opened Notes"), QStringLiteral("已打开的笔记"), !tabs_.isEmpty());
    opened->setText(opened->text() + QStringLiteral("\t") + QString::number(tabs_.size()));
    add(QStringLiteral("import"), QStringLiteral("Import Documents..."), QStringLiteral("导入文档..."), true);
    moreMenu_ = menu;
    return menu;
}

// ---- Dragging a tab ----

void TabStrip::startDrag(NoteTab* tab, QPoint grabOffset) {
    dragFrom_ = tab->index();
    dragGrab_ = grabOffset;
    QWidget* top = window();
    auto* card = new QWidget(top);
    card->setObjectName(QStringLiteral("tabDragCard"));
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setFixedSize(tab->size());
    const QColor ink = QVgetSubtleInkColor(paper_);
    card->setStyleSheet(QStringLiteral("#tabDragCard { background: %1; border: 1px solid rgba(0,0,0,0.18);"
                                       " border-top-left-radius: 10px; border-top-right-radius: 10px;"
                                       " border-bottom-left-radius: 6px; border-bottom-right-radius: 6px; }")
                            .arg(paper_.name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 0, 10, 0);
    auto* label = new QLabel(card);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ink.name()));
    const QString prefix = tab->view().dirty ? QStringLiteral("● ") : QString();
    label->setText(QFontMetrics(label->font()).elidedText(prefix + tab->view().title, Qt::ElideRight, tab->width() - 20));
    row->addWidget(label);
    dragCard_ = card;
    card->move(top->mapFromGlobal(tab->mapToGlobal(QPoint(0, 0))));
    card->show();
    card->raise();
}

int TabStrip::dropTargetAt(QPoint rowPos) const {
    for (NoteTab* t : tabWidgets_)
        if (t->geometry().contains(QPoint(rowPos.x(), t->geometry().center().y()))) return t->index();
    return -1;
}

void TabStrip::moveDrag(QPoint globalPos) {
    if (!dragCard_ || dragFrom_ < 0) return;
    QWidget* top = window();
    dragCard_->move(top->mapFromGlobal(globalPos - dragGrab_));
    // The target is looked for half a tab left of the pointer.
    const QPoint probe = row_->mapFromGlobal(globalPos) - QPoint(int(tabWidth() / 2), 0);
    const int target = dropTargetAt(probe);
    if (target >= 0 && target != dragFrom_) {
        dropMark_->move(tabWidgets_[target]->x() - 1, (kHeight - 28) / 2);
        dropMark_->show();
        dropMark_->raise();
    } else {
        dropMark_->hide();
    }
}

bool TabStrip::endDrag(QPoint globalPos) {
    const int from = std::exchange(dragFrom_, -1);
    dropMark_->hide();
    if (!dragCard_ || from < 0) return false;
    const int cardTop = dragCard_->mapToGlobal(QPoint(0, 0)).y();
    delete dragCard_.data();
    const int stripTop = mapToGlobal(QPoint(0, 0)).y();
    const int stripBottom = stripTop + height();
    if (cardTop < stripTop - kPopoutDistance || cardTop > stripBottom + kPopoutDistance) {
        emit popoutRequested(from);
        return true;
    }
    const QPoint probe = row_->mapFromGlobal(globalPos) - QPoint(int(tabWidth() / 2), 0);
    const int target = dropTargetAt(probe);
    if (target < 0 || target == from) return false;
    emit reorderRequested(from, target);
    return true;
}

}  // namespace skerrow
