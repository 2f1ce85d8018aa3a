#include "ui/tag_center/dialogs/tag_analytics_dialog.h"
#include "ui/tag_center/dialogs/tag_dialog_frame.h"

#include "config/s.h"
#include "core/tags/tag_service_v2.h"
#include "utils/errors.h"
#include "utils/next_emission.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/flow_layout.h"
#include "widgets/qvtag_chip.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QLabel* bold(const QString& text, QWidget* parent, int px = 14) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    f.setPixelSize(px);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

}  // namespace

TagAnalyticsDialog::TagAnalyticsDialog(TagServiceV2& service, QList<TaggedNote> notes, QWidget* parent)
    : QDialog(parent), service_(service), notes_(std::move(notes)) {
    const QString title = localized(QStringLiteral("Tag Analytics"), QStringLiteral("标签分析"));
    const bool narrow = frameTagDialog(this, QStringLiteral("tagAnalyticsDialog"), title);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(narrow ? 16 : 40, 24, narrow ? 16 : 40, 24);
    auto* head = new QHBoxLayout;
    head->addWidget(bold(QStringLiteral("📊  ") + title, this, 16), 1);
    auto* refresh = new QToolButton(this);
    refresh->setText(QStringLiteral("⟳"));
    refresh->setToolTip(localized(QStringLiteral("Refresh"), QStringLiteral("刷新")));
    refresh->setAccessibleName(refresh->toolTip());
    connect(refresh, &QToolButton::clicked, this, &TagAnalyticsDialog::computeAnalytics);
    head->addWidget(refresh);
    head->addWidget(tagDialogCloseButton(this));
    col->addLayout(head);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    body_ = new QWidget(scroll);
    new QVBoxLayout(body_);
    scroll->setWidget(body_);
    col->addWidget(scroll, 1);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("analyticsMessage"));
    message_->setWordWrap(true);
    message_->hide();
    col->addWidget(message_);
    auto* close = new QPushButton(localized(QStringLiteral("Close"), QStringLiteral("关闭")), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    col->addWidget(close, 0, Qt::AlignRight);
    if (narrow) resize(parentWidget()->window()->size());  // narrow only beside a parent window
    else resize(600, 700);
    computeAnalytics();
}

QString TagAnalyticsDialog::message() const { return message_->isHidden() ? QString() : message_->text(); }

void TagAnalyticsDialog::computeAnalytics() {
    summary_ = computeTagAnalytics(service_.graph(), notes_);
    rebuild();
}

