#include "ui/tag_center/widgets/tag_membership_dialog.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "services/process/signal_service.h"
#include "utils/next_emission.h"
#include "widgets/flow_layout.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString quoted(const QString& s) { return QStringLiteral("\"") + s + QStringLiteral("\""); }

void descend(const TagGraph& graph, const QString& id, QSet<QString>& out) {
    for (const QString& c : graph.getEffectiveChildren(id)) {
        if (out.contains(c)) continue;
        out.insert(c);
        descend(graph, c, out);
    }
}

QIcon dot(const QColor& color) {
    QPixmap pm(12, 12);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(0, 0, 12, 12);
    return QIcon(pm);
}

Brightness themeBrightness() {
    return QApplication::palette().color(QPalette::Window).lightness() < 128 ? Brightness::dark : Brightness::light;
}

}  // namespace

QSet<QString> collectEffectiveDescendants(const TagGraph& graph, const QString& tagId) {
    QSet<QString> out{tagId};
    descend(graph, tagId, out);
    return out;
}

TagMembershipDialog::TagMembershipDialog(const TagServiceV2& service, const QString& tagId, QWidget* parent)
    : QDialog(parent), service_(service), tagId_(tagId) {
    setObjectName(QStringLiteral("setMembershipDialog"));
    const QString title = localized(QStringLiteral("Edit Memberships for "), QStringLiteral("编辑 ")) + quoted(tagId) +
                          localized(QString(), QStringLiteral(" 的所属"));
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    if (const std::optional<TagNode> n = service.getTag(tagId)) selection_ = n->parents;
    const QWidget* window = parent ? parent->window() : nullptr;
    const QSize area = window ? window->size() : (screen() ? screen()->availableSize() : QSize(1024, 768));
    const bool narrow = area.width() < 600;
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(narrow ? 16 : 40, 16, narrow ? 16 : 40, 16);
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    heading->setFont(bold);
    heading->setWordWrap(true);
    heading->setMaximumHeight(heading->fontMetrics().lineSpacing() * 2 + 4);
    col->addWidget(heading);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("membershipPanel"));
    panel->setStyleSheet(QStringLiteral("#membershipPanel { background: palette(alternate-base); border-radius: 8px; }"));
    auto* pcol = new QVBoxLayout(panel);
    auto* hint = new QLabel(localized(QStringLiteral("Multi-membership supported. Select multiple."),
                                      QStringLiteral("支持多所属，可选择多个")), panel);
    hint->setWordWrap(true);
    pcol->addWidget(hint);
    none_ = new QLabel(localized(QStringLiteral("Top-level (no memberships)"), QStringLiteral("顶级（无所属）")), panel);
    QFont it = none_->font();
    it.setItalic(true);
    none_->setFont(it);
    pcol->addWidget(none_);
    chips_ = new QWidget(panel);
    new FlowLayout(chips_, 6);
    pcol->addWidget(chips_);
    col->addWidget(panel);
    clear_ = new QPushButton(localized(QStringLiteral("Clear all memberships"), QStringLiteral("清除所有所属")), this);
    clear_->setObjectName(QStringLiteral("membershipClear"));
    clear_->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    clear_->setFlat(true);
    connect(clear_, &QPushButton::clicked, this, [this] {
        selection_.clear();
        redraw();
    });
    col->addWidget(clear_, 0, Qt::AlignLeft);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    col->addWidget(line);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("membershipList"));
    list_->setAccessibleName(title);
    const QSet<QString> excluded = collectEffectiveDescendants(service.graph(), tagId);
    const Brightness dark = themeBrightness();
    for (const TagNode& n : service.allTags()) {
        if (excluded.contains(n.tagId)) continue;
        auto* item = new QListWidgetItem(dot(service.getStyle(n.tagId).getPrimaryColor(dark)), n.name, list_);
        item->setData(Qt::UserRole, n.tagId);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    }
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (redrawing_) return;
        setTicked(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
    });
    col->addWidget(list_, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), QDialogButtonBox::RejectRole);
    apply_ = buttons->addButton(localized(QStringLiteral("Apply"), QStringLiteral("应用")), QDialogButtonBox::AcceptRole);
    apply_->setObjectName(QStringLiteral("membershipApply"));
    apply_->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &QDialog::accept);
    col->addWidget(buttons);
    if (narrow)
        resize(qMax(240, area.width() - 64), int(area.height() * 0.6));
    else
        resize(360 + 80, 420);
    redraw();
    list_->setFocus();
}

QStringList TagMembershipDialog::listedIds() const {
    QStringList out;
    for (int i = 0; i < list_->count(); ++i) out << list_->item(i)->data(Qt::UserRole).toString();
    return out;
}

bool TagMembershipDialog::setTicked(const QString& id, bool on) {
    if (!on) {
        selection_.removeAll(id);
        redraw();
        return true;
    }
    if (selection_.contains(id)) return true;
    if (service_.graph().wouldCreateCycle(tagId_, id).hasCycle) {
        SignalService::instance().emitSignal(
            SignalType::error, localized(QStringLiteral("Cannot add: would create a cycle"), QStringLiteral("无法添加：会形成循环依赖")));
        redraw();
        return false;
    }
    selection_ << id;
    redraw();
    return true;
}

void TagMembershipDialog::redraw() {
    redrawing_ = true;
    none_->setVisible(selection_.isEmpty());
    clear_->setVisible(!selection_.isEmpty());
    QLayout* flow = chips_->layout();
    while (QLayoutItem* item = flow->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const Brightness dark = themeBrightness();
    for (const QString& id : selection_) {
        QColor c = service_.getStyle(id).getPrimaryColor(dark);
        QColor fill = c;
        fill.setAlphaF(0.2);
        auto* chip = new QToolButton(chips_);
        chip->setText(id + QStringLiteral("  ✕"));
        chip->setAccessibleName(localized(QStringLiteral("Remove "), QStringLiteral("移除 ")) + id);
        chip->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 10px; padding: 2px 8px; }")
                                .arg(fill.name(QColor::HexArgb)));
        connect(chip, &QToolButton::clicked, this, [this, id] {
            selection_.removeAll(id);
            redraw();
        });
        flow->addWidget(chip);
    }
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const bool on = selection_.contains(item->data(Qt::UserRole).toString());
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        QFont f = list_->font();
        f.setWeight(on ? QFont::DemiBold : QFont::Normal);
        item->setFont(f);
    }
    redrawing_ = false;
}

QCoro::Task<std::optional<QStringList>> TagMembershipDialog::ask(QWidget* parent, const TagServiceV2& service,
                                                                 QString tagId) {
    QPointer<TagMembershipDialog> dialog = new TagMembershipDialog(service, tagId, parent);
    dialog->open();
    const int code = co_await nextEmission(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    std::optional<QStringList> out;
    if (code == QDialog::Accepted) out = dialog->selection();
    dialog->deleteLater();
    co_return out;
}

}  // namespace skerrow
