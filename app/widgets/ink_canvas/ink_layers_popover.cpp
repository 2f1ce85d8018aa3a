#include "widgets/ink_canvas/ink_layers_popover.h"

#include "config/s.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString t(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QToolButton* smallButton(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setAutoRaise(true);
    return b;
}

}  // namespace

InkLayersPopover::InkLayersPopover(std::shared_ptr<InkCanvasState> state, QColor paper, QWidget* parent)
    : QFrame(parent, Qt::Popup), state_(std::move(state)), paper_(paper) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("inkLayersPopover"));
    setAccessibleName(t("Layers", "图层"));
    ink_ = paper_.lightnessF() > 0.5 ? QColor(0x11, 0x11, 0x11) : QColor(0xEE, 0xEE, 0xEE);
    QColor border = ink_;
    border.setAlphaF(0.15);
    setStyleSheet(QStringLiteral("#inkLayersPopover { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                 " #inkLayersPopover QToolButton, #inkLayersPopover QLineEdit { color: %3; }"
                                 " #inkLayersPopover QLineEdit { background: transparent; border: none; }")
                      .arg(paper_.name(), border.name(QColor::HexArgb), ink_.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(4);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(2);
    outer->addLayout(rows_);
    auto* add = new QToolButton(this);
    add->setText(t("Add layer", "添加图层"));
    add->setAccessibleName(add->text());
    add->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(add, &QToolButton::clicked, this, [this] { state_->addLayer(); });
    outer->addWidget(add);
    connect(state_.get(), &InkCanvasState::changed, this, [this, add] {
        add->setEnabled(state_->effectiveLayers().size() < InkCanvasState::kMaxLayers);
        rebuild();
    });
    add->setEnabled(state_->effectiveLayers().size() < InkCanvasState::kMaxLayers);
    rebuild();
    setMinimumWidth(260);
}

void InkLayersPopover::rebuild() {
    const QList<InkLayer> layers = state_->effectiveLayers();
    const int active = state_->effectiveActiveLayerId();
    if (layers == shown_ && active == shownActive_) return;
    // A name field being edited keeps its row: the list only changes under it by its own commit.
    shown_ = layers;
    shownActive_ = active;
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const InkLayer& layer : layers) {
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        const int id = layer.id;
        auto* eye = smallButton(layer.visible ? QStringLiteral("👁") : QStringLiteral("–"),
                                (layer.visible ? t("Hide ", "隐藏 ") : t("Show ", "显示 ")) + layer.name, row);
        connect(eye, &QToolButton::clicked, this, [this, id] { state_->toggleLayerVisible(id); });
        auto* lock = smallButton(layer.locked ? QStringLiteral("🔒") : QStringLiteral("🔓"),
                                 (layer.locked ? t("Unlock ", "解锁 ") : t("Lock ", "锁定 ")) + layer.name, row);
        connect(lock, &QToolButton::clicked, this, [this, id] { state_->toggleLayerLocked(id); });
        auto* name = new QLineEdit(layer.name, row);
        name->setAccessibleName(t("Layer name", "图层名称"));
        QFont f = name->font();
        f.setBold(id == active);
        name->setFont(f);
        QPointer<QLineEdit> field(name);
        connect(name, &QLineEdit::editingFinished, this, [this, id, field] {
            if (!field) return;
            const QString text = field->text();
            // After the signal: the commit rebuilds the rows, this field among them.
            QTimer::singleShot(0, this, [this, id, text] {
                if (!state_->renameLayer(id, text)) {
                    shown_.clear();
                    rebuild();
                }
            });
        });
        auto* use = smallButton(id == active ? QStringLiteral("●") : QStringLiteral("○"),
                                t("Draw on ", "在此图层绘制 ") + layer.name, row);
        use->setCheckable(true);
        use->setChecked(id == active);
        connect(use, &QToolButton::clicked, this, [this, id] { state_->setActiveLayer(id); });
        auto* del = smallButton(QStringLiteral("✕"), t("Delete ", "删除 ") + layer.name, row);
        del->setEnabled(layers.size() > 1);
        connect(del, &QToolButton::clicked, this, [this, id] { state_->deleteLayer(id); });
        h->addWidget(use);
        h->addWidget(eye);
        h->addWidget(lock);
        h->addWidget(name, 1);
        h->addWidget(del);
        rows_->addWidget(row);
    }
    adjustSize();
}

void InkLayersPopover::popupAt(QPoint globalPos) {
    move(globalPos);
    show();
}

}  // namespace skerrow
