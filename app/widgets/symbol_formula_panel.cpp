#include "widgets/symbol_formula_panel.h"

#include "config/s.h"
#include "widgets/flow_layout.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace skerrow {

namespace {

const QStringList kLatexCategories{QStringLiteral("basic"),      QStringLiteral("greek"),   QStringLiteral("operators"),
                                   QStringLiteral("relations"),  QStringLiteral("set_theory"), QStringLiteral("logic"),
                                   QStringLiteral("arrows"),     QStringLiteral("calculus"), QStringLiteral("linear_algebra"),
                                   QStringLiteral("accents"),    QStringLiteral("delimiters"), QStringLiteral("misc"),
                                   QStringLiteral("templates")};
const QStringList kUnicodeCategories{QStringLiteral("unicode_currency"), QStringLiteral("unicode_arrows"),
                                     QStringLiteral("unicode_math"),     QStringLiteral("unicode_punctuation"),
                                     QStringLiteral("unicode_numbers"),  QStringLiteral("unicode_shapes"),
                                     QStringLiteral("unicode_marks"),    QStringLiteral("unicode_legal"),
                                     QStringLiteral("unicode_technical"), QStringLiteral("unicode_emoji")};

std::optional<QString> defaultCategory(int tab) {
    if (tab == 0) return QStringLiteral("templates");
    if (tab == 1) return QStringLiteral("unicode_math");
    return std::nullopt;
}

// The chip row scrolls sideways under the wheel.
class SidewaysScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* e) override {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(std::clamp(bar->value() - e->angleDelta().y(), bar->minimum(), bar->maximum()));
        e->accept();
    }
};

}  // namespace

QString SymbolFormulaPanel::dateText(const QDateTime& now) { return now.toString(QStringLiteral("MM/dd/yyyy")); }
QString SymbolFormulaPanel::timeText(const QDateTime& now) { return now.toString(QStringLiteral("HH:mm")); }

SymbolFormulaPanel::SymbolFormulaPanel(Inputs inputs, QWidget* parent) : QFrame(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("symbolFormulaPanel"));
    setAccessibleName(localized(QStringLiteral("Symbols & Formula"), QStringLiteral("符号与公式")));
    favorites_ = in_.favoriteIds;
    favorites_.removeDuplicates();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 2, 8, 4);
    col->setSpacing(2);
    auto* header = new QHBoxLayout;
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("symbolTabs"));
    tabs_->setAccessibleName(localized(QStringLiteral("Symbol tabs"), QStringLiteral("符号标签页")));
    tabs_->addTab(QStringLiteral("LaTeX ∑"));
    tabs_->addTab(QStringLiteral("Unicode Ω"));
    tabs_->addTab(QStringLiteral("★ ") + localized(QStringLiteral("Favorites"), QStringLiteral("收藏")));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    header->addWidget(tabs_);
    header->addStretch(1);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("symbolSearch"));
    search_->setPlaceholderText(localized(QStringLiteral("Name, keyword, \\cmd..."), QStringLiteral("名称、关键词、\\命令...")));
    search_->setAccessibleName(localized(QStringLiteral("Search symbols"), QStringLiteral("搜索符号")));
    search_->setMinimumWidth(80);
    search_->setMaximumWidth(150);
    search_->setMinimumHeight(std::max(28, search_->sizeHint().height()));
    header->addWidget(search_);
    if (in_.close) {
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("symbolClose"));
        close->setText(QStringLiteral("✕"));
        close->setAutoRaise(true);
        close->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
        close->setAccessibleName(close->toolTip());
        connect(close, &QToolButton::clicked, this, [this] { in_.close(); });
        header->addWidget(close);
    }
    col->addLayout(header);
    categoryScroll_ = new SidewaysScroll(this);
    categoryScroll_->setFrameShape(QFrame::NoFrame);
    categoryScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    categoryScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    categoryScroll_->setFixedHeight(28);
    categoryScroll_->setWidgetResizable(true);
    categoryRow_ = new QWidget;
    categoryScroll_->setWidget(categoryRow_);
    new QHBoxLayout(categoryRow_);
    categoryRow_->layout()->setContentsMargins(0, 0, 0, 0);
    categoryRow_->layout()->setSpacing(4);
    col->addWidget(categoryScroll_);
    auto* gridScroll = new QScrollArea(this);
    gridScroll->setFrameShape(QFrame::NoFrame);
    gridScroll->setWidgetResizable(true);
    gridScroll->setMaximumHeight(64 + 16);
    grid_ = new QWidget;
    flow_ = new FlowLayout(grid_, 2);
    flow_->setContentsMargins(0, 0, 0, 0);
    gridScroll->setWidget(grid_);
    col->addWidget(gridScroll);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("symbolEmpty"));
    QFont italic = empty_->font();
    italic.setItalic(true);
    italic.setPointSizeF(italic.pointSizeF() * 0.9);
    empty_->setFont(italic);
    col->addWidget(empty_);
    tab_ = std::clamp(in_.initialTab, 0, 2);
    tabs_->setCurrentIndex(tab_);
    category_ = defaultCategory(tab_);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int i) { setTab(i); });
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuildGrid(); });
    connect(tabs_, &QTabBar::currentChanged, this, [this] { search_->setFocus(); }, Qt::QueuedConnection);
    rebuildCategories();
    rebuildGrid();
}

