#include "widgets/editor/editor_header.h"

#include "config/s.h"
#include "widgets/common/theme_roles.h"
#include "widgets/editor/header_tool_button.h"

#include <QDateTime>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStackedLayout>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

QColor at(QColor c, double opacity) {
    c.setAlphaF(float(opacity));
    return c;
}

QIcon dotIcon(const QColor& color) {
    QPixmap pm(10, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(2.5, 2.5, 5, 5));
    return QIcon(pm);
}

QString trimmedTitle(const QString& title) { return title.trimmed(); }

}  // namespace

EditorHeader::EditorHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("editorPaneHeader"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget(this);
    outer->addWidget(content_);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(16, 8, 12, 4);
    row->setSpacing(6);

    // The title: the edit field under the read form, both in one place, cross-faded.
    titleArea_ = new QWidget(content_);
    titleArea_->setMinimumWidth(200);
    titleArea_->setMaximumWidth(260);
    auto* stack = new QStackedLayout(titleArea_);
    stack->setStackingMode(QStackedLayout::StackAll);
    title_ = new QLineEdit(titleArea_);
    title_->setObjectName(QStringLiteral("title_edit"));
    title_->setFrame(false);
    title_->installEventFilter(this);
    editFade_ = new QGraphicsOpacityEffect(title_);
    title_->setGraphicsEffect(editFade_);
    read_ = new QToolButton(titleArea_);
    read_->setObjectName(QStringLiteral("title_read"));
    read_->setAutoRaise(true);
    read_->setCursor(Qt::PointingHandCursor);
    // The keyboard reaches the field underneath; focusing it starts the edit.
    read_->setFocusPolicy(Qt::NoFocus);
    read_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    read_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    readFade_ = new QGraphicsOpacityEffect(read_);
    read_->setGraphicsEffect(readFade_);
    stack->addWidget(title_);
    stack->addWidget(read_);
    connect(read_, &QToolButton::clicked, this, [this] {
        if (actions_.titleTapped) actions_.titleTapped();
    });
    // Typing shows what is typed, however the field got the keyboard.
    connect(title_, &QLineEdit::textEdited, this, [this] { beginEdit(); });
    row->addWidget(titleArea_, 0, Qt::AlignBottom);

    backlinks_ = headerToolButton(content_, QStringLiteral("editorPaneBacklinkCount"));
    backlinks_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    backlinks_->hide();
    connect(backlinks_, &QToolButton::clicked, this, [this] {
        if (actions_.showBacklinks) actions_.showBacklinks();
    });
    row->addWidget(backlinks_, 0, Qt::AlignBottom);

    tagsBox_ = new QWidget(content_);
    auto* tagsRow = new QHBoxLayout(tagsBox_);
    tagsRow->setContentsMargins(0, 0, 0, 0);
    tagsRow->setSpacing(4);
    addTag_ = headerToolButton(tagsBox_, QStringLiteral("editorHeaderAddTag"));
    tagsRow->addWidget(addTag_);
    connect(addTag_, &QToolButton::clicked, this, [this] {
        if (actions_.editTags) actions_.editTags(addTag_);
    });
    for (int i = 0; i < 2; ++i) {
        QToolButton* chip = headerToolButton(tagsBox_, QStringLiteral("editorHeaderTag%1").arg(i));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIconSize(QSize(10, 10));
        chips_ << chip;
        tagsRow->addWidget(chip);
        connect(chip, &QToolButton::clicked, this, [this, chip] {
            if (actions_.editTags) actions_.editTags(chip);
        });
    }
    moreTags_ = headerToolButton(tagsBox_, QStringLiteral("editorHeaderMoreTags"));
    moreTags_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tagsRow->addWidget(moreTags_);
    connect(moreTags_, &QToolButton::clicked, this, [this] {
        if (actions_.editTags) actions_.editTags(moreTags_);
    });
    row->addWidget(tagsBox_, 0, Qt::AlignBottom);
    row->addStretch(1);

    // The right group: its hover shows the pin of an unpinned note.
    right_ = new QWidget(content_);
    right_->setObjectName(QStringLiteral("editorHeaderActions"));
    right_->setAttribute(Qt::WA_Hover);
    right_->installEventFilter(this);
    auto* rightRow = new QHBoxLayout(right_);
    rightRow->setContentsMargins(0, 0, 0, 0);
    rightRow->setSpacing(2);
    lock_ = headerToolButton(right_, QStringLiteral("editorHeaderLock"));
    date_ = headerToolButton(right_, QStringLiteral("editorHeaderDate"));
    pin_ = headerToolButton(right_, QStringLiteral("editorHeaderPin"));
    pin_->setCheckable(true);
    QSizePolicy keep = pin_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    pin_->setSizePolicy(keep);
    more_ = headerToolButton(right_, QStringLiteral("editorHeaderMore"));
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));
    menu_ = new QMenu(more_);
    menu_->setObjectName(QStringLiteral("editorHeaderMenu"));
    more_->setMenu(menu_);
    for (QToolButton* b : {lock_, date_, pin_, more_}) rightRow->addWidget(b);
    row->addWidget(right_, 0, Qt::AlignBottom);

    connect(lock_, &QToolButton::clicked, this, [this] {
        if (actions_.toggleLock) actions_.toggleLock();
    });
    connect(date_, &QToolButton::clicked, this, [this] {
        if (actions_.pickDate) actions_.pickDate(date_);
    });
    // The pin shows what the pane says, not the click: the pane answers with setState.
    connect(pin_, &QToolButton::clicked, this, [this] {
        pin_->setChecked(state_.pinned);
        if (actions_.togglePin) actions_.togglePin();
    });
    connect(menu_, &QMenu::triggered, this, [this](QAction* action) {
        const QString v = action->data().toString();
        if (v == QLatin1String("pin") && actions_.togglePin) actions_.togglePin();
        if (v == QLatin1String("lock") && actions_.toggleLock) actions_.toggleLock();
        if (v == QLatin1String("print") && actions_.print) actions_.print();
        if (v == QLatin1String("preview") && actions_.togglePreview) actions_.togglePreview(!state_.previewShown);
    });
    editShown_ = 0;
    applyTitleFade();
    applyTexts();
}

