#include "ui/tag_center/dialogs/tag_recycle_bin_dialog.h"
#include "ui/tag_center/dialogs/tag_dialog_frame.h"
#include "ui/tag_center/widgets/quiet_text.h"

#include "config/s.h"
#include "core/tags/tag_recycle_bin.h"
#include "core/tags/tag_service_v2.h"
#include "ui/home/snack_bar.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/next_emission.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/qvtag_chip.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QApplication>
#include <QFrame>
#include <QScrollArea>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString q(const QString& s) { return QStringLiteral("\"") + s + QStringLiteral("\""); }

DialogService::Question question(const QString& title, const QString& text, const QString& yes) {
    DialogService::Question out;
    out.title = title;
    out.text = text;
    out.confirm = yes;
    out.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    return out;
}

QString deleteForGood() { return localized(QStringLiteral("Delete Permanently"), QStringLiteral("永久删除")); }

}  // namespace

TagRecycleBinDialog::TagRecycleBinDialog(TagServiceV2& service, QWidget* parent)
    : QDialog(parent), service_(service) {
    const QString title = localized(QStringLiteral("Recycle Bin"), QStringLiteral("回收站"));
    const bool narrow = frameTagDialog(this, QStringLiteral("tagRecycleBinDialog"), title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(narrow ? 16 : 40, 16, narrow ? 16 : 40, 12);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(QStringLiteral("🗑"), this);
    icon->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    head->addWidget(icon);
    title_ = new QLabel(title, this);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    title_->setFont(bold);
    head->addWidget(title_);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("recycleBinCount"));
    tag_centre::setQuietText(count_);
    head->addWidget(count_);
    head->addStretch(1);
    col->addLayout(head);
    empty_ = new QLabel(QStringLiteral("🗑\n") + localized(QStringLiteral("Recycle bin is empty"), QStringLiteral("回收站为空")), this);
    empty_->setObjectName(QStringLiteral("recycleBinEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setMinimumHeight(120);
    col->addWidget(empty_, 1);
    // Plain rows in a scroll area: their boxes and buttons are in the accessibility tree and on
    // the Tab chain, which an item view's index widgets are not.
    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("recycleBinList"));
    list_->setAccessibleName(title);
    list_->setWidgetResizable(true);
    list_->setMinimumWidth(400);
    list_->setMaximumHeight(narrow ? 300 : 400);
    rows_ = new QWidget(list_);
    auto* rowsCol = new QVBoxLayout(rows_);
    rowsCol->setContentsMargins(0, 0, 0, 0);
    rowsCol->addStretch(1);
    list_->setWidget(rows_);
    col->addWidget(list_, 1);
    auto* actions = new QHBoxLayout;
    clear_ = new QPushButton(QStringLiteral("✕ ") + localized(QStringLiteral("Clear"), QStringLiteral("清空")), this);
    clear_->setObjectName(QStringLiteral("recycleBinClear"));
    clear_->setAccessibleName(localized(QStringLiteral("Clear"), QStringLiteral("清空")));
    clear_->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    clear_->setAutoDefault(false);
    actions->addWidget(clear_);
    actions->addStretch(1);
    restoreSelected_ = new QPushButton(this);
    restoreSelected_->setObjectName(QStringLiteral("recycleBinRestoreSelected"));
    restoreSelected_->setAutoDefault(false);
    actions->addWidget(restoreSelected_);
    deleteSelected_ = new QPushButton(localized(QStringLiteral("Delete"), QStringLiteral("删除")), this);
    deleteSelected_->setObjectName(QStringLiteral("recycleBinDeleteSelected"));
    deleteSelected_->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    deleteSelected_->setAutoDefault(false);
    actions->addWidget(deleteSelected_);
    auto* close = new QPushButton(localized(QStringLiteral("Close"), QStringLiteral("关闭")), this);
    close->setObjectName(QStringLiteral("recycleBinClose"));
    close->setDefault(true);
    actions->addWidget(close);
    col->addLayout(actions);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(clear_, &QPushButton::clicked, this, [this] { auto t = confirmEmptyRecycleBin(); });
    connect(restoreSelected_, &QPushButton::clicked, this, [this] { auto t = restoreSelected(); });
    connect(deleteSelected_, &QPushButton::clicked, this, [this] { auto t = deleteSelectedPermanently(); });
    snack_ = new SnackBar(this);
    loadDeletedTags();
    resize(narrow ? qMin(480, parentWidget()->window()->width() - 16) : 520, narrow ? 420 : 520);
}

QString TagRecycleBinDialog::shownMessage() const { return snack_->text(); }

void TagRecycleBinDialog::message(const QString& text) { snack_->post(text, 2000); }

void TagRecycleBinDialog::setSelected(const QString& id, bool on) {
    if (on && !selection_.contains(id)) selection_ << id;
    if (!on) selection_.removeAll(id);
    rebuild();
}

void TagRecycleBinDialog::loadDeletedTags() {
    listed_.clear();
    const QList<TagNode> bin = sortedBinTags(service_.getDeletedTags());
    for (const TagNode& n : bin) listed_ << n.tagId;
    // A tag gone from the bin elsewhere leaves the selection too.
    QStringList kept;
    for (const QString& id : selection_)
        if (listed_.contains(id)) kept << id;
    selection_ = kept;
    rebuild();
}

void TagRecycleBinDialog::rebuild() {
    TagServiceV2* tags = &service_;
    const bool none = listed_.isEmpty();
    empty_->setVisible(none);
    list_->setVisible(!none);
    clear_->setVisible(!none);
    count_->setText(none ? QString() : QString::number(listed_.size()));
    restoreSelected_->setVisible(!selection_.isEmpty());
    deleteSelected_->setVisible(!selection_.isEmpty());
    restoreSelected_->setText(localized(QStringLiteral("Restore (%1)"), QStringLiteral("恢复 (%1)")).arg(selection_.size()));
    auto* rowsCol = static_cast<QVBoxLayout*>(rows_->layout());
    QWidget* focused = QApplication::focusWidget();
    const QString focusName = focused && rows_->isAncestorOf(focused) ? focused->objectName() : QString();
    while (rowsCol->count() > 1) {
        QLayoutItem* item = rowsCol->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const qint64 now = Clock::current().nowMs();
    int at = 0;
    for (const QString& id : listed_) {
        const std::optional<TagNode> n = tags->getTag(id);
        if (!n) continue;
        auto* row = new QFrame(rows_);
        row->setObjectName(QStringLiteral("recycleBinRow"));
        auto* lay = new QHBoxLayout(row);
        lay->setContentsMargins(6, 4, 6, 4);
        auto* box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("binSelect:") + id);
        box->setChecked(selection_.contains(id));
        box->setAccessibleName(n->name);
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            QMetaObject::invokeMethod(this, [this, id, on] { setSelected(id, on); }, Qt::QueuedConnection);
        });
        lay->addWidget(box);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        QVTagChip::Options o;
        o.label = n->name;
        o.style = tags->getStyle(id);
        o.dense = true;
        auto* chip = new QVTagChip(o, row);
        chip->setAccessibleName(n->name);
        chip->onTap = [box] { box->toggle(); };
        text->addWidget(chip, 0, Qt::AlignLeft);
        if (n->deletedAt) {
            auto* when = new QLabel(formatDeletedTime(*n->deletedAt, now, QTimeZone::systemTimeZone()), row);
            when->setObjectName(QStringLiteral("recycleBinTime"));
            QFont f = when->font();
            f.setPointSizeF(f.pointSizeF() * 0.85);
            when->setFont(f);
            tag_centre::setQuietText(when);
            text->addWidget(when);
        }
        lay->addLayout(text, 1);
        auto* restore = new QToolButton(row);
        restore->setObjectName(QStringLiteral("binRestore:") + id);
        restore->setText(QStringLiteral("↺"));
        restore->setToolTip(localized(QStringLiteral("Restore"), QStringLiteral("恢复")));
        restore->setAccessibleName(restore->toolTip() + QStringLiteral(" ") + n->name);
        restore->setStyleSheet(QStringLiteral("color: palette(highlight);"));
        connect(restore, &QToolButton::clicked, this, [this, id] { auto t = restoreTag(id); });
        lay->addWidget(restore);
        auto* purge = new QToolButton(row);
        purge->setObjectName(QStringLiteral("binPurge:") + id);
        purge->setText(QStringLiteral("✕"));
        purge->setToolTip(deleteForGood());
        purge->setAccessibleName(deleteForGood() + QStringLiteral(" ") + n->name);
        purge->setStyleSheet(QStringLiteral("color: #d32f2f;"));
        connect(purge, &QToolButton::clicked, this, [this, id] { auto t = confirmDeletePermanently(id); });
        lay->addWidget(purge);
        rowsCol->insertWidget(at++, row);
    }
    if (!focusName.isEmpty())
        if (QWidget* again = rows_->findChild<QWidget*>(focusName)) again->setFocus();
}

