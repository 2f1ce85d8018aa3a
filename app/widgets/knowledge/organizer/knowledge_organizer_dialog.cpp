#include "widgets/knowledge/organizer/knowledge_organizer_dialog.h"

#include "config/s.h"
#include "utils/completion.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/knowledge/organizer/clean_tags_dialog.h"
#include "widgets/knowledge/organizer/note_tag_cards.h"
#include "widgets/knowledge/organizer/organizer_parts.h"
#include "widgets/knowledge/organizer/organizer_fades.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace skerrow {

using namespace knowledge;

namespace {

const char* const kNodeRole = "organizerNode";
constexpr int kIndexRole = Qt::UserRole + 1;
constexpr int kHeadlineRole = Qt::UserRole + 2;

QString modeLabel(ScanMode m) {
    return m == ScanMode::incremental ? localized(QStringLiteral("Smart Complete"), QStringLiteral("智能补全"))
                                      : localized(QStringLiteral("Full Rebuild"), QStringLiteral("全库重建"));
}

QString modeDescription(ScanMode m) {
    return m == ScanMode::incremental
               ? localized(QStringLiteral("Only analyze notes with incomplete metadata, prefer existing tags"),
                           QStringLiteral("只分析元数据不完整的笔记，优先使用已有标签"))
               : localized(QStringLiteral("Re-analyze all notes and propose a new tag taxonomy"),
                           QStringLiteral("重新分析所有笔记并提议新的标签分类体系"));
}

QString granularityLabel(TagGranularity g) {
    switch (g) {
    case TagGranularity::concise: return localized(QStringLiteral("Concise"), QStringLiteral("简洁"));
    case TagGranularity::moderate: return localized(QStringLiteral("Moderate"), QStringLiteral("适中"));
    case TagGranularity::detailed: return localized(QStringLiteral("Detailed"), QStringLiteral("详细"));
    }
    return {};
}

QString granularityDescription(TagGranularity g) {
    switch (g) {
    case TagGranularity::concise: return localized(QStringLiteral("Fewer tags, simple categories"), QStringLiteral("少量标签，简洁分类"));
    case TagGranularity::moderate:
        return localized(QStringLiteral("Balanced tags and categories (default)"), QStringLiteral("适量标签，均衡分类（默认）"));
    case TagGranularity::detailed:
        return localized(QStringLiteral("More tags, fine-grained categories"), QStringLiteral("更多标签，精细分类"));
    }
    return {};
}

QString titlesLabel(bool all) {
    return all ? localized(QStringLiteral("All titles"), QStringLiteral("所有标题"))
               : localized(QStringLiteral("Problem titles"), QStringLiteral("问题标题"));
}

QString percent(double confidence) { return QString::number(int(std::floor(confidence * 100 + 0.5))) + QStringLiteral("%"); }

// A menu of the header: each entry its label (the current one bold) over its description.
void fillMenu(QMenu* menu, const QList<std::pair<QString, QString>>& entries, int current,
              const std::function<void(int)>& choose) {
    menu->clear();
    for (int i = 0; i < entries.size(); ++i) {
        QAction* a = menu->addAction(entries[i].second.isEmpty() ? entries[i].first
                                                                 : entries[i].first + QStringLiteral(" — ") + entries[i].second);
        a->setCheckable(true);
        a->setChecked(i == current);
        QFont f = a->font();
        f.setBold(i == current);
        a->setFont(f);
        QObject::connect(a, &QAction::triggered, menu, [choose, i] { choose(i); });
    }
}

// A row's name on the accessibility tree and its look follow its proposal's state.
void describe(QListWidgetItem* item, SuggestionStatus status) {
    item->setData(Qt::AccessibleTextRole, item->data(kHeadlineRole).toString() + QStringLiteral(", ") + suggestionStateWord(status));
    QFont f = item->font();
    f.setStrikeOut(status == SuggestionStatus::rejected);
    item->setFont(f);
}

QPushButton* button(const QString& name, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    return b;
}

// The header's arrow and cross: as narrow as their glyph, so the title keeps its width.
void makeGlyphButton(QPushButton* b) { b->setStyleSheet(QStringLiteral("QPushButton { min-width: 0; padding: 2px 10px; }")); }

QToolButton* chip(const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMenu(new QMenu(b));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// A card of the overview: its title over its subtitle; Enter or Space opens it.
QPushButton* card(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* b = new QPushButton(title + QStringLiteral("\n") + subtitle + QStringLiteral("  ›"), parent);
    b->setObjectName(QStringLiteral("organizerCard"));
    b->setProperty("organizerCard", true);
    b->setAccessibleName(title);
    b->setAccessibleDescription(subtitle);
    b->setMinimumHeight(56);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 12px;"));
    return b;
}

QString titleDescription(const std::vector<TitleSuggestion>& titles) {
    int d = 0, l = 0;
    for (const TitleSuggestion& t : titles) {
        if (t.issue == TitleIssueType::defaultTitle) ++d;
        if (t.issue == TitleIssueType::lowInfo) ++l;
    }
    QStringList parts;
    if (d > 0)
        parts << localizedCount(d, QStringLiteral("%1 default title"), QStringLiteral("%1 default titles"), QStringLiteral("%1 个默认标题")).arg(d);
    if (l > 0)
        parts << localizedCount(l, QStringLiteral("%1 low-info title"), QStringLiteral("%1 low-info titles"), QStringLiteral("%1 个信息不足的标题"))
                     .arg(l);
    if (parts.isEmpty())
        return localizedCount(qint64(titles.size()), QStringLiteral("%1 title"), QStringLiteral("%1 titles"), QStringLiteral("%1 个标题"))
            .arg(titles.size());
    return parts.join(QStringLiteral(" · "));
}

}  // namespace

KnowledgeOrganizerDialog::KnowledgeOrganizerDialog(AiService& ai, std::shared_ptr<KnowledgeVault> vault, OrganizerHost host,
                                                   QWidget* parent)
    : QWidget(parent), state_(new OrganizerState(ai, std::move(vault), std::move(host), this)), fades_(std::make_unique<OrganizerFades>()) {
    setObjectName(QStringLiteral("knowledgeOrganizer"));
    setAccessibleName(localized(QStringLiteral("Knowledge Organizer"), QStringLiteral("知识库整理")));
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 12);
    col->setSpacing(6);
    buildHeader();
    buildScreens();
    buildBars();
    connect(state_, &OrganizerState::changed, this, &KnowledgeOrganizerDialog::refresh);
    refresh();
}

KnowledgeOrganizerDialog::~KnowledgeOrganizerDialog() = default;

