#include "widgets/ink_canvas/ink_layers_popover.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/ink_canvas/ink_popover.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QToolButton* smallButton(const QString& text, const QString& tip, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setFixedSize(28, 28);
    return b;
}

// The name editor: Escape cancels the edit instead of closing the card.
class LayerNameField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && onEscape) {
            event->accept();
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

constexpr int kSliderSteps = 1000;

}  // namespace

InkLayersPopover::InkLayersPopover(std::shared_ptr<InkCanvasState> state, QColor paper, QWidget* parent)
    : QFrame(parent),
      state_(std::move(state)),
      panel_(state_->effectiveLayers(), state_->effectiveActiveLayerId(),
             [s = std::weak_ptr<InkCanvasState>(state_)] {
                 auto st = s.lock();
                 return st ? st->allocateLayerId() : 0;
             }),
      paper_(paper),
      owner_(parent) {
    setObjectName(QStringLiteral("inkLayersPopover"));
    setAccessibleName(t("Layers", "图层"));
    ink_ = QVgetHighContrastInkColor(paper_);
    setStyleSheet(QStringLiteral("#inkLayersPopover { background: %1; }"
                                 " #inkLayersPopover QToolButton, #inkLayersPopover QLabel, #inkLayersPopover QLineEdit { color: %2; }"
                                 " #inkLayersPopover QLineEdit { background: transparent; border: 1px solid %3; border-radius: 4px; }"
                                 " #inkLayersPopover QToolButton:disabled { color: %4; }"
                                 " #inkLayersPopover QToolButton::menu-indicator { image: none; width: 0; }"
                                 " #inkLayersPopover QScrollArea, #inkLayersPopover QScrollArea > QWidget > QWidget { background: transparent; }")
                      .arg(paper_.name(), inkCss(ink_, 1.0), inkCss(ink_, 0.45), inkCss(ink_, 0.3)));
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(12, 10, 12, 10);
    setFixedWidth(380);
    rebuild();
}

void InkLayersPopover::send(std::optional<InkLayersChange> change) {
    if (change) state_->applyLayersChange(*change);
    rebuild();
}

void InkLayersPopover::rebuild() {
    // The old page goes after this turn: its own signal may be what brought us here.
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    rowWidgets_.clear();
    body_ = new QWidget(this);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    buildList(v);
    outer_->addWidget(body_);
    body_->show();
    adjustSize();
    if (!focusAfter_.isEmpty()) focusNamed(std::exchange(focusAfter_, QString()));
}

