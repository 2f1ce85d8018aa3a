#include "widgets/blocks/collapsible_block.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "utils/log.h"
#include "widgets/blocks/block_icons.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>

namespace skerrow::rich {

namespace {

constexpr double kAccent = 4;
constexpr double kToggle = 32;
constexpr double kBodyIndent = 30;
constexpr double kFieldPad = 6;
constexpr double kDragSlop = 14;

struct CollapsibleViewModel : kit::ViewModel {};

const QString kTag = QStringLiteral("CBB-COMMIT");

QString rgba(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString fieldStyleSheet(const QColor& ink) {
    return QStringLiteral(
               "QPlainTextEdit,QPlainTextEdit:focus{background:transparent;border:none;border-radius:0;"
               "padding:0;margin:0;color:%1;selection-background-color:%2;}")
        .arg(rgba(ink), rgba(withOpacity(ink, 0.25)));
}

}  // namespace

// ---- node copies and requests ----

std::shared_ptr<const QVCollapsibleBlockNode> collapsibleCopyWith(const QVCollapsibleBlockNode& node,
                                                                const std::optional<kit::AttributedText>& title,
                                                                const std::optional<kit::AttributedText>& content,
                                                                bool expanded) {
    QVariantMap meta = node.metadata();
    if (title) meta.insert(QStringLiteral("title"), title->text());
    if (content) meta.insert(QStringLiteral("content"), content->text());
    meta.insert(QStringLiteral("isExpanded"), expanded);
    return QVCollapsibleBlockNode::create(node.id(), title.value_or(node.titleText()), content.value_or(node.contentText()),
                                          expanded, std::move(meta));
}

std::optional<kit::EditCommand> qvCollapsibleBlockRequestHandler(const kit::EditRequest& request, const kit::EditContext&) {
    const auto* custom = std::get_if<std::shared_ptr<const kit::CustomEditRequest>>(&request);
    if (!custom || !*custom) return std::nullopt;
    if (const auto* t = dynamic_cast<const QVToggleCollapsibleBlockRequest*>(custom->get())) {
        const QString id = t->nodeId;
        return [id](kit::EditContext& c) {
            const auto* node = dynamic_cast<const QVCollapsibleBlockNode*>(c.document.nodeById(id).get());
            if (!node) return;  // gone or of another kind: nothing changes
            c.document.replaceNode(collapsibleCopyWith(*node, std::nullopt, std::nullopt, !node->isExpanded()));
        };
    }
    if (const auto* u = dynamic_cast<const QVUpdateCollapsibleBlockTextRequest*>(custom->get())) {
        const QString id = u->nodeId;
        std::optional<kit::AttributedText> title, content;
        if (u->title) title = kit::AttributedText(*u->title);
        if (u->content) content = kit::AttributedText(*u->content);
        return [id, title, content](kit::EditContext& c) {
            const auto* node = dynamic_cast<const QVCollapsibleBlockNode*>(c.document.nodeById(id).get());
            if (!node) return;
            c.document.replaceNode(collapsibleCopyWith(*node, title, content, node->isExpanded()));
        };
    }
    return std::nullopt;
}

// ---- the widget ----

CollapsibleBlockWidget::CollapsibleBlockWidget(QWidget* parent)
    : QWidget(parent), toggle_(new QToolButton(this)), title_(new QPlainTextEdit(this)), content_(new QPlainTextEdit(this)) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    toggle_->setAutoRaise(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setFocusPolicy(Qt::NoFocus);
    toggle_->setFixedSize(int(kToggle), int(kToggle));
    toggle_->setAccessibleName(localizedOrEnglish(QStringLiteral("Fold or unfold"), QStringLiteral("折叠或展开")));
    toggle_->setToolTip(toggle_->accessibleName());
    toggle_->installEventFilter(this);
    connect(toggle_, &QToolButton::clicked, this, [this] { toggle(); });
    for (QPlainTextEdit* f : {title_, content_}) {
        f->setFrameShape(QFrame::NoFrame);
        f->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        f->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        f->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        f->setContextMenuPolicy(Qt::CustomContextMenu);
        f->document()->setDocumentMargin(0);
        f->setCursorWidth(2);
        f->installEventFilter(this);
        f->viewport()->installEventFilter(this);
        QPalette p = f->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        f->setPalette(p);
        f->viewport()->setAutoFillBackground(false);
        connect(f, &QPlainTextEdit::customContextMenuRequested, this,
                [this, f](const QPoint& pos) { showFieldMenu(f, f->viewport()->mapToGlobal(pos)); });
    }
    title_->setAccessibleName(localizedOrEnglish(QStringLiteral("Collapsible block title"), QStringLiteral("折叠块标题")));
    content_->setAccessibleName(localizedOrEnglish(QStringLiteral("Collapsible block content"), QStringLiteral("折叠块内容")));
    title_->setPlaceholderText(localizedOrEnglish(QStringLiteral("Click to edit title"), QStringLiteral("点击编辑标题")));
    content_->setPlaceholderText(localizedOrEnglish(QStringLiteral("Enter content here..."), QStringLiteral("在此处输入内容...")));
    connect(title_, &QPlainTextEdit::textChanged, this, [this] {
        if (seeding_) return;
        newlyInserted_ = false;
        record(title_->toPlainText(), std::nullopt);
        place();
    });
    connect(content_, &QPlainTextEdit::textChanged, this, [this] {
        if (seeding_) return;
        record(std::nullopt, content_->toPlainText());
        place();
    });
}

CollapsibleBlockWidget::~CollapsibleBlockWidget() {
    *alive_ = false;
    if (menu_) menu_->close();
    commit_.stop();
    // Edits still pending go out once, without retry.
    if (node_ && env_ && env_->editor &&
        (node_->titleText().text() != title_->toPlainText() || node_->contentText().text() != content_->toPlainText())) {
        pendingTitle_ = title_->toPlainText();
        pendingContent_ = content_->toPlainText();
        flush();
    }
}

QFont CollapsibleBlockWidget::baseFont() const {
    QFont f(env_ && !env_->fontFamily.isEmpty() ? env_->fontFamily : font().family());
    f.setPixelSize(int(env_ ? env_->fontSize : 16));
    return f;
}

void CollapsibleBlockWidget::setNode(std::shared_ptr<const QVCollapsibleBlockNode> node, NoteBlockEnvironmentPtr env) {
    const bool first = !node_;
    node_ = std::move(node);
    env_ = std::move(env);
    expanded_ = node_->isExpanded();
    QFont body = baseFont();
    QFont heading = body;
    heading.setWeight(QFont::DemiBold);
    title_->setFont(heading);
    content_->setFont(body);
    QPalette p = title_->palette();
    p.setColor(QPalette::Text, env_->ink);
    p.setColor(QPalette::PlaceholderText, withOpacity(env_->ink, 0.35));
    title_->setPalette(p);
    content_->setPalette(p);
    // The fields are one-line high: the application's padded, framed input style would leave
    // them no room for a line. A widget's own sheet wins over the application's.
    const QString sheet = fieldStyleSheet(env_->ink);
    for (QPlainTextEdit* f : {title_, content_})
        if (f->styleSheet() != sheet) f->setStyleSheet(sheet);
    seeding_ = true;
    // A focused field is never overwritten: its pending text wins at the next flush.
    if (!title_->hasFocus() && title_->toPlainText() != node_->titleText().text()) title_->setPlainText(node_->titleText().text());
    if (!content_->hasFocus() && content_->toPlainText() != node_->contentText().text())
        content_->setPlainText(node_->contentText().text());
    seeding_ = false;
    if (first) {
        newlyInserted_ = expanded_ && node_->titleText().text().isEmpty() && node_->contentText().text().isEmpty();
        if (newlyInserted_) focusTitleWhenShown(20);
    }
    place();
    update();
}

void CollapsibleBlockWidget::focusTitleWhenShown(int tries) {
    // The view shows the block's widget once it has placed it.
    QTimer::singleShot(0, this, [this, tries] {
        if (!newlyInserted_) return;
        if (title_->isVisible()) title_->setFocus();
        else if (tries > 0) focusTitleWhenShown(tries - 1);
    });
}

double CollapsibleBlockWidget::fieldHeight(const QPlainTextEdit* field, int width) const {
    const QFont f = field->font();
    const QFontMetricsF fm(f);
    int lines = 0;
    const QStringList paragraphs = field->toPlainText().split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        QTextLayout layout(para, f);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int n = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(10, width));
            ++n;
        }
        layout.endLayout();
        lines += std::max(1, n);
    }
    // Whole pixels: a line cut short by a fraction loses its descenders.
    return std::ceil(std::max(1, lines) * fm.lineSpacing()) + 2 * kFieldPad;
}

