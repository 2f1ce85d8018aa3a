#include "widgets/editor/editor_header.h"

#include "config/s.h"
#include "widgets/editor/header_tool_button.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace skerrow {


EditorHeader::EditorHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editorPaneHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(2);
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("editorPaneTitle"));
    title_->setFrame(false);
    title_->setContentsMargins(16, 12, 4, 0);
    row->addWidget(title_, 1);
    date_ = headerToolButton(this, QStringLiteral("editorHeaderDate"));
    tags_ = headerToolButton(this, QStringLiteral("editorHeaderTags"));
    pin_ = headerToolButton(this, QStringLiteral("editorHeaderPin"));
    lock_ = headerToolButton(this, QStringLiteral("editorHeaderLock"));
    preview_ = headerToolButton(this, QStringLiteral("editorHeaderPreview"));
    print_ = headerToolButton(this, QStringLiteral("editorHeaderPrint"));
    backlinks_ = headerToolButton(this, QStringLiteral("editorPaneBacklinkCount"));
    backlinks_->hide();
    for (QToolButton* b : {pin_, lock_, preview_}) b->setCheckable(true);
    for (QToolButton* b : {date_, tags_, pin_, lock_, preview_, print_, backlinks_}) row->addWidget(b, 0, Qt::AlignBottom);
    connect(date_, &QToolButton::clicked, this, [this] {
        if (actions_.pickDate) actions_.pickDate(date_);
    });
    connect(tags_, &QToolButton::clicked, this, [this] {
        if (actions_.editTags) actions_.editTags(tags_);
    });
    // A switch shows what the pane says, not the click: the pane answers with setState.
    connect(pin_, &QToolButton::clicked, this, [this] {
        pin_->setChecked(state_.pinned);
        if (actions_.togglePin) actions_.togglePin();
    });
    connect(lock_, &QToolButton::clicked, this, [this] {
        lock_->setChecked(state_.hasNotePassword);
        if (actions_.toggleLock) actions_.toggleLock();
    });
    connect(preview_, &QToolButton::clicked, this, [this] {
        const bool next = !state_.previewShown;
        preview_->setChecked(state_.previewShown);
        if (actions_.togglePreview) actions_.togglePreview(next);
    });
    connect(print_, &QToolButton::clicked, this, [this] {
        if (actions_.print) actions_.print();
    });
    applyTexts();
}

void EditorHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) applyTexts();
}

void EditorHeader::setState(const State& state) {
    state_ = state;
    applyTexts();
}

void EditorHeader::setInk(const QColor& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    applyTexts();
}

void EditorHeader::applyTexts() {
    QColor faint = ink_;
    faint.setAlphaF(0.75f);
    QColor tint = ink_;
    tint.setAlphaF(0.12f);
    const QString sheet = QStringLiteral("QToolButton{color:%1;border:none;border-radius:6px;padding:2px 6px;font-size:12px;}"
                                         "QToolButton:checked,QToolButton:hover{background:%2;}")
                              .arg(faint.name(QColor::HexArgb), tint.name(QColor::HexArgb));
    for (QToolButton* b : {date_, tags_, pin_, lock_, preview_, print_, backlinks_}) b->setStyleSheet(sheet);

    const std::optional<QDateTime> created =
        state_.createdMs && *state_.createdMs > 0 ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(*state_.createdMs)) : std::nullopt;
    date_->setText(created ? created->toString(QStringLiteral("yyyy-MM-dd")) : localized(QStringLiteral("Set date"), QStringLiteral("设置日期")));
    date_->setAccessibleName(localized(QStringLiteral("Creation date"), QStringLiteral("创建日期")) +
                             (created ? QStringLiteral(": ") + date_->text() : QString()));
    date_->setToolTip(localized(QStringLiteral("Change the creation date"), QStringLiteral("修改创建日期")));
    QStringList shown;
    for (const QString& t : state_.tags) shown << QLatin1Char('#') + t;
    tags_->setText(shown.isEmpty() ? localized(QStringLiteral("+ Tags"), QStringLiteral("+ 标签")) : shown.join(QLatin1Char(' ')));
    tags_->setAccessibleName(localized(QStringLiteral("Tags"), QStringLiteral("标签")) +
                             (shown.isEmpty() ? QString() : QStringLiteral(": ") + state_.tags.join(QStringLiteral(", "))));
    tags_->setToolTip(localized(QStringLiteral("Edit tags"), QStringLiteral("编辑标签")));
    pin_->setIcon(headerChromeIcon(chrome::Icon::pushPin, ink_));
    pin_->setChecked(state_.pinned);
    pin_->setAccessibleName(localized(QStringLiteral("Pinned"), QStringLiteral("置顶")));
    pin_->setToolTip(state_.pinned ? localized(QStringLiteral("Unpin"), QStringLiteral("取消置顶"))
                                   : localized(QStringLiteral("Pin"), QStringLiteral("置顶")));
    lock_->setIcon(headerChromeIcon(chrome::Icon::lock, ink_));
    lock_->setVisible(state_.lockAvailable);
    lock_->setChecked(state_.hasNotePassword);
    lock_->setAccessibleName(localized(QStringLiteral("Note password"), QStringLiteral("笔记密码")));
    lock_->setToolTip(state_.hasNotePassword ? localized(QStringLiteral("Remove the note's password"), QStringLiteral("移除笔记密码"))
                                             : localized(QStringLiteral("Lock with a password"), QStringLiteral("设置笔记密码")));
    // The preview exists in source mode only.
    preview_->setVisible(!state_.rich);
    preview_->setChecked(state_.previewShown);
    preview_->setText(state_.previewShown ? localized(QStringLiteral("Edit"), QStringLiteral("编辑"))
                                          : localized(QStringLiteral("Preview"), QStringLiteral("预览")));
    preview_->setAccessibleName(localized(QStringLiteral("Preview"), QStringLiteral("预览")));
    preview_->setToolTip(state_.previewShown ? localized(QStringLiteral("Back to the Markdown source"), QStringLiteral("返回 Markdown 源码"))
                                             : localized(QStringLiteral("Show the rendered preview"), QStringLiteral("显示渲染预览")));
    print_->setText(localized(QStringLiteral("Print"), QStringLiteral("打印")));
    print_->setAccessibleName(print_->text());
    print_->setToolTip(localized(QStringLiteral("Print the note"), QStringLiteral("打印笔记")));
}

}  // namespace skerrow
