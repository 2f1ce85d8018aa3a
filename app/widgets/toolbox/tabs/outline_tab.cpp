#include "widgets/toolbox/tabs/outline_tab.h"

#include "config/s.h"
#include "utils/clock.h"
#include "utils/color_utils.h"

#include <QAction>
#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow {

namespace {

// A row that scrolls sideways without a bar: the wheel (either direction) and the keyboard's
// focus move it, and it fills the width it is given when its contents fit.
class SidewaysStrip : public QScrollArea {
public:
    explicit SidewaysStrip(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        // The bar's own background shows through: the viewport and the row paint none.
        setStyleSheet(QStringLiteral("QScrollArea{background:transparent;border:none;}"
                                     "QScrollArea>QWidget{background:transparent;}"
                                     "#toolboxOutlineLead{background:transparent;}"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize minimumSizeHint() const override { return {40, QScrollArea::minimumSizeHint().height()}; }
    // Keyboard focus reaching one of these brings it into view (Tab from outside the row too).
    void follow(const QList<QWidget*>& widgets) {
        for (QWidget* w : widgets) w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            if (auto* w = qobject_cast<QWidget*>(watched)) ensureWidgetVisible(w, 8, 0);
        return QScrollArea::eventFilter(watched, event);
    }

    void wheelEvent(QWheelEvent* event) override {
        const QPoint d = event->angleDelta();
        const int step = std::abs(d.x()) > std::abs(d.y()) ? d.x() : d.y();
        QScrollBar* bar = horizontalScrollBar();
        if (step == 0 || bar->maximum() == 0) {
            event->ignore();
            return;
        }
        bar->setValue(bar->value() - step / 2);
        event->accept();
    }
};

}  // namespace

namespace {

QString levelText(int level) {
    return level == 0 ? localized(QStringLiteral("All Levels"), QStringLiteral("全部层级")) : QStringLiteral("H1-%1").arg(level);
}

}  // namespace

OutlineTab::OutlineTab(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("toolboxOutlineTab"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("toolboxOutlineDivider"));
    column_->addWidget(line);
    // Both lists live as long as the tab: their scroll positions survive the rebuilds.
    headingList_ = new OutlineRowsView(this);
    headingList_->rowDelegate()->setTabStyle(true);
    connect(headingList_, &OutlineRowsView::headingTapped, this, [this](int offset) {
        if (in_.onHeadingTap) in_.onHeadingTap(offset);
    });
    connect(headingList_, &OutlineRowsView::foldToggled, this, [this](int offset) {
        if (!collapsed_.remove(offset)) collapsed_.insert(offset);
        rebuild();
        // The keyboard stays on the row it folded.
        const std::vector<OutlineRowInfo>& rows = headingList_->rowsModel()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].offset == offset) headingList_->setCurrentIndex(headingList_->model()->index(int(i), 0));
    });
    taskList_ = new OutlineTaskRowsView(this);
    connect(taskList_, &OutlineTaskRowsView::taskTapped, this, [this](const QString& text) {
        if (in_.onTaskTap) in_.onTaskTap(text);
    });
    column_->addWidget(headingList_, 1);
    column_->addWidget(taskList_, 1);
    rebuild();
}

QColor OutlineTab::textColor() const {
    const bool dark = relativeLuminance(QVcolorWithFallback(in_.paperColorHex, Qt::white)) < 0.5;
    return dark ? withOpacity(Qt::white, 0.9) : withOpacity(Qt::black, 0.87);
}

QColor OutlineTab::accentColor() const {
    const bool dark = relativeLuminance(QVcolorWithFallback(in_.paperColorHex, Qt::white)) < 0.5;
    return dark ? QColor(0x82, 0xB1, 0xFF) : palette().color(QPalette::Highlight);
}

void OutlineTab::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) rebuild();
}

void OutlineTab::setHeadings(std::vector<markdown::OutlineItem> headings) {
    if (headings == in_.headings) return;
    in_.headings = std::move(headings);
    rebuild();
}

void OutlineTab::setTasks(std::vector<markdown::OutlineTaskItem> tasks) {
    if (tasks == in_.tasks) return;
    in_.tasks = std::move(tasks);
    rebuild();
}

void OutlineTab::setCurrentOffset(int offset) {
    if (offset == in_.currentOffset) return;
    const std::vector<markdown::OutlineItem> shown = shownHeadings();
    const std::optional<int> before = markdown::OutlineHelper::activeOffset(shown, in_.currentOffset);
    in_.currentOffset = offset;
    // The caret moves with every key: the rows are built again only when another heading is active.
    if (markdown::OutlineHelper::activeOffset(shown, offset) != before) rebuild();
}

