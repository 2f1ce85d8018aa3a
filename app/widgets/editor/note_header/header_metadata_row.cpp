#include "widgets/editor/note_header/header_metadata_row.h"

#include "config/s.h"
#include "core/editor/blocks/note_header_rules.h"
#include "utils/color_utils.h"
#include "widgets/common/kind_icons.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/common/theme_roles.h"
#include "widgets/editor/header_tool_button.h"
#include "widgets/editor/note_link_rows.h"
#include "widgets/flow_layout.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace skerrow {

namespace {

QIcon dotIcon(const QColor& colour) {
    constexpr qreal kScale = 2;
    QPixmap pm(int(6 * kScale), int(6 * kScale));
    pm.setDevicePixelRatio(kScale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, 6, 6));
    return QIcon(pm);
}

QString sheetOf(const QColor& ink, double px, int weight = 400) {
    return QStringLiteral("QToolButton{color:%1;background:transparent;border:none;border-radius:6px;padding:1px 4px;"
                          "font-size:%2px;font-weight:%3;}QToolButton:hover{background:%4;}")
        .arg(ink.name(QColor::HexArgb))
        .arg(px)
        .arg(weight)
        .arg(faded(ink, 0.12).name(QColor::HexArgb));
}

}  // namespace

HeaderMetadataRow::HeaderMetadataRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noteHeaderMeta"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    fold_ = headerToolButton(this, QStringLiteral("noteHeaderFold"));
    connect(fold_, &QToolButton::clicked, this, [this] {
        if (actions_.toggleMetaPinned) actions_.toggleMetaPinned();
    });
    row->addWidget(fold_, 0, Qt::AlignTop);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("noteHeaderMetaBody"));
    row->addWidget(body_, 1);
    auto* line = new QHBoxLayout(body_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    kind_ = headerToolButton(body_, QStringLiteral("noteHeaderKind"));
    connect(kind_, &QToolButton::clicked, this, [this] {
        if (actions_.showKindMenu) actions_.showKindMenu(kind_);
    });
    line->addWidget(kind_, 0, Qt::AlignTop);
    tagsBox_ = new QWidget(body_);
    tagsBox_->setObjectName(QStringLiteral("noteHeaderTags"));
    tagsFlow_ = new FlowLayout(tagsBox_, 4);
    tagsFlow_->setContentsMargins(0, 0, 0, 0);
    line->addWidget(tagsBox_, 1);
    backlinks_ = headerToolButton(body_, QStringLiteral("noteHeaderBacklinks"));
    connect(backlinks_, &QToolButton::clicked, this, [this] {
        if (actions_.openLinks) actions_.openLinks();
    });
    line->addWidget(backlinks_, 0, Qt::AlignTop);
    actionsArea_ = new QWidget(body_);
    actionsArea_->setObjectName(QStringLiteral("noteHeaderActions"));
    actionsArea_->installEventFilter(this);
    auto* acts = new QHBoxLayout(actionsArea_);
    acts->setContentsMargins(0, 0, 0, 0);
    acts->setSpacing(2);
    lock_ = headerToolButton(actionsArea_, QStringLiteral("noteHeaderLock"));
    date_ = headerToolButton(actionsArea_, QStringLiteral("noteHeaderDate"));
    pin_ = headerToolButton(actionsArea_, QStringLiteral("noteHeaderPin"));
    hidden_ = headerToolButton(actionsArea_, QStringLiteral("noteHeaderHidden"));
    more_ = headerToolButton(actionsArea_, QStringLiteral("noteHeaderMore"));
    for (QToolButton* b : {lock_, date_, pin_, hidden_, more_}) acts->addWidget(b);
    for (QToolButton* b : {pin_, hidden_, lock_}) b->setCheckable(true);
    for (QToolButton* b : {lock_, date_, pin_, hidden_}) {
        b->installEventFilter(this);
    }
    connect(lock_, &QToolButton::clicked, this, [this] {
        lock_->setChecked(state_.hasNotePassword.value_or(false));  // the note says what is set
        if (actions_.toggleLock) actions_.toggleLock();
    });
    connect(date_, &QToolButton::clicked, this, [this] {
        if (actions_.pickDate) actions_.pickDate(date_);
    });
    connect(pin_, &QToolButton::clicked, this, [this] {
        pin_->setChecked(state_.pinned);
        if (actions_.togglePin) actions_.togglePin();
    });
    connect(hidden_, &QToolButton::clicked, this, [this] {
        hidden_->setChecked(state_.hidden);
        if (actions_.toggleHidden) actions_.toggleHidden();
    });
    connect(more_, &QToolButton::clicked, this, [this] { showNarrowSheet(); });
    line->addWidget(actionsArea_, 0, Qt::AlignTop);
    overflow_ = headerToolButton(tagsBox_, QStringLiteral("noteHeaderTagOverflow"));
    connect(overflow_, &QToolButton::clicked, this, [this] {
        tagsExpanded_ = true;  // for the life of this header
        rebuildTags();
    });
    emptyTags_ = headerToolButton(tagsBox_, QStringLiteral("noteHeaderAddTag"));
    connect(emptyTags_, &QToolButton::clicked, this, [this] {
        if (!state_.compact && actions_.editTags) actions_.editTags(emptyTags_);
    });
    setState(state_);
}