QCoro::Task<void> TagRecycleBinDialog::restoreTag(QString tagId) {
    const QPointer<TagRecycleBinDialog> self(this);
    co_await service_.restoreTag(tagId);
    if (!self) co_return;
    loadDeletedTags();
    message(localized(QStringLiteral("Restored tag: %1"), QStringLiteral("已恢复标签：%1")).arg(tagId));
}

QCoro::Task<void> TagRecycleBinDialog::confirmDeletePermanently(QString tagId) {
    const QPointer<TagRecycleBinDialog> self(this);
    const bool yes = co_await DialogService::instance().confirm(
        this, question(deleteForGood(),
                       localized(QStringLiteral("Are you sure you want to permanently delete tag %1? This cannot be undone."),
                                 QStringLiteral("确定要永久删除标签 %1 吗？此操作不可撤销。")).arg(q(tagId)),
                       localized(QStringLiteral("Delete"), QStringLiteral("删除"))));
    if (!self || !yes) co_return;
    co_await service_.permanentlyDeleteTag(tagId);
    if (self) loadDeletedTags();
}

QCoro::Task<void> TagRecycleBinDialog::restoreSelected() {
    const QPointer<TagRecycleBinDialog> self(this);
    const QStringList ids = selection_;
    if (ids.isEmpty()) co_return;
    for (const QString& id : ids) co_await service_.restoreTag(id);
    if (!self) co_return;
    selection_.clear();
    loadDeletedTags();
    message(localized(QStringLiteral("Restored %1 tag(s)"), QStringLiteral("已恢复 %1 个标签")).arg(ids.size()));
}