void OutlineTab::setPaperColorHex(const QString& hex) {
    if (hex == in_.paperColorHex) return;
    in_.paperColorHex = hex;
    rebuild();
}

void OutlineTab::setLevelFilter(int level) {
    levelFilter_ = level;
    rebuild();
}

void OutlineTab::setShowTasks(bool on) {
    if (on != showTasks_) {
        // The chosen segment takes its look over 150 ms, the other gives it up.
        const qint64 now = Clock::current().nowMs();
        segmentMotion_.moveTo(1, on ? 1 : 0, kSegmentMs, now);
        segmentMotion_.moveTo(0, on ? 0 : 1, kSegmentMs, now);
        if (!segmentFrames_.isActive()) segmentFrames_.startPeriodic(16, [this] {
            styleSegments();
            const qint64 at = Clock::current().nowMs();
            if (segmentMotion_.running(at)) return;
            segmentMotion_.forgetEnded(at);
            segmentFrames_.stop();
        });
    }
    showTasks_ = on;
    rebuild();
}

double OutlineTab::segmentAmount(bool tasks) const {
    return segmentMotion_.value(tasks ? 1 : 0, Clock::current().nowMs(), tasks == showTasks_ ? 1 : 0);
}

void OutlineTab::styleSegments() {
    const QColor text = textColor(), accent = accentColor();
    auto mix = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    for (const bool tasks : {false, true}) {
        QAbstractButton* b = segment(tasks);
        if (!b) continue;
        const double on = std::clamp(segmentAmount(tasks), 0.0, 1.0);
        const QColor back = mix(withOpacity(text, 0.05), withOpacity(accent, 0.15), on);
        const QColor ink = mix(withOpacity(text, 0.5), accent, on);
        const QColor edge = withOpacity(accent, 0.3 * on);
        b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:6px;padding:3px 8px;background:%2;color:%3;font-weight:%4;}")
                             .arg(edge.name(QColor::HexArgb), back.name(QColor::HexArgb), ink.name(QColor::HexArgb))
                             .arg(on >= 0.5 ? 600 : 400));
    }
}

std::vector<markdown::OutlineItem> OutlineTab::shownHeadings() const {
    if (levelFilter_ == 0) return in_.headings;
    std::vector<markdown::OutlineItem> out;
    for (const markdown::OutlineItem& h : in_.headings)
        if (h.level <= levelFilter_) out.push_back(h);
    return out;
}

QString OutlineTab::countText() const {
    if (!showTasks_) return QString::number(in_.headings.size());
    const auto done = std::count_if(in_.tasks.begin(), in_.tasks.end(), [](const auto& t) { return t.done; });
    return QStringLiteral("%1/%2").arg(done).arg(in_.tasks.size());
}

std::vector<OutlineRowInfo> OutlineTab::headingRows() const {
    if (headingList_->isHidden()) return {};
    return headingList_->rowsModel()->rows();
}

std::vector<markdown::OutlineTaskItem> OutlineTab::taskRows() const {
    if (taskList_->isHidden()) return {};
    return taskList_->tasksModel()->tasks();
}

void OutlineTab::showEmpty(const QString& icon, const QString& title, const QString& hint, const QColor& text) {
    emptyTitle_ = title;
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("toolboxOutlineEmpty"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(12, 4, 12, 8);
    col->setSpacing(6);
    col->addStretch(1);
    auto* box = new QLabel(icon, body);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedSize(64, 64);
    box->setStyleSheet(QStringLiteral("background:%1;border-radius:14px;color:%2;font-size:32px;")
                           .arg(withOpacity(text, 0.05).name(QColor::HexArgb), withOpacity(text, 0.2).name(QColor::HexArgb)));
    col->addWidget(box, 0, Qt::AlignHCenter);
    auto* t = new QLabel(title, body);
    t->setAlignment(Qt::AlignCenter);
    t->setStyleSheet(QStringLiteral("color:%1;font-size:14px;font-weight:500;").arg(withOpacity(text, 0.5).name(QColor::HexArgb)));
    col->addWidget(t);
    auto* h = new QLabel(hint, body);
    h->setAlignment(Qt::AlignCenter);
    h->setWordWrap(true);
    h->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(withOpacity(text, 0.35).name(QColor::HexArgb)));
    col->addWidget(h);
    col->addStretch(2);
    column_->addWidget(body, 1);
    empty_ = body;
}