QString HeaderMetadataRow::dateText(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("MM/dd/yyyy")); }

void HeaderMetadataRow::setState(const HeaderMetaState& state) {
    // Chips are made again only when what they show changed: a chip may be a popover's anchor.
    const bool tagsChanged = state.tags != state_.tags || state.compact != state_.compact ||
                             state.narrow != state_.narrow || state.centred != state_.centred ||
                             state.subtle != state_.subtle || state.dark != state_.dark || chips_.empty();
    state_ = state;
    const double iconPx = state_.narrow ? 18 : 15;
    fold_->setText(state_.metaPinned ? QStringLiteral("▾") : QStringLiteral("▸"));
    fold_->setStyleSheet(sheetOf(faded(state_.subtle, 0.55), state_.narrow ? 18 : 14));
    kind_->setIcon(iconFontIcon(noteKindIconName(state_.kind), faded(state_.subtle, 0.6), int(iconPx)));
    kind_->setIconSize(QSize(int(iconPx), int(iconPx)));
    kind_->setStyleSheet(sheetOf(state_.subtle, 11));
    backlinks_->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:none;border-radius:9px;padding:1px 6px;"
                                             "font-size:11px;font-weight:500;}")
                                  .arg(faded(state_.subtle, 0.6).name(QColor::HexArgb), faded(state_.subtle, 0.08).name(QColor::HexArgb)));
    retranslate();
    if (tagsChanged) rebuildTags();
    applyActions();
}

void HeaderMetadataRow::refreshTagColours() { rebuildTags(); }