QSize EditorHeader::sizeHint() const { return collapsed() ? QSize(0, 0) : QWidget::sizeHint(); }
QSize EditorHeader::minimumSizeHint() const { return collapsed() ? QSize(0, 0) : QWidget::minimumSizeHint(); }

void EditorHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) applyTexts();
}

bool EditorHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == right_) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::Enter) setHovered(true);
        if (event->type() == QEvent::HoverLeave || event->type() == QEvent::Leave) setHovered(false);
    }
    // The user's focus reaching the field (Tab, a click, a shortcut) is a tap on the title; a
    // window's first focus is not.
    if (watched == title_ && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        if (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::MouseFocusReason ||
            why == Qt::ShortcutFocusReason)
            beginEdit();
    }
    return QWidget::eventFilter(watched, event);
}

void EditorHeader::beginEdit() {
    if (!state_.editingTitle && !title_->isReadOnly() && actions_.titleTapped) actions_.titleTapped();
}

void EditorHeader::setHovered(bool on) {
    if (hovered_ == on) return;
    hovered_ = on;
    pin_->setVisible(state_.pinned || hovered_);
}

void EditorHeader::setState(const State& state) {
    const bool editingChanged = state.editingTitle != state_.editingTitle;
    const bool wasCollapsed = collapsed();
    state_ = state;
    if (wasCollapsed != collapsed()) {
        content_->setVisible(!collapsed());
        setMaximumHeight(collapsed() ? 0 : QWIDGETSIZE_MAX);
        updateGeometry();
    }
    if (editingChanged) startTitleFade(state_.editingTitle);
    applyTexts();
}

void EditorHeader::setInk(const QColor& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    applyTexts();
}

QList<EditorHeader::MenuEntry> EditorHeader::menuEntries(const State& s) {
    QList<MenuEntry> out;
    out.append({QStringLiteral("pin"), s.pinned ? tr2("Unpin Note", "取消置顶") : tr2("Pin Note", "置顶笔记")});
    out.append(
        {QStringLiteral("lock"), s.hasNotePassword ? tr2("Unlock Note", "解锁笔记") : tr2("Lock Note", "锁定笔记")});
    out.append({QString(), QString()});
    out.append({QStringLiteral("print"), tr2("Print Note", "打印笔记")});
    if (!s.rich)
        out.append({QStringLiteral("preview"),
                    s.previewShown ? tr2("Return to Edit", "返回编辑") : tr2("Preview Mode", "预览模式")});
    return out;
}