void TagAnalyticsDialog::rebuild() {
    QLayout* col = body_->layout();
    while (QLayoutItem* item = col->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const TagAnalyticsSummary& s = summary_;
    auto* grid = new QWidget(body_);
    auto* flow = new FlowLayout(grid, 8);
    const auto card = [&](const QString& glyph, const QString& value, const QString& label, const QString& colour) {
        auto* f = new QFrame(grid);
        f->setFixedWidth(130);
        f->setObjectName(QStringLiteral("analyticsCard"));
        QColor c(colour);
        QColor bg = c, border = c;
        bg.setAlphaF(0.1);
        border.setAlphaF(0.2);
        f->setStyleSheet(QStringLiteral("#analyticsCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(bg.name(QColor::HexArgb), border.name(QColor::HexArgb)));
        auto* v = new QVBoxLayout(f);
        QLabel* val = bold(glyph + QStringLiteral(" ") + value, f, 20);
        val->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
        v->addWidget(val);
        v->addWidget(new QLabel(label, f));
        f->setAccessibleName(label + QStringLiteral(": ") + value);
        val->setAccessibleName(label + QStringLiteral(": ") + value);
        flow->addWidget(f);
    };
    const QString error = QStringLiteral("#d32f2f"), neutral = QStringLiteral("#757575");
    card(QStringLiteral("🏷"), QString::number(s.totalTags), localized(QStringLiteral("Total Tags"), QStringLiteral("总标签数")), QStringLiteral("#1976d2"));
    card(QStringLiteral("∑"), QString::number(s.totalUsages), localized(QStringLiteral("Total Usages"), QStringLiteral("总使用次数")), QStringLiteral("#7b1fa2"));
    card(QStringLiteral("≈"), QString::number(s.averageUsage, 'f', 1), localized(QStringLiteral("Avg per Tag"), QStringLiteral("平均每个标签")), QStringLiteral("#00897b"));
    card(QStringLiteral("↧"), QString::number(s.maxDepth), localized(QStringLiteral("Max Depth"), QStringLiteral("最大深度")), QStringLiteral("#ef6c00"));
    card(QStringLiteral("⊤"), QString::number(s.rootCount), localized(QStringLiteral("Root Tags"), QStringLiteral("根标签")), QStringLiteral("#1e88e5"));
    card(QStringLiteral("🍃"), QString::number(s.leafCount), localized(QStringLiteral("Leaf Tags"), QStringLiteral("叶标签")), QStringLiteral("#43a047"));
    card(QStringLiteral("∅"), QString::number(s.unusedCount), localized(QStringLiteral("Unused"), QStringLiteral("未使用")), s.unusedCount ? error : neutral);
    card(QStringLiteral("⚠"), QString::number(s.orphanCount), localized(QStringLiteral("Orphans"), QStringLiteral("孤立标签")), s.orphanCount ? error : neutral);
    col->addWidget(grid);
    const auto list = [&](const QString& title, const QList<TagStats>& rows, const std::function<QString(const TagStats&)>& trailing) {
        if (rows.isEmpty()) return;
        col->addWidget(bold(title, body_));
        auto* frame = new QFrame(body_);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* v = new QVBoxLayout(frame);
        int rank = 0;
        for (const TagStats& t : rows) {
            ++rank;
            auto* row = new QHBoxLayout;
            auto* badge = new QLabel(QString::number(rank), frame);
            badge->setFixedSize(22, 22);
            badge->setAlignment(Qt::AlignCenter);
            const char* colours[] = {"#ffb300", "#9e9e9e", "#8d6e63"};
            badge->setStyleSheet(rank <= 3 ? QStringLiteral("background: %1; color: white; border-radius: 11px;").arg(QLatin1String(colours[rank - 1]))
                                           : QStringLiteral("background: palette(midlight); border-radius: 11px;"));
            row->addWidget(badge);
            QVTagChip::Options o;
            o.label = t.name;
            o.style = service_.getStyle(t.tagId);
            o.dense = true;
            auto* chip = new QVTagChip(o, frame);
            chip->setAccessibleName(t.name);
            row->addWidget(chip);
            row->addStretch(1);
            auto* tail = new QLabel(trailing(t), frame);
            tail->setAccessibleName(t.name + QStringLiteral(": ") + tail->text());
            row->addWidget(tail);
            v->addLayout(row);
        }
        col->addWidget(frame);
    };
    list(localized(QStringLiteral("Most Used Tags"), QStringLiteral("最常用标签")), s.topUsed,
         [](const TagStats& t) { return noteCountText(t.usageCount); });
    list(localized(QStringLiteral("Most Connected Tags"), QStringLiteral("连接最多")), s.topConnected,
         [](const TagStats& t) {
             return localizedCount(t.connections(), QStringLiteral("%1 connection"), QStringLiteral("%1 connections"),
                                   QStringLiteral("%1 个连接"))
                 .arg(t.connections());
         });
    list(localized(QStringLiteral("Unused Tags"), QStringLiteral("未使用标签")), s.unused,
         [](const TagStats&) { return localized(QStringLiteral("No notes"), QStringLiteral("无笔记")); });
    if (!s.orphans.isEmpty()) {
        col->addWidget(bold(QStringLiteral("💡 ") + localized(QStringLiteral("Smart Suggestions"), QStringLiteral("智能建议")), body_));
        auto* panel = new QFrame(body_);
        panel->setObjectName(QStringLiteral("orphanPanel"));
        panel->setStyleSheet(QStringLiteral("#orphanPanel { background: rgba(255,179,0,0.15); border-radius: 8px; }"));
        auto* v = new QVBoxLayout(panel);
        v->addWidget(bold(localized(QStringLiteral("Orphan Tags"), QStringLiteral("孤儿标签")) + QStringLiteral("  (%1)").arg(s.orphans.size()), panel, 13));
        auto* why = new QLabel(localized(QStringLiteral("These tags are not used by any notes and include nothing. Consider deleting or using them."),
                                         QStringLiteral("以下标签未被任何笔记使用且没有包含项，建议删除或开始使用")), panel);
        why->setWordWrap(true);
        v->addWidget(why);
        auto* chips = new QWidget(panel);
        auto* cf = new FlowLayout(chips, 6);
        for (const TagStats& t : s.orphans) {
            auto* b = new QToolButton(chips);
            b->setText(t.name + QStringLiteral("  ✕"));
            b->setAccessibleName(localized(QStringLiteral("Delete "), QStringLiteral("删除 ")) + t.name);
            const QString id = t.tagId, name = t.name;
            connect(b, &QToolButton::clicked, this, [this, id, name] { auto task = deleteOrphanTag(id, name); });
            cf->addWidget(b);
        }
        v->addWidget(chips);
        col->addWidget(panel);
    }
    static_cast<QVBoxLayout*>(col)->addStretch(1);
}

QCoro::Task<void> TagAnalyticsDialog::deleteOrphanTag(QString tagId, QString name) {
    const QPointer<TagAnalyticsDialog> self(this);
    DialogService::Question q;
    q.title = localized(QStringLiteral("Confirm Delete"), QStringLiteral("确认删除"));
    q.text = localized(QStringLiteral("Are you sure you want to delete tag \"%1\"? This won't affect notes using this tag."),
                       QStringLiteral("确定要删除标签\"%1\"吗？此操作不会影响已使用该标签的笔记。")).arg(name);
    q.confirm = localized(QStringLiteral("Delete"), QStringLiteral("删除"));
    q.cancel = localized(QStringLiteral("Cancel"), QStringLiteral("取消"));
    const bool yes = co_await DialogService::instance().confirm(this, q);
    if (!self || !yes) co_return;
    TagServiceV2& tags = service_;
    QString text;
    bool failed = false;
    try {
        // Never forced: a tag some notes could not give up stays where it is.
        if (co_await tags.deleteTag(tagId)) {
            text = localized(QStringLiteral("Tags deleted: %1"), QStringLiteral("已删除标签: %1")).arg(name);
        } else {
            text = localized(QStringLiteral("Delete failed: Related notes are encrypted, unlock first"), QStringLiteral("删除失败：相关笔记已加密，需先解锁"));
            failed = true;
        }
    } catch (const std::exception& e) {
        text = errorText(e);
        failed = true;
    }
    if (!self) co_return;
    message_->setText(text);
    message_->setAccessibleName(text);
    message_->setStyleSheet(failed ? QStringLiteral("background: #d32f2f; color: white; border-radius: 6px; padding: 6px;") : QString());
    message_->show();
    computeAnalytics();
}

QCoro::Task<void> TagAnalyticsDialog::show(QWidget* context, TagServiceV2& service, QList<TaggedNote> notes) {
    QPointer<TagAnalyticsDialog> dialog = new TagAnalyticsDialog(service, std::move(notes), context);
    dialog->open();
    co_await nextEmission(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
}

}  // namespace skerrow