int CollapsibleBlockWidget::heightForWidth(int width) const {
    const double m = env_ ? env_->cardMargin() : 6;
    const int fieldW = int(width - kAccent - kToggle - 8);
    double h = std::max(kToggle, fieldHeight(title_, fieldW));
    if (expanded_) h += 1 + fieldHeight(content_, int(width - kAccent - kBodyIndent - 8));
    h += 2;  // the frame
    const double total = h + 2 * m;
    return int(std::ceil(total));
}

void CollapsibleBlockWidget::place() {
    const double m = env_ ? env_->cardMargin() : 6;
    const int w = width();
    const int fieldW = int(w - kAccent - kToggle - 8);
    const double titleH = std::max(kToggle, fieldHeight(title_, fieldW));
    const double top = m + 1;
    toggle_->move(int(kAccent + 1), int(top + (std::min(titleH, kToggle * 1.5) - kToggle) / 2));
    title_->setGeometry(int(kAccent + kToggle), int(top + kFieldPad), fieldW, int(titleH - 2 * kFieldPad));
    content_->setVisible(expanded_);
    if (expanded_) {
        const double bodyH = fieldHeight(content_, int(w - kAccent - kBodyIndent - 8));
        content_->setGeometry(int(kAccent + kBodyIndent), int(top + titleH + 1 + kFieldPad),
                              int(w - kAccent - kBodyIndent - 8), int(bodyH - 2 * kFieldPad));
    }
    const int h = heightForWidth(w);
    if (h != lastHeight_) {
        lastHeight_ = h;
        emit heightChanged();
    }
    toggle_->update();
    update();
}

void CollapsibleBlockWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CollapsibleBlockWidget::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void CollapsibleBlockWidget::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void CollapsibleBlockWidget::paintEvent(QPaintEvent*) {
    if (!env_) return;
    const QColor ink = env_->ink;
    const double m = env_->cardMargin();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, m + 0.5, -0.5, -m - 0.5);
    QPainterPath frame;
    frame.addRoundedRect(box, 8, 8);
    p.fillPath(frame, env_->paper);
    p.save();
    p.setClipPath(frame);
    const bool focused = title_->hasFocus() || content_->hasFocus();
    const double titleH = title_->height() + 2 * kFieldPad;
    p.fillRect(QRectF(box.left(), box.top(), box.width(), std::max(kToggle, titleH)), withOpacity(ink, 0.035));
    if (expanded_) p.fillRect(QRectF(box.left(), box.top() + std::max(kToggle, titleH), box.width(), 1), withOpacity(ink, 0.10));
    p.fillRect(QRectF(box.left(), box.top(), kAccent, box.height()), withOpacity(ink, focused ? 0.25 : 0.12));
    p.restore();
    p.setPen(QPen(withOpacity(ink, focused ? 0.30 : hovered_ ? 0.22 : 0.18), 1));
    p.drawPath(frame);
    // The chevron: down when unfolded, turned by -1.57 when folded.
    const bool selected = env_->composer && env_->composer->selection() && node_ &&
                          (env_->composer->selection()->base.nodeId == node_->id() ||
                           env_->composer->selection()->extent.nodeId == node_->id());
    const QRectF icon = QRectF(toggle_->geometry()).adjusted(6, 6, -6, -6);
    p.save();
    p.translate(icon.center());
    if (!expanded_) p.rotate(-1.57 * 57.29577951308232);  // -1.57 radians
    p.translate(-icon.center());
    paintBlockIcon(p, BlockIcon::chevronDown, icon, withOpacity(ink, selected ? 0.70 : hovered_ ? 0.50 : 0.35));
    p.restore();
}

bool CollapsibleBlockWidget::composing() const { return titleComposing_ || contentComposing_; }