void InkLayersPopover::focusNamed(const QString& name) {
    for (QWidget* w : body_->findChildren<QWidget*>())
        if (w->accessibleName() == name && w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void InkLayersPopover::buildList(QVBoxLayout* into) {
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(t("Layers", "图层"), body_);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title);
    header->addStretch(1);
    const int n = int(panel_.layers().size());
    auto* add = new QToolButton(body_);
    add->setText(QStringLiteral("+ ") + t("Add layer", "添加图层"));
    add->setAccessibleName(t("Add layer", "添加图层"));
    add->setToolTip(panel_.canAdd() ? t("Add layer", "添加图层") : t("Maximum 10 layers reached", "已达图层上限（最多 10 层）"));
    add->setAutoRaise(true);
    add->setToolButtonStyle(Qt::ToolButtonTextOnly);
    add->setEnabled(panel_.canAdd());
    connect(add, &QToolButton::clicked, this, [this] {
        focusAfter_ = t("Add layer", "添加图层");
        send(panel_.addLayer());
    });
    header->addWidget(add);
    auto* count = new QLabel(QStringLiteral("%1/%2").arg(n).arg(InkLayersPanel::kMaxLayers), body_);
    count->setAccessibleName(count->text());
    header->addWidget(count);
    into->addLayout(header);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (int i = 0; i < n; ++i) {
        QWidget* row = buildRow(i);
        rowWidgets_.append(row);
        rows->addWidget(row);
    }
    auto* scroll = new QScrollArea(body_);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setFocusPolicy(Qt::NoFocus);
    list->adjustSize();
    scroll->setFixedHeight(std::min(280, list->sizeHint().height() + 2));
    into->addWidget(scroll);
}

QWidget* InkLayersPopover::buildRow(int index) {
    const InkLayer layer = panel_.layers()[index];
    const bool active = layer.id == panel_.activeLayerId();
    const bool editing = panel_.renamingIndex() == index;
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("inkLayerRow"));
    if (active) row->setStyleSheet(QStringLiteral("#inkLayerRow { background: %1; border-radius: 6px; }").arg(inkCss(ink_, 0.08)));
    auto* v = new QVBoxLayout(row);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setSpacing(2);
    const QString of = QStringLiteral(", ") + layer.name;

    auto* handle = smallButton(QStringLiteral("⠿"), t("Drag to reorder", "拖动排序"), t("Drag to reorder", "拖动排序") + of, row);
    handle->setCursor(Qt::SizeAllCursor);
    handle->setProperty("layerIndex", index);
    handle->installEventFilter(this);
    line->addWidget(handle);

    const QString eyeTip = layer.visible ? t("Hide layer", "隐藏图层") : t("Show layer", "显示图层");
    auto* eye = smallButton(layer.visible ? QStringLiteral("◉") : QStringLiteral("⊘"), eyeTip, eyeTip + of, row);
    if (!layer.visible) eye->setStyleSheet(QStringLiteral("color: %1;").arg(inkCss(ink_, 0.4)));
    connect(eye, &QToolButton::clicked, this, [this, index, layer] {
        focusAfter_ = (layer.visible ? t("Show layer", "显示图层") : t("Hide layer", "隐藏图层")) + QStringLiteral(", ") + layer.name;
        send(panel_.toggleVisible(index));
    });
    line->addWidget(eye);

    const QString lockTip = layer.locked ? t("Unlock layer", "解锁图层") : t("Lock layer", "锁定图层");
    auto* lock = smallButton(layer.locked ? QStringLiteral("🔒") : QStringLiteral("🔓"), lockTip, lockTip + of, row);
    if (!layer.locked) lock->setStyleSheet(QStringLiteral("color: %1;").arg(inkCss(ink_, 0.55)));
    connect(lock, &QToolButton::clicked, this, [this, index, layer] {
        focusAfter_ = (layer.locked ? t("Lock layer", "锁定图层") : t("Unlock layer", "解锁图层")) + QStringLiteral(", ") + layer.name;
        send(panel_.toggleLocked(index));
    });
    line->addWidget(lock);

    if (editing) {
        auto* field = new LayerNameField(layer.name, row);
        field->setAccessibleName(t("Layer name", "图层名称"));
        QFont f = field->font();
        f.setPixelSize(13);
        field->setFont(f);
        // Enter, the field losing the keyboard and Escape each end the edit, and only once.
        auto done = std::make_shared<bool>(false);
        QPointer<QLineEdit> guard(field);
        connect(field, &QLineEdit::editingFinished, this, [this, index, guard, done] {
            if (*done || !guard) return;
            *done = true;
            const QString text = guard->text();
            const QString name = text.trimmed();
            focusAfter_ = t("Rename", "重命名") + QStringLiteral(", ") +
                          (name.isEmpty() ? panel_.layers().value(index).name : name);
            send(panel_.commitRename(index, text));
        });
        field->onEscape = [this, index, done] {
            if (*done) return;
            *done = true;
            focusAfter_ = t("Rename", "重命名") + QStringLiteral(", ") + panel_.layers().value(index).name;
            panel_.cancelRename();
            rebuild();
        };
        line->addWidget(field, 1);
        QTimer::singleShot(0, field, [field] {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        });
    } else {
        auto* name = new QPushButton(layer.name, row);
        name->setFlat(true);
        name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        name->setAccessibleName(layer.name);
        name->setAccessibleDescription(active ? t("Active layer", "当前图层") : QString());
        name->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 2px 4px; border: 1px solid transparent;"
                                           " border-radius: 4px; font-size: 13px; font-weight: %1; color: %2; }"
                                           " QPushButton:focus { border-color: %3; }")
                                .arg(active ? 600 : 400)
                                .arg(inkCss(ink_, 1.0), inkCss(ink_, 0.45)));
        name->setFocusPolicy(Qt::StrongFocus);
        connect(name, &QPushButton::clicked, this, [this, id = layer.id, nm = layer.name] {
            focusAfter_ = nm;
            send(panel_.activate(id));
        });
        line->addWidget(name, 1);
    }

    auto* rename = smallButton(editing ? QStringLiteral("✓") : QStringLiteral("✎"), t("Rename", "重命名"),
                               t("Rename", "重命名") + of, row);
    rename->setEnabled(!editing);
    connect(rename, &QToolButton::clicked, this, [this, index] {
        panel_.startRename(index);
        rebuild();
    });
    line->addWidget(rename);

    const bool canMerge = panel_.canMergeDown(index), canDelete = panel_.canDelete();
    if (canMerge || canDelete) {
        auto* more = smallButton(QStringLiteral("⋯"), t("More actions", "更多操作"), t("More actions", "更多操作") + of, row);
        more->setEnabled(!editing);
        more->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(more);
        menu->setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; }"
                                           " QMenu::item:selected { background: %4; }")
                                .arg(paper_.name(), inkCss(ink_, 1.0), inkCss(ink_, 0.15), inkCss(ink_, 0.1)));
        if (canMerge) {
            const InkLayer target = panel_.layers()[index - 1];
            menu->addAction(t("Merge down", "向下合并"), this, [this, index, layer, target] {
                ask(t("Merge down?", "向下合并？"), InkLayersPanel::mergeQuestion(layer.name, target.name),
                    t("Merge down", "向下合并"), t("More actions", "更多操作") + QStringLiteral(", ") + layer.name,
                    [this, index, target] {
                        focusAfter_ = target.name;
                        send(panel_.mergeDown(index));
                    });
            });
        }
        if (canDelete)
            menu->addAction(t("Delete", "删除"), this, [this, index, layer] {
                ask(t("Delete layer?", "删除图层？"), InkLayersPanel::deleteQuestion(layer.name), t("Delete", "删除"),
                    t("More actions", "更多操作") + QStringLiteral(", ") + layer.name, [this, index] {
                        focusAfter_ = t("Add layer", "添加图层");
                        send(panel_.deleteLayer(index));
                    });
            });
        more->setMenu(menu);
        line->addWidget(more);
    } else {
        line->addSpacing(28);
    }
    v->addLayout(line);

    if (!editing) {
        auto* op = new QHBoxLayout;
        op->setContentsMargins(30, 0, 0, 0);
        auto* icon = new QLabel(QStringLiteral("◐"), row);
        op->addWidget(icon);
        auto* slider = new QSlider(Qt::Horizontal, row);
        slider->setRange(0, kSliderSteps);
        slider->setValue(int(std::round(layer.opacity * kSliderSteps)));
        slider->setAccessibleName(t("Opacity", "不透明度") + of);
        slider->setSingleStep(10);
        slider->setPageStep(100);
        op->addWidget(slider, 1);
        auto* pct = new QLabel(InkLayersPanel::opacityLabel(layer.opacity), row);
        pct->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pct->setMinimumWidth(40);
        op->addWidget(pct);
        // The drawing follows the slider as it moves; the rows stay, so the drag goes on.
        connect(slider, &QSlider::valueChanged, this, [this, index, pct](int value) {
            const auto change = panel_.setOpacity(index, double(value) / kSliderSteps);
            if (!change) return;
            pct->setText(InkLayersPanel::opacityLabel(panel_.layers()[index].opacity));
            state_->applyLayersChange(*change);
        });
        v->addLayout(op);
    }
    return row;
}