void KnowledgeOrganizerDialog::buildHeader() {
    auto* row = new QHBoxLayout();
    back_ = button(QStringLiteral("organizerBack"), this);
    back_->setText(QStringLiteral("←"));
    makeGlyphButton(back_);
    back_->setAccessibleName(localized(QStringLiteral("Back"), QStringLiteral("返回")));
    back_->setToolTip(back_->accessibleName());
    connect(back_, &QPushButton::clicked, this, [this] {
        if (pageForm_ && state_->viewMode() == ViewMode::overview)
            requestClose();
        else
            state_->back();
    });
    title_ = new QLabel(QStringLiteral("✦ ") + localized(QStringLiteral("Knowledge Organizer"), QStringLiteral("知识库整理")), this);
    title_->setCursor(Qt::SizeAllCursor);  // the header drags the panel
    QFont f = title_->font();
    f.setWeight(QFont::DemiBold);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    title_->setFont(f);
    modeButton_ = chip(QStringLiteral("organizerScanMode"), this);
    granularityButton_ = chip(QStringLiteral("organizerGranularity"), this);
    granularityButton_->setToolTip(localized(QStringLiteral("Tag granularity: controls how many tags and how detailed the AI suggestions are"),
                                             QStringLiteral("标签粒度：控制 AI 建议的标签数量和分类细致程度")));
    titleModeButton_ = chip(QStringLiteral("organizerTitleMode"), this);
    titleModeButton_->setToolTip(localized(QStringLiteral("Title suggestions: choose which note titles to optimize"),
                                           QStringLiteral("标题建议：选择优化哪些笔记的标题")));
    scanButton_ = button(QStringLiteral("organizerScan"), this);
    connect(scanButton_, &QPushButton::clicked, this, [this] { auto t = state_->startScan(); });
    close_ = button(QStringLiteral("organizerClose"), this);
    close_->setText(QStringLiteral("✕"));
    makeGlyphButton(close_);
    close_->setAccessibleName(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    connect(close_, &QPushButton::clicked, this, &KnowledgeOrganizerDialog::requestClose);
    row->addWidget(back_);
    row->addWidget(title_, 1);
    row->addWidget(modeButton_);
    row->addWidget(granularityButton_);
    row->addWidget(titleModeButton_);
    row->addWidget(scanButton_);
    row->addWidget(close_);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);

    banner_ = new QLabel(this);
    banner_->setObjectName(QStringLiteral("organizerStatus"));
    banner_->setWordWrap(true);
    banner_->setMargin(6);
    static_cast<QVBoxLayout*>(layout())->addWidget(banner_);
}

