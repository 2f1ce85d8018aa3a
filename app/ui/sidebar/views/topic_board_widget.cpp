#include "ui/sidebar/views/topic_board_widget.h"

#include "ui/sidebar/views/topic_discovery_dialog.h"

#include "config/s.h"
#include "core/ai/topics/ai_topic_service.h"
#include "core/ai/topics/topic_activity.h"
#include "core/ai/topics/topic_insight_service.h"
#include "core/ai/ai_service.h"
#include "utils/errors.h"
#include "ui/sidebar/note_list_view.h"
#include "ui/sidebar/row_context.h"
#include "ui/sidebar/row_delegates.h"
#include "ui/sidebar/sidebar_list_model.h"
#include "utils/clock.h"
#include "utils/color_utils.h"
#include "widgets/common/theme_roles.h"
#include "widgets/flow_layout.h"
#include "widgets/qvtag_chip.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace skerrow::topics {

using explorer::Entry;
using explorer::EntryList;
using sidebar::ItemKind;
using sidebar::ListItem;
using sidebar::NoteListView;
using sidebar::SidebarListModel;

namespace {

constexpr int kChipZone = 30;  // the role chip at the end of each lane row

// The note list's row, with the role chip painted in the zone at its end.
// The role's colour moved towards the ink until it stands out 3:1 from what lies behind it:
// the project and reference hues are all but black on the dark theme's surfaces.
QColor visibleOn(const QColor& colour, const QColor& background, const QColor& ink) {
    const auto mix = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    const QColor opaque = mix(background, colour, colour.alphaF());
    QColor c = opaque;
    for (int step = 1; step <= 20 && contrastRatio(c, background) < 3.0; ++step) c = mix(opaque, ink, step / 20.0);
    return c;
}

class LaneRowDelegate : public sidebar::NoteRowDelegate {
public:
    LaneRowDelegate(std::shared_ptr<const sidebar::RowContext> context, std::function<TopicRole(const NoteEntry&)> roleOf,
                    QObject* parent)
        : NoteRowDelegate(std::move(context), parent), roleOf_(std::move(roleOf)) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem row = option;
        row.rect.setRight(option.rect.right() - kChipZone);
        NoteRowDelegate::paint(p, row, index);
        const auto* model = qobject_cast<const SidebarListModel*>(index.model());
        if (!model) return;
        const ListItem& item = model->item(index.row());
        if (!item.note) return;
        const TopicRole role = roleOf_(*item.note);
        const QRect zone(option.rect.right() - kChipZone + 1, option.rect.top(), kChipZone, option.rect.height());
        p->save();
        QColor c = topicRoleColor(role);
        c.setAlphaF(0.6f);
        p->setPen(visibleOn(c, option.palette.color(QPalette::Base), option.palette.color(QPalette::Text)));
        p->setFont(iconFont(18));
        p->drawText(zone, Qt::AlignCenter, iconGlyph(laneGlyph(role)));
        p->restore();
    }

private:
    std::function<TopicRole(const NoteEntry&)> roleOf_;
};

QLabel* badge(QWidget* parent, const QString& objectName) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setContentsMargins(6, 1, 6, 1);
    l->setAutoFillBackground(true);
    return l;
}

}  // namespace

