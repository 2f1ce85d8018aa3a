#include "widgets/toolbar/mini_md_toolbar.h"

#include "config/s.h"
#include "core/commands/command_registry.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidgetAction>
#include <QLabel>

namespace skerrow {

namespace {

struct ControlText {
    const char* name;
    const char* glyph;
    const char* english;
    const char* chinese;
    const char* command;  // the command whose shortcut the tooltip shows, or ""
};

// The row in display order.
constexpr ControlText kControls[] = {
    {"undo", "↶", "Undo", "撤销", "editor.undo"},
    {"redo", "↷", "Redo", "重做", "editor.redo"},
    {"formatPainter", "🖌", "Format Painter", "格式刷", ""},
    {"clearFormatting", "⌫", "Clear Formatting", "清除格式", ""},
    {"ai", "✦", "AI Panel", "AI 面板", "ai.openPopover"},
    {"heading", "H", "Heading", "标题", ""},
    {"bold", "B", "Bold", "加粗", "editor.toggleBold"},
    {"italic", "I", "Italic", "斜体", "editor.toggleItalic"},
    {"underline", "U", "Underline", "下划线", ""},
    {"strike", "S", "Strikethrough", "删除线", ""},
    {"list", "☰", "List", "列表", ""},
    {"symbols", "Ω", "Symbols & Formula", "符号与公式", ""},
    {"insert", "⊞", "Insert", "插入", ""},
    {"more", "⋯", "More", "更多", ""},
    {"markdownMode", "M↓", "Markdown Source", "Markdown 源码", ""},
};

// Gaps of 6 px stand before these.
bool gapBefore(const QString& name) {
    return name == QLatin1String("ai") || name == QLatin1String("heading") || name == QLatin1String("bold") ||
           name == QLatin1String("list") || name == QLatin1String("symbols") || name == QLatin1String("insert") ||
           name == QLatin1String("markdownMode");
}

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

const ControlText* controlText(const QString& name) {
    for (const ControlText& c : kControls)
        if (name == QLatin1String(c.name)) return &c;
    return nullptr;
}

QString css(QColor c) { return c.name(QColor::HexArgb); }

struct AiEntry {
    const char* id;
    const char* english;
    const char* chinese;
};
constexpr AiEntry kAiEntries[] = {
    {"continueWriting", "Continue Writing", "续写"}, {"rewrite", "Rewrite", "改写"},
    {"summarize", "Summarize", "总结"},           {"translate", "Translate", "翻译"},
    {"explain", "Explain", "解释"},               {"custom", "Custom Instruction…", "自定义指令…"},
    {"chat", "AI Chat", "AI 对话"},
};

// A fade over one end of the row: the paper, opaque at the row's edge, clear inwards. Clicks
// go through to the buttons under it.
class RowFade final : public QWidget {
public:
    RowFade(bool right, QWidget* parent) : QWidget(parent), right_(right) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    QColor paper = Qt::white;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(right_ ? QPointF(0, 0) : QPointF(width(), 0), right_ ? QPointF(width(), 0) : QPointF(0, 0));
        QColor clear = paper;
        clear.setAlpha(0);
        g.setColorAt(0, clear);
        g.setColorAt(1, paper);
        p.fillRect(rect(), g);
    }

private:
    bool right_;
};

}  // namespace

