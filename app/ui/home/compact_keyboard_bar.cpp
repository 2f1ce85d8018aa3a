#include "ui/home/compact_keyboard_bar.h"

#include "config/s.h"
#include "ui/editor_pane/editor_pane.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/insert_menu_items.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QString rgba(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c.name(QColor::HexArgb);
}

void undoIn(EditorPane* p) {
    if (!p) return;
    if (p->isWysiwyg()) p->controller().undo();
    else if (QPlainTextEdit* s = p->sourceEdit()) s->undo();
}

void redoIn(EditorPane* p) {
    if (!p) return;
    if (p->isWysiwyg()) p->controller().redo();
    else if (QPlainTextEdit* s = p->sourceEdit()) s->redo();
}

// The sheet's frame: the paper, rounded top corners and a drag handle above the content.
// A scroll area that asks for the height of what it holds, so a sheet opens as tall as its rows
// (up to the window's cap) rather than at the scroll area's small default.
class FittingScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        QSize s = QScrollArea::sizeHint();
        if (const QWidget* w = widget()) s.setHeight(w->sizeHint().height() + 2 * frameWidth());
        return s;
    }
};

QWidget* sheetFrame(const QColor& paper, const QColor& ink, const QString& name, QVBoxLayout*& body) {
    auto* sheet = new QFrame;
    sheet->setObjectName(name);
    sheet->setAttribute(Qt::WA_StyledBackground, true);
    sheet->setStyleSheet(QStringLiteral("#%1 { background: %2; border-top-left-radius: 20px; border-top-right-radius: 20px; }")
                             .arg(name, paper.name()));
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(12, 8, 12, 8);
    auto* handle = new QFrame(sheet);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(rgba(ink, 0.25)));
    col->addWidget(handle, 0, Qt::AlignHCenter);
    auto* scroll = new FittingScrollArea(sheet);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(name);
    auto* inner = new QWidget;
    inner->setObjectName(name + QStringLiteral("Body"));
    inner->setStyleSheet(QStringLiteral("#%1Body { background: transparent; }").arg(name));
    body = new QVBoxLayout(inner);
    body->setContentsMargins(0, 4, 0, 0);
    scroll->setWidget(inner);
    col->addWidget(scroll, 1);
    return sheet;
}

}  // namespace

CompactBottomBar compactBottomBar(bool compact, bool chatPanelOpen, bool canvasMode, int keyboardInset) {
    if (!compact || chatPanelOpen) return CompactBottomBar::none;
    if (canvasMode) return CompactBottomBar::canvas;
    return keyboardInset > 0 ? CompactBottomBar::keyboard : CompactBottomBar::none;
}

CompactKeyboardBar::CompactKeyboardBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("compactKeyboardBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(kHeight);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    build();
    if (parent) parent->installEventFilter(this);
}

void CompactKeyboardBar::setKeyboardInset(int inset) {
    inset_ = std::max(0, inset);
    place();
}

void CompactKeyboardBar::place() {
    if (!parentWidget()) return;
    setGeometry(0, parentWidget()->height() - inset_ - kHeight, parentWidget()->width(), kHeight);
    raise();
}

bool CompactKeyboardBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

EditorPane* CompactKeyboardBar::target() const { return pane_.data(); }

QColor CompactKeyboardBar::ink() const { return QVgetHighContrastInkColor(paper_.isValid() ? paper_ : palette().color(QPalette::Base)); }

