#include "widgets/editor/note_header_component.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/common/chrome_icons.h"
#include "widgets/editor/note_link_rows.h"
#include "widgets/flow_layout.h"

#include <QDateTime>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

struct HeaderViewModel final : kit::ViewModel {};

QIcon iconOf(chrome::Icon icon, const QColor& color) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    chrome::paintIcon(p, icon, QRectF(4, 4, 24, 24), color);
    return QIcon(pm);
}

// The title's size and whether the style shows each text field even while it is empty.
struct StyleShape {
    double titleScale = 2.0;
    bool serif = false;
    bool centred = false;
    bool subtitle = false;
    bool author = false;
    bool abstractText = false;
};

StyleShape shapeOf(HeaderStyle style) {
    switch (style) {
    case HeaderStyle::minimal: return {1.6, false, false, false, false, false};
    case HeaderStyle::classic: return {2.0, true, true, true, false, false};
    case HeaderStyle::magazine: return {2.6, false, false, true, true, false};
    case HeaderStyle::newspaper: return {2.4, true, true, true, true, false};
    case HeaderStyle::academic: return {2.0, true, true, true, true, true};
    case HeaderStyle::creative: return {2.2, false, false, true, false, false};
    case HeaderStyle::defaultStyle: break;
    }
    return {};
}

QToolButton* chip(QWidget* parent, const QString& objectName) {
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // The body keeps the keyboard; a click on a chip does not take it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIconSize(QSize(14, 14));
    return b;
}

}  // namespace

NoteHeaderWidget::NoteHeaderWidget(QWidget* parent) : QWidget(parent), in_(std::make_shared<NoteHeaderInputs>()) {
    setObjectName(QStringLiteral("noteHeader"));
    setAccessibleName(localized(QStringLiteral("Note header"), QStringLiteral("笔记页眉")));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 20);
    layout_->setSpacing(4);
    top_ = new QWidget(this);
    top_->setFixedHeight(0);
    layout_->addWidget(top_);

    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("noteHeaderTitle"));
    title_->setFrame(false);
    title_->setAccessibleName(localized(QStringLiteral("Note title"), QStringLiteral("笔记标题")));
    title_->setPlaceholderText(localized(QStringLiteral("Untitled Note"), QStringLiteral("未命名笔记")));
    title_->setTextMargins(0, 0, 0, 0);
    title_->installEventFilter(this);
    layout_->addWidget(title_);

    const auto line = [this](const QString& name, const QString& en, const QString& zh) {
        auto* f = new QLineEdit(this);
        f->setObjectName(name);
        f->setFrame(false);
        f->setAccessibleName(localized(en, zh));
        f->setPlaceholderText(localized(en, zh));
        f->installEventFilter(this);
        layout_->addWidget(f);
        return f;
    };
    subtitle_ = line(QStringLiteral("noteHeaderSubtitle"), QStringLiteral("Subtitle"), QStringLiteral("副标题"));
    author_ = line(QStringLiteral("noteHeaderAuthor"), QStringLiteral("Author"), QStringLiteral("作者"));
    connect(subtitle_, &QLineEdit::editingFinished, this,
            [this] { commitField(subtitle_, fields_.subtitle, in_->subtitleChanged); });
    connect(author_, &QLineEdit::editingFinished, this,
            [this] { commitField(author_, fields_.authorLine, in_->authorLineChanged); });
    abstract_ = new QPlainTextEdit(this);
    abstract_->setObjectName(QStringLiteral("noteHeaderAbstract"));
    abstract_->setFrameShape(QFrame::NoFrame);
    abstract_->setAccessibleName(localized(QStringLiteral("Abstract"), QStringLiteral("摘要")));
    abstract_->setPlaceholderText(localized(QStringLiteral("Abstract"), QStringLiteral("摘要")));
    abstract_->setFixedHeight(72);
    abstract_->installEventFilter(this);
    layout_->addWidget(abstract_);

    auto* meta = new QWidget(this);
    meta->setObjectName(QStringLiteral("noteHeaderMeta"));
    auto* row = new FlowLayout(meta, 4);
    row->setContentsMargins(0, 0, 0, 0);
    date_ = chip(meta, QStringLiteral("noteHeaderDate"));
    connect(date_, &QToolButton::clicked, this, [this] {
        if (in_->pickDate) in_->pickDate(date_);
    });
    kind_ = new QLabel(meta);
    kind_->setObjectName(QStringLiteral("noteHeaderKind"));
    tags_ = chip(meta, QStringLiteral("noteHeaderTags"));
    connect(tags_, &QToolButton::clicked, this, [this] {
        if (in_->editTags) in_->editTags(tags_);
    });
    pin_ = chip(meta, QStringLiteral("noteHeaderPin"));
    pin_->setCheckable(true);
    connect(pin_, &QToolButton::clicked, this, [this] {
        pin_->setChecked(fields_.pinned);  // the node says what is pinned
        if (in_->togglePin) in_->togglePin();
    });
    hidden_ = chip(meta, QStringLiteral("noteHeaderHidden"));
    hidden_->setCheckable(true);
    connect(hidden_, &QToolButton::clicked, this, [this] {
        hidden_->setChecked(fields_.hidden);
        if (in_->toggleHidden) in_->toggleHidden();
    });
    lock_ = chip(meta, QStringLiteral("noteHeaderLock"));
    lock_->setCheckable(true);
    connect(lock_, &QToolButton::clicked, this, [this] {
        lock_->setChecked(fields_.hasNotePassword.value_or(false));
        if (in_->toggleLock) in_->toggleLock();
    });
    backlinks_ = chip(meta, QStringLiteral("noteHeaderBacklinks"));
    connect(backlinks_, &QToolButton::clicked, this, [this] {
        if (in_->openIncomingLinks) in_->openIncomingLinks();
    });
    for (QWidget* w : std::initializer_list<QWidget*>{date_, kind_, tags_, pin_, hidden_, lock_, backlinks_}) row->addWidget(w);
    layout_->addWidget(meta);
    setFields(fields_);
}