QString EditorHeader::dateText(const State& s) {
    const qint64 ms = s.createdMs && *s.createdMs > 0 ? *s.createdMs : s.updatedMs;
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("MM/dd/yyyy"));
}

void EditorHeader::startTitleFade(bool editing) {
    const double target = editing ? 1.0 : 0.0;
    const QWidget* w = window();
    // Unseen: the end at once, no frames drawn for nobody.
    if (!isVisible() || !w || !w->isActiveWindow()) {
        fade_.stop();
        editShown_ = target;
        applyTitleFade();
        return;
    }
    fadeFrom_ = editShown_;
    fadeStartMs_ = Clock::current().nowMs();
    fade_.startPeriodic(16, [this] {
        const double target = state_.editingTitle ? 1.0 : 0.0;
        const double t = std::clamp(double(Clock::current().nowMs() - fadeStartMs_) / double(kTitleFadeMs), 0.0, 1.0);
        if (!isVisible() || t >= 1.0) {
            editShown_ = target;
            fade_.stop();
        } else {
            editShown_ = fadeFrom_ + (target - fadeFrom_) * t;
        }
        applyTitleFade();
    });
    applyTitleFade();
}

void EditorHeader::applyTitleFade() {
    editFade_->setOpacity(editShown_);
    readFade_->setOpacity(1.0 - editShown_);
    // The read form takes taps only while it is the one shown.
    read_->setVisible(editShown_ < 1.0 && !state_.editingTitle);
    read_->raise();
}

void EditorHeader::rebuildTags() {
    const QStringList& tags = state_.tags;
    const QColor text = at(ink_, 0.5);
    addTag_->setVisible(tags.isEmpty());
    addTag_->setIcon(iconFontIcon(QStringLiteral("new_label"), ink_, 14));
    addTag_->setToolTip(tr2("Add Tag", "添加标签"));
    addTag_->setAccessibleName(addTag_->toolTip());
    moreTags_->setAccessibleName(tr2("More tags", "更多标签"));
    for (int i = 0; i < chips_.size(); ++i) {
        QToolButton* chip = chips_[i];
        const bool shown = i < tags.size();
        chip->setVisible(shown);
        // Named even while unused: a hidden control is still in the accessibility tree.
        chip->setAccessibleName(tr2("Tag", "标签"));
        if (!shown) continue;
        const QColor dot = i < state_.tagColors.size() && state_.tagColors[i].isValid() ? state_.tagColors[i] : ink_;
        chip->setIcon(dotIcon(dot));
        chip->setText(tags[i]);
        chip->setToolTip(tags[i]);
        chip->setAccessibleName(tr2("Tag", "标签") + QStringLiteral(": ") + tags[i]);
        chip->setStyleSheet(
            QStringLiteral("QToolButton{color:%1;font-size:9pt;border:none;padding:1px 4px;}").arg(rgba(text)));
    }
    const qsizetype rest = tags.size() - 2;
    moreTags_->setVisible(rest > 0);
    if (rest > 0) {
        moreTags_->setText(QStringLiteral("+%1").arg(rest));
        moreTags_->setToolTip(tags.mid(2).join(QStringLiteral(", ")));
        moreTags_->setAccessibleName(tr2("More tags", "更多标签") + QStringLiteral(": ") + moreTags_->toolTip());
        moreTags_->setStyleSheet(
            QStringLiteral("QToolButton{color:%1;font-size:9pt;border:none;padding:1px 4px;}").arg(rgba(text)));
    }
}

void EditorHeader::rebuildMenu() {
    // The actions stay (one may be mid-trigger); their texts, icons and presence follow the state.
    if (menu_->actions().isEmpty()) {
        for (const char* v : {"pin", "lock", "", "print", "preview"}) {
            if (!*v) {
                menu_->addSeparator();
                continue;
            }
            QAction* a = menu_->addAction(QString());
            a->setData(QString::fromLatin1(v));
            a->setObjectName(QStringLiteral("editorHeaderMenu_") + QString::fromLatin1(v));
        }
    }
    const QList<MenuEntry> entries = menuEntries(state_);
    const QColor ink = palette().color(QPalette::WindowText);
    for (QAction* a : menu_->actions()) {
        if (a->isSeparator()) continue;
        const QString v = a->data().toString();
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.value == v; });
        a->setVisible(it != entries.end());
        if (it == entries.end()) continue;
        a->setText(it->text);
        const QString icon = v == QLatin1String("pin") ? QStringLiteral("push_pin")
                             : v == QLatin1String("lock")
                                 ? (state_.hasNotePassword ? QStringLiteral("lock") : QStringLiteral("lock"))
                             : v == QLatin1String("print")
                                 ? QStringLiteral("print")
                                 : (state_.previewShown ? QStringLiteral("edit") : QStringLiteral("visibility"));
        a->setIcon(iconFontIcon(icon, ink, 16));
    }
}