MiniMdToolbar::MiniMdToolbar(Callbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("miniMdToolbar"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("miniMdToolbarRow"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"));
    scroll_->viewport()->setStyleSheet(QStringLiteral("background:transparent;"));
    scroll_->viewport()->setAutoFillBackground(false);
    row_ = new QWidget(scroll_);
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(16, 0, 16, 0);
    rowLayout_->setSpacing(0);
    for (const ControlText& c : kControls) {
        const QString name = QString::fromLatin1(c.name);
        if (gapBefore(name)) {
            auto* gap = new QWidget(row_);
            gap->setFixedWidth(6);
            rowLayout_->addWidget(gap);
            if (name == QLatin1String("ai")) aiGap_ = gap;
        }
        addButton(name, QString::fromUtf8(c.glyph));
    }
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    outer->addWidget(scroll_);
    overflow_ = new QToolButton(this);
    overflow_->setObjectName(QStringLiteral("toolbar_overflow"));
    overflow_->setText(QStringLiteral("»"));
    overflow_->setAutoRaise(true);
    overflow_->setFocusPolicy(Qt::NoFocus);
    overflow_->setCursor(Qt::PointingHandCursor);
    overflow_->hide();
    outer->addWidget(overflow_);
    connect(overflow_, &QToolButton::clicked, this, &MiniMdToolbar::openOverflow);
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateOverflow(); });
    connect(scroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateOverflow(); });
    // Dragging the row (mouse or touch) scrolls it.
    row_->installEventFilter(this);
    for (const auto& [n, b] : buttons_) b->installEventFilter(this);

    auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) f();
        };
    };
    connect(button(QStringLiteral("undo")), &QToolButton::clicked, this, call(callbacks_.undo));
    connect(button(QStringLiteral("redo")), &QToolButton::clicked, this, call(callbacks_.redo));
    connect(button(QStringLiteral("formatPainter")), &QToolButton::clicked, this, call(callbacks_.formatPainter));
    connect(button(QStringLiteral("clearFormatting")), &QToolButton::clicked, this, call(callbacks_.clearFormatting));
    connect(button(QStringLiteral("symbols")), &QToolButton::clicked, this, call(callbacks_.symbols));
    connect(button(QStringLiteral("markdownMode")), &QToolButton::clicked, this, [this] {
        if (callbacks_.sourceMode) callbacks_.sourceMode(state_.richMode);
        // A click flips the button; the mode shown decides it.
        if (QToolButton* b = button(QStringLiteral("markdownMode"))) b->setChecked(!state_.richMode);
    });
    for (const char* word : {"bold", "italic", "underline", "strike"}) {
        const QString w = QString::fromLatin1(word);
        connect(button(w), &QToolButton::clicked, this, [this, w] {
            if (callbacks_.format) callbacks_.format(w);
        });
    }

    headingMenu_ = new QMenu(this);
    headingMenu_->setObjectName(QStringLiteral("headingMenu"));
    listMenu_ = new QMenu(this);
    listMenu_->setObjectName(QStringLiteral("listMenu"));
    insertMenu_ = new QMenu(this);
    insertMenu_->setObjectName(QStringLiteral("insertMenu"));
    moreMenu_ = new QMenu(this);
    moreMenu_->setObjectName(QStringLiteral("moreMenu"));
    aiMenu_ = new QMenu(this);
    aiMenu_->setObjectName(QStringLiteral("aiMenu"));
    const std::pair<const char*, QMenu*> menus[] = {
        {"heading", headingMenu_}, {"list", listMenu_}, {"insert", insertMenu_}, {"more", moreMenu_}, {"ai", aiMenu_}};
    for (const auto& [name, menu] : menus) {
        QToolButton* b = button(QString::fromLatin1(name));
        QMenu* m = menu;
        // The menu opens 44 px below the button.
        connect(b, &QToolButton::clicked, this, [this, b, m] {
            if (m == aiMenu_ && callbacks_.aiPopover) return callbacks_.aiPopover(b);
            m->popup(b->mapToGlobal(QPoint(0, std::min(44, b->height() + 4))));
        });
    }
    retranslate();
    applySize();
    applyState();
}