QToolButton* CompactKeyboardBar::button(const QString& name) const {
    const auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void CompactKeyboardBar::setTarget(EditorPane* pane, QColor paper, bool landscape) {
    pane_ = pane;
    paper_ = paper;
    landscape_ = landscape;
    build();
}

void CompactKeyboardBar::retranslate() { build(); }

void CompactKeyboardBar::build() {
    if (row_) {
        row_->hide();
        row_->deleteLater();
    }
    buttons_.clear();
    const QColor paper = paper_.isValid() ? paper_ : palette().color(QPalette::Base);
    const QColor ink = this->ink();
    setStyleSheet(QStringLiteral("#compactKeyboardBar { background: %1; border-top: 0.5px solid %2; }")
                      .arg(paper.name(), rgba(ink, 0.10)));
    row_ = new QWidget(this);
    layout()->addWidget(row_);
    auto* h = new QHBoxLayout(row_);
    h->setContentsMargins(4, 0, 4, 0);
    h->setSpacing(0);
    const bool on = pane_ != nullptr;
    const auto add = [&](const QString& name, const QString& glyph, const QString& tip, std::function<void()> run,
                         bool enabled) {
        auto* b = new QToolButton(row_);
        b->setObjectName(QStringLiteral("kb_") + name);
        b->setText(glyph);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);  // a tap must not take the keyboard from the editor
        b->setEnabled(enabled);
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; padding: 8px 10px; border-radius: 6px; }"
                                        "QToolButton:pressed { background: %2; }")
                             .arg(rgba(ink, 0.78), rgba(ink, 0.10)));
        connect(b, &QToolButton::clicked, this, [run = std::move(run)] {
            if (run) run();
        });
        h->addWidget(b);
        buttons_[name] = b;
        return b;
    };
    const auto separator = [&] {
        auto* line = new QFrame(row_);
        line->setFixedSize(1, 20);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(ink, 0.15)));
        h->addWidget(line);
    };
    const QPointer<EditorPane> pane = pane_;
    const auto format = [pane](const char* word) {
        return [pane, word] {
            if (pane) pane->formatDispatch().dispatchFormat(QString::fromLatin1(word));
        };
    };
    add(QStringLiteral("heading"), QStringLiteral("T"), tr2("Heading", "标题"), [this] { showHeadingSheet(); }, on);
    separator();
    add(QStringLiteral("bullet"), QStringLiteral("•"), tr2("Bullet List", "无序列表"), format("bullet"), on);
    add(QStringLiteral("ordered"), QStringLiteral("1."), tr2("Numbered List", "有序列表"), format("ordered"), on);
    add(QStringLiteral("task"), QStringLiteral("☑"), tr2("Task List", "任务列表"), format("task"), on);
    add(QStringLiteral("quote"), QStringLiteral("❝"), tr2("Blockquote", "引用"), format("quote"), on);
    separator();
    add(QStringLiteral("insert"), QStringLiteral("⊕"), tr2("Insert", "插入"), [this] { showInsertSheet(); }, on);
    if (landscape_) {
        separator();
        add(QStringLiteral("undo"), QStringLiteral("↶"), tr2("Undo", "撤销"), [pane] { undoIn(pane); }, on);
        add(QStringLiteral("redo"), QStringLiteral("↷"), tr2("Redo", "重做"), [pane] { redoIn(pane); }, on);
        add(QStringLiteral("find"), QStringLiteral("⌕"), tr2("Find", "查找"), [pane] {
            if (pane) pane->activateSearchBar();
        }, on);
    }
    add(QStringLiteral("more"), QStringLiteral("⋯"), tr2("More", "更多"), [this] { showMoreSheet(); }, on);
    h->addStretch(1);
    QToolButton* hide = add(QStringLiteral("hideKeyboard"), QStringLiteral("⌨"), tr2("Hide Keyboard", "收起键盘"), [] {
        // The keyboard goes with the focus of the field it serves.
        if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    }, true);
    hide->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; padding: 8px 14px; border-radius: 6px; }")
                            .arg(ink.name()));
    row_->show();
}

namespace {

// Rows added to a shown sheet show themselves on the next turn of the event loop and count for
// nothing in its size until then: the sheet is placed now and again once they show.
void placeWhenShown(ModalOverlay* overlay) {
    overlay->updatePlacement();
    QTimer::singleShot(0, overlay, [overlay] { overlay->updatePlacement(); });
}

}  // namespace

ModalOverlay* CompactKeyboardBar::openSheet(QWidget* panel) {
    QWidget* host = window();
    auto* overlay = new ModalOverlay(host, panel);
    overlay->setPlacement([](const QSize& area, const QWidget& p) {
        // The rows sit inside a scroll area, which does not tell its parent when they change.
        for (QScrollArea* scroll : p.findChildren<QScrollArea*>()) scroll->updateGeometry();
        if (QLayout* l = p.layout()) l->invalidate();
        const int h = std::min(area.height() * 3 / 4, p.sizeHint().height());
        return QRect(0, area.height() - h, area.width(), h);
    });
    return overlay;
}

ModalOverlay* CompactKeyboardBar::showHeadingSheet() {
    if (!pane_) return nullptr;
    const QColor paper = paper_.isValid() ? paper_ : palette().color(QPalette::Base);
    const QColor ink = this->ink();
    QVBoxLayout* body = nullptr;
    QWidget* sheet = sheetFrame(paper, ink, QStringLiteral("kbHeadingSheet"), body);
    ModalOverlay* overlay = openSheet(sheet);
    const QPointer<EditorPane> pane = pane_;
    const QPointer<ModalOverlay> guard = overlay;
    const auto row = [&](const QString& name, const QString& badgeText, const QString& title, int px, QFont::Weight weight,
                         int level) {
        auto* b = new QToolButton(sheet);
        b->setObjectName(name);
        b->setAccessibleName(title);
        b->setToolTip(title);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(44);
        auto* h = new QHBoxLayout(b);
        h->setContentsMargins(8, 4, 8, 4);
        auto* badge = new QLabel(badgeText, b);
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; font-weight: bold;")
                                 .arg(rgba(ink, 0.08), ink.name()));
        auto* label = new QLabel(title, b);
        label->setObjectName(QStringLiteral("title"));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = label->font();
        f.setPixelSize(px);
        f.setWeight(weight);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
        h->addWidget(badge);
        h->addWidget(label, 1);
        connect(b, &QToolButton::clicked, sheet, [guard, pane, level] {
            if (guard) guard->dismiss();
            if (pane) pane->formatDispatch().setHeading(level);
        });
        body->addWidget(b);
    };
    for (int n = 1; n <= 6; ++n)
        row(QStringLiteral("heading_%1").arg(n), QStringLiteral("H%1").arg(n), tr2("Heading %1", "标题 %1").arg(n), 22 - 2 * n,
            n <= 2 ? QFont::Bold : QFont::DemiBold, n);
    auto* divider = new QFrame(sheet);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(ink, 0.12)));
    body->addWidget(divider);
    row(QStringLiteral("clearHeading"), QStringLiteral("T"), tr2("Clear Heading", "清除标题"), 14, QFont::Normal, 0);
    body->addSpacing(8);
    placeWhenShown(overlay);
    return overlay;
}

