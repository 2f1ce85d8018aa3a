#include "widgets/canvas/canvas_sheet.h"

#include "utils/color_utils.h"
#include "widgets/canvas/canvas_icons.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace skerrow {

namespace {

constexpr int kHandleHeight = 22;
constexpr int kCloseDrag = 60;

class Divider : public QWidget {
public:
    Divider(QColor ink, QWidget* parent) : QWidget(parent), ink_(ink) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(16, 4, width() - 32, 1), withOpacity(ink_, 0.12));
    }

private:
    QColor ink_;
};

}  // namespace

CanvasSheetRowButton::CanvasSheetRowButton(const CanvasSheetRow& row, QColor ink, QWidget* parent)
    : QAbstractButton(parent), icon_(row.icon), ink_(ink), checked_(row.checked) {
    setObjectName(QStringLiteral("canvasSheetRow_") + row.name);
    setText(row.label);
    setAccessibleName(row.label);
    setEnabled(row.enabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CanvasSheetRowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    if (on && (underMouse() || isDown())) p.fillRect(rect(), withOpacity(ink_, isDown() ? 0.10 : 0.05));
    if (hasFocus()) {
        p.setPen(QPen(withOpacity(ink_, 0.45), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 8, 8);
    }
    const double iconSize = 22;
    const QRectF iconBox(18, (height() - iconSize) / 2, iconSize, iconSize);
    paintCanvasIcon(p, icon_, iconBox, withOpacity(ink_, on ? 0.75 : 0.28));
    p.setPen(on ? ink_ : withOpacity(ink_, 0.40));
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    const double right = checked_ ? 18 + 18 + 12 : 18;
    p.drawText(QRectF(iconBox.right() + 16, 0, width() - iconBox.right() - 16 - right, height()),
               Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    if (checked_) paintCanvasIcon(p, CanvasIcon::check, QRectF(width() - 18 - 18, (height() - 18) / 2.0, 18, 18), withOpacity(ink_, 0.75));
}

CanvasSheet::CanvasSheet(QWidget* page, QColor paper, const QString& accessibleName, QList<CanvasSheetRow> rows)
    : QWidget(page), page_(page), paper_(paper), ink_(QVgetHighContrastInkColor(paper)) {
    setObjectName(QStringLiteral("canvasSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    // The board's own chrome: taps here do not end its canvas mode.
    setProperty("skerrowCanvasChrome", true);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("canvasSheetPanel"));
    panel_->setAccessibleName(accessibleName);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    handle_ = new QWidget(panel_);
    handle_->setObjectName(QStringLiteral("canvasSheetHandle"));
    handle_->setFixedHeight(kHandleHeight);
    handle_->setCursor(Qt::SizeVerCursor);
    handle_->installEventFilter(this);
    column->addWidget(handle_);
    auto* scroll = new QScrollArea(panel_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    for (CanvasSheetRow& r : rows) {
        if (r.dividerBefore) {
            listColumn->addWidget(new Divider(ink_, list));
            ++dividers_;
        }
        auto* b = new CanvasSheetRowButton(r, ink_, list);
        const int index = int(actions_.size());
        actions_.append(std::move(r.action));
        connect(b, &QAbstractButton::clicked, this, [this, index] { close(actions_.value(index)); });
        b->installEventFilter(this);
        rows_.append(b);
        listColumn->addWidget(b);
    }
    listColumn->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    page->installEventFilter(this);
    place();
    show();
    raise();
    CanvasSheetRowButton* first = nullptr;
    for (CanvasSheetRowButton* b : rows_)
        if (b->isEnabled()) {
            first = b;
            break;
        }
    if (first)
        first->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

CanvasSheet::~CanvasSheet() {
    if (!closing_ && onClosed) onClosed();
}

CanvasSheetRowButton* CanvasSheet::row(const QString& name) const {
    for (CanvasSheetRowButton* b : rows_)
        if (b->objectName() == QStringLiteral("canvasSheetRow_") + name) return b;
    return nullptr;
}

QStringList CanvasSheet::rowNames() const {
    QStringList names;
    for (CanvasSheetRowButton* b : rows_) names << b->objectName().mid(int(qstrlen("canvasSheetRow_")));
    return names;
}

void CanvasSheet::dismiss() { close({}); }

void CanvasSheet::close(std::function<void()> then) {
    if (closing_) return;
    closing_ = true;
    hide();
    auto closed = std::move(onClosed);
    onClosed = nullptr;
    if (page_) page_->removeEventFilter(this);
    deleteLater();
    // After the sheet has gone and given the keyboard back, as a sheet's choice runs.
    QTimer::singleShot(0, [then = std::move(then), closed = std::move(closed)] {
        if (then) then();
        if (closed) closed();
    });
}

void CanvasSheet::place() {
    if (!page_) return;
    setGeometry(page_->rect());
    const int w = std::min(width(), kMaxPanelWidth);
    int rowsHeight = 9 * dividers_;
    for (CanvasSheetRowButton* b : rows_) rowsHeight += b->sizeHint().height();
    const int h = std::min(kHandleHeight + rowsHeight + 16, int(height() * 0.85));
    panel_->setGeometry((width() - w) / 2, height() - h, w, h);
}

void CanvasSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withOpacity(Qt::black, 0.32));
    const QRectF r = panel_->geometry();
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0, 0, 0, 16), 16, 16);
    p.fillPath(path, paper_);
    // The drag handle.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink_, 0.25));
    p.drawRoundedRect(QRectF(r.center().x() - 18, r.top() + 9, 36, 4), 2, 2);
}

void CanvasSheet::mousePressEvent(QMouseEvent* event) {
    if (!panel_->geometry().contains(event->position().toPoint())) {
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CanvasSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CanvasSheet::focusNextPrevChild(bool next) {
    QList<CanvasSheetRowButton*> live;
    for (CanvasSheetRowButton* b : rows_)
        if (b->isEnabled()) live << b;
    if (live.isEmpty()) return true;
    const int at = int(live.indexOf(qobject_cast<CanvasSheetRowButton*>(focusWidget())));
    const int n = int(live.size());
    const int to = at < 0 ? 0 : (at + (next ? 1 : n - 1)) % n;
    live[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool CanvasSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && event->type() == QEvent::Resize) {
        place();
        return false;
    }
    if (watched == handle_) {
        if (event->type() == QEvent::MouseButtonPress)
            handlePressY_ = int(static_cast<QMouseEvent*>(event)->globalPosition().y());
        if (event->type() == QEvent::MouseButtonRelease && handlePressY_) {
            const int moved = int(static_cast<QMouseEvent*>(event)->globalPosition().y()) - *handlePressY_;
            handlePressY_.reset();
            if (moved > kCloseDrag) dismiss();
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        auto* b = qobject_cast<CanvasSheetRowButton*>(watched);
        if (b && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            if (b->isEnabled()) b->click();
            return true;
        }
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            focusNextPrevChild(k->key() == Qt::Key_Down);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace skerrow
