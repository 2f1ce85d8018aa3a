#include "ui/sidebar/focus_stack.h"

#include "config/s.h"
#include "ui/sidebar/card_height_box.h"
#include "models/note_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::sidebar {

using explorer::FocusFilter;

namespace {

QString tr2(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

QToolButton* button(QWidget* parent, const QString& name, const QString& text, const QString& accessible) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    return b;
}

QString pillStyle(bool selected) {
    return selected ? QStringLiteral("QToolButton { color: palette(link); font-weight: 600; border: 1px solid palette(link);"
                                     " border-radius: 10px; padding: 2px 8px; background: rgba(33, 150, 243, 0.08); }")
                    : QStringLiteral("QToolButton { border: 1px solid transparent; border-radius: 10px; padding: 2px 8px; }"
                                     "QToolButton:hover { background: rgba(128, 128, 128, 0.10); }");
}

}  // namespace

FocusStack::FocusStack(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("focusStack"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(6, 4, 6, 4);
    box_ = new CardHeightBox(kResizeMs, &ClockTween::easeOut, this);
    col->addWidget(box_);
    build();
}

QToolButton* FocusStack::control(const QString& name) const {
    if (!content_) return nullptr;
    return content_->findChild<QToolButton*>(name);
}

void FocusStack::setState(State state) {
    state_ = std::move(state);
    build();
    // Shown whole once built, so no control waits a frame for its layout to show it.
    if (content_) content_->show();
}

void FocusStack::build() {
    // The full card's height changes move; the summary line and the card's first showing do not.
    const bool fullBefore = shownFull_;
    fillCard();
    shownFull_ = content_ && !state_.collapsed;
    if (content_) box_->setContent(content_, fullBefore && shownFull_);
}

void FocusStack::fillCard() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    setVisible(!empty());
    if (empty()) return;
    content_ = new QWidget(box_);
    content_->setObjectName(QStringLiteral("focusStackCard"));
    content_->setAttribute(Qt::WA_StyledBackground, true);
    content_->setStyleSheet(QStringLiteral("#focusStackCard { background: palette(base); border-radius: 12px;"
                                           " border: 1px solid rgba(128, 128, 128, 0.4); }"));
    auto* col = new QVBoxLayout(content_);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(4);

    struct Pill {
        FocusFilter filter;
        const char* key;
        const char* glyph;
        const char* en;
        const char* zh;
        int count;
    };
    const Pill pills[] = {{FocusFilter::today, "today", "◷", "Today", "今天", state_.todayCount},
                          {FocusFilter::recent7, "recent7", "↺", "Last 7 days", "近 7 天", state_.recentCount},
                          {FocusFilter::pinned, "pinned", "⚲", "Pinned", "置顶", state_.pinnedCount}};
    const auto toggleTo = [this](FocusFilter f) {
        return [this, f] {
            if (actions_.onFilterChanged) actions_.onFilterChanged(state_.activeFilter == f ? FocusFilter::none : f);
        };
    };

    if (state_.collapsed) {
        // One line of counts; a tap anywhere expands.
        auto* row = new QHBoxLayout;
        QStringList spoken;
        auto* line = button(content_, QStringLiteral("expand"), QString(), QString());
        QString text;
        for (const Pill& p : pills) {
            if (p.count <= 0) continue;
            const QString n = QString::number(p.count);
            const bool active = state_.activeFilter == p.filter;
            text += (text.isEmpty() ? QString() : QStringLiteral("    ")) + QString::fromUtf8(p.glyph) + QLatin1Char(' ') +
                    (active ? QStringLiteral("[") + n + QStringLiteral("]") : n);
            spoken << tr2(p.en, p.zh) + QLatin1Char(' ') + n;
        }
        line->setText(text + QStringLiteral("    ▾"));
        line->setAccessibleName(tr2("Expand focus", "展开聚焦") + QStringLiteral(": ") + spoken.join(QStringLiteral(", ")));
        line->setToolTip(line->accessibleName());
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(line, &QToolButton::clicked, this, [this] {
            if (actions_.onToggleCollapsed) actions_.onToggleCollapsed();
        });
        row->addWidget(line);
        col->addLayout(row);
        return;
    }

    auto* pillRow = new QHBoxLayout;
    pillRow->setSpacing(4);
    for (const Pill& p : pills) {
        if (p.count <= 0) continue;
        const QString label = tr2(p.en, p.zh);
        auto* b = button(content_, QStringLiteral("pill_") + QString::fromLatin1(p.key),
                         QString::fromUtf8(p.glyph) + QLatin1Char(' ') + QString::number(p.count) + QStringLiteral("  ") + label,
                         label + QLatin1Char(' ') + QString::number(p.count));
        b->setCheckable(true);
        b->setChecked(state_.activeFilter == p.filter);
        b->setStyleSheet(pillStyle(state_.activeFilter == p.filter));
        connect(b, &QToolButton::clicked, this, toggleTo(p.filter));
        pillRow->addWidget(b);
    }
    pillRow->addStretch(1);
    auto* quick = button(content_, QStringLiteral("quickToggle"), state_.quickFilterExpanded ? QStringLiteral("⚙") : QStringLiteral("⚙"),
                         state_.quickFilterExpanded ? tr2("Collapse Filter", "收起筛选") : tr2("Expand Filter", "展开筛选"));
    if (state_.quickFilterExpanded) quick->setStyleSheet(QStringLiteral("QToolButton { color: palette(link); }"));
    connect(quick, &QToolButton::clicked, this, [this] {
        if (actions_.onToggleQuickFilter) actions_.onToggleQuickFilter();
    });
    auto* collapse = button(content_, QStringLiteral("collapse"), QStringLiteral("▴"), tr2("Collapse", "折叠"));
    connect(collapse, &QToolButton::clicked, this, [this] {
        if (actions_.onToggleCollapsed) actions_.onToggleCollapsed();
    });
    pillRow->addWidget(quick);
    pillRow->addWidget(collapse);
    col->addLayout(pillRow);

    if (state_.activeFilterCount >= 1) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("⚙ ") + tr2("Filtering · %1", "筛选中 · %1").arg(state_.activeFilterCount), content_);
        label->setObjectName(QStringLiteral("filterSummary"));
        row->addWidget(label, 1);
        auto* clear = button(content_, QStringLiteral("clearFilters"), QStringLiteral("✕"), tr2("Clear Filters", "清空筛选"));
        connect(clear, &QToolButton::clicked, this, [this] {
            if (actions_.onClearFilters) actions_.onClearFilters();
        });
        auto* open = button(content_, QStringLiteral("openFilters"), QStringLiteral("→"), tr2("Expand Filters", "展开筛选"));
        connect(open, &QToolButton::clicked, this, [this] {
            if (actions_.onOpenFilterPanel) actions_.onOpenFilterPanel();
        });
        row->addWidget(clear);
        row->addWidget(open);
        col->addLayout(row);
    }

    if (state_.quickFilterExpanded) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        struct Chip {
            const char* key;
            const char* en;
            const char* zh;
            std::function<void()> run;
            bool selected;
        };
        const Chip chips[] = {{"today", "Today", "今天", actions_.onQuickToday, false},
                              {"month", "This Month", "本月", actions_.onQuickThisMonth, false},
                              {"pinned", "Pinned", "置顶", toggleTo(FocusFilter::pinned), state_.activeFilter == FocusFilter::pinned},
                              {"more", "More...", "更多…", actions_.onQuickMore, false}};
        for (const Chip& c : chips) {
            const QString label = tr2(c.en, c.zh);
            auto* b = button(content_, QStringLiteral("chip_") + QString::fromLatin1(c.key), label, label);
            b->setStyleSheet(pillStyle(c.selected));
            connect(b, &QToolButton::clicked, this, [run = c.run] {
                if (run) run();
            });
            row->addWidget(b);
        }
        row->addStretch(1);
        col->addLayout(row);
    }

    if (!state_.previewNotes.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        int i = 0;
        for (const explorer::Entry& note : state_.previewNotes) {
            QString title = note->meta.title.trimmed();
            // Untitled: the name of the note's file, as the vault names it.
            if (title.isEmpty()) title = note->isVaultNote() ? note->id() + QStringLiteral(".md.enc") : note->id();
            auto* b = button(content_, QStringLiteral("preview_%1").arg(i++), QString(), tr2("Open ", "打开 ") + title);
            b->setText(b->fontMetrics().elidedText(QStringLiteral("▤ ") + title, Qt::ElideRight, 200));
            b->setMaximumWidth(220);
            connect(b, &QToolButton::clicked, this, [this, note] {
                if (actions_.onOpenNote) actions_.onOpenNote(note);
            });
            row->addWidget(b);
        }
        row->addStretch(1);
        col->addLayout(row);
    }
}

}  // namespace skerrow::sidebar