std::vector<CompactKeyboardBar::SheetItem> CompactKeyboardBar::insertItems() const {
    std::vector<SheetItem> items;
    if (!pane_) return items;
    const InsertMenuActions actions = pane_->formatDispatch().insertMenuActions();
    const QPointer<EditorPane> pane = pane_;
    for (const InsertMenuItem& item : kInsertMenuItems) {
        std::function<void()> run = actions.forId(QString::fromLatin1(item.id));
        // The pane's own actions, kept only while the pane lives.
        items.push_back({QString::fromUtf8(item.icon), item.label(), [pane, run] {
                             if (pane && run) run();
                         }});
    }
    return items;
}

std::vector<CompactKeyboardBar::SheetItem> CompactKeyboardBar::moreItems() const {
    const QPointer<EditorPane> pane = pane_;
    return {
        {QStringLiteral("📋"), tr2("Paste", "粘贴"), [pane] {
             if (pane && pane->isWysiwyg()) pane->controller().paste();
         }},
        {QStringLiteral("≡"), tr2("Paste Plain Text", "粘贴纯文本"), [pane] {
             if (pane && pane->isWysiwyg()) pane->controller().pasteAsPlainText();
         }},
        {QStringLiteral("↶"), tr2("Undo", "撤销"), [pane] { undoIn(pane); }},
        {QStringLiteral("↷"), tr2("Redo", "重做"), [pane] { redoIn(pane); }},
        {QStringLiteral("⌕"), tr2("Find", "查找"), [pane] {
             if (pane) pane->activateSearchBar();
         }},
        {QStringLiteral("❐"), tr2("Copy All", "复制全文"), [pane] {
             if (pane) QApplication::clipboard()->setText(pane->text());
         }},
        {QStringLiteral("◷"), tr2("Version History", "版本历史"), [pane] {
             if (pane) pane->showHistoryDialog();
         }},
    };
}

ModalOverlay* CompactKeyboardBar::showInsertSheet() {
    if (!pane_) return nullptr;
    return showGridSheet(insertItems(), QStringLiteral("kbInsertSheet"));
}

ModalOverlay* CompactKeyboardBar::showMoreSheet() {
    if (!pane_) return nullptr;
    return showGridSheet(moreItems(), QStringLiteral("kbMoreSheet"));
}

ModalOverlay* CompactKeyboardBar::showGridSheet(const std::vector<SheetItem>& items, const QString& name) {
    const QColor paper = paper_.isValid() ? paper_ : palette().color(QPalette::Base);
    const QColor ink = this->ink();
    const QColor primary = palette().color(QPalette::Highlight);
    QVBoxLayout* body = nullptr;
    QWidget* sheet = sheetFrame(paper, ink, name, body);
    ModalOverlay* overlay = openSheet(sheet);
    const QPointer<ModalOverlay> guard = overlay;
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const int columns = landscape_ ? 4 : 2;
    int i = 0;
    for (const SheetItem& item : items) {
        auto* tile = new QToolButton(sheet);
        tile->setObjectName(QStringLiteral("tile_%1").arg(i));
        tile->setAccessibleName(item.label);
        tile->setToolTip(item.label);
        tile->setToolButtonStyle(Qt::ToolButtonTextOnly);
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setMinimumHeight(44);
        tile->setText(item.icon + QStringLiteral("  ") + item.label);
        tile->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 10px; padding: 8px;"
                                           " text-align: left; }")
                                .arg(rgba(primary, 0.08), ink.name()));
        // The sheet closes first; the action runs once it is gone, 250 ms later.
        connect(tile, &QToolButton::clicked, sheet, [guard, run = item.action] {
            if (guard) guard->dismiss();
            Clock::current().schedule(kTileDelayMs, [run] {
                if (run) run();
            });
        });
        grid->addWidget(tile, i / columns, i % columns);
        ++i;
    }
    body->addLayout(grid);
    body->addStretch(1);
    placeWhenShown(overlay);
    return overlay;
}

}  // namespace skerrow