void NoteHeaderWidget::setInputs(std::shared_ptr<const NoteHeaderInputs> inputs) {
    in_ = inputs ? std::move(inputs) : std::make_shared<NoteHeaderInputs>();
    title_->setReadOnly(!in_->titleEditable);
    applyLook();
}

void NoteHeaderWidget::applyLook() {
    const QColor paper = QVcolorWithFallback(in_->paperColorHex, Qt::white);
    const QColor ink = QVgetHighContrastInkColor(paper);
    const QColor subtle = QVgetSubtleInkColor(paper);
    QColor faint = subtle;
    faint.setAlphaF(0.75f);
    QColor checked = subtle;
    checked.setAlphaF(0.12f);
    const StyleShape shape = shapeOf(fields_.headerStyle);
    const double size = in_->fontSize > 0 ? in_->fontSize : 16;
    const QString family = in_->fontFamily ? QStringLiteral("font-family:'%1';").arg(*in_->fontFamily)
                                           : (shape.serif ? QStringLiteral("font-family:serif;") : QString());
    top_->setFixedHeight(int(std::max(0.0, in_->topMargin)));
    title_->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;border:none;padding:0;%2font-size:%3px;font-weight:700;}")
                              .arg(ink.name(), family)
                              .arg(int(size * shape.titleScale)));
    const QString field = QStringLiteral("background:transparent;color:%1;border:none;padding:0;%2font-size:%3px;")
                              .arg(subtle.name(), family)
                              .arg(int(size * 1.05));
    subtitle_->setStyleSheet(QStringLiteral("QLineEdit{") + field + QStringLiteral("}"));
    author_->setStyleSheet(QStringLiteral("QLineEdit{") + field + QStringLiteral("font-style:italic;}"));
    abstract_->setStyleSheet(QStringLiteral("QPlainTextEdit{") + field + QStringLiteral("}"));
    const QString chipSheet = QStringLiteral("QToolButton{color:%1;border:none;border-radius:6px;padding:2px 6px;font-size:12px;}"
                                             "QToolButton:checked{background:%2;}"
                                             "QToolButton:hover{background:%2;}")
                                  .arg(faint.name(QColor::HexArgb), checked.name(QColor::HexArgb));
    for (QToolButton* b : {date_, tags_, pin_, hidden_, lock_, backlinks_}) b->setStyleSheet(chipSheet);
    kind_->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:12px;padding:2px 6px;}").arg(faint.name(QColor::HexArgb)));
    pin_->setIcon(iconOf(chrome::Icon::pushPin, subtle));
    lock_->setIcon(iconOf(chrome::Icon::lock, subtle));
    const Qt::Alignment align = shape.centred ? Qt::AlignHCenter : Qt::AlignLeft;
    const QString titleAlign = fields_.titleAlignment.value_or(QString());
    title_->setAlignment(titleAlign == QLatin1String("center")  ? Qt::AlignHCenter
                         : titleAlign == QLatin1String("right") ? Qt::AlignRight
                         : titleAlign.isEmpty()                 ? align
                                                                : Qt::AlignLeft);
    subtitle_->setAlignment(title_->alignment());
    author_->setAlignment(title_->alignment());
}