QToolButton* MiniMdToolbar::addButton(const QString& name, const QString& glyph) {
    auto* b = new QToolButton(row_);
    b->setObjectName(QStringLiteral("toolbar_") + name);
    b->setText(glyph);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    QFont f = b->font();
    if (name == QLatin1String("bold")) f.setBold(true);
    if (name == QLatin1String("italic")) f.setItalic(true);
    if (name == QLatin1String("underline")) f.setUnderline(true);
    if (name == QLatin1String("strike")) f.setStrikeOut(true);
    b->setFont(f);
    rowLayout_->addWidget(b);
    buttons_.emplace_back(name, b);
    return b;
}

QToolButton* MiniMdToolbar::button(const QString& name) const {
    for (const auto& [n, b] : buttons_)
        if (n == name) return b;
    return nullptr;
}

void MiniMdToolbar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void MiniMdToolbar::retranslate() {
    setAccessibleName(localized(QStringLiteral("Formatting toolbar"), QStringLiteral("格式工具栏")));
    if (overflow_) {
        const QString more = localized(QStringLiteral("More toolbar items"), QStringLiteral("更多工具栏按钮"));
        overflow_->setToolTip(more);
        overflow_->setAccessibleName(more);
    }
    for (const auto& [name, b] : buttons_) {
        const ControlText* c = controlText(name);
        QString label = tr2(c->english, c->chinese);
        if (name == QLatin1String("formatPainter") && state_.brushArmed && state_.brushLocked) label += QStringLiteral(" (ESC)");
        const QString tip = *c->command ? buildTooltipWithShortcut(label, QString::fromLatin1(c->command)) : label;
        b->setToolTip(tip);
        b->setAccessibleName(tip);
    }
    rebuildHeadingMenu();
    listMenu_->clear();
    for (const auto& [value, glyph, en, zh] : {std::tuple{"bullet", "•", "Bullet List", "无序列表"},
                                               std::tuple{"ordered", "1.", "Numbered List", "有序列表"},
                                               std::tuple{"task", "☑", "Checklist", "任务列表"}}) {
        QAction* a = listMenu_->addAction(QString::fromUtf8(glyph) + QStringLiteral("  ") + tr2(en, zh));
        a->setData(QString::fromLatin1(value));
        const QString word = QString::fromLatin1(value);
        connect(a, &QAction::triggered, this, [this, word] {
            if (callbacks_.format) callbacks_.format(word);
        });
    }
    insertMenu_->clear();
    populateInsertMenu(*insertMenu_, callbacks_.inserts);
    aiMenu_->clear();
    for (const AiEntry& e : kAiEntries) {
        QAction* a = aiMenu_->addAction(tr2(e.english, e.chinese));
        const QString id = QString::fromLatin1(e.id);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] {
            if (callbacks_.aiMenu) callbacks_.aiMenu(id);
        });
    }
    rebuildMoreMenu();
}

void MiniMdToolbar::rebuildHeadingMenu() {
    headingMenu_->clear();
    const int current = state_.formatting.headingLevel.value_or(-1);
    // Each row in the size and weight of its level.
    const std::tuple<int, int, int> rows[] = {{1, 22, 800}, {2, 19, 700}, {3, 17, 700}, {4, 16, 700},
                                              {5, 15, 700}, {6, 14, 600}, {0, 14, 400}};
    for (const auto& [level, size, weight] : rows) {
        if (level == 0) headingMenu_->addSeparator();
        const QString label = level == 0 ? localized(QStringLiteral("Normal Text"), QStringLiteral("正文"))
                                         : localized(QStringLiteral("Heading %1"), QStringLiteral("标题 %1")).arg(level);
        QAction* a = headingMenu_->addAction(label);
        a->setCheckable(true);
        a->setChecked(level == current);
        a->setData(level);
        QFont f = headingMenu_->font();
        f.setPixelSize(size);
        f.setWeight(QFont::Weight(weight));
        a->setFont(f);
        const int l = level;
        connect(a, &QAction::triggered, this, [this, l] {
            if (callbacks_.heading) callbacks_.heading(l);
        });
    }
}

