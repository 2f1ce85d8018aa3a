#include "widgets/toolbox/toolbox_drawer.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/toolbox/tabs/links_tab.h"
#include "widgets/toolbox/tabs/outline_tab.h"
#include "widgets/toolbox/tabs/templates_tab.h"
#include "widgets/toolbox/toolbox_controller.h"

#include <QComboBox>
#include <QEasingCurve>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace skerrow {

namespace {

struct TabName {
    const char* icon;
    const char* en;
    const char* zh;
};
const TabName kTabNames[ToolboxController::kTabs] = {{"☰", "Outline", "大纲"},
                                                     {"ⓘ", "Properties", "属性"},
                                                     {"🔗", "Links", "链接"},
                                                     {"▤", "Insert template", "插入模板"},
                                                     {"✎", "Style", "样式"}};

QString tabName(int i) { return localized(QString::fromUtf8(kTabNames[i].en), QString::fromUtf8(kTabNames[i].zh)); }

}  // namespace

ToolboxDrawer::ToolboxDrawer(Inputs inputs, QWidget* parent) : QWidget(parent), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("toolboxDrawer"));
    setFocusPolicy(Qt::StrongFocus);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("toolboxPanel"));
    panel_->setAutoFillBackground(true);
    auto* col = new QVBoxLayout(panel_);
    col->setContentsMargins(1, 0, 0, 0);
    col->setSpacing(0);
    tabBar_ = new QWidget(panel_);
    tabBar_->setFixedHeight(36);
    col->addWidget(tabBar_);
    stack_ = new QStackedWidget(panel_);
    col->addWidget(stack_, 1);
    buildTabs();
    setPaperColorHex(in_.paperColorHex);

    slide_ = new QVariantAnimation(this);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { layoutPanel(v.toDouble()); });
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        // Closed: nothing drawn and no input taken.
        if (shown_ <= 0) hide();
    });
    if (in_.controller) connect(in_.controller, &ToolboxController::changed, this, &ToolboxDrawer::onController);
    hide();
    if (in_.controller && in_.controller->isOpen()) onController();
}

QColor ToolboxDrawer::textColor() const {
    const bool dark = relativeLuminance(QVcolorWithFallback(in_.paperColorHex, Qt::white)) < 0.5;
    return dark ? withOpacity(Qt::white, 0.9) : withOpacity(Qt::black, 0.87);
}

bool ToolboxSwipe::overscrolled(double overscroll, bool outlineTab, bool betweenTabs) {
    if (!outlineTab || betweenTabs || overscroll >= 0) {
        sum_ = 0;
        return false;
    }
    sum_ += -overscroll;
    if (sum_ < kClosePx) return false;
    sum_ = 0;
    return true;
}

bool ToolboxDrawer::tabBuilt(int index) const {
    return index >= 0 && index < ToolboxController::kTabs && pages_[index] != nullptr;
}

QWidget* ToolboxDrawer::page(int index) {
    if (index < 0 || index >= ToolboxController::kTabs) return nullptr;
    if (pages_[index]) return pages_[index];
    QWidget* built = nullptr;
    switch (index) {
    case ToolboxController::outline: built = buildOutlinePage(); break;
    case ToolboxController::properties: built = buildPropertiesPage(); break;
    case ToolboxController::links: built = buildLinksPage(); break;
    case ToolboxController::templates: built = buildTemplatesPage(); break;
    case ToolboxController::style: built = buildStylePage(); break;
    default: break;
    }
    if (!built) return nullptr;
    pages_[index] = built;
    stack_->addWidget(built);
    return built;
}

QWidget* ToolboxDrawer::buildOutlinePage() {
    OutlineTab::Inputs o;
    o.headings = in_.headings;
    o.tasks = in_.tasks;
    o.currentOffset = in_.currentOffset;
    o.onHeadingTap = in_.jumpToHeading;
    o.onTaskTap = in_.jumpToTask;
    o.paperColorHex = in_.paperColorHex;
    outline_ = new OutlineTab(std::move(o), stack_);
    for (QAbstractScrollArea* area : outline_->findChildren<QAbstractScrollArea*>()) watchOutlineScroll(area);
    return outline_;
}

QWidget* ToolboxDrawer::buildPropertiesPage() {
    PropertiesTab::Inputs p = in_.properties;
    p.note = in_.note;
    p.paperColorHex = in_.paperColorHex;
    properties_ = new PropertiesTab(std::move(p), stack_);
    return properties_;
}