void NoteHeaderWidget::setFields(const NoteHeaderFields& fields) {
    fields_ = fields;
    fieldsSet_ = true;
    // What the user is typing stays until it is committed.
    if (!title_->hasFocus() && title_->text() != fields.title) title_->setText(fields.title);
    const StyleShape shape = shapeOf(fields.headerStyle);
    const auto fill = [](QLineEdit* f, const std::optional<QString>& v, bool shown) {
        if (!f->hasFocus() && f->text() != v.value_or(QString())) f->setText(v.value_or(QString()));
        f->setVisible(shown || !v.value_or(QString()).isEmpty());
    };
    fill(subtitle_, fields.subtitle, shape.subtitle);
    fill(author_, fields.authorLine, shape.author);
    if (!abstract_->hasFocus() && abstract_->toPlainText() != fields.abstractText.value_or(QString()))
        abstract_->setPlainText(fields.abstractText.value_or(QString()));
    abstract_->setVisible(shape.abstractText || !fields.abstractText.value_or(QString()).isEmpty());

    const std::optional<QDateTime> created =
        fields.createdAtMs > 0 ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(fields.createdAtMs)) : std::nullopt;
    date_->setText(created ? created->toString(QStringLiteral("yyyy-MM-dd")) : localized(QStringLiteral("Set date"), QStringLiteral("设置日期")));
    date_->setAccessibleName(localized(QStringLiteral("Creation date"), QStringLiteral("创建日期")) +
                             (created ? QStringLiteral(": ") + date_->text() : QString()));
    date_->setToolTip(localized(QStringLiteral("Change the creation date"), QStringLiteral("修改创建日期")));
    kind_->setText(noteKindLabel(fields.kind));
    kind_->setAccessibleName(localized(QStringLiteral("Kind"), QStringLiteral("类型")) + QStringLiteral(": ") + kind_->text());
    QStringList shown;
    for (const QString& t : fields.tags) shown << QLatin1Char('#') + t;
    tags_->setText(shown.isEmpty() ? localized(QStringLiteral("+ Tags"), QStringLiteral("+ 标签")) : shown.join(QLatin1Char(' ')));
    tags_->setAccessibleName(localized(QStringLiteral("Tags"), QStringLiteral("标签")) +
                             (shown.isEmpty() ? QString() : QStringLiteral(": ") + fields.tags.join(QStringLiteral(", "))));
    tags_->setToolTip(localized(QStringLiteral("Edit tags"), QStringLiteral("编辑标签")));
    pin_->setChecked(fields.pinned);
    pin_->setAccessibleName(localized(QStringLiteral("Pinned"), QStringLiteral("置顶")));
    pin_->setToolTip(fields.pinned ? localized(QStringLiteral("Unpin"), QStringLiteral("取消置顶"))
                                   : localized(QStringLiteral("Pin"), QStringLiteral("置顶")));
    hidden_->setChecked(fields.hidden);
    // The chip says what it does until the note is hidden, then that it is.
    hidden_->setText(fields.hidden ? localized(QStringLiteral("Hidden"), QStringLiteral("已隐藏"))
                                   : localized(QStringLiteral("Hide"), QStringLiteral("隐藏")));
    hidden_->setAccessibleName(localized(QStringLiteral("Hidden from lists"), QStringLiteral("在列表中隐藏")));
    hidden_->setToolTip(fields.hidden ? localized(QStringLiteral("Show in lists again"), QStringLiteral("在列表中显示"))
                                      : localized(QStringLiteral("Hide from lists"), QStringLiteral("在列表中隐藏")));
    const bool locked = fields.hasNotePassword.value_or(false);
    // Only a note of the vault can have a password of its own.
    lock_->setVisible(fields.hasNotePassword.has_value());
    lock_->setChecked(locked);
    lock_->setAccessibleName(localized(QStringLiteral("Note password"), QStringLiteral("笔记密码")));
    lock_->setToolTip(locked ? localized(QStringLiteral("Remove the note's password"), QStringLiteral("移除笔记密码"))
                             : localized(QStringLiteral("Lock with a password"), QStringLiteral("设置笔记密码")));
    backlinks_->setVisible(fields.backlinkCount > 0);
    backlinks_->setText(QStringLiteral("↩ %1").arg(fields.backlinkCount));
    backlinks_->setAccessibleName(noteBacklinkCountText(fields.backlinkCount));
    backlinks_->setToolTip(backlinks_->accessibleName());
    applyLook();
    // The block's height follows what is shown.
    updateGeometry();
    adjustSize();
}