QStringList MiniMdToolbar::moreEntries() const {
    QStringList out{QStringLiteral("find"), QString(), QStringLiteral("history")};
    if (!state_.richMode) out << QString() << QStringLiteral("outline") << QStringLiteral("template") << QStringLiteral("style");
    // The editing mode, and in source mode the preview in the field's place.
    out << QString() << (state_.richMode ? QStringLiteral("source_mode") : QStringLiteral("rich_mode"));
    if (!state_.richMode) out << QStringLiteral("preview");
    out << QString() << QStringLiteral("hide_toolbar");
    return out;
}

void MiniMdToolbar::rebuildMoreMenu() {
    moreMenu_->clear();
    for (const QString& value : moreEntries()) {
        if (value.isEmpty()) {
            moreMenu_->addSeparator();
            continue;
        }
        QString label;
        if (value == QLatin1String("find")) label = localized(QStringLiteral("Find"), QStringLiteral("查找")) + QStringLiteral(" (Ctrl+F)");
        else if (value == QLatin1String("history")) label = localized(QStringLiteral("Version History"), QStringLiteral("版本历史"));
        else if (value == QLatin1String("outline")) label = localized(QStringLiteral("Outline"), QStringLiteral("大纲"));
        else if (value == QLatin1String("template")) label = localized(QStringLiteral("Insert template"), QStringLiteral("插入模板"));
        else if (value == QLatin1String("style")) label = localized(QStringLiteral("Page Settings"), QStringLiteral("页面设置"));
        else if (value == QLatin1String("source_mode")) label = localized(QStringLiteral("Edit as Markdown"), QStringLiteral("以 Markdown 编辑"));
        else if (value == QLatin1String("rich_mode")) label = localized(QStringLiteral("Edit as Rich Text"), QStringLiteral("以富文本编辑"));
        else if (value == QLatin1String("preview")) label = localized(QStringLiteral("Toggle Preview"), QStringLiteral("切换预览"));
        else label = localized(QStringLiteral("Hide Toolbar"), QStringLiteral("隐藏工具栏"));
        QAction* a = moreMenu_->addAction(label);
        a->setData(value);
        connect(a, &QAction::triggered, this, [this, value] {
            if (callbacks_.more) callbacks_.more(value);
        });
    }
}

void MiniMdToolbar::setState(const State& state) {
    if (state == state_) return;
    const bool modeChanged = state.richMode != state_.richMode;
    const bool retitle = state.brushArmed != state_.brushArmed || state.brushLocked != state_.brushLocked;
    const bool heading = state.formatting.headingLevel != state_.formatting.headingLevel;
    state_ = state;
    if (retitle) retranslate();
    else {
        if (heading) rebuildHeadingMenu();
        if (modeChanged) rebuildMoreMenu();
    }
    applyState();
}

void MiniMdToolbar::setUndoState(bool canUndo, bool canRedo) {
    State s = state_;
    s.canUndo = canUndo;
    s.canRedo = canRedo;
    setState(s);
}

void MiniMdToolbar::setFormatting(const ToolbarFormatting& formatting) {
    State s = state_;
    s.formatting = formatting;
    setState(s);
}

void MiniMdToolbar::setInk(const QColor& ink, const QColor& primary) {
    if (ink == ink_ && primary == primary_) return;
    ink_ = ink;
    primary_ = primary;
    applyState();
}

void MiniMdToolbar::paintButton(QToolButton* b, bool active, bool enabled, std::optional<QColor> color) {
    QColor icon = color.value_or(ink_);
    if (!color) icon.setAlphaF(0.55f * float(ink_.alphaF()));
    if (active) icon.setAlphaF(1.0f);
    if (!enabled) icon.setAlphaF(icon.alphaF() * 0.3f);
    QColor hover = color.value_or(ink_);
    hover.setAlphaF(0.06f);
    QColor fill = color.value_or(ink_);
    fill.setAlphaF(0.14f);
    const int min = touch_ ? 44 : 36;
    b->setMinimumSize(min, min);
    b->setStyleSheet(QStringLiteral("QToolButton{color:%1;background:%2;border:none;border-radius:6px;font-size:15px;padding:%3px;}"
                                    "QToolButton:hover{background:%4;}QToolButton::menu-indicator{image:none;width:0;}")
                         .arg(css(icon), active ? css(fill) : QStringLiteral("transparent"))
                         .arg(touch_ ? 8 : 6)
                         .arg(active ? css(fill) : css(hover)));
    b->setEnabled(true);
    b->setProperty("active", active);
    b->setProperty("dimmed", !enabled);
}