void CollapsibleBlockWidget::record(std::optional<QString> title, std::optional<QString> content) {
    if (title) pendingTitle_ = std::move(title);
    if (content) pendingContent_ = std::move(content);
    scheduleCommit();
}

void CollapsibleBlockWidget::scheduleCommit() {
    std::weak_ptr<bool> alive = alive_;
    commit_.start(kCommitDelayMs, [this, alive] {
        const auto a = alive.lock();
        if (!a || !*a || !hasPendingEdits()) return;
        // Never in the middle of a composition: wait for it to end.
        if (composing()) {
            scheduleCommit();
            return;
        }
        if (!flush()) scheduleFlushRetry();
    });
}

bool CollapsibleBlockWidget::flush() {
    if (!hasPendingEdits()) {
        retries_ = 0;
        return true;
    }
    if (!env_ || !env_->editor || !node_) return false;
    try {
        env_->editor->execute(std::make_shared<QVUpdateCollapsibleBlockTextRequest>(node_->id(), pendingTitle_, pendingContent_));
    } catch (const std::exception& e) {
        log::error(kTag, QStringLiteral("execute failed nodeId=%1 titleLen=%2 contentLen=%3 err=%4")
                             .arg(node_->id())
                             .arg(pendingTitle_ ? pendingTitle_->size() : -1)
                             .arg(pendingContent_ ? pendingContent_->size() : -1)
                             .arg(QString::fromUtf8(e.what())));
        return false;
    }
    if (env_->anchorSelection) env_->anchorSelection(node_->id(), content_->hasFocus());
    pendingTitle_.reset();
    pendingContent_.reset();
    retries_ = 0;
    return true;
}

void CollapsibleBlockWidget::scheduleFlushRetry() {
    if (flushScheduled_) return;
    flushScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        flushScheduled_ = false;
        if (flush()) return;
        ++retries_;
        if (retries_ <= kMaxFlushRetries) scheduleFlushRetry();
    });
}

void CollapsibleBlockWidget::toggle() {
    expanded_ = !expanded_;
    place();
    if (env_ && env_->editor && node_) {
        try {
            env_->editor->execute(std::make_shared<QVToggleCollapsibleBlockRequest>(node_->id()));
        } catch (const std::exception& e) {
            log::swallowed(kTag, QStringLiteral("toggling"), e);
        }
    }
    QTimer::singleShot(0, this, [this] { (expanded_ ? content_ : title_)->setFocus(); });
}

void CollapsibleBlockWidget::focusChanged() {
    const bool any = title_->hasFocus() || content_->hasFocus();
    if (!any && !menu_) {
        // Leaving the fields writes what they hold at once.
        if (node_ && (title_->toPlainText() != node_->titleText().text() || content_->toPlainText() != node_->contentText().text())) {
            pendingTitle_ = title_->toPlainText();
            pendingContent_ = content_->toPlainText();
        }
        commit_.stop();
        if (!flush()) scheduleFlushRetry();
    }
    update();
}