TopicBoardWidget::TopicBoardWidget(std::shared_ptr<sidebar::RowContext> context, explorer::SelectionModel& selection,
                                   QWidget* parent)
    : QWidget(parent), context_(std::move(context)), selection_(selection) {
    setObjectName(QStringLiteral("topicBoard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    col->addWidget(stack_);

    empty_ = new QLabel(stack_);
    empty_->setObjectName(QStringLiteral("topicBoardEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    stack_->addWidget(empty_);

    fallbackList_ = new NoteListView(selection_, stack_);
    fallbackList_->setObjectName(QStringLiteral("topicBoardFallback"));
    fallbackModel_ = new SidebarListModel(context_, fallbackList_);
    fallbackList_->setModel(fallbackModel_);
    fallbackList_->setRowDelegate(new sidebar::TitleRowDelegate(context_, fallbackList_));
    fallbackList_->setRowContext(context_);
    fallbackList_->setSpacing(2);
    connect(fallbackList_, &NoteListView::openRequested, this, [this](Entry n) {
        if (hooks_.openNote) hooks_.openNote(n);
    });
    connect(fallbackList_, &NoteListView::menuRequested, this, [this](QPoint pos, Entry n) {
        if (hooks_.noteMenu) hooks_.noteMenu(pos, n);
    });
    fallbackScroll_ = nullptr;
    stack_->addWidget(fallbackList_);

    scroll_ = new QScrollArea(stack_);
    scroll_->setObjectName(QStringLiteral("topicBoardScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(8, 6, 8, 40);
    body->setSpacing(10);

    // Dock: "Theme Overview", its buttons, and the topic chips.
    dock_ = new QWidget(content);
    dock_->setObjectName(QStringLiteral("topicDock"));
    auto* dcol = new QVBoxLayout(dock_);
    dcol->setContentsMargins(0, 0, 0, 0);
    auto* drow = new QHBoxLayout;
    auto* dockIcon = new QLabel(dock_);
    dockIcon->setPixmap(iconFontIcon(QStringLiteral("dashboard"), palette().color(QPalette::WindowText), 18).pixmap(18, 18));
    drow->addWidget(dockIcon);
    dockTitle_ = new QLabel(dock_);
    dockTitle_->setObjectName(QStringLiteral("topicDockTitle"));
    dockTitle_->setMinimumWidth(20);
    dockTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    drow->addWidget(dockTitle_, 1);
    newTopic_ = new QToolButton(dock_);
    newTopic_->setObjectName(QStringLiteral("topicNew"));
    newTopic_->setText(QStringLiteral("+"));
    newTopic_->setAutoRaise(true);
    connect(newTopic_, &QToolButton::clicked, this, [this] {
        if (hooks_.createTopic) hooks_.createTopic();
    });
    drow->addWidget(newTopic_);
    insightToggle_ = new QToolButton(dock_);
    insightToggle_->setObjectName(QStringLiteral("topicInsightToggle"));
    insightToggle_->setAutoRaise(true);
    insightToggle_->setCheckable(true);
    connect(insightToggle_, &QToolButton::clicked, this, [this](bool on) { setInsightOpen(on); });
    drow->addWidget(insightToggle_);
    discover_ = new QToolButton(dock_);
    discover_->setObjectName(QStringLiteral("topicDiscover"));
    discover_->setAutoRaise(true);
    connect(discover_, &QToolButton::clicked, this, [this] { showDiscoveryDialog(); });
    drow->addWidget(discover_);
    topNButton_ = new QToolButton(dock_);
    topNButton_->setObjectName(QStringLiteral("topicTopN"));
    topNButton_->setPopupMode(QToolButton::InstantPopup);
    topNButton_->setAutoRaise(true);
    drow->addWidget(topNButton_);
    dcol->addLayout(drow);
    chips_ = new QWidget(dock_);
    chips_->setObjectName(QStringLiteral("topicChips"));
    chips_->setMaximumHeight(80);
    new FlowLayout(chips_, 8);
    dcol->addWidget(chips_);
    body->addWidget(dock_);

    // Header: the topic's name and its week.
    header_ = new QWidget(content);
    header_->setObjectName(QStringLiteral("topicHeader"));
    auto* hrow = new QHBoxLayout(header_);
    hrow->setContentsMargins(0, 4, 0, 4);
    auto* bar = new QFrame(header_);
    bar->setFixedSize(4, 24);
    bar->setObjectName(QStringLiteral("topicHeaderBar"));
    bar->setAutoFillBackground(true);
    hrow->addWidget(bar);
    topicTitle_ = new QLabel(header_);
    topicTitle_->setObjectName(QStringLiteral("topicTitle"));
    QFont big = topicTitle_->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setWeight(QFont::ExtraBold);
    topicTitle_->setFont(big);
    topicTitle_->setMinimumWidth(20);
    topicTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hrow->addWidget(topicTitle_, 1);
    activeBadge_ = badge(header_, QStringLiteral("topicActiveBadge"));
    newBadge_ = badge(header_, QStringLiteral("topicNewBadge"));
    hrow->addWidget(activeBadge_);
    hrow->addWidget(newBadge_);
    body->addWidget(header_);

    // The AI insight panel, while open.
    insightPanel_ = new QFrame(content);
    insightPanel_->setObjectName(QStringLiteral("topicInsightPanel"));
    static_cast<QFrame*>(insightPanel_)->setFrameShape(QFrame::StyledPanel);
    auto* icol = new QVBoxLayout(insightPanel_);
    auto* irow = new QHBoxLayout;
    auto* ititle = new QLabel(insightPanel_);
    ititle->setObjectName(QStringLiteral("topicInsightTitle"));
    irow->addWidget(ititle, 1);
    insightRefresh_ = new QToolButton(insightPanel_);
    insightRefresh_->setObjectName(QStringLiteral("topicInsightRefresh"));
    insightRefresh_->setAutoRaise(true);
    connect(insightRefresh_, &QToolButton::clicked, this, [this] { auto t = generateInsight(); });
    irow->addWidget(insightRefresh_);
    icol->addLayout(irow);
    insightBody_ = new QLabel(insightPanel_);
    insightBody_->setObjectName(QStringLiteral("topicInsightBody"));
    insightBody_->setWordWrap(true);
    insightBody_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(insightBody_, &QLabel::linkActivated, this, [this] { auto t = generateInsight(); });
    icol->addWidget(insightBody_);
    insightPanel_->hide();
    body->addWidget(insightPanel_);

    const auto roleOfFn = [this](const NoteEntry& n) { return roleOf(n); };
    for (TopicRole role : allTopicRoles()) {
        Lane& lane = lanes_[std::size_t(role)];
        lane.frame = new QFrame(content);
        lane.frame->setObjectName(QStringLiteral("topicLane_") + topicRoleName(role));
        static_cast<QFrame*>(lane.frame)->setFrameShape(QFrame::StyledPanel);
        auto* lcol = new QVBoxLayout(lane.frame);
        lcol->setContentsMargins(1, 1, 1, 1);
        lcol->setSpacing(0);
        auto* band = new QWidget(lane.frame);
        band->setObjectName(QStringLiteral("topicLaneBand"));
        band->setAutoFillBackground(true);
        auto* brow = new QHBoxLayout(band);
        brow->setContentsMargins(8, 4, 8, 4);
        lane.icon = new QLabel(band);
        brow->addWidget(lane.icon);
        lane.title = new QLabel(band);
        QFont bold = lane.title->font();
        bold.setBold(true);
        lane.title->setFont(bold);
        brow->addWidget(lane.title, 1);
        lane.count = badge(band, QStringLiteral("topicLaneCount"));
        brow->addWidget(lane.count);
        lcol->addWidget(band);
        lane.view = new NoteListView(selection_, lane.frame);
        lane.view->setObjectName(QStringLiteral("topicLaneList_") + topicRoleName(role));
        lane.model = new SidebarListModel(context_, lane.view);
        lane.view->setModel(lane.model);
        lane.view->setRowDelegate(new LaneRowDelegate(context_, roleOfFn, lane.view));
        lane.view->setRowContext(context_);
        lane.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lane.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lane.view->setFrameShape(QFrame::NoFrame);
        lane.view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        lane.view->viewport()->installEventFilter(this);
        connect(lane.view, &NoteListView::openRequested, this, [this](Entry n) {
            if (hooks_.openNote) hooks_.openNote(n);
        });
        connect(lane.view, &NoteListView::menuRequested, this, &TopicBoardWidget::showRowMenu);
        lcol->addWidget(lane.view);
        body->addWidget(lane.frame);
    }
    body->addStretch(1);
    scroll_->setWidget(content);
    stack_->addWidget(scroll_);
}

TopicBoardWidget::~TopicBoardWidget() {
    *alive_ = false;
    if (serviceConnection_) disconnect(serviceConnection_);
}

void TopicBoardWidget::setService(AiTopicService* service) {
    if (service_ == service) return;
    if (serviceConnection_) disconnect(serviceConnection_);
    service_ = service;
    // A new vault is a new board: its one background run has not started.
    classificationStarted_ = false;
    if (service_) serviceConnection_ = connect(service_, &AiTopicService::changed, this, [this] { rebuild(); });
}

TopicRole TopicBoardWidget::roleOf(const NoteEntry& note) const {
    return service_ ? service_->classify(note).role : TopicRole::other;
}

void TopicBoardWidget::setInput(Input input) {
    input_ = std::move(input);
    rebuild();
}

void TopicBoardWidget::setTopN(int n) {
    topN_ = std::max(0, n);
    rebuild();
}

void TopicBoardWidget::rebuild() {
    const auto tagsOf = [this](const NoteEntry& n) { return hooks_.tagsOf ? hooks_.tagsOf(n) : n.meta.legacyTags(); };
    model_ = buildBoardModel(input_.notes, input_.selectedTopics, topN_, tagsOf, [this](const NoteEntry& n) { return roleOf(n); });
    if (model_.empty) {
        empty_->setText(localized(QStringLiteral("No notes yet, start writing~"), QStringLiteral("暂无笔记，去记几条吧~")));
        stack_->setCurrentWidget(empty_);
        return;
    }
    if (model_.fallback) {
        std::vector<ListItem> rows;
        for (const Entry& n : input_.notes) rows.push_back({.kind = ItemKind::titleRow, .note = n});
        fallbackModel_->setItems(std::move(rows));
        stack_->setCurrentWidget(fallbackList_);
        return;
    }
    triggerBatchClassification();
    buildDock();
    buildHeader();
    buildInsight();
    buildLanes();
    stack_->setCurrentWidget(scroll_);
}

void TopicBoardWidget::buildDock() {
    const UiColors ui = UiColors::of(*this);
    dockTitle_->setText(localized(QStringLiteral("Theme Overview"), QStringLiteral("主题全览")));
    newTopic_->setToolTip(localized(QStringLiteral("New Topic..."), QStringLiteral("新建主题…")));
    newTopic_->setAccessibleName(newTopic_->toolTip());
    const auto topNLabel = [](int n) {
        return n == 0 ? localized(QStringLiteral("All"), QStringLiteral("全部")) : QStringLiteral("Top %1").arg(n);
    };
    discover_->setIcon(iconFontIcon(QStringLiteral("explore"), ui.onSurface, 18));
    discover_->setToolTip(localized(QStringLiteral("Discover Topics"), QStringLiteral("发现主题")));
    discover_->setAccessibleName(discover_->toolTip());
    topNButton_->setText(topNLabel(topN_));
    topNButton_->setToolTip(localized(QStringLiteral("Show top N topics"), QStringLiteral("显示前 N 个主题")));
    topNButton_->setAccessibleName(topNButton_->toolTip());
    auto* menu = topNButton_->menu();
    if (!menu) {
        menu = new QMenu(topNButton_);
        topNButton_->setMenu(menu);
    }
    menu->clear();
    for (int n : {6, 12, 20, 0}) {
        QAction* a = menu->addAction(topNLabel(n));
        a->setCheckable(true);
        a->setChecked(n == topN_);
        // Queued: the menu is rebuilt by the choice.
        connect(a, &QAction::triggered, this, [this, n] { QTimer::singleShot(0, this, [this, n] { setTopN(n); }); });
    }
    // The keyboard stays on the chip of the same topic across the rebuild.
    // (Hiding a focused chip hands the focus to the next one: only the first counts.)
    QString focusedTopic = keyboardTopic_;
    for (QWidget* old : chips_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (focusedTopic.isEmpty() && old->hasFocus()) focusedTopic = old->property("topic").toString();
        old->hide();
        old->deleteLater();
    }
    // Too narrow for chips: the header row alone.
    chips_->setVisible(dock_->width() >= 200 || !dock_->isVisible());
    QWidget* before = topNButton_;
    for (const RankedTopic& t : model_.ranked) {
        QVTagChip::Options o;
        o.label = t.name;
        o.count = t.count;
        if (hooks_.tagStyle) o.style = hooks_.tagStyle(t.name);
        o.selectable = true;
        o.selected = t.name == model_.current && input_.selectedTopics.contains(t.name);
        if (t.name == model_.current) o.selected = true;
        o.dense = true;
        if (!o.style) o.colorHex = ui.primary.name();
        o.filled = o.selected;
        auto* chip = new QVTagChip(o, chips_);
        chip->setObjectName(QStringLiteral("topicChip"));
        chip->setAccessibleName(QStringLiteral("%1 (%2)").arg(t.name).arg(t.count));
        chip->setFocusPolicy(Qt::StrongFocus);
        chip->installEventFilter(this);
        const QString name = t.name;
        chip->onSelected = [this, name](bool on) {
            const QString topic = on ? name : QString();
            QTimer::singleShot(0, this, [this, topic] {
                if (hooks_.selectTopic) hooks_.selectTopic(topic);
            });
        };
        chip->setProperty("topic", t.name);
        chips_->layout()->addWidget(chip);
        // New chips join the focus chain at the window's end: Tab takes them after the dock's buttons.
        QWidget::setTabOrder(before, chip);
        before = chip;
        chip->show();
        if (t.name == focusedTopic) chip->setFocus(Qt::OtherFocusReason);
    }
    keyboardTopic_.clear();
}

void TopicBoardWidget::buildHeader() {
    const UiColors ui = UiColors::of(*this);
    topicTitle_->setText(model_.current);
    topicTitle_->setAccessibleName(model_.current);
    if (auto* bar = header_->findChild<QFrame*>(QStringLiteral("topicHeaderBar"))) {
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, ui.primary);
        bar->setPalette(p);
    }
    const TopicActivity a = computeActivity(model_.topicNotes, Clock::current().nowMs());
    const QString active = localized(QStringLiteral("active this week"), QStringLiteral("本周活跃"));
    const QString added = localized(QStringLiteral("new this week"), QStringLiteral("本周新增"));
    activeBadge_->setText(QStringLiteral("✎ %1").arg(a.updated));
    activeBadge_->setToolTip(active);
    activeBadge_->setAccessibleName(QStringLiteral("%1 %2").arg(a.updated).arg(active));
    activeBadge_->setVisible(a.updated > 0);
    newBadge_->setText(QStringLiteral("+%1").arg(a.created));
    newBadge_->setToolTip(added);
    newBadge_->setAccessibleName(QStringLiteral("+%1 %2").arg(a.created).arg(added));
    newBadge_->setVisible(a.created > 0);
    for (QLabel* b : {activeBadge_, newBadge_}) {
        QPalette p = b->palette();
        p.setColor(QPalette::Window, faded(ui.primary, 0.12));
        p.setColor(QPalette::WindowText, ui.primary);
        b->setPalette(p);
    }
}

void TopicBoardWidget::setInsightOpen(bool open) {
    insightOpen_ = open;
    rebuild();
}

void TopicBoardWidget::buildInsight() {
    const QString label = localized(QStringLiteral("AI Insights"), QStringLiteral("AI 洞察"));
    insightToggle_->setChecked(insightOpen_);
    insightToggle_->setToolTip(label);
    insightToggle_->setAccessibleName(label);
    insightToggle_->setIcon(iconFontIcon(QStringLiteral("auto_awesome"), insightOpen_ ? UiColors::of(*this).primary
                                                                                      : palette().color(QPalette::WindowText), 18));
    insightPanel_->setVisible(insightOpen_);
    if (!insightOpen_) return;
    // The insight kept for this topic this run is shown when the panel has none of its own.
    if (std::optional<TopicInsight> kept = TopicInsightService::instance().insightFor(model_.current);
        kept && (!insight_ || insight_->topic != model_.current))
        insight_ = TopicInsightShown{kept->topic, kept->text};
    if (auto* title = insightPanel_->findChild<QLabel*>(QStringLiteral("topicInsightTitle"))) title->setText(QStringLiteral("✦ ") + label);
    const QString refresh = localized(QStringLiteral("Refresh"), QStringLiteral("刷新"));
    insightRefresh_->setText(generating_ ? QStringLiteral("…") : QStringLiteral("⟳"));
    insightRefresh_->setToolTip(refresh);
    insightRefresh_->setAccessibleName(refresh);
    insightRefresh_->setEnabled(!generating_);
    if (insight_ && insight_->topic == model_.current)
        insightBody_->setText(insight_->text.toHtmlEscaped());
    else if (!AiService::instance().isConfigured())
        insightBody_->setText(localized(QStringLiteral("AI not configured"), QStringLiteral("AI 未配置")));
    else if (generating_)
        insightBody_->clear();
    else
        insightBody_->setText(QStringLiteral("<a href=\"generate\"><i>%1</i></a>")
                                  .arg(localized(QStringLiteral("Tap to generate AI summary..."), QStringLiteral("点击生成 AI 概述..."))));
    insightBody_->setAccessibleName(insightBody_->text().isEmpty() ? label : QString());
}

QCoro::Task<void> TopicBoardWidget::generateInsight() {
    if (generating_) co_return;
    QPointer<TopicBoardWidget> self(this);
    generating_ = true;
    rebuild();
    const QString topic = model_.current;
    std::vector<NoteDigest> digests;
    for (const Entry& n : model_.topicNotes) digests.push_back(NoteDigest::of(*n, roleOf(*n)));
    try {
        const TopicInsight got = co_await TopicInsightService::instance().generateInsight(std::move(digests), topic);
        if (!self) co_return;
        self->insight_ = TopicInsightShown{got.topic, got.text};
    } catch (const std::exception& e) {
        if (!self) co_return;
        const QString message = localized(QStringLiteral("AI insight failed: "), QStringLiteral("AI 洞察失败：")) + errorText(e);
        if (self->onMessage) self->onMessage(message);
    }
    self->generating_ = false;
    self->rebuild();
}

void TopicBoardWidget::buildLanes() {
    const UiColors ui = UiColors::of(*this);
    for (TopicRole role : allTopicRoles()) {
        Lane& lane = lanes_[std::size_t(role)];
        const EntryList& notes = model_.lanes[std::size_t(role)];
        lane.frame->setVisible(!notes.empty());
        const QColor colour = topicRoleColor(role);
        if (auto* band = lane.frame->findChild<QWidget*>(QStringLiteral("topicLaneBand"))) {
            QPalette p = band->palette();
            QColor tint = colour;
            if (ui.dark) {
                tint.setAlphaF(0.2f);
                const QColor s = ui.surfaceHigh;
                tint = QColor::fromRgbF(s.redF() * 0.8f + colour.redF() * 0.2f, s.greenF() * 0.8f + colour.greenF() * 0.2f,
                                        s.blueF() * 0.8f + colour.blueF() * 0.2f);
            } else {
                tint = QColor::fromRgbF(1 - (1 - colour.redF()) * 0.08f, 1 - (1 - colour.greenF()) * 0.08f,
                                        1 - (1 - colour.blueF()) * 0.08f);
                tint = QColor::fromRgbF(ui.surface.redF() * 0.92f + colour.redF() * 0.08f,
                                        ui.surface.greenF() * 0.92f + colour.greenF() * 0.08f,
                                        ui.surface.blueF() * 0.92f + colour.blueF() * 0.08f);
            }
            p.setColor(QPalette::Window, tint);
            p.setColor(QPalette::WindowText, ui.onSurface);
            band->setPalette(p);
        }
        const QColor band = lane.frame->findChild<QWidget*>(QStringLiteral("topicLaneBand"))->palette().color(QPalette::Window);
        const QColor icon = visibleOn(ui.dark ? faded(colour, 0.9) : colour, band, ui.onSurface);
        lane.icon->setPixmap(iconFontIcon(laneGlyph(role), icon, 18).pixmap(18, 18));
        const QString label = laneLabel(role);
        lane.title->setText(label);
        lane.count->setText(QString::number(notes.size()));
        lane.view->setAccessibleName(QStringLiteral("%1 (%2)").arg(label).arg(notes.size()));
        std::vector<ListItem> rows;
        rows.reserve(notes.size());
        for (const Entry& n : notes) rows.push_back({.kind = ItemKind::noteRow, .note = n});
        lane.model->setItems(std::move(rows));
        lane.model->repaintAll();
        int h = 0;
        for (int r = 0; r < lane.model->rowCount(); ++r) h += lane.view->sizeHintForRow(r);
        lane.view->setFixedHeight(std::max(h, 1));
    }
}

void TopicBoardWidget::triggerBatchClassification() {
    if (classificationStarted_ || !input_.aiConfigured || !service_) return;
    classificationStarted_ = true;
    EntryList notes = model_.topicNotes;
    QStringList ids;
    for (const Entry& n : notes) ids << n->id();
    QPointer<AiTopicService> service = service_;
    // After this pass, without waiting: the lanes fill in as its chunks land.
    QTimer::singleShot(0, this, [service, notes, ids] {
        if (service) auto t = service->classifyBatch(notes, ids);
    });
}

NoteListView* TopicBoardWidget::laneView(TopicRole role) const { return lanes_[std::size_t(role)].view; }

QMenu* TopicBoardWidget::buildRoleMenu(const Entry& note, QWidget* parent) {
    auto* menu = new QMenu(localized(QStringLiteral("Classify as..."), QStringLiteral("分类为...")), parent);
    menu->setObjectName(QStringLiteral("topicRoleMenu"));
    const TopicRole current = roleOf(*note);
    for (TopicRole role : allTopicRoles()) {
        QAction* a = menu->addAction(iconFontIcon(laneGlyph(role), topicRoleColor(role), 18), laneLabel(role));
        a->setCheckable(true);
        a->setChecked(role == current);
        a->setData(topicRoleName(role));
        const QString id = note->id();
        connect(a, &QAction::triggered, this, [this, id, role] {
            if (hooks_.setRole) hooks_.setRole(id, role);
        });
    }
    return menu;
}

void TopicBoardWidget::showRowMenu(QPoint globalPos, Entry note) {
    if (!note) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("topicRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addMenu(buildRoleMenu(note, menu));
    menu->addSeparator();
    QAction* more = menu->addAction(localized(QStringLiteral("Note Actions..."), QStringLiteral("笔记操作...")));
    std::weak_ptr<bool> alive = alive_;
    connect(more, &QAction::triggered, this, [this, alive, globalPos, note] {
        // After this menu has gone, so that the note's menu opens on its own.
        QTimer::singleShot(0, this, [this, alive, globalPos, note] {
            if (!alive.expired() && hooks_.noteMenu) hooks_.noteMenu(globalPos, note);
        });
    });
    menu->popup(globalPos);
}

bool TopicBoardWidget::eventFilter(QObject* watched, QEvent* event) {
    if (auto* chip = qobject_cast<QVTagChip*>(watched); chip && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && chip->onSelected) {
            keyboardTopic_ = chip->property("topic").toString();
            chip->onSelected(!chip->options().selected);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        for (const Lane& lane : lanes_) {
            if (watched != lane.view->viewport() || me->button() != Qt::LeftButton) continue;
            // A press on the role chip opens the role menu at the pointer.
            if (me->position().x() < lane.view->viewport()->width() - kChipZone) return false;
            const QModelIndex index = lane.view->indexAt(me->position().toPoint());
            const Entry note = index.isValid() ? lane.view->noteAt(index.row()) : Entry();
            if (!note) return false;
            QMenu* menu = buildRoleMenu(note, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(me->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TopicBoardWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (chips_) chips_->setVisible(dock_->width() >= 200);
}

TopicDiscoveryDialog* TopicBoardWidget::showDiscoveryDialog() {
    TopicDiscoveryService::TagsOf tagsOf = hooks_.tagsOf;
    auto* dialog = new TopicDiscoveryDialog(input_.notes, std::move(tagsOf), hooks_.applyTag, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace skerrow::topics