QCoro::Task<void> TagRecycleBinDialog::deleteSelectedPermanently() {
    const QPointer<TagRecycleBinDialog> self(this);
    const QStringList ids = selection_;
    if (ids.isEmpty()) co_return;
    const bool yes = co_await DialogService::instance().confirm(
        this, question(deleteForGood(),
                       localized(QStringLiteral("Are you sure you want to permanently delete %1 tag(s)? This cannot be undone."),
                                 QStringLiteral("确定要永久删除选中的 %1 个标签吗？此操作不可撤销。")).arg(ids.size()),
                       localized(QStringLiteral("Delete"), QStringLiteral("删除"))));
    if (!self || !yes) co_return;
    for (const QString& id : ids) co_await service_.permanentlyDeleteTag(id);
    if (!self) co_return;
    selection_.clear();
    loadDeletedTags();
}

QCoro::Task<void> TagRecycleBinDialog::confirmEmptyRecycleBin() {
    const QPointer<TagRecycleBinDialog> self(this);
    const bool yes = co_await DialogService::instance().confirm(
        this, question(localized(QStringLiteral("Empty Recycle Bin"), QStringLiteral("清空回收站")),
                       localized(QStringLiteral("Are you sure you want to permanently delete %1 tag(s) from the recycle bin? This cannot be undone."),
                                 QStringLiteral("确定要永久删除回收站中的 %1 个标签吗？此操作不可撤销。")).arg(listed_.size()),
                       localized(QStringLiteral("Clear"), QStringLiteral("清空"))));
    if (!self || !yes) co_return;
    co_await service_.emptyRecycleBin();
    if (!self) co_return;
    selection_.clear();
    loadDeletedTags();
    message(localized(QStringLiteral("Recycle bin emptied"), QStringLiteral("回收站已清空")));
}

QCoro::Task<void> TagRecycleBinDialog::show(QWidget* context, TagServiceV2& service) {
    QPointer<TagRecycleBinDialog> dialog = new TagRecycleBinDialog(service, context);
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
}

}  // namespace skerrow