PropertiesTab* ToolboxDrawer::propertiesTab() {
    page(ToolboxController::properties);
    return properties_;
}

QLineEdit* ToolboxDrawer::titleField() const { return properties_ ? properties_->titleField() : nullptr; }

QWidget* ToolboxDrawer::buildLinksPage() {
    LinksTab::Inputs l;
    l.paperColorHex = in_.paperColorHex;
    l.initialSegment = in_.controller ? in_.controller->linksSegment() : 0;
    l.openLink = in_.openLink;
    l.convertMention = in_.convertMention;
    l.openNoteById = in_.openNoteById;
    l.refreshRelated = in_.refreshRelated;
    l.titleOf = in_.relatedTitle;
    l.tagsOf = in_.linkTags;
    links_ = new LinksTab(std::move(l), stack_);
    links_->setNote(linksNoteId_, linksNoteTitle_);
    links_->setLinks(in_.incoming, in_.outgoing);
    return links_;
}

QWidget* ToolboxDrawer::buildStylePage() {
    if (!in_.pageStyle) return nullptr;
    page_ = new PageTab(in_.pageStyle(), stack_);
    return page_;
}

QWidget* ToolboxDrawer::buildTemplatesPage() {
    TemplatesTab::Inputs t;
    t.library = in_.templateLibrary;
    t.load = in_.loadTemplates;
    t.apply = in_.applyTemplate;
    t.chooseFolder = in_.chooseTemplateFolder;
    t.openAssistant = in_.openAssistant;
    t.paperColorHex = in_.paperColorHex;
    templates_ = new TemplatesTab(std::move(t), stack_);
    return templates_;
}

OutlineTab* ToolboxDrawer::outlineTab() {
    page(ToolboxController::outline);
    return outline_;
}

TemplatesTab* ToolboxDrawer::templatesTab() {
    page(ToolboxController::templates);
    return templates_;
}

LinksTab* ToolboxDrawer::linksTab() {
    page(ToolboxController::links);
    return links_;
}

void ToolboxDrawer::watchOutlineScroll(QAbstractScrollArea* area) {
    area->viewport()->installEventFilter(this);
    area->viewport()->setProperty("toolboxOutlineScroll", true);
}

bool ToolboxDrawer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched->property("toolboxOutlineScroll").toBool()) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        auto* area = qobject_cast<QAbstractScrollArea*>(static_cast<QWidget*>(watched)->parentWidget());
        if (wheel->phase() == Qt::ScrollBegin) swipe_.scrollStarted();
        // Pixels where the device gives them, else 20 px a notch (a line and a half).
        const double dy =
            !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0 * 20.0;
        const bool atTop = !area || area->verticalScrollBar()->value() <= area->verticalScrollBar()->minimum();
        const int tab = in_.controller ? in_.controller->tabIndex() : 0;
        if (dy > 0 && atTop) {
            // Pulled downwards past the top: an overscroll before the start.
            if (swipe_.overscrolled(-dy, tab == ToolboxController::outline, false) && in_.controller) {
                in_.controller->close();
                return true;
            }
        } else if (dy != 0) {
            swipe_.scrolled();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ToolboxDrawer::buildTabs() {
    delete tabBar_->layout();
    for (QToolButton* b : tabs_) delete b;
    delete close_;
    close_ = nullptr;
    auto* row = new QHBoxLayout(tabBar_);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    for (int i = 0; i < ToolboxController::kTabs; ++i) {
        auto* b = new QToolButton(tabBar_);
        b->setText(QString::fromUtf8(kTabNames[i].icon));
        b->setToolTip(tabName(i));
        b->setAccessibleName(tabName(i));
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Without its inputs the style tab cannot be shown.
        if (i == ToolboxController::style && !in_.pageStyle) {
            b->setEnabled(false);
            b->setToolTip(tabName(i) + localized(QStringLiteral(" (not available yet)"), QStringLiteral("（暂不可用）")));
        }
        connect(b, &QToolButton::clicked, this, [this, i] {
            if (in_.controller) in_.controller->switchTab(i);
        });
        row->addWidget(b, 1);
        tabs_[i] = b;
    }
    close_ = new QToolButton(tabBar_);
    close_->setText(QStringLiteral("✕"));
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setFocusPolicy(Qt::TabFocus);
    close_->setToolTip(localized(QStringLiteral("Close"), QStringLiteral("关闭")));
    close_->setAccessibleName(close_->toolTip());
    connect(close_, &QToolButton::clicked, this, [this] {
        if (in_.controller) in_.controller->close();
    });
    row->addWidget(close_);
}

void ToolboxDrawer::refreshPageStyle() {
    if (page_ && in_.pageStyle) page_->setInputs(in_.pageStyle());
}

QToolButton* ToolboxDrawer::tabButton(int index) const {
    return index >= 0 && index < ToolboxController::kTabs ? tabs_[index] : nullptr;
}

int ToolboxDrawer::shownTab() const {
    for (int i = 0; i < ToolboxController::kTabs; ++i)
        if (pages_[i] && stack_->currentWidget() == pages_[i]) return i;
    return -1;
}

void ToolboxDrawer::setPaperColorHex(const QString& hex) {
    in_.paperColorHex = hex;
    const QColor paper = QVcolorWithFallback(hex, Qt::white);
    const QColor text = textColor();
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, paper);
    pal.setColor(QPalette::Base, paper);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ButtonText, text);
    panel_->setPalette(pal);
    if (outline_) outline_->setPaperColorHex(hex);
    if (templates_) templates_->setPaperColorHex(hex);
    if (links_) links_->setPaperColorHex(hex);
    if (properties_) properties_->setPaperColorHex(hex);
    const int tab = in_.controller ? in_.controller->tabIndex() : 0;
    for (int i = 0; i < ToolboxController::kTabs; ++i)
        tabs_[i]->setStyleSheet(QStringLiteral("QToolButton{border:none;border-bottom:%1px solid %2;color:%3;font-size:15px;}"
                                               "QToolButton:disabled{color:%4;}")
                                    .arg(i == tab ? 2 : 1)
                                    .arg((i == tab ? palette().color(QPalette::Highlight) : withOpacity(text, 0.08)).name(QColor::HexArgb),
                                         (i == tab ? palette().color(QPalette::Highlight) : withOpacity(text, 0.55)).name(QColor::HexArgb),
                                         withOpacity(text, 0.2).name(QColor::HexArgb)));
    update();
}