void MiniMdToolbar::applyState() {
    const State& s = state_;
    paintButton(button(QStringLiteral("undo")), false, s.canUndo);
    paintButton(button(QStringLiteral("redo")), false, s.canRedo);
    // A disabled undo or redo has no action.
    button(QStringLiteral("undo"))->setEnabled(s.canUndo);
    button(QStringLiteral("redo"))->setEnabled(s.canRedo);
    paintButton(button(QStringLiteral("formatPainter")), s.brushArmed, true);
    paintButton(button(QStringLiteral("clearFormatting")), false, true);
    button(QStringLiteral("clearFormatting"))->setVisible(s.richMode);
    paintButton(button(QStringLiteral("ai")), false, true, s.aiHighlighted ? std::optional<QColor>(primary_) : std::nullopt);
    button(QStringLiteral("ai"))->setVisible(s.aiShown);
    if (aiGap_) aiGap_->setVisible(s.aiShown);
    paintButton(button(QStringLiteral("heading")), false, true);
    paintButton(button(QStringLiteral("bold")), s.formatting.bold, true);
    paintButton(button(QStringLiteral("italic")), s.formatting.italic, true);
    paintButton(button(QStringLiteral("underline")), s.formatting.underline, true);
    paintButton(button(QStringLiteral("strike")), s.formatting.strikethrough, true);
    paintButton(button(QStringLiteral("list")), false, true);
    paintButton(button(QStringLiteral("symbols")), false, true, s.symbolPanelOpen ? std::optional<QColor>(primary_) : std::nullopt);
    paintButton(button(QStringLiteral("insert")), false, true);
    paintButton(button(QStringLiteral("more")), false, true);
    // Shown pressed while the note is edited as Markdown source.
    QToolButton* mode = button(QStringLiteral("markdownMode"));
    paintButton(mode, !s.richMode, true);
    mode->setCheckable(true);
    mode->setChecked(!s.richMode);
}

void MiniMdToolbar::setViewWidth(int width) {
    const bool touch = width < kTouchBelow;
    if (touch == touch_) return;
    touch_ = touch;
    applySize();
    applyState();
}

void MiniMdToolbar::applySize() {
    // Touch: a flat 48 px bar across the full width; desk: a 44 px bar with a margin of 4.
    setFixedHeight(touch_ ? kTouchHeight : kDeskHeight + 4);
    setContentsMargins(touch_ ? 0 : 4, 0, touch_ ? 0 : 4, touch_ ? 0 : 4);
    fadeLeft_ = new RowFade(false, this);
    fadeRight_ = new RowFade(true, this);
    scroll_->installEventFilter(this);
}

void MiniMdToolbar::setScrollHint(bool on, const QColor& paper) {
    hint_ = on;
    paper_ = paper;
    for (QWidget* f : {fadeLeft_, fadeRight_}) {
        static_cast<RowFade*>(f)->paper = paper;
        f->setVisible(on);
        f->update();
    }
    placeFades();
}

void MiniMdToolbar::placeFades() {
    if (!fadeLeft_) return;
    const QRect row = scroll_->geometry();
    const int left = int(row.width() * 0.02 + 0.5), right = int(row.width() * 0.12 + 0.5);
    fadeLeft_->setGeometry(row.left(), row.top(), left, row.height());
    fadeRight_->setGeometry(row.right() + 1 - right, row.top(), right, row.height());
    fadeLeft_->raise();
    fadeRight_->raise();
}

