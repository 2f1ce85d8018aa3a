#include "widgets/toolbar/source_selection_toolbar.h"

#include "config/s.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace skerrow {

namespace {

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

SourceToolbarPlacement placeSourceToolbar(QSize window, const QRect& r) {
    const int W = window.width(), H = window.height();
    const int a = std::min(W - 20, 560);
    SourceToolbarPlacement p;
    p.maxWidth = a;
    const int left = std::clamp(r.center().x() - a / 2, 10, std::max(10, W - a - 10));
    int top = r.top() - SourceSelectionToolbar::kAssumedHeight - 50;
    if (top < 10) top = r.bottom() + 50;
    top = std::clamp(top, 10, std::max(10, H - SourceSelectionToolbar::kAssumedHeight - 10));
    p.topLeft = {left, top};
    return p;
}

SourceSelectionToolbar::SourceSelectionToolbar(QWidget* field, Actions actions)
    : QObject(field), field_(field), actions_(std::move(actions)) {}

SourceSelectionToolbar::~SourceSelectionToolbar() { remove(); }

QToolButton* SourceSelectionToolbar::button(const QString& id) const {
    return panel_ ? panel_->findChild<QToolButton*>(QStringLiteral("srcbar_") + id) : nullptr;
}

void SourceSelectionToolbar::setMenuOpen(bool open) {
    menuOpen_ = open;
    if (open) remove();
}

void SourceSelectionToolbar::remove() {
    if (panel_) delete panel_.data();
    panel_.clear();
    rect_.reset();
}

void SourceSelectionToolbar::update(std::optional<QRect> selection, bool canCopy, bool canCut, bool canPaste,
                                    const QColor& surface, const QColor& ink) {
    if (!field_ || !field_->window()) return;
    if (menuOpen_) {
        remove();
        return;
    }
    // Every update of a button's own edit, until the next turn of the event loop.
    if (skipNext_) return;
    if (!selection) {
        remove();
        return;
    }
    rect_ = selection;
    if (!panel_ || surface != surface_ || ink != ink_) {
        remove();
        rect_ = selection;
        build(surface, ink);
    }
    button(QStringLiteral("copy"))->setEnabled(canCopy);
    button(QStringLiteral("cut"))->setEnabled(canCut);
    button(QStringLiteral("paste"))->setEnabled(canPaste);
    place();
    panel_->show();
    panel_->raise();
}

void SourceSelectionToolbar::build(const QColor& surface, const QColor& ink) {
    surface_ = surface;
    ink_ = ink;
    panel_ = new QFrame(field_->window());
    panel_->setObjectName(QStringLiteral("sourceSelectionToolbar"));
    panel_->setAccessibleName(localized(QStringLiteral("Selection toolbar"), QStringLiteral("选区工具栏")));
    panel_->setFocusPolicy(Qt::NoFocus);
    panel_->setStyleSheet(
        QStringLiteral("QFrame#sourceSelectionToolbar { background: %1; border: 1px solid %2; border-radius: 12px; }"
                       " QToolButton { color: %3; background: transparent; border: none; border-radius: 6px;"
                       " padding: 4px 7px; font-size: 15px; }"
                       " QToolButton:hover { background: %4; } QToolButton:disabled { color: %5; }")
            .arg(surface.name(), rgba(ink, 0.12), ink.name(), rgba(ink, 0.08), rgba(ink, 0.3)));
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);
    struct Item {
        const char* id;
        const char* glyph;
        const char *en, *zh;
        std::function<void()> Actions::*action;
    };
    const Item items[] = {
        {"copy", "❐", "Copy", "复制", &Actions::copy},
        {"cut", "✂", "Cut", "剪切", &Actions::cut},
        {"paste", "📋", "Paste", "粘贴", &Actions::paste},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {"bold", "B", "Bold", "加粗", &Actions::bold},
        {"italic", "I", "Italic", "斜体", &Actions::italic},
        {"underline", "U", "Underline", "下划线", &Actions::underline},
        {"strike", "S", "Strikethrough", "删除线", &Actions::strike},
        {"link", "🔗", "Link", "链接", &Actions::link},
    };
    for (const Item& it : items) {
        if (!it.id) {
            row->addSpacing(6);
            continue;
        }
        auto* b = new QToolButton(panel_);
        b->setObjectName(QStringLiteral("srcbar_") + QLatin1String(it.id));
        b->setText(QString::fromUtf8(it.glyph));
        const QString name = localized(QString::fromUtf8(it.en), QString::fromUtf8(it.zh));
        b->setToolTip(name);
        b->setAccessibleName(name);
        b->setFocusPolicy(Qt::NoFocus);
        QFont f = b->font();
        if (QLatin1String(it.id) == QLatin1String("bold")) f.setBold(true);
        if (QLatin1String(it.id) == QLatin1String("italic")) f.setItalic(true);
        if (QLatin1String(it.id) == QLatin1String("underline")) f.setUnderline(true);
        if (QLatin1String(it.id) == QLatin1String("strike")) f.setStrikeOut(true);
        b->setFont(f);
        const auto action = it.action;
        connect(b, &QToolButton::clicked, this, [this, action] {
            // The edit the button causes leaves the toolbar where it is.
            skipNext_ = true;
            QTimer::singleShot(0, this, [this] { skipNext_ = false; });
            if (actions_.*action) (actions_.*action)();
        });
        row->addWidget(b);
    }
}

void SourceSelectionToolbar::place() {
    if (!panel_ || !rect_ || !field_ || !field_->window()) return;
    const SourceToolbarPlacement p = placeSourceToolbar(field_->window()->size(), *rect_);
    panel_->setMaximumWidth(p.maxWidth);
    panel_->adjustSize();
    panel_->move(p.topLeft);
}

}  // namespace skerrow