void HeaderMetadataRow::retranslate() {
    fold_->setToolTip(state_.metaPinned ? localized(QStringLiteral("Collapse metadata"), QStringLiteral("折叠元数据"))
                                        : localized(QStringLiteral("Expand metadata"), QStringLiteral("展开元数据")));
    fold_->setAccessibleName(fold_->toolTip());
    kind_->setToolTip(noteKindLabel(state_.kind));
    kind_->setAccessibleName(localized(QStringLiteral("Kind"), QStringLiteral("类型")) + QStringLiteral(": ") + noteKindLabel(state_.kind));
    emptyTags_->setToolTip(localized(QStringLiteral("Add Tag"), QStringLiteral("添加标签")));
    if (overflow_->text().isEmpty()) overflow_->setAccessibleName(localized(QStringLiteral("More tags"), QStringLiteral("更多标签")));
    emptyTags_->setAccessibleName(localized(QStringLiteral("Tags"), QStringLiteral("标签")));
    backlinks_->setText(QStringLiteral("↙ %1").arg(state_.backlinkCount));
    backlinks_->setToolTip(localizedCount(state_.backlinkCount, QStringLiteral("%1 note references this page"),
                                          QStringLiteral("%1 notes reference this page"),
                                          QStringLiteral("%1 篇笔记引用了此页"))
                               .arg(state_.backlinkCount));
    backlinks_->setAccessibleName(noteBacklinkCountText(state_.backlinkCount));
    // The flags are named by what they are (the tips say what a press does), so a reader finds
    // each by one name whether it is set or not.
    const bool hasNp = state_.hasNotePassword.value_or(false);
    lock_->setToolTip(hasNp ? localized(QStringLiteral("Unlock Note"), QStringLiteral("解锁笔记"))
                            : localized(QStringLiteral("Lock Note"), QStringLiteral("锁定笔记")));
    lock_->setAccessibleName(localized(QStringLiteral("Note password"), QStringLiteral("笔记密码")));
    const QString date = state_.createdMs ? dateText(*state_.createdMs) : QString();
    date_->setToolTip(localized(QStringLiteral("Created at: %1\nClick to modify"), QStringLiteral("创建于：%1\n点击修改")).arg(date));
    date_->setAccessibleName(localized(QStringLiteral("Creation date"), QStringLiteral("创建日期")) +
                             QStringLiteral(": ") + date);
    pin_->setToolTip(state_.pinned ? localized(QStringLiteral("Unpin Note"), QStringLiteral("取消置顶"))
                                   : localized(QStringLiteral("Pin Note"), QStringLiteral("置顶笔记")));
    pin_->setAccessibleName(localized(QStringLiteral("Pinned"), QStringLiteral("置顶")));
    hidden_->setToolTip(state_.hidden ? localized(QStringLiteral("Visible"), QStringLiteral("可见"))
                                      : localized(QStringLiteral("Hidden"), QStringLiteral("已隐藏")));
    hidden_->setAccessibleName(localized(QStringLiteral("Hidden from lists"), QStringLiteral("在列表中隐藏")));
    more_->setToolTip(localized(QStringLiteral("More"), QStringLiteral("更多")));
    more_->setAccessibleName(more_->toolTip());
}

QToolButton* HeaderMetadataRow::chip(const QString& tag, bool upper) {
    auto* b = headerToolButton(tagsBox_, QStringLiteral("noteHeaderTagChip"));
    const QColor dot = tagDotColor(tag, actions_.tagColor ? actions_.tagColor(tag) : QColor(), state_.dark);
    b->setIcon(dotIcon(dot));
    b->setIconSize(QSize(6, 6));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAccessibleName(tag);
    b->setProperty("dotColor", dot);
    if (upper) {
        b->setText(tag.toUpper());
        b->setStyleSheet(sheetOf(faded(state_.subtle, 0.6), 10, 600) + QStringLiteral("QToolButton{letter-spacing:0.5px;}"));
    } else {
        const double px = state_.narrow ? 11.5 : 11;
        b->setStyleSheet(sheetOf(faded(state_.subtle, 0.7), px));
        const QFontMetrics fm(b->font());
        // One line, cut with an ellipsis; at most 120 wide in a narrow window.
        const int maxText = state_.narrow ? 120 - 20 : 240;
        b->setText(fm.elidedText(tag, Qt::ElideRight, maxText));
        if (state_.narrow) b->setMaximumWidth(120);
    }
    b->setToolTip(tag);
    connect(b, &QToolButton::clicked, this, [this, b] {
        if (actions_.editTags) actions_.editTags(b);
    });
    return b;
}