void MiniMdToolbar::resizeEvent(QResizeEvent* event) {
    // The scroll area stretches the row to the view and never below the buttons' own minimum,
    // so a narrow view scrolls them; a minimum width set here would squeeze them over each other.
    QWidget::resizeEvent(event);
    placeFades();
    updateOverflow();
}

QStringList MiniMdToolbar::hiddenControls() const {
    QStringList out;
    const QRect view = scroll_->viewport()->rect();
    for (const auto& [name, b] : buttons_) {
        if (b->isHidden()) continue;
        const QRect r(b->mapTo(scroll_->viewport(), QPoint(0, 0)), b->size());
        if (!view.contains(r)) out << name;
    }
    return out;
}

void MiniMdToolbar::updateOverflow() {
    if (!overflow_) return;
    const bool overflows = scroll_->horizontalScrollBar()->maximum() > 0;
    if (overflow_->isHidden() == overflows) overflow_->setVisible(overflows);
}

void MiniMdToolbar::openOverflow() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("toolbarOverflowMenu"));
    const std::pair<const char*, QMenu*> menus[] = {
        {"heading", headingMenu_}, {"list", listMenu_}, {"insert", insertMenu_}, {"more", moreMenu_}};
    for (const QString& name : hiddenControls()) {
        QToolButton* b = button(name);
        // The name without its key: the entry stands in a menu, not under the pointer.
        // "&" doubled: a menu would read a single one as its key's marker ("Symbols & Formula").
        const QString label = b->accessibleName().section(QStringLiteral(" ("), 0, 0).replace(QLatin1Char('&'), QStringLiteral("&&"));
        QMenu* sub = nullptr;
        for (const auto& [n, m] : menus)
            if (name == QLatin1String(n)) sub = m;
        if (name == QLatin1String("ai") && !callbacks_.aiPopover) sub = aiMenu_;
        if (sub) {
            QMenu* shown = menu->addMenu(label);
            // The button's own menu, its entries as they are now.
            for (QAction* a : sub->actions()) shown->addAction(a);
            continue;
        }
        QAction* a = menu->addAction(label);
        a->setEnabled(b->isEnabled());
        if (b->isCheckable()) {
            a->setCheckable(true);
            a->setChecked(b->isChecked());
        }
        QPointer<QToolButton> guard(b);
        connect(a, &QAction::triggered, this, [guard] {
            if (guard) guard->click();
        });
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(overflow_->mapToGlobal(QPoint(0, std::min(44, overflow_->height() + 4))));
}

bool MiniMdToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) placeFades();
        return false;
    }
    QScrollBar* bar = scroll_->horizontalScrollBar();
    switch (event->type()) {
    case QEvent::Wheel: {
        // A mouse wheel's turn scrolls the row sideways: it has no other way to move.
        auto* e = static_cast<QWheelEvent*>(event);
        const QPoint d = e->angleDelta();
        const int delta = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        if (bar->maximum() == 0 || delta == 0) break;
        bar->setValue(bar->value() - delta * bar->singleStep() / 40);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        dragStart_ = e->globalPosition().toPoint();
        dragScroll_ = bar->value();
        dragging_ = false;
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!(e->buttons() & Qt::LeftButton) || bar->maximum() == 0) break;
        const int dx = e->globalPosition().toPoint().x() - dragStart_.x();
        if (!dragging_ && std::abs(dx) < QApplication::startDragDistance()) break;
        dragging_ = true;
        bar->setValue(dragScroll_ - dx);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (dragging_) {
            dragging_ = false;
            // A drag is not a click on the button it started on.
            if (watched != row_) {
                if (auto* b = qobject_cast<QToolButton*>(watched)) b->setDown(false);
                return true;
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace skerrow