void ToolboxDrawer::setOutline(std::vector<markdown::OutlineItem> headings, std::vector<markdown::OutlineTaskItem> tasks) {
    in_.headings = std::move(headings);
    in_.tasks = std::move(tasks);
    if (!outline_) return;
    outline_->setHeadings(in_.headings);
    outline_->setTasks(in_.tasks);
}

void ToolboxDrawer::setCurrentOffset(int offset) {
    in_.currentOffset = offset;
    if (outline_) outline_->setCurrentOffset(offset);
}

void ToolboxDrawer::setLinks(std::vector<BacklinkEntry> incoming, std::vector<BacklinkEntry> outgoing) {
    if (incoming == in_.incoming && outgoing == in_.outgoing) return;
    in_.incoming = std::move(incoming);
    in_.outgoing = std::move(outgoing);
    if (links_) links_->setLinks(in_.incoming, in_.outgoing);
}

void ToolboxDrawer::setLinksNote(const QString& noteId, const QString& title) {
    linksNoteId_ = noteId;
    linksNoteTitle_ = title;
    if (links_) links_->setNote(noteId, title);
}

void ToolboxDrawer::refreshProperties() {
    if (properties_) properties_->refresh();
}

void ToolboxDrawer::setNote(std::shared_ptr<NoteEntry> note) {
    in_.note = std::move(note);
    if (properties_) properties_->setNote(in_.note);
}

void ToolboxDrawer::place(const QRect& body) {
    body_ = body;
    if (isVisible()) {
        setGeometry(body_);
        layoutPanel(shown_);
    }
}

void ToolboxDrawer::layoutPanel(double shown) {
    shown_ = shown;
    const int w = narrow() ? width() : std::min(kPanelWidth, width());
    const int oldX = panel_->x();
    const int x = width() - int(w * shown + 0.5);
    panel_->setGeometry(x, 0, w, height());
    // The close button belongs to the narrow form (the scrim is all paper there).
    if (close_) close_->setVisible(narrow());
    if (narrow()) {
        // The paper scrim fades with the slide.
        update();
        return;
    }
    // Wide: the slide moves the panel only. What is redrawn is its edge and shadow at the old
    // and new places and what it uncovers, so the page beneath is not painted again each frame.
    update(QRect(x - kShadowPx, 0, kShadowPx + 1, height()));
    update(QRect(oldX - kShadowPx, 0, kShadowPx + 1, height()));
    if (x > oldX) update(QRect(oldX, 0, x - oldX, height()));
}