void SymbolFormulaPanel::setTab(int tab) {
    if (tab == tab_) return;
    tab_ = tab;
    const QSignalBlocker quiet(search_);
    search_->clear();
    category_ = defaultCategory(tab);
    rebuildCategories();
    rebuildGrid();
}

void SymbolFormulaPanel::selectCategory(const QString& id) {
    // Choosing the selected chip clears the choice: the whole tab is listed.
    if (category_ == id)
        category_.reset();
    else
        category_ = id;
    rebuildCategories();
    rebuildGrid();
}

QList<QToolButton*> SymbolFormulaPanel::categoryChips() const {
    return categoryRow_->findChildren<QToolButton*>(QStringLiteral("categoryChip"));
}

QList<QToolButton*> SymbolFormulaPanel::chips() const { return grid_->findChildren<QToolButton*>(QStringLiteral("symbolChip")); }

void SymbolFormulaPanel::rebuildCategories() {
    QLayout* row = categoryRow_->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    categoryScroll_->setVisible(tab_ != 2);
    if (tab_ == 2) return;
    const QStringList& ids = tab_ == 0 ? kLatexCategories : kUnicodeCategories;
    for (const math::SymbolCategory& c : math::LatexSymbolDatabase::categories()) {
        if (!ids.contains(c.id)) continue;
        auto* chip = new QToolButton(categoryRow_);
        chip->setObjectName(QStringLiteral("categoryChip"));
        chip->setProperty("categoryId", c.id);
        chip->setText(c.name());
        chip->setAccessibleName(c.name());
        chip->setCheckable(true);
        chip->setChecked(category_ == c.id);
        chip->setAutoRaise(true);
        const QString id = c.id;
        // Queued: the chip that was clicked is rebuilt.
        connect(chip, &QToolButton::clicked, this, [this, id] { QMetaObject::invokeMethod(this, [this, id] { selectCategory(id); }, Qt::QueuedConnection); });
        row->addWidget(chip);
    }
    if (tab_ == 1) {
        static_cast<QHBoxLayout*>(row)->addSpacing(6);
        auto dateTime = [&](const QString& en, const QString& zh, const QString& tipEn, const QString& tipZh, bool date) {
            auto* chip = new QToolButton(categoryRow_);
            chip->setObjectName(date ? QStringLiteral("dateChip") : QStringLiteral("timeChip"));
            chip->setText((date ? QStringLiteral("📅 ") : QStringLiteral("🕒 ")) + localized(en, zh));
            chip->setToolTip(localized(tipEn, tipZh));
            chip->setAccessibleName(localized(tipEn, tipZh));
            chip->setAutoRaise(true);
            // The texts of this build of the panel.
            const QDateTime now = QDateTime::currentDateTime();
            const QString text = date ? dateText(now) : timeText(now);
            connect(chip, &QToolButton::clicked, this, [this, text] {
                if (in_.insert) in_.insert(text, false);
            });
            row->addWidget(chip);
        };
        dateTime(QStringLiteral("Date"), QStringLiteral("日期"), QStringLiteral("Insert current date"), QStringLiteral("插入当前日期"), true);
        dateTime(QStringLiteral("Time"), QStringLiteral("时间"), QStringLiteral("Insert current time"), QStringLiteral("插入当前时间"), false);
    }
    static_cast<QHBoxLayout*>(row)->addStretch(1);
}