void InkLayersPopover::ask(const QString& title, const QString& text, const QString& confirm, const QString& cancelFocus,
                           std::function<void()> onConfirm) {
    if (body_) {
        body_->hide();
        body_->deleteLater();
    }
    rowWidgets_.clear();
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("inkLayersConfirm"));
    body_->setAccessibleName(title);
    auto* v = new QVBoxLayout(body_);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(10);
    auto* head = new QLabel(title, body_);
    QFont hf = head->font();
    hf.setBold(true);
    head->setFont(hf);
    v->addWidget(head);
    auto* body = new QLabel(text, body_);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: %1;").arg(inkCss(ink_, 0.85)));
    v->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QToolButton(body_);
    cancel->setText(t("Cancel", "取消"));
    cancel->setAccessibleName(cancel->text());
    cancel->setStyleSheet(QStringLiteral("color: %1;").arg(inkCss(ink_, 0.75)));
    auto* ok = new QToolButton(body_);
    ok->setText(confirm);
    ok->setAccessibleName(confirm);
    for (QToolButton* b : {cancel, ok}) {
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(b);
    }
    // The pressed Cancel goes with the page: without a place to go back to, Escape no longer
    // reached the panel.
    connect(cancel, &QToolButton::clicked, this, [this, cancelFocus] {
        focusAfter_ = cancelFocus;
        rebuild();
    });
    connect(ok, &QToolButton::clicked, this, [onConfirm] { onConfirm(); });
    v->addLayout(buttons);
    outer_->addWidget(body_);
    body_->show();
    adjustSize();
    cancel->setFocus(Qt::OtherFocusReason);
}

bool InkLayersPopover::eventFilter(QObject* watched, QEvent* event) {
    auto* handle = qobject_cast<QToolButton*>(watched);
    if (!handle || !handle->property("layerIndex").isValid()) return QFrame::eventFilter(watched, event);
    const int index = handle->property("layerIndex").toInt();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            dragFrom_ = index;
            QToolTip::hideText();
        }
        return false;
    case QEvent::MouseButtonRelease: {
        if (dragFrom_ != index) return false;
        dragFrom_ = -1;
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        for (int i = 0; i < rowWidgets_.size(); ++i) {
            QWidget* row = rowWidgets_[i];
            if (i != index && QRect(row->mapToGlobal(QPoint(0, 0)), row->size()).contains(at)) {
                focusAfter_ = t("Drag to reorder", "拖动排序") + QStringLiteral(", ") + panel_.layers()[index].name;
                // After this event: the release is still being delivered to the handle.
                QTimer::singleShot(0, this, [this, index, i] { send(panel_.move(index, i)); });
                return true;
            }
        }
        return false;
    }
    case QEvent::KeyPress: {
        // The handle by keyboard: Alt+Up and Alt+Down move the layer one place.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::AltModifier) || (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)) return false;
        const int to = index + (key->key() == Qt::Key_Up ? -1 : 1);
        if (to < 0 || to >= panel_.layers().size()) return true;
        focusAfter_ = t("Drag to reorder", "拖动排序") + QStringLiteral(", ") + panel_.layers()[index].name;
        QTimer::singleShot(0, this, [this, index, to] { send(panel_.move(index, to)); });
        return true;
    }
    default:
        return false;
    }
}

void InkLayersPopover::popupAt(QPoint globalPos) {
    // In the drawing's popover card, which closes it as it closes.
    auto* pop = new InkPopover(paper_, owner_, t("Layers", "图层"));
    pop->setContent(this);
    pop->popupAt(globalPos);
}

}  // namespace skerrow