void ToolboxDrawer::onController() {
    if (!in_.controller) return;
    const bool open = in_.controller->isOpen();
    const int tab = std::clamp(in_.controller->tabIndex(), 0, ToolboxController::kTabs - 1);
    // Without the style tab's inputs the outline stands in.
    const int shownTabIndex = tab <= ToolboxController::templates || in_.pageStyle ? tab : 0;
    const bool comesIntoView = shownTab() != shownTabIndex || !opening_;
    // Nothing is built while closed; a tab's page is made the first time it shows.
    if (!open && !isVisible()) return;
    const bool fresh = open && !tabBuilt(shownTabIndex);
    QWidget* shownPage = open ? page(shownTabIndex) : nullptr;
    // The templates are read when their tab comes into view: the folders may have changed.
    const bool showTemplates = open && shownTabIndex == ToolboxController::templates && comesIntoView;
    // The links tab comes into view on the controller's segment ("navigate.backlinks" sets it).
    if (open && shownTabIndex == ToolboxController::links && comesIntoView && !fresh)
        links_->selectSegment(in_.controller->linksSegment());
    // The properties count the editor's text as it is now.
    if (open && shownTabIndex == ToolboxController::properties && comesIntoView && !fresh) properties_->refresh();
    if (shownPage) stack_->setCurrentWidget(shownPage);
    // The style tab takes the keys (Ctrl+1..5) once it shows.
    if (open && page_ && shownTabIndex == ToolboxController::style && stack_->currentWidget() == page_)
        QTimer::singleShot(0, page_, [p = page_] { p->setFocus(); });
    for (int i = 0; i < ToolboxController::kTabs; ++i) tabs_[i]->setChecked(i == shownTabIndex);
    setPaperColorHex(in_.paperColorHex);
    if (showTemplates) {
        templates_->reload();
        QTimer::singleShot(0, templates_->searchField(), [f = templates_->searchField()] { f->setFocus(); });
    }
    if (open == opening_ && (open ? shown_ >= 1 : shown_ <= 0)) return;
    opening_ = open;
    slide_->stop();
    if (open) {
        setGeometry(body_);
        show();
        raise();
        setFocus();
        slide_->setDuration(kOpenMs);
        slide_->setEasingCurve(QEasingCurve::OutCubic);
        slide_->setStartValue(shown_);
        slide_->setEndValue(1.0);
    } else {
        slide_->setDuration(kCloseMs);
        slide_->setEasingCurve(QEasingCurve::InCubic);
        slide_->setStartValue(shown_);
        slide_->setEndValue(0.0);
    }
    layoutPanel(shown_);
    slide_->start();
}

void ToolboxDrawer::finishAnimation() {
    if (slide_->state() != QAbstractAnimation::Running) return;
    slide_->setCurrentTime(slide_->duration());
}

void ToolboxDrawer::mousePressEvent(QMouseEvent* event) {
    // A press beside the panel closes it.
    if (!panel_->geometry().contains(event->position().toPoint()) && in_.controller) {
        event->accept();
        in_.controller->close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ToolboxDrawer::keyPressEvent(QKeyEvent* event) {
    // Escape, and Ctrl+; that opened it, close it while a control of the panel has the keys.
    const bool toggleKey = event->key() == Qt::Key_Semicolon && (event->modifiers() & Qt::ControlModifier);
    if ((event->key() == Qt::Key_Escape || toggleKey) && in_.controller) {
        in_.controller->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ToolboxDrawer::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    QColor scrim = narrow() ? QVcolorWithFallback(in_.paperColorHex, Qt::white) : QColor(0, 0, 0, 13);
    // The wide scrim (5 %) is whole from the first frame: fading it would paint the page below
    // again at every step of the slide.
    if (narrow()) scrim.setAlphaF(float(scrim.alphaF() * shown_));
    p.fillRect(event->rect(), scrim);
    // The panel's left edge and a soft shadow in the wide form.
    if (!narrow()) {
        const int x = panel_->geometry().left();
        for (int i = 1; i <= kShadowPx; ++i) p.fillRect(QRect(x - i, 0, 1, height()), QColor(0, 0, 0, int(30 / i)));
        p.fillRect(QRect(x, 0, 1, height()), withOpacity(textColor(), 0.08));
    }
}

void ToolboxDrawer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        buildTabs();
        if (isVisible()) onController();
    }
}

}  // namespace skerrow