void KnowledgeOrganizerDialog::buildScreens() {
    stack_ = new QStackedWidget(this);

    scanning_ = new QWidget(stack_);
    scanning_->setObjectName(QStringLiteral("organizerScanning"));
    auto* sc = new QVBoxLayout(scanning_);
    sc->addStretch(1);
    auto* sparkle = new QLabel(QStringLiteral("✦"), scanning_);
    sparkle->setAlignment(Qt::AlignCenter);
    progress_ = new QProgressBar(scanning_);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    progressText_ = new QLabel(scanning_);
    progressText_->setAlignment(Qt::AlignCenter);
    tip_ = new QLabel(scanning_);
    tip_->setAlignment(Qt::AlignCenter);
    tip_->setWordWrap(true);
    QFont tf = tip_->font();
    tf.setItalic(true);
    tip_->setFont(tf);
    for (QWidget* w : std::initializer_list<QWidget*>{sparkle, progress_, progressText_, tip_}) sc->addWidget(w);
    sc->addStretch(1);
    stack_->addWidget(scanning_);

    auto* scroll = new QScrollArea(stack_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    overview_ = new QWidget(scroll);
    overview_->setObjectName(QStringLiteral("organizerOverview"));
    new QVBoxLayout(overview_);
    scroll->setWidget(overview_);
    stack_->addWidget(scroll);

    listPage_ = new QWidget(stack_);
    auto* lc = new QVBoxLayout(listPage_);
    lc->setContentsMargins(0, 0, 0, 0);
    auto* lh = new QHBoxLayout();
    listHeader_ = new QLabel(listPage_);
    selectAll_ = button(QStringLiteral("organizerSelectAll"), listPage_);
    connect(selectAll_, &QPushButton::clicked, this, [this] {
        KnowledgeReport* r = state_->mutableReport();
        if (!r) return;
        auto flip = [](auto& list) {
            bool all = !list.empty();
            for (const auto& s : list) all = all && s.status == SuggestionStatus::accepted;
            for (auto& s : list) s.status = all ? SuggestionStatus::pending : SuggestionStatus::accepted;
        };
        switch (state_->viewMode()) {
        case ViewMode::titleDrillDown: flip(r->titleSuggestions); break;
        case ViewMode::wikilinkDrillDown: flip(r->wikiLinkSuggestions); break;
        case ViewMode::styleDrillDown: flip(r->tagStyleSuggestions); break;
        case ViewMode::tagDrillDown: flip(r->tagSuggestions); break;
        default: return;
        }
        shownMode_ = -1;
        refresh();
    });
    lh->addWidget(listHeader_, 1);
    lh->addWidget(selectAll_);
    lc->addLayout(lh);
    list_ = new QListWidget(listPage_);
    list_->setObjectName(QStringLiteral("organizerReviewList"));
    list_->setAccessibleName(localized(QStringLiteral("Proposals"), QStringLiteral("建议")));
    list_->setWordWrap(true);
    list_->setUniformItemSizes(false);
    connect(list_, &QListWidget::itemChanged, this, &KnowledgeOrganizerDialog::onListItemChanged);
    lc->addWidget(list_, 1);
    noteCards_ = new NoteTagCards(state_, listPage_);
    connect(noteCards_, &NoteTagCards::toggled, this, &KnowledgeOrganizerDialog::refreshListHeader);
    lc->addWidget(noteCards_, 1);
    stack_->addWidget(listPage_);

    treePage_ = new QWidget(stack_);
    auto* tc = new QVBoxLayout(treePage_);
    tc->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(treePage_);
    tree_->setObjectName(QStringLiteral("organizerTagTree"));
    tree_->setHeaderHidden(true);
    tree_->setIndentation(20);
    tree_->setRootIsDecorated(true);
    // The name, then its badges ("existing", the number of notes).
    tree_->setColumnCount(2);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    tree_->setAccessibleName(localized(QStringLiteral("Proposed tag tree"), QStringLiteral("建议的标签树")));
    connect(tree_, &QTreeWidget::itemChanged, this, &KnowledgeOrganizerDialog::onTreeItemChanged);
    tc->addWidget(tree_, 1);
    stack_->addWidget(treePage_);

    resultPage_ = new QWidget(stack_);
    resultPage_->setObjectName(QStringLiteral("organizerResult"));
    auto* rc = new QVBoxLayout(resultPage_);
    resultText_ = new QLabel(resultPage_);
    resultText_->setWordWrap(true);
    resultText_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    resultText_->setFocusPolicy(Qt::StrongFocus);
    rc->addWidget(resultText_);
    auto* rb = new QHBoxLayout();
    undo_ = button(QStringLiteral("organizerUndo"), resultPage_);
    connect(undo_, &QPushButton::clicked, this, [this] {
        const QPointer<KnowledgeOrganizerDialog> self(this);
        auto t = [](QPointer<KnowledgeOrganizerDialog> self) -> QCoro::Task<void> {
            if (!self) co_return;
            const std::optional<UndoReport> r = co_await self->state_->undoLastApply();
            if (!self || !r) co_return;
            QString text = localized(QStringLiteral("Changes reverted"), QStringLiteral("已撤销本次整理"));
            if (r->changedSince > 0)
                text += localized(QStringLiteral(" (%1 changed since, left as they are)"), QStringLiteral("（%1 项之后被改动，保持原样）"))
                            .arg(r->changedSince);
            self->state_->showStatus(text, r->failed > 0);
        }(self);
    });
    rescan_ = button(QStringLiteral("organizerRescan"), resultPage_);
    connect(rescan_, &QPushButton::clicked, this, [this] { auto t = state_->rescanRemaining(); });
    done_ = button(QStringLiteral("organizerDone"), resultPage_);
    connect(done_, &QPushButton::clicked, this, &KnowledgeOrganizerDialog::requestClose);
    rb->addWidget(undo_);
    rb->addStretch(1);
    rb->addWidget(rescan_);
    rb->addWidget(done_);
    rc->addLayout(rb);
    rc->addStretch(1);
    stack_->addWidget(resultPage_);

    static_cast<QVBoxLayout*>(layout())->addWidget(stack_, 1);

    reviewFooter_ = new QWidget(this);
    auto* fr = new QHBoxLayout(reviewFooter_);
    fr->setContentsMargins(0, 4, 0, 0);
    auto* hint = new QLabel(QStringLiteral("ⓘ ") + localized(QStringLiteral("Go back to overview and click Apply to confirm"),
                                                            QStringLiteral("选好后返回概览页点击「应用」生效")),
                            reviewFooter_);
    hint->setWordWrap(true);
    auto* footBack = button(QStringLiteral("organizerFooterBack"), reviewFooter_);
    footBack->setText(QStringLiteral("← ") + localized(QStringLiteral("Back"), QStringLiteral("返回")));
    footBack->setAccessibleName(localized(QStringLiteral("Back"), QStringLiteral("返回")));
    connect(footBack, &QPushButton::clicked, this, [this] { state_->back(); });
    fr->addWidget(hint, 1);
    fr->addWidget(footBack);
    static_cast<QVBoxLayout*>(layout())->addWidget(reviewFooter_);
}

void KnowledgeOrganizerDialog::buildBars() {
    maintenanceBar_ = new QWidget(this);
    maintenanceBar_->setObjectName(QStringLiteral("organizerMaintenance"));
    auto* m = new QHBoxLayout(maintenanceBar_);
    m->setContentsMargins(0, 4, 0, 0);
    m->addWidget(new QLabel(localized(QStringLiteral("Maintenance"), QStringLiteral("维护工具")), maintenanceBar_));
    cleanDuplicates_ = button(QStringLiteral("organizerCleanDuplicates"), maintenanceBar_);
    cleanDuplicates_->setText(localized(QStringLiteral("Clean Duplicate Tags"), QStringLiteral("清理重复标签")));
    connect(cleanDuplicates_, &QPushButton::clicked, this, [this] { runMaintenance(false); });
    deleteAll_ = button(QStringLiteral("organizerDeleteAllTags"), maintenanceBar_);
    deleteAll_->setText(localized(QStringLiteral("Delete All Tags"), QStringLiteral("删除所有标签")));
    connect(deleteAll_, &QPushButton::clicked, this, [this] { runMaintenance(true); });
    m->addStretch(1);
    m->addWidget(cleanDuplicates_);
    m->addWidget(deleteAll_);
    static_cast<QVBoxLayout*>(layout())->addWidget(maintenanceBar_);

    bottomBar_ = new QWidget(this);
    bottomBar_->setObjectName(QStringLiteral("organizerBottomBar"));
    auto* b = new QHBoxLayout(bottomBar_);
    b->setContentsMargins(0, 4, 0, 0);
    selected_ = new QLabel(bottomBar_);
    apply_ = button(QStringLiteral("organizerApply"), bottomBar_);
    apply_->setMinimumWidth(120);
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (state_->canApply()) auto t = state_->applyAll();
    });
    b->addWidget(selected_, 1);
    b->addWidget(apply_);
    static_cast<QVBoxLayout*>(layout())->addWidget(bottomBar_);
}

void KnowledgeOrganizerDialog::setPageForm(bool page) {
    pageForm_ = page;
    dragFrom_.reset();
    // The move cursor only where the header drags.
    if (page)
        title_->unsetCursor();
    else
        title_->setCursor(Qt::SizeAllCursor);
    refresh();
}

QList<QPushButton*> KnowledgeOrganizerDialog::cards() const {
    QList<QPushButton*> out;
    for (QPushButton* b : overview_->findChildren<QPushButton*>())
        if (b->property("organizerCard").toBool()) out << b;
    return out;
}

QWidget* KnowledgeOrganizerDialog::currentScreen() const { return stack_->currentWidget(); }

void KnowledgeOrganizerDialog::requestClose() {
    if (state_->closed()) return;
    std::shared_ptr<KnowledgeApplyTransaction> tx = state_->close();
    emit closed(std::move(tx));
}

void KnowledgeOrganizerDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (!state_->applying()) requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

int KnowledgeOrganizerDialog::headerBottom() const { return title_->geometry().bottom() + 6; }