std::vector<math::SymbolEntry> SymbolFormulaPanel::shownEntries() const {
    std::vector<math::SymbolEntry> out;
    const QString q = search_->text().trimmed().toLower();
    for (const math::SymbolEntry& e : math::LatexSymbolDatabase::all()) {
        bool take = false;
        if (!q.isEmpty()) {
            take = e.display.toLower().contains(q) || e.latex.toLower().contains(q) || e.id.toLower().contains(q);
            for (const QString& k : e.keywords) take = take || k.toLower().contains(q);
        } else if (tab_ == 2) {
            take = favorites_.contains(e.id);
        } else if (category_) {
            take = e.category == *category_;
        } else {
            take = (tab_ == 0 ? kLatexCategories : kUnicodeCategories).contains(e.category);
        }
        if (take) out.push_back(e);
    }
    return out;
}

QString SymbolFormulaPanel::tooltipFor(const math::SymbolEntry& e) const {
    QString first;
    if (e.isTemplate)
        first = e.display + QLatin1Char('\n') + e.latex;
    else if (e.isUnicode())
        first = (e.keywords.isEmpty() ? e.id : e.keywords.first()) + QStringLiteral("  ") + e.display;
    else
        first = e.display + QStringLiteral("  ") + e.latex;
    const QString last = favorites_.contains(e.id) ? localized(QStringLiteral("Right-click to remove from favorites"), QStringLiteral("右键取消收藏"))
                                                   : localized(QStringLiteral("Right-click to add to favorites"), QStringLiteral("右键添加到收藏"));
    return first + QLatin1Char('\n') + last;
}

void SymbolFormulaPanel::rebuildGrid() {
    while (QLayoutItem* item = flow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<math::SymbolEntry> entries = shownEntries();
    for (const math::SymbolEntry& e : entries) {
        auto* chip = new QToolButton(grid_);
        chip->setObjectName(QStringLiteral("symbolChip"));
        chip->setProperty("entryId", e.id);
        const bool favorite = favorites_.contains(e.id);
        chip->setText(favorite ? e.display + QStringLiteral("★") : e.display);
        QFont f = chip->font();
        f.setPixelSize(e.isTemplate ? 13 : 18);
        chip->setFont(f);
        chip->setMinimumSize(36, 30);
        chip->setAutoRaise(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setToolTip(tooltipFor(e));
        chip->setAccessibleName(e.isUnicode() ? (e.keywords.isEmpty() ? e.id : e.keywords.first()) : e.display + QLatin1Char(' ') + e.latex);
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        const QString id = e.id;
        const QString text = e.latex;
        const bool latex = !e.isUnicode();
        connect(chip, &QToolButton::clicked, this, [this, text, latex] {
            if (in_.insert) in_.insert(text, latex);
        });
        connect(chip, &QWidget::customContextMenuRequested, this,
                [this, id] { QMetaObject::invokeMethod(this, [this, id] { toggleFavorite(id); }, Qt::QueuedConnection); });
        flow_->addWidget(chip);
    }
    empty_->setVisible(entries.empty());
    empty_->setText(tab_ == 2 ? localized(QStringLiteral("Right-click a symbol to add to favorites"), QStringLiteral("右键点击符号可添加到收藏"))
                              : localized(QStringLiteral("No match"), QStringLiteral("无匹配")));
}

void SymbolFormulaPanel::toggleFavorite(const QString& id) {
    if (favorites_.contains(id))
        favorites_.removeAll(id);
    else
        favorites_ << id;
    rebuildGrid();
    if (in_.favoritesChanged) in_.favoritesChanged(favorites_);
}

}  // namespace skerrow