void OutlineTab::rebuild() {
    const QColor text = textColor(), accent = accentColor();
    rebuildToolbar(text);
    if (auto* line = findChild<QFrame*>(QStringLiteral("toolboxOutlineDivider")))
        line->setStyleSheet(QStringLiteral("background:%1;").arg(withOpacity(text, 0.08).name(QColor::HexArgb)));

    // One scroll position for both segments: a switch carries it over.
    QListView* was = listShowsTasks_ ? static_cast<QListView*>(taskList_) : headingList_;
    const int keep = was->verticalScrollBar()->value();
    const bool switched = listShowsTasks_ != showTasks_;
    listShowsTasks_ = showTasks_;
    if (empty_) {
        empty_->hide();
        empty_->deleteLater();
        empty_ = nullptr;
    }
    emptyTitle_.clear();
    const bool dark = relativeLuminance(QVcolorWithFallback(in_.paperColorHex, Qt::white)) < 0.5;
    headingList_->setAccessibleName(localized(QStringLiteral("Headings"), QStringLiteral("标题")));
    taskList_->setAccessibleName(localized(QStringLiteral("Tasks"), QStringLiteral("任务")));
    headingList_->rowDelegate()->setColors(text, accent);
    taskList_->taskDelegate()->setColors(text, dark);
    bool headings = false, tasks = false;
    if (showTasks_) {
        if (in_.tasks.empty()) {
            showEmpty(QStringLiteral("☐"), localized(QStringLiteral("No Tasks"), QStringLiteral("暂无任务")),
                      localized(QStringLiteral("Add to-do items to track tasks"), QStringLiteral("添加待办事项来跟踪任务")), text);
        } else {
            taskList_->tasksModel()->setTasks(in_.tasks);
            tasks = true;
        }
    } else if (in_.headings.empty()) {
        showEmpty(QStringLiteral("H"), localized(QStringLiteral("No Headings"), QStringLiteral("暂无标题")),
                  localized(QStringLiteral("Add headings to build an outline"), QStringLiteral("添加标题来构建大纲")), text);
    } else {
        const std::vector<markdown::OutlineItem> shown = shownHeadings();
        // The rows point into the tree: it lives while they are read.
        const std::vector<markdown::OutlineNode> tree = markdown::OutlineHelper::buildTree(shown);
        const std::vector<markdown::FlatRow> rows = markdown::OutlineHelper::flattenVisible(tree, collapsed_);
        if (rows.empty()) {
            showEmpty(QStringLiteral("⊘"), localized(QStringLiteral("No Matching Headings"), QStringLiteral("无匹配标题")),
                      localized(QStringLiteral("No headings match current filter"), QStringLiteral("当前筛选条件下没有标题")), text);
        } else {
            // A heading hidden by the filter is never active: the last one shown before it is.
            headingList_->rowsModel()->setRows(rows, markdown::OutlineHelper::activeOffset(shown, in_.currentOffset), collapsed_);
            headings = true;
        }
    }
    if (!headings) headingList_->rowsModel()->setRows({}, std::nullopt, collapsed_);
    if (!tasks) taskList_->tasksModel()->setTasks({});
    headingList_->setVisible(headings);
    taskList_->setVisible(tasks);
    headingList_->viewport()->update();
    taskList_->viewport()->update();
    if (switched) {
        QListView* now = showTasks_ ? static_cast<QListView*>(taskList_) : headingList_;
        now->verticalScrollBar()->setValue(keep);
    }
}