void KnowledgeOrganizerDialog::mousePressEvent(QMouseEvent* event) {
    // Presses on the header's buttons stay with them; the title and the free space drag.
    if (!pageForm_ && event->button() == Qt::LeftButton && event->position().y() <= headerBottom()) {
        dragFrom_ = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void KnowledgeOrganizerDialog::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_ && !pageForm_) {
        const QPoint now = event->globalPosition().toPoint();
        const QPoint delta = now - *dragFrom_;
        dragFrom_ = now;
        if (!delta.isNull()) emit dragged(delta);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void KnowledgeOrganizerDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (dragFrom_) {
        dragFrom_.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool KnowledgeOrganizerDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter opens a focused card as Space does.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* b = qobject_cast<QPushButton*>(watched);
        if (b && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            b->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KnowledgeOrganizerDialog::refresh() {
    if (state_->closed()) return;
    refreshHeader();
    const std::optional<QString>& status = state_->statusMessage();
    banner_->setVisible(status.has_value());
    if (status) {
        banner_->setText((state_->statusIsError() ? QStringLiteral("⚠ ") : QStringLiteral("✓ ")) + *status);
        banner_->setStyleSheet(state_->statusIsError() ? QStringLiteral("color: #b3261e; background: rgba(220,50,50,40);")
                                                       : QStringLiteral("color: #1f5fa8; background: rgba(60,130,220,30);"));
        banner_->setAccessibleName(*status);
    }
    const ViewMode mode = state_->viewMode();
    const bool review = !state_->scanning() && mode != ViewMode::overview && mode != ViewMode::applyResult;
    if (state_->scanning()) {
        stack_->setCurrentWidget(scanning_);
        const int total = state_->scanTotal(), done = state_->scanDone();
        progress_->setRange(0, total < 1 ? 0 : total);
        if (total >= 1) progress_->setValue(done);
        progressText_->setText(total < 1 ? localized(QStringLiteral("Scanning..."), QStringLiteral("正在扫描..."))
                                         : QStringLiteral("%1 / %2 (%3%)").arg(done).arg(total).arg(int(std::lround(100.0 * done / total))));
        progressText_->setAccessibleName(progressText_->text());
        fades_->showTip(tip_, scanTip(state_->tipIndex()));
        shownMode_ = -1;
    } else if (mode == ViewMode::overview) {
        rebuildOverview();
        stack_->setCurrentWidget(overview_->parentWidget()->parentWidget());
        shownMode_ = int(mode);
    } else if (mode == ViewMode::applyResult) {
        refreshResult();
        stack_->setCurrentWidget(resultPage_);
        shownMode_ = int(mode);
    } else if (mode == ViewMode::taxonomyReview) {
        if (shownMode_ != int(mode) || shownReport_ != &*state_->report()) rebuildTree();
        stack_->setCurrentWidget(treePage_);
    } else {
        if (shownMode_ != int(mode) || shownReport_ != &*state_->report()) rebuildList();
        stack_->setCurrentWidget(listPage_);
    }
    if (state_->report()) shownReport_ = &*state_->report();
    fades_->showScreen(stack_->currentWidget(), state_->scanning() ? -2 : int(mode));
    reviewFooter_->setVisible(review);
    maintenanceBar_->setVisible(state_->showsMaintenanceBar());
    cleanDuplicates_->setEnabled(!state_->applying());
    deleteAll_->setEnabled(!state_->applying());
    bottomBar_->setVisible(state_->showsBottomBar());
    if (const std::optional<KnowledgeReport>& r = state_->report()) {
        const int k = countAllAccepted(*r), t = countAllProposals(*r);
        selected_->setText(localized(QStringLiteral("%1 selected / %2"), QStringLiteral("%1 项 / %2")).arg(k).arg(t));
        apply_->setText(localized(QStringLiteral("Apply (%1)"), QStringLiteral("应用 (%1)")).arg(k));
        apply_->setEnabled(state_->canApply());
    }
    keepFocusInside();
}

void KnowledgeOrganizerDialog::keepFocusInside() {
    // A screen change hides the focused control (Back, a card, Apply): the keyboard stays in the
    // organizer, on the new screen's first control.
    if (!isVisible()) return;
    QWidget* focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused) && focused->isVisible()) return;
    QWidget* next = nullptr;
    if (state_->scanning()) {
        next = close_->isVisible() ? static_cast<QWidget*>(close_) : back_;
    } else if (stack_->currentWidget() == listPage_) {
        const QList<QAbstractButton*> chips = noteCards_->chips();
        next = noteCards_->isVisible() && !chips.isEmpty() ? static_cast<QWidget*>(chips.front()) : list_;
    } else if (stack_->currentWidget() == treePage_) {
        next = tree_;
    } else if (stack_->currentWidget() == resultPage_) {
        next = undo_->isVisible() ? undo_ : done_;
    } else if (!cards().isEmpty()) {
        next = cards().front();
    } else {
        next = scanButton_;
    }
    if (next) next->setFocus(Qt::OtherFocusReason);
}

void KnowledgeOrganizerDialog::refreshHeader() {
    const bool scanning = state_->scanning();
    back_->setVisible(state_->viewMode() != ViewMode::overview || pageForm_);
    close_->setVisible(!pageForm_);
    const bool full = state_->scanMode() == ScanMode::fullRebuild;
    modeButton_->setVisible(!scanning);
    granularityButton_->setVisible(!scanning && full);
    titleModeButton_->setVisible(!scanning && full);
    scanButton_->setVisible(!scanning);
    modeButton_->setText(modeLabel(state_->scanMode()));
    modeButton_->setToolTip(modeLabel(state_->scanMode()));
    modeButton_->setAccessibleName(localized(QStringLiteral("Scan mode: "), QStringLiteral("扫描模式：")) + modeLabel(state_->scanMode()));
    fillMenu(modeButton_->menu(),
             {{modeLabel(ScanMode::incremental), modeDescription(ScanMode::incremental)},
              {modeLabel(ScanMode::fullRebuild), modeDescription(ScanMode::fullRebuild)}},
             int(state_->scanMode()), [this](int i) { state_->setScanMode(ScanMode(i)); });
    granularityButton_->setText(granularityLabel(state_->granularity()));
    granularityButton_->setAccessibleName(localized(QStringLiteral("Tag granularity: "), QStringLiteral("标签粒度：")) +
                                          granularityLabel(state_->granularity()));
    QList<std::pair<QString, QString>> grains;
    for (TagGranularity g : {TagGranularity::concise, TagGranularity::moderate, TagGranularity::detailed})
        grains.append({granularityLabel(g), granularityDescription(g)});
    fillMenu(granularityButton_->menu(), grains, int(state_->granularity()),
             [this](int i) { state_->setGranularity(TagGranularity(i)); });
    titleModeButton_->setText(titlesLabel(state_->allTitles()));
    titleModeButton_->setAccessibleName(localized(QStringLiteral("Title suggestions: "), QStringLiteral("标题建议：")) +
                                        titlesLabel(state_->allTitles()));
    fillMenu(titleModeButton_->menu(), {{titlesLabel(false), QString()}, {titlesLabel(true), QString()}},
             state_->allTitles() ? 1 : 0, [this](int i) { state_->setAllTitles(i == 1); });
    const QString scanText = state_->hasScanned() ? localized(QStringLiteral("Refresh List"), QStringLiteral("刷新列表"))
                                                  : localized(QStringLiteral("Start Scan"), QStringLiteral("开始扫描"));
    scanButton_->setText((state_->hasScanned() ? QStringLiteral("⟳ ") : QStringLiteral("▶ ")) + scanText);
    scanButton_->setAccessibleName(scanText);
    scanButton_->setToolTip(scanText);
}

void KnowledgeOrganizerDialog::rebuildOverview() {
    auto* col = static_cast<QVBoxLayout*>(overview_->layout());
    // The focused card keeps its place across a rebuild (a status change rebuilds too).
    const int focused = cards().indexOf(qobject_cast<QPushButton*>(focusWidget()));
    takeOutItems(col);
    const int n = int(state_->notes().size());
    const std::optional<KnowledgeReport>& report = state_->report();
    auto addLabel = [&](const QString& text, bool heading = false) {
        auto* l = new QLabel(text, overview_);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        if (heading) {
            QFont f = l->font();
            f.setWeight(QFont::DemiBold);
            f.setPointSizeF(f.pointSizeF() * 1.2);
            l->setFont(f);
        }
        col->addWidget(l);
        return l;
    };
    auto addCard = [&](const QString& title, const QString& subtitle, std::function<void()> open) {
        QPushButton* c = card(title, subtitle, overview_);
        c->installEventFilter(this);
        connect(c, &QPushButton::clicked, this, std::move(open));
        col->addWidget(c);
    };
    if (!report) {
        addLabel(QStringLiteral("✦"));
        addLabel(localized(QStringLiteral("AI Knowledge Organizer"), QStringLiteral("AI 知识库整理")), true);
        addLabel(modeDescription(state_->scanMode()));
        if (state_->scanMode() == ScanMode::fullRebuild)
            addLabel(localizedCount(n, QStringLiteral("%1 note to scan"), QStringLiteral("%1 notes to scan"), QStringLiteral("%1 篇笔记待扫描")).arg(n));
        else if (state_->incompleteCount() == 0)
            addLabel(localized(QStringLiteral("All notes have complete metadata"), QStringLiteral("所有笔记元数据已完整")));
        else
            addLabel(localizedCount(n, QStringLiteral("%1 / %2 note needs metadata completion"), QStringLiteral("%1 / %2 notes need metadata completion"),
                                    QStringLiteral("检测到 %1 / %2 篇笔记需要补全元数据"))
                         .arg(state_->incompleteCount())
                         .arg(n));
        col->addStretch(1);
        return;
    }
    if (!report->skippedNoteIds.isEmpty())
        addLabel(QStringLiteral("🔒 ") + localized(QStringLiteral("%1 locked notes skipped"), QStringLiteral("%1 篇锁定笔记已跳过"))
                                             .arg(report->skippedNoteIds.size()));
    const bool hasNodes = report->taxonomy && !report->taxonomy->nodes.empty();
    if (report->isIncremental && !report->tagSuggestions.empty())
        addCard(localized(QStringLiteral("Tag Assignment"), QStringLiteral("标签分配")),
                localized(QStringLiteral("%1 tag suggestions"), QStringLiteral("%1 条标签建议")).arg(report->tagSuggestions.size()),
                [this] { state_->openScreen(ViewMode::tagDrillDown); });
    if (!report->isIncremental && hasNodes) {
        TaxonomyProposal copy = *report->taxonomy;
        int accepted = 0;
        for (const TaxonomyNode& node : report->taxonomy->nodes)
            if (node.accepted) ++accepted;
        addCard(localized(QStringLiteral("Tags"), QStringLiteral("标签")),
                localized(QStringLiteral("%1 top-level · %2 total"), QStringLiteral("%1 个顶级 · 共 %2 个"))
                    .arg(copy.acceptedRoots().size())
                    .arg(accepted),
                [this] { state_->openScreen(ViewMode::taxonomyReview); });
    }
    if (!report->isIncremental && !hasNodes && report->taxonomyFailed)
        addCard(QStringLiteral("⚠ ") + localized(QStringLiteral("Tags"), QStringLiteral("标签")),
                localized(QStringLiteral("Tag taxonomy generation failed. Tap to retry."), QStringLiteral("标签分类生成失败，点击重试")),
                [this] { auto t = state_->startScan(); });
    if (!report->titleSuggestions.empty())
        addCard(localizedCount(qint64(report->titleSuggestions.size()), QStringLiteral("%1 title to change"),
                               QStringLiteral("%1 titles to change"), QStringLiteral("修改 %1 个标题"))
                    .arg(report->titleSuggestions.size()),
                titleDescription(report->titleSuggestions), [this] { state_->openScreen(ViewMode::titleDrillDown); });
    if (!report->wikiLinkSuggestions.empty())
        addCard(localizedCount(qint64(report->wikiLinkSuggestions.size()), QStringLiteral("%1 link to add"), QStringLiteral("%1 links to add"),
                               QStringLiteral("添加 %1 个链接"))
                    .arg(report->wikiLinkSuggestions.size()),
                localizedCount(qint64(report->wikiLinkSuggestions.size()), QStringLiteral("%1 potential reference"),
                               QStringLiteral("%1 potential references"), QStringLiteral("%1 处可能的引用"))
                    .arg(report->wikiLinkSuggestions.size()),
                [this] { state_->openScreen(ViewMode::wikilinkDrillDown); });
    if (!report->tagStyleSuggestions.empty())
        addCard(localized(QStringLiteral("Tag Styles"), QStringLiteral("标签样式")),
                localizedCount(qint64(report->tagStyleSuggestions.size()), QStringLiteral("%1 default-style tag"),
                               QStringLiteral("%1 default-style tags"), QStringLiteral("%1 个默认样式的标签"))
                    .arg(report->tagStyleSuggestions.size()),
                [this] { state_->openScreen(ViewMode::styleDrillDown); });
    if (!hasNodes && report->totalSuggestions() == 0) {
        // Nothing proposed because the AI's answer could not be read is no clean bill of health.
        if (report->unreadAnswers > 0 || report->taxonomyFailed) {
            addLabel(QStringLiteral("⚠"));
            addLabel(localized(QStringLiteral("The AI's answer could not be read, so nothing could be checked. Try the scan again."),
                               QStringLiteral("无法读取 AI 的回答，因此未能检查任何内容。请重新扫描。")),
                     true);
        } else {
            addLabel(QStringLiteral("✓"));
            addLabel(localized(QStringLiteral("Everything looks good!"), QStringLiteral("一切都很好！")), true);
        }
    }
    col->addStretch(1);
    const QList<QPushButton*> now = cards();
    if (focused >= 0 && focused < now.size()) now[focused]->setFocus();
}

namespace {

QString noteTitle(const OrganizerState& state, const QString& id) {
    for (const KnowledgeNote& n : state.notes())
        if (n.id == id) return n.title;
    return id.left(8);
}

}  // namespace

void KnowledgeOrganizerDialog::rebuildList() {
    KnowledgeReport* r = state_->mutableReport();
    filling_ = true;
    list_->clear();
    shownMode_ = int(state_->viewMode());
    if (!r) {
        filling_ = false;
        return;
    }
    auto add = [&](const QString& headline, const QString& detail, const KnowledgeSuggestion& s, int index) {
        auto* item = new QListWidgetItem(headline + QStringLiteral("\n") + detail + QStringLiteral("   ") + percent(s.confidence), list_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(s.status == SuggestionStatus::accepted ? Qt::Checked : Qt::Unchecked);
        item->setData(kIndexRole, index);
        item->setData(kHeadlineRole, headline);
        // Two lines: the proposal over its reason and confidence.
        item->setSizeHint(QSize(0, 2 * list_->fontMetrics().lineSpacing() + 12));
        describe(item, s.status);
    };
    switch (state_->viewMode()) {
    case ViewMode::titleDrillDown:
        for (size_t i = 0; i < r->titleSuggestions.size(); ++i) {
            const TitleSuggestion& s = r->titleSuggestions[i];
            add(QStringLiteral("「%1」→「%2」").arg(s.currentTitle, s.suggestedTitle), s.reason, s, int(i));
        }
        break;
    case ViewMode::wikilinkDrillDown:
        for (size_t i = 0; i < r->wikiLinkSuggestions.size(); ++i) {
            const WikiLinkSuggestion& s = r->wikiLinkSuggestions[i];
            QString detail = s.reason;
            if (s.anchorText) detail += QStringLiteral(" (anchor: \"%1\")").arg(*s.anchorText);
            add(noteTitle(*state_, s.sourceNoteId) + QStringLiteral(" → ") + s.targetTitle, detail, s, int(i));
        }
        break;
    case ViewMode::styleDrillDown:
        for (size_t i = 0; i < r->tagStyleSuggestions.size(); ++i) {
            const TagStyleSuggestion& s = r->tagStyleSuggestions[i];
            add(s.tagName + QStringLiteral(" → ") + s.archetype, s.reason, s, int(i));
        }
        break;
    default: break;
    }
    const bool cards = state_->viewMode() == ViewMode::tagDrillDown;
    list_->setVisible(!cards);
    noteCards_->setVisible(cards);
    if (cards) noteCards_->rebuild();
    refreshListHeader();
    if (list_->count() > 0 && !list_->currentItem()) list_->setCurrentRow(0);
    filling_ = false;
}

void KnowledgeOrganizerDialog::refreshListHeader() {
    const KnowledgeReport* r = state_->mutableReport();
    if (!r) return;
    auto count = [](const auto& list, int& accepted, int& total) {
        total = int(list.size());
        accepted = int(std::count_if(list.begin(), list.end(), [](const auto& s) { return s.status == SuggestionStatus::accepted; }));
    };
    int accepted = 0, total = 0;
    QString label;
    switch (state_->viewMode()) {
    case ViewMode::titleDrillDown:
        label = QStringLiteral("Titles");
        count(r->titleSuggestions, accepted, total);
        break;
    case ViewMode::wikilinkDrillDown:
        label = QStringLiteral("WikiLinks");
        count(r->wikiLinkSuggestions, accepted, total);
        break;
    case ViewMode::styleDrillDown:
        label = localized(QStringLiteral("Tag Styles"), QStringLiteral("标签样式"));
        count(r->tagStyleSuggestions, accepted, total);
        break;
    case ViewMode::tagDrillDown:
        label = localized(QStringLiteral("Tag Assignment"), QStringLiteral("标签分配"));
        count(r->tagSuggestions, accepted, total);
        break;
    default: return;
    }
    const bool all = total > 0 && accepted == total;
    // The tags-per-note screen has no "All selected" line.
    const bool allLine = all && state_->viewMode() != ViewMode::tagDrillDown;
    listHeader_->setText(QStringLiteral("%1 (%2/%3)").arg(label).arg(accepted).arg(total) +
                         (allLine ? QStringLiteral("  ") + localized(QStringLiteral("All selected"), QStringLiteral("已全选")) : QString()));
    listHeader_->setAccessibleName(listHeader_->text());
    selectAll_->setText(all ? localized(QStringLiteral("Deselect All"), QStringLiteral("全不选"))
                            : localized(QStringLiteral("Select All"), QStringLiteral("全选")));
}

void KnowledgeOrganizerDialog::onListItemChanged(QListWidgetItem* item) {
    KnowledgeReport* r = state_->mutableReport();
    if (filling_ || !r || !item) return;
    const size_t i = size_t(item->data(kIndexRole).toInt());
    const SuggestionStatus status = item->checkState() == Qt::Checked ? SuggestionStatus::accepted : SuggestionStatus::rejected;
    KnowledgeSuggestion* s = nullptr;
    switch (state_->viewMode()) {
    case ViewMode::titleDrillDown: s = i < r->titleSuggestions.size() ? &r->titleSuggestions[i] : nullptr; break;
    case ViewMode::wikilinkDrillDown: s = i < r->wikiLinkSuggestions.size() ? &r->wikiLinkSuggestions[i] : nullptr; break;
    case ViewMode::styleDrillDown: s = i < r->tagStyleSuggestions.size() ? &r->tagStyleSuggestions[i] : nullptr; break;
    case ViewMode::tagDrillDown: s = i < r->tagSuggestions.size() ? &r->tagSuggestions[i] : nullptr; break;
    default: break;
    }
    if (!s) return;
    s->status = status;
    filling_ = true;
    describe(item, status);
    filling_ = false;
    // The header's counts: the list is rebuilt after this signal has returned.
    const int row = list_->row(item);
    QTimer::singleShot(0, this, [this, row] {
        if (state_->closed() || !listPage_->isVisible()) return;
        rebuildList();
        list_->setCurrentRow(row);
        refresh();
    });
}

void KnowledgeOrganizerDialog::rebuildTree() {
    filling_ = true;
    tree_->clear();
    shownMode_ = int(ViewMode::taxonomyReview);
    const std::optional<KnowledgeReport>& r = state_->report();
    if (!r || !r->taxonomy) {
        filling_ = false;
        return;
    }
    std::vector<QTreeWidgetItem*> chain;
    for (const TaxonomyRow& row : taxonomyRows(*r->taxonomy)) {
        const TaxonomyNode& node = r->taxonomy->nodes[row.node];
        chain.resize(size_t(row.depth));
        auto* item = chain.empty() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(chain.back());
        item->setText(0, node.name);
        const bool root = !node.parent;
        item->setIcon(0, tree_->style()->standardIcon(root ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        QFont nf = tree_->font();
        nf.setWeight(root ? QFont::DemiBold : QFont::Normal);
        nf.setStrikeOut(!node.accepted);
        item->setFont(0, nf);
        if (!node.accepted) item->setForeground(0, tree_->palette().brush(QPalette::PlaceholderText));
        QStringList badges;
        if (node.isExisting) badges << QStringLiteral("existing");
        if (!node.noteIndices.empty())
            badges << localizedCount(node.noteIndices.size(), QStringLiteral("%1 note"), QStringLiteral("%1 notes"), QStringLiteral("%1 篇笔记"))
                          .arg(node.noteIndices.size());
        item->setText(1, badges.join(QStringLiteral("  ·  ")));
        item->setForeground(1, tree_->palette().brush(QPalette::PlaceholderText));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        item->setCheckState(0, node.accepted ? Qt::Checked : Qt::Unchecked);
        item->setData(0, kIndexRole, int(row.node));
        item->setData(0, Qt::AccessibleTextRole,
                      node.name + QStringLiteral(", ") +
                          localized(QStringLiteral("level %1"), QStringLiteral("第 %1 层")).arg(row.depth + 1) + QStringLiteral(", ") +
                          (node.accepted ? suggestionStateWord(SuggestionStatus::accepted) : suggestionStateWord(SuggestionStatus::rejected)) +
                          QStringLiteral(", ") + localizedCount(node.noteIndices.size(), QStringLiteral("%1 note"), QStringLiteral("%1 notes"), QStringLiteral("%1 篇笔记")).arg(node.noteIndices.size()));
        item->setToolTip(0, localizedCount(node.noteIndices.size(), QStringLiteral("%1 note"), QStringLiteral("%1 notes"), QStringLiteral("%1 篇笔记")).arg(node.noteIndices.size()));
        item->setData(0, Qt::UserRole, QString::fromLatin1(kNodeRole));
        chain.push_back(item);
    }
    tree_->expandAll();
    if (!tree_->currentItem() && tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
    filling_ = false;
}

void KnowledgeOrganizerDialog::onTreeItemChanged(QTreeWidgetItem* item, int column) {
    KnowledgeReport* r = state_->mutableReport();
    if (filling_ || !r || !r->taxonomy || !item || column != 0) return;
    const size_t index = size_t(item->data(0, kIndexRole).toInt());
    if (index >= r->taxonomy->nodes.size()) return;
    TaxonomyNode& node = r->taxonomy->nodes[index];
    const QString name = item->text(0).trimmed();
    if (!name.isEmpty() && name != node.name) {
        if (const std::optional<QString> refused = state_->renameTaxonomyNode(index, name)) state_->showStatus(*refused, true);
    }
    node.accepted = item->checkState(0) == Qt::Checked;
    // Rebuilt once this signal has returned (the item is still in use); the same node stays
    // current for the next key.
    QTimer::singleShot(0, this, [this, index] {
        if (state_->closed()) return;
        rebuildTree();
        QTreeWidgetItemIterator it(tree_);
        for (; *it; ++it)
            if (size_t((*it)->data(0, kIndexRole).toInt()) == index) tree_->setCurrentItem(*it);
        refresh();
    });
}

void KnowledgeOrganizerDialog::refreshResult() {
    const std::optional<ApplyResult>& res = state_->applyResult();
    if (!res) {
        resultText_->clear();
        return;
    }
    // Plain lines for the accessibility tree; the same as centred rich text on screen, the rows
    // with nothing to count greyed.
    QStringList lines, html;
    auto add = [&](const QString& text, const QString& style = QString()) {
        lines << text;
        html << (style.isEmpty() ? text.toHtmlEscaped() : QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text.toHtmlEscaped()));
    };
    const QString dim = QStringLiteral("color: #8a8a8a");
    const QString big = QStringLiteral("font-size: 16px; font-weight: 600");
    if (res->error) {
        add(QStringLiteral("⚠"), QStringLiteral("font-size: 32px; color: #d05050"));
        add(localized(QStringLiteral("An error occurred during apply"), QStringLiteral("应用过程中出现错误")), big + QStringLiteral("; color: #d05050"));
        add(*res->error, QStringLiteral("color: #d05050"));
    } else {
        add(res->totalChanges < 1 ? QStringLiteral("ⓘ") : QStringLiteral("✓"), QStringLiteral("font-size: 32px"));
        add(localizedCount(res->totalChanges, QStringLiteral("%1 change applied"), QStringLiteral("%1 changes applied"),
                           QStringLiteral("已应用 %1 项变更"))
                .arg(res->totalChanges),
            big);
    }
    auto row = [&](const QString& label, int n) { add(QStringLiteral("%1: %2").arg(label).arg(n), n < 1 ? dim : QString()); };
    if (!res->error && res->totalChanges > 0) {
        row(localized(QStringLiteral("Tag Assignment"), QStringLiteral("标签分配")), res->tagChanges);
        row(localized(QStringLiteral("Title Improvements"), QStringLiteral("标题优化")), res->titleChanges);
        row(localized(QStringLiteral("WikiLink References"), QStringLiteral("WikiLink 链接")), res->wikiLinkChanges);
        if (res->tagStyleChanges > 0) row(localized(QStringLiteral("Tag Styles"), QStringLiteral("标签样式")), res->tagStyleChanges);
    }
    if (res->skipped > 0)
        add(localizedCount(res->skipped, QStringLiteral("%1 suggestion skipped (unselected or rejected)"),
                           QStringLiteral("%1 suggestions skipped (unselected or rejected)"), QStringLiteral("%1 条建议已跳过（未选中或被拒绝）"))
                .arg(res->skipped),
            dim);
    if (res->notApplied > 0)
        add(localizedCount(res->notApplied, QStringLiteral("%1 suggestion not applied: there was nothing to change (a link already there, or no text for it)"),
                           QStringLiteral("%1 suggestions not applied: there was nothing to change (a link already there, or no text for it)"),
                           QStringLiteral("%1 条建议未应用：没有可改动的内容（链接已存在或没有可放链接的文字）"))
                .arg(res->notApplied),
            dim);
    if (!res->unsavedNoteIds.isEmpty())
        add(localizedCount(res->unsavedNoteIds.size(), QStringLiteral("%1 note left alone: its unsaved edit could not be saved first"),
                           QStringLiteral("%1 notes left alone: their unsaved edit could not be saved first"),
                           QStringLiteral("%1 篇笔记未改动：其未保存的编辑无法先保存"))
                .arg(res->unsavedNoteIds.size()));
    if (state_->canUndoLastApply())
        add(localized(QStringLiteral("Undo available for 5 minutes"), QStringLiteral("可在 5 分钟内撤销")), dim + QStringLiteral("; font-size: 11px"));
    if (res->incremental) {
        if (!res->remainingNoteIds.isEmpty())
            add(QStringLiteral("💡 ") + localizedCount(res->remainingNoteIds.size(),
                                                      QStringLiteral("%1 note still needs attention — rescan will only process this remaining note"),
                                                      QStringLiteral("%1 notes still need attention — rescan will only process these remaining notes"),
                                                      QStringLiteral("还有 %1 篇笔记待完善 — 点击下方按钮将仅针对这些笔记重新分析"))
                                           .arg(res->remainingNoteIds.size()));
        else if (!res->error)
            add(QStringLiteral("✓ ") + localized(QStringLiteral("All notes have complete metadata"), QStringLiteral("所有笔记元数据已完整")));
    }
    resultText_->setAlignment(Qt::AlignCenter);
    resultText_->setTextFormat(Qt::RichText);
    resultText_->setText(html.join(QStringLiteral("<br>")));
    resultText_->setAccessibleName(lines.mid(1).join(QStringLiteral("; ")));
    undo_->setText(localized(QStringLiteral("Undo"), QStringLiteral("撤销")));
    // Apart from the editor's own Undo on the accessibility tree.
    undo_->setAccessibleName(localized(QStringLiteral("Undo organizer changes"), QStringLiteral("撤销本次整理")));
    undo_->setVisible(state_->canUndoLastApply());
    rescan_->setText(localized(QStringLiteral("Rescan"), QStringLiteral("重新扫描")));
    rescan_->setVisible(res->incremental && !res->remainingNoteIds.isEmpty());
    done_->setText(localized(QStringLiteral("Done"), QStringLiteral("完成")));
}

namespace {

// A dialog's answer, opened without a nested event loop.
QCoro::Task<bool> accepted(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Completion<bool> answered;
    QObject::connect(dialog, &QDialog::finished, dialog, [answered](int code) mutable { answered.complete(code == QDialog::Accepted); });
    dialog->open();
    const bool ok = co_await answered;
    co_return ok;
}

QCoro::Task<bool> confirmDeleteAll(QPointer<QWidget> parent, int count) {
    if (!parent) co_return false;
    auto* box = new QMessageBox(QMessageBox::Warning, localized(QStringLiteral("Delete All Tags"), QStringLiteral("删除所有标签")),
                                localized(QStringLiteral("Delete all %1 tags? This will also remove tag assignments from all notes. "
                                                         "This action cannot be undone."),
                                          QStringLiteral("确定要删除所有 %1 个标签？这将同时移除所有笔记上的标签分配。此操作不可撤销。"))
                                    .arg(count),
                                QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("organizerConfirmDeleteAll"));
    QPushButton* cancel = box->addButton(localized(QStringLiteral("Cancel"), QStringLiteral("取消")), QMessageBox::RejectRole);
    QPushButton* del = box->addButton(localized(QStringLiteral("Delete"), QStringLiteral("删除")), QMessageBox::AcceptRole);
    del->setObjectName(QStringLiteral("organizerConfirmDelete"));
    del->setStyleSheet(QStringLiteral("QPushButton { background: #b3261e; color: white; border-radius: 4px; padding: 4px 14px; }"));
    box->setDefaultButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    Completion<bool> answered;
    QObject::connect(box, &QMessageBox::finished, box, [answered, box, del](int) mutable { answered.complete(box->clickedButton() == del); });
    box->open();
    const bool yes = co_await answered;
    co_return yes;
}

// The clean-up's groups, one tick per tag; the ticked ids, or nothing when cancelled.
QCoro::Task<std::optional<QSet<QString>>> pickDuplicates(QPointer<KnowledgeOrganizerDialog> parent, std::vector<DuplicateGroup> groups,
                                                         QSet<QString> preselected) {
    if (!parent) co_return std::nullopt;
    auto* dialog = new CleanTagsDialog(std::move(groups), std::move(preselected), parent->state().vault(), parent->state().notes(), parent);
    const QPointer<CleanTagsDialog> alive(dialog);
    const bool ok = co_await accepted(dialog);
    // Still there: a closed dialog is deleted later, not at once.
    if (!ok || !alive) co_return std::nullopt;
    co_return alive->selected();
}

}  // namespace

void KnowledgeOrganizerDialog::runMaintenance(bool deleteAll) {
    if (state_->applying()) return;
    const QPointer<KnowledgeOrganizerDialog> self(this);
    if (deleteAll) {
        auto t = state_->confirmDeleteAllTags([self](int count) { return confirmDeleteAll(QPointer<QWidget>(self.data()), count); });
        return;
    }
    auto t = state_->cleanupDuplicateTags([self](std::vector<DuplicateGroup> groups, QSet<QString> preselected) {
        return pickDuplicates(self, std::move(groups), std::move(preselected));
    });
}

QRect organizerPanelRect(const QSize& area, QPoint& offset, int headerHeight) {
    const QSize size = QSize(700, std::clamp(int(area.height() * 0.8), 400, 680)).boundedTo(area - QSize(32, 32));
    const QPoint centred((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
    // The header stays whole inside the area, so the panel can always be dragged back.
    const int maxX = std::max(0, area.width() - size.width()), maxY = std::max(0, area.height() - headerHeight);
    offset.setX(std::clamp(centred.x() + offset.x(), 0, maxX) - centred.x());
    offset.setY(std::clamp(centred.y() + offset.y(), 0, maxY) - centred.y());
    return QRect(centred + offset, size);
}

KnowledgeOrganizerDialog* showKnowledgeOrganizer(QWidget* host, AiService& ai, std::shared_ptr<KnowledgeVault> vault,
                                                 OrganizerHost organizerHost,
                                                 std::function<void(std::shared_ptr<KnowledgeApplyTransaction>)> handOver) {
    QWidget* window = host->window();
    if (auto* open = window->findChild<KnowledgeOrganizerDialog*>(QStringLiteral("knowledgeOrganizer"))) {
        if (!open->state().closed()) {
            open->activateWindow();
            open->setFocus();
            return open;
        }
    }
    auto* dialog = new KnowledgeOrganizerDialog(ai, std::move(vault), std::move(organizerHost));
    ModalOverlay::Options options;
    options.dismissOnBarrier = false;
    options.escapeCloses = false;  // the dialog's own Escape: not while an apply runs
    auto* overlay = new ModalOverlay(window, dialog, options);
    // Below 600 the whole window (the page form, with a back control); else the panel, where
    // the user dragged it.
    const QPointer<KnowledgeOrganizerDialog> shown(dialog);
    auto offset = std::make_shared<QPoint>();
    overlay->setPlacement([shown, offset](const QSize& area, const QWidget&) {
        const bool page = area.width() < 600;
        if (shown && shown->isPageForm() != page) shown->setPageForm(page);
        if (page) return QRect(QPoint(0, 0), area);
        return organizerPanelRect(area, *offset, shown ? shown->headerBottom() : 48);
    });
    QObject::connect(dialog, &KnowledgeOrganizerDialog::dragged, overlay, [overlay, offset](QPoint delta) {
        *offset += delta;
        overlay->updatePlacement();
    });
    overlay->updatePlacement();
    QObject::connect(dialog, &KnowledgeOrganizerDialog::closed, overlay,
                     [overlay, handOver](std::shared_ptr<KnowledgeApplyTransaction> tx) {
                         overlay->dismiss();
                         if (tx && handOver) handOver(std::move(tx));
                     });
    QObject::connect(overlay, &ModalOverlay::closed, dialog, [dialog] { dialog->requestClose(); });
    if (!dialog->cards().isEmpty()) dialog->cards().front()->setFocus();
    else dialog->scanButton()->setFocus();
    return dialog;
}

}  // namespace skerrow