void HeaderMetadataRow::rebuildTags() {
    for (QToolButton* c : chips_) {
        tagsFlow_->removeWidget(c);
        c->deleteLater();
    }
    chips_.clear();
    tagsFlow_->removeWidget(overflow_);
    tagsFlow_->removeWidget(emptyTags_);
    const int total = int(state_.tags.size());
    if (total == 0) {
        overflow_->hide();
        const int px = state_.narrow ? 18 : 14;
        emptyTags_->setText(state_.compact ? QStringLiteral("—") : QString());
        emptyTags_->setIcon(state_.compact ? QIcon() : iconFontIcon(QStringLiteral("label"), faded(state_.subtle, 0.35), px));
        emptyTags_->setIconSize(QSize(px, px));
        emptyTags_->setEnabled(!state_.compact);
        emptyTags_->setStyleSheet(sheetOf(faded(state_.subtle, state_.compact ? 0.3 : 0.35), state_.compact ? 10 : px));
        emptyTags_->show();
        tagsFlow_->addWidget(emptyTags_);
        return;
    }
    emptyTags_->hide();
    const int shown = shownTagCount(total, tagsExpanded_, state_.narrow, state_.compact ? TagListForm::compact : TagListForm::ordinary);
    for (int i = 0; i < shown; ++i) {
        QToolButton* c = chip(state_.tags.at(i), state_.compact);
        chips_.push_back(c);
        tagsFlow_->addWidget(c);
        c->show();
    }
    if (shown < total) {
        const QStringList left = state_.tags.mid(shown);
        overflow_->setText(QStringLiteral("+%1").arg(total - shown));
        overflow_->setToolTip(left.join(QStringLiteral(", ")));
        overflow_->setAccessibleName(overflow_->text());
        overflow_->setStyleSheet(state_.compact ? sheetOf(faded(state_.subtle, 0.5), 10, 500) : sheetOf(faded(state_.subtle, 0.7), 11));
        tagsFlow_->addWidget(overflow_);
        overflow_->show();
    } else {
        overflow_->hide();
    }
    // The centred row is as wide as its chips on one line (a flow is otherwise as narrow as
    // its widest chip, and the chips would stand one under another).
    int line = 0;
    if (state_.centred) {
        for (int i = 0; i < tagsFlow_->count(); ++i)
            if (QWidget* w = tagsFlow_->itemAt(i)->widget(); w && !w->isHidden())
                line += w->sizeHint().width() + (line > 0 ? 4 : 0);
        // Never wider than the window leaves room for (a narrow one shows two chips).
        if (const QWidget* w = window(); w && w != this && w->width() > 120) line = std::min(line, w->width() - 120);
    }
    tagsBox_->setMinimumWidth(std::max(0, line));
    tagsBox_->updateGeometry();
}

void HeaderMetadataRow::applyActions() {
    const bool centred = state_.centred;
    // Whether the row shows changes what is drawn, never what takes room: the row's owner fades
    // it. A button that came with the pointer would push the fields below it away from the
    // place the pointer is going to press.
    backlinks_->setVisible(!centred && state_.backlinkCount > 0);
    // The academic row holds the kind and the tags only; its actions stand by the title.
    actionsArea_->setVisible(!centred);
    const bool narrow = state_.narrow;
    fold_->setVisible(!state_.actionsOnly);
    kind_->setVisible(!state_.actionsOnly);
    tagsBox_->setVisible(!state_.actionsOnly);
    more_->setVisible(narrow);
    const bool hasNp = state_.hasNotePassword.value_or(false);
    // Every flag keeps its place (Tab reaches each); one that is not set is drawn only while the
    // pointer or the keyboard is on the actions.
    const bool reveal = actionsRevealed();
    const bool place = !narrow;
    lock_->setVisible(place && state_.hasNotePassword.has_value());
    date_->setVisible(place && state_.createdMs.has_value());
    pin_->setVisible(place);
    hidden_->setVisible(place);
    const double px = state_.narrow ? 15 : 14;
    const auto draw = [](bool drawn, const QColor& ink) { return drawn ? ink : QColor(Qt::transparent); };
    const auto icon = [px](QToolButton* b, const QString& glyph, const QColor& ink) {
        b->setIcon(iconFontIcon(glyph, ink, int(px)));
        b->setIconSize(QSize(int(px), int(px)));
        b->setStyleSheet(sheetOf(ink, px));
    };
    if (hasNp)
        icon(lock_, QStringLiteral("lock"), faded(state_.subtle, 0.6));
    else {
        const QColor ink = draw(reveal, faded(state_.subtle, 0.3));
        lock_->setIcon(headerChromeIcon(chrome::Icon::lock, ink));
        lock_->setStyleSheet(sheetOf(ink, px));
    }
    lock_->setChecked(hasNp);
    const QColor dateInk = draw(reveal || state_.headerHovered, faded(state_.subtle, 0.5));
    date_->setIcon(iconFontIcon(QStringLiteral("calendar_today"), dateInk, 14));
    date_->setIconSize(QSize(14, 14));
    date_->setStyleSheet(sheetOf(dateInk, 14));
    icon(pin_, QStringLiteral("push_pin"),
         draw(state_.pinned || reveal, faded(state_.subtle, state_.pinned ? 0.7 : 0.3)));
    pin_->setChecked(state_.pinned);
    icon(hidden_, QStringLiteral("visibility"),
         draw(state_.hidden || reveal, faded(state_.subtle, state_.hidden ? 0.6 : 0.3)));
    hidden_->setChecked(state_.hidden);
    more_->setText(QStringLiteral("⋯"));
    more_->setStyleSheet(sheetOf(faded(state_.subtle, 0.5), px));
}