bool CollapsibleBlockWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == toggle_) {
        const auto* me = dynamic_cast<QMouseEvent*>(event);
        if (!me) return false;
        if (event->type() == QEvent::MouseButtonPress) {
            togglePress_ = me->globalPosition();
            toggleMoved_ = false;
        } else if (event->type() == QEvent::MouseMove && togglePress_) {
            if (QLineF(*togglePress_, me->globalPosition()).length() > kDragSlop) toggleMoved_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const bool drop = toggleMoved_;
            togglePress_.reset();
            toggleMoved_ = false;
            if (drop) {
                toggle_->setDown(false);
                return true;  // a drag is no click
            }
        }
        return false;
    }
    QPlainTextEdit* field = watched == title_ || watched == title_->viewport()     ? title_
                            : watched == content_ || watched == content_->viewport() ? content_
                                                                                     : nullptr;
    if (!field) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (env_ && env_->anchorSelection && node_) env_->anchorSelection(node_->id(), field == content_);
        update();
        break;
    case QEvent::FocusOut:
        QTimer::singleShot(0, this, [this] { focusChanged(); });
        break;
    case QEvent::InputMethod: {
        const bool now = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        (field == title_ ? titleComposing_ : contentComposing_) = now;
        break;
    }
    case QEvent::KeyPress:
        if (field == title_) {
            auto* k = static_cast<QKeyEvent*>(event);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
                if (!expanded_) toggle();
                content_->setFocus();
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CollapsibleBlockWidget::showFieldMenu(QPlainTextEdit* field, const QPoint& globalPos) {
    if (menu_) menu_->close();
    const QTextCursor c = field->textCursor();
    const bool hasSelection = c.hasSelection();
    // The range as it is now; applied to the text as it is when an entry is chosen.
    const int start = hasSelection ? c.selectionStart() : int(field->toPlainText().size());
    const int end = hasSelection ? c.selectionEnd() : int(field->toPlainText().size());
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu_ = menu;
    auto clamped = [field, start, end] {
        const int n = int(field->toPlainText().size());
        return std::make_pair(std::clamp(start, 0, n), std::clamp(end, 0, n));
    };
    auto select = [field](int from, int to) {
        QTextCursor cur = field->textCursor();
        cur.setPosition(from);
        cur.setPosition(to, QTextCursor::KeepAnchor);
        return cur;
    };
    auto entry = [menu](const QString& en, const QString& zh, auto&& act) {
        QAction* a = menu->addAction(localizedOrEnglish(en, zh));
        QObject::connect(a, &QAction::triggered, menu, act);
    };
    if (hasSelection) {
        entry(QStringLiteral("Cut"), QStringLiteral("剪切"), [field, clamped, select] {
            const auto [a, b] = clamped();
            QTextCursor cur = select(a, b);
            QApplication::clipboard()->setText(cur.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
            cur.removeSelectedText();
            field->setTextCursor(cur);
            field->setFocus();
        });
        entry(QStringLiteral("Copy"), QStringLiteral("复制"), [field, clamped, select] {
            const auto [a, b] = clamped();
            QApplication::clipboard()->setText(select(a, b).selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
            field->setFocus();
        });
    }
    entry(QStringLiteral("Paste"), QStringLiteral("粘贴"), [field, clamped, select] {
        const QString text = QApplication::clipboard()->text();
        field->setFocus();
        if (text.isEmpty()) return;
        const auto [a, b] = clamped();
        QTextCursor cur = select(a, b);
        cur.insertText(text);
        field->setTextCursor(cur);
    });
    if (!field->toPlainText().isEmpty())
        entry(QStringLiteral("Select All"), QStringLiteral("全选"), [field] {
            field->setFocus();
            field->selectAll();
        });
    connect(menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, [this] { focusChanged(); }); });
    menu->popup(globalPos);
}

// ---- builder ----

std::unique_ptr<kit::ViewModel> CollapsibleBlockBuilder::createViewModel(const kit::BuildContext& context, const kit::NodePtr& node) {
    if (!dynamic_cast<const QVCollapsibleBlockNode*>(node.get())) return nullptr;
    auto vm = std::make_unique<CollapsibleViewModel>();
    vm->nodeId = node->id();
    vm->node = node;
    vm->style = context.styleSheet.resolve(context.document, *node);
    return vm;
}

std::unique_ptr<kit::BlockComponent> CollapsibleBlockBuilder::createComponent(const kit::BuildContext& context, kit::ViewModel& vm) {
    if (!dynamic_cast<CollapsibleViewModel*>(&vm) || !context.widgetForKey) return nullptr;
    auto node = std::static_pointer_cast<const QVCollapsibleBlockNode>(vm.node);
    auto env = env_;
    const QString id = vm.nodeId;
    QWidget* w = context.widgetForKey(QStringLiteral("cbb_") + id, [] { return new CollapsibleBlockWidget(); });
    auto* widget = qobject_cast<CollapsibleBlockWidget*>(w);
    if (!widget) return nullptr;
    widget->disconnect(widget, &CollapsibleBlockWidget::heightChanged, nullptr, nullptr);
    QObject::connect(widget, &CollapsibleBlockWidget::heightChanged, widget, [env, id] {
        if (env->refreshBlock) env->refreshBlock(id);
    });
    widget->setNode(node, env_);
    return std::make_unique<kit::HostedWidgetComponent>(vm.style, widget, false);
}

}  // namespace skerrow::rich