void EditorHeader::applyTexts() {
    const QColor subtle = ink_;
    const QString button = QStringLiteral(
                               "QToolButton{color:%1;border:none;border-radius:6px;padding:2px 4px;font-size:12px;}"
                               "QToolButton:hover{background:%2;}")
                               .arg(rgba(subtle), rgba(at(subtle, 0.10)));
    for (QToolButton* b : {backlinks_, addTag_, lock_, date_, pin_}) b->setStyleSheet(button);
    more_->setStyleSheet(button + QStringLiteral("QToolButton::menu-indicator{image:none;width:0;}"));

    // The title's two forms.
    const QString shown = trimmedTitle(state_.title);
    const QString untitled = tr2("Untitled Note", "未命名笔记");
    const QString font = QStringLiteral("font-size:13pt;font-weight:600;");
    title_->setStyleSheet(
        QStringLiteral("QLineEdit{background:transparent;border:none;padding:0;color:%1;%2}").arg(rgba(subtle), font));
    title_->setPlaceholderText(untitled);
    QPalette pal = title_->palette();
    pal.setColor(QPalette::PlaceholderText, at(subtle, 0.75));
    title_->setPalette(pal);
    read_->setStyleSheet(
        QStringLiteral("QToolButton{background:transparent;border:none;padding:0;text-align:left;color:%1;%2}")
            .arg(rgba(shown.isEmpty() ? at(subtle, 0.75) : subtle), font));
    const int room = std::max(40, titleArea_->maximumWidth() - 8);
    read_->setText(shown.isEmpty() ? untitled : read_->fontMetrics().elidedText(shown, Qt::ElideRight, room));
    read_->setToolTip(shown.isEmpty() ? tr2("Click to edit", "点击编辑")
                                      : tr2("View title", "查看标题") + QStringLiteral(": ") + shown);
    read_->setAccessibleName(read_->toolTip());

    // Incoming links.
    backlinks_->setVisible(state_.inDegree > 0);
    backlinks_->setText(QStringLiteral("↙ %1").arg(state_.inDegree));
    backlinks_->setToolTip(localizedCount(state_.inDegree, QStringLiteral("%1 note references this page"),
                                          QStringLiteral("%1 notes reference this page"),
                                          QStringLiteral("%1 篇笔记引用了此页"))
                               .arg(state_.inDegree));
    backlinks_->setAccessibleName(backlinks_->toolTip());

    rebuildTags();

    lock_->setVisible(state_.lockAvailable && state_.hasNotePassword);
    lock_->setIcon(headerChromeIcon(chrome::Icon::lock, at(subtle, 0.5)));
    lock_->setToolTip(tr2("Unlock Note", "解锁笔记"));
    lock_->setAccessibleName(lock_->toolTip());

    const QString date = dateText(state_);
    date_->setIcon(iconFontIcon(QStringLiteral("calendar_today"), subtle, 14));
    date_->setToolTip(localized(QStringLiteral("Created at: "), QStringLiteral("创建于：")) + date +
                      localized(QStringLiteral("\nClick to modify"), QStringLiteral("\n点击修改")));
    date_->setAccessibleName(localized(QStringLiteral("Created at: "), QStringLiteral("创建于：")) + date);

    pin_->setVisible(state_.pinned || hovered_);
    pin_->setChecked(state_.pinned);
    pin_->setIcon(headerChromeIcon(chrome::Icon::pushPin, at(subtle, state_.pinned ? 0.7 : 0.35)));
    pin_->setToolTip(state_.pinned ? tr2("Unpin Note", "取消置顶") : tr2("Pin Note", "置顶笔记"));
    pin_->setAccessibleName(pin_->toolTip());

    more_->setText(QStringLiteral("⋯"));  // horizontal dots
    more_->setToolTip(tr2("More Actions", "更多操作"));
    more_->setAccessibleName(more_->toolTip());
    rebuildMenu();
    applyTitleFade();
}

}  // namespace skerrow
