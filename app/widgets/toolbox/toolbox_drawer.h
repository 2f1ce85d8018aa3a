#pragma once

// The toolbox: a panel that slides in over the right edge of the rich page (380 wide; the
// whole width in a pane narrower than 500), bound to one ToolboxController. Its tab bar holds
// the outline, the note's properties, its links and the templates; the style tab is listed
// but disabled until the page style exists. A tab's page is built the first time it shows
// (nothing while closed). A press beside the panel, its close button, Escape or a pull of 60
// px past the top of the outline's list closes it.

#include "core/editor/blocks/note_header_footer.h"
#include "markdown/note_outline.h"
#include "markdown/unlinked_mentions.h"
#include "models/note_model.h"
#include "utils/app_api.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"
#include "widgets/toolbox/tabs/properties_tab.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractScrollArea;
class QLineEdit;
class QComboBox;
class QVariantAnimation;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class LinksTab;
class OutlineTab;
class TemplatesTab;
class TemplateLibrary;
struct TemplateItem;
class ToolboxController;

// Swipe-to-close: the pulls past the start of the outline's list add up until 60 px close the
// panel; the start of a scroll, or any other scroll, starts the sum again.
class SKERROW_APP_API ToolboxSwipe {
public:
    static constexpr double kClosePx = 60;
    void scrollStarted() { sum_ = 0; }
    // overscroll < 0: pulled past the start. True when the panel closes.
    bool overscrolled(double overscroll, bool outlineTab, bool betweenTabs);
    // Any other scroll.
    void scrolled() { sum_ = 0; }
    double sum() const { return sum_; }

private:
    double sum_ = 0;
};

class SKERROW_APP_API ToolboxDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 380;
    static constexpr int kNarrowWidth = 500;
    static constexpr int kOpenMs = 250, kCloseMs = 200;
    static constexpr int kShadowPx = 8;

    struct Inputs {
        ToolboxController* controller = nullptr;
        QString paperColorHex;
        std::shared_ptr<NoteEntry> note;
        // Outline tab.
        std::vector<markdown::OutlineItem> headings;
        std::vector<markdown::OutlineTaskItem> tasks;
        int currentOffset = 0;
        std::function<void(int offset)> jumpToHeading;
        std::function<void(const QString& text)> jumpToTask;
        // Properties tab: its callbacks (the drawer hands in the note and the paper).
        PropertiesTab::Inputs properties;
        // Links tab: the notes linking here and those this note links to, the mentions to
        // convert, related notes.
        std::vector<BacklinkEntry> incoming, outgoing;
        std::function<void(const BacklinkEntry&)> openLink;
        std::function<void(const markdown::Mention&)> convertMention;
        std::function<void(const QString& noteId)> openNoteById;
        std::function<void()> refreshRelated;
        std::function<QString(const QString& noteId)> relatedTitle;
        std::function<QStringList(const QString& noteId)> linkTags;  // the links tab's rows
        // Templates tab: the library read for the pane, and a template handed to it.
        std::function<TemplateLibrary*()> templateLibrary;
        std::function<void()> loadTemplates;
        std::function<void(const TemplateItem&)> applyTemplate;
        std::function<QCoro::Task<void>()> chooseTemplateFolder;
        std::function<void()> openAssistant;
        // Style tab: its inputs, read when it is built and again at refreshPageStyle; none: the
        // tab is listed but disabled.
        std::function<PageTabInputs()> pageStyle;
    };

    explicit ToolboxDrawer(Inputs inputs, QWidget* parent = nullptr);

    // The pane's body: the drawer covers it while open.
    void place(const QRect& body);
    void setOutline(std::vector<markdown::OutlineItem> headings, std::vector<markdown::OutlineTaskItem> tasks);
    void setCurrentOffset(int offset);
    void setLinks(std::vector<BacklinkEntry> incoming, std::vector<BacklinkEntry> outgoing);
    // The note the links tab looks from (empty id: none).
    void setLinksNote(const QString& noteId, const QString& title);
    void setPaperColorHex(const QString& hex);
    // The note's metadata changed: the properties show it again.
    void refreshProperties();
    void setNote(std::shared_ptr<NoteEntry> note);
    // Ends a running slide at once.
    void finishAnimation();

    QWidget* panel() const { return panel_; }
    QToolButton* tabButton(int index) const;
    QToolButton* closeButton() const { return close_; }
    // Whether a tab's page has been built (each is built the first time it shows).
    bool tabBuilt(int index) const;
    // A tab's page, built now when it was not yet.
    OutlineTab* outlineTab();
    TemplatesTab* templatesTab();
    LinksTab* linksTab();
    PropertiesTab* propertiesTab();
    // The tab shown (-1 before any page was built).
    int shownTab() const;
    // The properties tab's title (none before that tab was built).
    QLineEdit* titleField() const;
    const ToolboxSwipe& swipe() const { return swipe_; }
    // The style tab (none without its inputs) and its new inputs after a stored write.
    PageTab* pageTab() const { return page_; }
    void refreshPageStyle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onController();
    void layoutPanel(double shown);
    void buildTabs();
    // The page of a tab, built when first asked for; null for a tab without a page.
    QWidget* page(int index);
    // One builder per tab.
    QWidget* buildOutlinePage();
    QWidget* buildPropertiesPage();
    QWidget* buildLinksPage();
    QWidget* buildTemplatesPage();
    QWidget* buildStylePage();
    void watchOutlineScroll(QAbstractScrollArea* area);
    bool narrow() const { return width() < kNarrowWidth; }
    QColor textColor() const;

    Inputs in_;
    QRect body_;
    double shown_ = 0;  // 0 closed .. 1 open
    bool opening_ = false;
    QWidget* panel_ = nullptr;
    QWidget* tabBar_ = nullptr;
    QToolButton* tabs_[5] = {};
    QToolButton* close_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* pages_[5] = {};
    ToolboxSwipe swipe_;
    QString linksNoteId_, linksNoteTitle_;
    OutlineTab* outline_ = nullptr;
    TemplatesTab* templates_ = nullptr;
    PropertiesTab* properties_ = nullptr;
    LinksTab* links_ = nullptr;
    PageTab* page_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
};

}  // namespace skerrow