void OutlineTab::rebuildToolbar(const QColor& text) {
    const QColor subtle = withOpacity(text, 0.5);
    // The toolbar: segments, count, level filter, collapse button.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("toolboxOutlineBar"));
    auto* outer = new QHBoxLayout(bar);
    outer->setContentsMargins(10, 6, 6, 6);
    outer->setSpacing(6);
    // The segments, the count and the level filter scroll sideways when the tab is narrow; the
    // collapse button stays at the right end.
    auto* strip = new SidewaysStrip(bar);
    strip->setObjectName(QStringLiteral("toolboxOutlineStrip"));
    auto* lead = new QWidget(strip);
    lead->setObjectName(QStringLiteral("toolboxOutlineLead"));
    lead->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(lead);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto segmentButton = [&](bool tasks) {
        auto* b = new QToolButton(lead);
        const bool on = tasks == showTasks_;
        b->setText((tasks ? QStringLiteral("☑ ") : QStringLiteral("☰ ")) +
                   (tasks ? localized(QStringLiteral("Tasks"), QStringLiteral("任务")) : localized(QStringLiteral("Headings"), QStringLiteral("标题"))));
        b->setAccessibleName(tasks ? localized(QStringLiteral("Tasks"), QStringLiteral("任务")) : localized(QStringLiteral("Headings"), QStringLiteral("标题")));
        b->setCheckable(true);
        b->setChecked(on);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QToolButton::clicked, this, [this, tasks] {
            QTimer::singleShot(0, this, [this, tasks] { setShowTasks(tasks); });
        });
        return b;
    };
    headingsSegment_ = segmentButton(false);
    tasksSegment_ = segmentButton(true);
    styleSegments();
    row->addWidget(headingsSegment_);
    row->addWidget(tasksSegment_);
    auto* count = new QLabel(countText(), lead);
    QFont cf = count->font();
    cf.setPixelSize(11);
    count->setFont(cf);
    QPalette pal = count->palette();
    pal.setColor(QPalette::WindowText, subtle);
    count->setPalette(pal);
    count->setAccessibleName(showTasks_ ? localized(QStringLiteral("Tasks done: %1"), QStringLiteral("已完成任务：%1")).arg(countText())
                                        : localized(QStringLiteral("Headings: %1"), QStringLiteral("标题数：%1")).arg(countText()));
    row->addWidget(count);
    levelButton_ = nullptr;
    levelMenu_ = nullptr;
    collapseAll_ = nullptr;
    if (!showTasks_) {
        levelButton_ = new QToolButton(lead);
        levelButton_->setText(levelText(levelFilter_) + QStringLiteral(" ▾"));
        levelButton_->setToolTip(localized(QStringLiteral("Show Level"), QStringLiteral("显示层级")));
        levelButton_->setAccessibleName(levelButton_->toolTip() + QStringLiteral(": ") + levelText(levelFilter_));
        levelButton_->setPopupMode(QToolButton::InstantPopup);
        levelButton_->setCursor(Qt::PointingHandCursor);
        levelButton_->setFocusPolicy(Qt::TabFocus);
        levelButton_->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;border-radius:5px;padding:2px 6px;color:%2;}"
                                                   "QToolButton::menu-indicator{image:none;}")
                                        .arg(withOpacity(text, 0.15).name(QColor::HexArgb), subtle.name(QColor::HexArgb)));
        levelMenu_ = new QMenu(levelButton_);
        const std::pair<int, QString> levels[] = {{0, levelText(0)}, {2, QStringLiteral("H1 - H2")}, {3, QStringLiteral("H1 - H3")}, {4, QStringLiteral("H1 - H4")}};
        for (const auto& [value, label] : levels) {
            QAction* a = levelMenu_->addAction((value == levelFilter_ ? QStringLiteral("✓ ") : QStringLiteral("    ")) + label);
            a->setData(value);
            QFont f = a->font();
            f.setWeight(value == levelFilter_ ? QFont::DemiBold : QFont::Normal);
            a->setFont(f);
            const int v = value;
            connect(a, &QAction::triggered, this, [this, v] {
                QTimer::singleShot(0, this, [this, v] { setLevelFilter(v); });
            });
        }
        levelButton_->setMenu(levelMenu_);
        row->addWidget(levelButton_);
    }
    row->addStretch(1);
    strip->setWidget(lead);
    strip->follow(lead->findChildren<QWidget*>());
    strip->setFixedHeight(lead->sizeHint().height());
    outer->addWidget(strip, 1);
    if (!showTasks_) {
        collapseAll_ = new QToolButton(bar);
        collapseAll_->setAutoRaise(true);
        collapseAll_->setCursor(Qt::PointingHandCursor);
        collapseAll_->setFocusPolicy(Qt::TabFocus);
        const bool expandAll = !collapsed_.isEmpty();
        collapseAll_->setText(expandAll ? QStringLiteral("⊞") : QStringLiteral("⊟"));
        collapseAll_->setToolTip(expandAll ? localized(QStringLiteral("Expand All"), QStringLiteral("全部展开"))
                                           : localized(QStringLiteral("Collapse All"), QStringLiteral("全部折叠")));
        collapseAll_->setAccessibleName(collapseAll_->toolTip());
        collapseAll_->setStyleSheet(QStringLiteral("QToolButton{border:none;color:%1;font-size:16px;}").arg(withOpacity(text, 0.6).name(QColor::HexArgb)));
        connect(collapseAll_, &QToolButton::clicked, this, [this, expandAll] {
            // Only the parents of the tree as filtered now.
            if (expandAll) collapsed_.clear();
            else collapsed_ = markdown::OutlineHelper::parentOffsets(markdown::OutlineHelper::buildTree(shownHeadings()));
            QTimer::singleShot(0, this, [this] { rebuild(); });
        });
        outer->addWidget(collapseAll_);
    }
    if (toolbar_) {
        delete column_->replaceWidget(toolbar_, bar);  // the old bar's layout item
        toolbar_->hide();
        toolbar_->deleteLater();
    } else {
        column_->insertWidget(0, bar);
    }
    toolbar_ = bar;
}

}  // namespace skerrow