bool HeaderMetadataRow::actionsRevealed() const {
    if (actionsHovered_) return true;
    for (const QToolButton* b : {lock_, date_, pin_, hidden_})
        if (b->hasFocus()) return true;
    return false;
}

bool HeaderMetadataRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == actionsArea_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        actionsHovered_ = event->type() == QEvent::Enter;
        applyActions();
        if (actions_.hoverChanged) actions_.hoverChanged();
    } else if (watched != actionsArea_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The keyboard on a flag draws the flags as the pointer does; after the focus moved.
        const QPointer<HeaderMetadataRow> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) self->applyActions();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void HeaderMetadataRow::showNarrowSheet() {
    if (sheet_) return;
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("noteHeaderActionsSheet"));
    panel->setAccessibleName(localized(QStringLiteral("More"), QStringLiteral("更多")));
    panel->setAutoFillBackground(true);
    auto* list = new QVBoxLayout(panel);
    list->setContentsMargins(16, 12, 16, 16);
    list->setSpacing(2);
    // The flags as they are when the sheet opens.
    const HeaderMetaState now = state_;
    const bool hasNp = now.hasNotePassword.value_or(false);
    struct Entry {
        QString name, glyph;
        std::function<void()> run;
    };
    std::vector<Entry> entries;
    if (now.hasNotePassword)
        entries.push_back({hasNp ? localized(QStringLiteral("Unlock Note"), QStringLiteral("解锁笔记"))
                                 : localized(QStringLiteral("Lock Note"), QStringLiteral("锁定笔记")),
                           QStringLiteral("lock"), actions_.toggleLock});
    if (now.createdMs) {
        const QPointer<HeaderMetadataRow> self(this);
        entries.push_back({localized(QStringLiteral("Created at: %1\nClick to modify"), QStringLiteral("创建于：%1\n点击修改")).arg(dateText(*now.createdMs)),
                           QStringLiteral("calendar_today"), [self] {
                               if (self && self->actions_.pickDate) self->actions_.pickDate(self->more_);
                           }});
    }
    entries.push_back({now.pinned ? localized(QStringLiteral("Unpin Note"), QStringLiteral("取消置顶"))
                                  : localized(QStringLiteral("Pin Note"), QStringLiteral("置顶笔记")),
                       QStringLiteral("push_pin"), actions_.togglePin});
    entries.push_back({now.hidden ? localized(QStringLiteral("Visible"), QStringLiteral("可见"))
                                  : localized(QStringLiteral("Hidden"), QStringLiteral("已隐藏")),
                       QStringLiteral("visibility"), actions_.toggleHidden});
    auto* overlay = new ModalOverlay(window(), panel);
    overlay->setObjectName(QStringLiteral("noteHeaderSheetOverlay"));
    for (const Entry& e : entries) {
        auto* b = new QToolButton(panel);
        b->setObjectName(QStringLiteral("noteHeaderSheetEntry"));
        b->setText(e.name);
        b->setAccessibleName(e.name);
        b->setIcon(iconFontIcon(e.glyph, panel->palette().color(QPalette::WindowText), 22));
        b->setIconSize(QSize(22, 22));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(QStringLiteral("QToolButton{text-align:left;padding:10px 8px;font-size:14px;border:none;}"));
        list->addWidget(b);
        const std::function<void()> run = e.run;
        const QPointer<ModalOverlay> o(overlay);
        connect(b, &QToolButton::clicked, panel, [o, run] {
            // The sheet closes first, then the entry runs.
            if (o) o->dismiss();
            if (run) run();
        });
    }
    overlay->setPlacement([](const QSize& area, const QWidget& p) {
        const int h = std::min(area.height(), p.sizeHint().height());
        return QRect(0, area.height() - h, area.width(), h);
    });
    sheet_ = overlay;
}

}  // namespace skerrow