QWidget* NoteHeaderWidget::activeField() const {
    for (QWidget* f : std::initializer_list<QWidget*>{title_, subtitle_, author_, abstract_})
        if (f->hasFocus()) return f;
    return nullptr;
}

void NoteHeaderWidget::focusTitleAtEnd() {
    if (title_->isReadOnly()) return;
    title_->setFocus(Qt::OtherFocusReason);
    title_->setCursorPosition(int(title_->text().size()));
}

void NoteHeaderWidget::commitTitle() {
    const QString next = title_->text().trimmed();
    if (next.isEmpty()) {
        title_->setText(fields_.title);  // an empty title renames nothing
        return;
    }
    if (next == fields_.title || title_->isReadOnly()) return;
    if (in_->titleChanged) in_->titleChanged(next);
}

void NoteHeaderWidget::commitField(QLineEdit* field, const std::optional<QString>& old, const std::function<void(const QString&)>& out) {
    const QString next = field->text().trimmed();
    if (next == old.value_or(QString()).trimmed()) return;
    if (out) out(next);
}

bool NoteHeaderWidget::eventFilter(QObject* watched, QEvent* event) {
    const bool field = watched == title_ || watched == subtitle_ || watched == author_ || watched == abstract_;
    if (!field) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        if (in_->fieldFocused) in_->fieldFocused();
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == title_) commitTitle();
        if (watched == abstract_) {
            const QString next = abstract_->toPlainText().trimmed();
            if (next != fields_.abstractText.value_or(QString()).trimmed() && in_->abstractChanged) in_->abstractChanged(next);
        }
    } else if (event->type() == QEvent::ShortcutOverride && watched == title_) {
        // Enter and Escape end the title's edit before any shortcut of the window sees them.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) event->accept();
    } else if (event->type() == QEvent::KeyPress && watched != abstract_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            if (watched == title_) commitTitle();
            if (in_->leaveIntoBody) in_->leaveIntoBody();
            return true;
        }
        if (key == Qt::Key_Escape && watched == title_) {
            title_->setText(fields_.title);
            if (in_->leaveIntoBody) in_->leaveIntoBody();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- builder ----

NoteHeaderComponentBuilder::NoteHeaderComponentBuilder(NoteHeaderInputs inputs)
    : in_(std::make_shared<const NoteHeaderInputs>(std::move(inputs))) {}

void NoteHeaderComponentBuilder::setInputs(NoteHeaderInputs inputs) {
    in_ = std::make_shared<const NoteHeaderInputs>(std::move(inputs));
    if (widget_) widget_->setInputs(in_);
}

std::unique_ptr<kit::ViewModel> NoteHeaderComponentBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    if (!dynamic_cast<const NoteHeaderNode*>(node.get())) return nullptr;
    auto vm = std::make_unique<HeaderViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    return vm;
}

std::unique_ptr<kit::BlockComponent> NoteHeaderComponentBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    if (!dynamic_cast<HeaderViewModel*>(&vm) || !context.widgetForKey) return nullptr;
    auto* widget = qobject_cast<NoteHeaderWidget*>(context.widgetForKey(QStringLiteral("note_header"), [] { return new NoteHeaderWidget(); }));
    if (!widget) return nullptr;
    widget->setInputs(in_);
    widget->setFields(static_cast<const NoteHeaderNode&>(*vm.node).fields());
    widget_ = widget;
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, widget, false);
}

void NoteHeaderComponentBuilder::focusTitleAtEnd() {
    if (widget_) widget_->focusTitleAtEnd();
}

QWidget* NoteHeaderComponentBuilder::getActiveFieldController() const { return widget_ ? widget_->activeField() : nullptr; }

}  // namespace skerrow
