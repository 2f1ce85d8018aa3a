#pragma once

// The toolbox: a panel that slides in over the right edge of the rich page (380 wide; the
// whole width in a pane narrower than 500), bound to one ToolboxController. Its tab bar holds
// the outline, the note's properties, its links and the templates; the style tab is listed
// but disabled until the page style exists. A press beside the panel, its close button or
// Escape closes it.

#include "core/editor/blocks/note_header_footer.h"
#include "markdown/note_outline.h"
#include "markdown/unlinked_mentions.h"
#include "models/note_model.h"
#include "utils/app_api.h"
#include "widgets/toolbox/tabs/page_tab/page_tab.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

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
struct TemplateItem;
class ToolboxController;

class SKERROW_APP_API ToolboxDrawer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 380;
    static constexpr int kNarrowWidth = 500;
    static constexpr int kOpenMs = 250, kCloseMs = 200;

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
        // Properties tab.
        std::function<void(const QString& title)> titleChanged;
        std::function<void(NoteKind kind)> kindChanged;
        std::function<void()> togglePin, toggleHidden, pickDate, toggleLock;
        std::function<void(const QString& status)> taskStatusChanged;
        std::function<void(const QString& priority)> taskPriorityChanged;
        // The quick tag popover at the tags row.
        std::function<void(QWidget* anchor)> editTags;
        // Links tab: the notes linking here and those this note links to, the mentions to
        // convert, related notes.
        std::vector<BacklinkEntry> incoming, outgoing;
        std::function<void(const BacklinkEntry&)> openLink;
        std::function<void(const markdown::Mention&)> convertMention;
        std::function<void(const QString& noteId)> openNoteById;
        std::function<void()> refreshRelated;
        std::function<QString(const QString& noteId)> relatedTitle;
        // Templates tab: the library read for the pane, and a template handed to it.
        std::function<void()> loadTemplates;
        std::function<void(const TemplateItem&)> applyTemplate;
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
    void setPaperColorHex(const QString& hex);
    // The note's metadata changed: the properties show it again.
    void refreshProperties();
    void setNote(std::shared_ptr<NoteEntry> note);
    // Ends a running slide at once.
    void finishAnimation();

    QWidget* panel() const { return panel_; }
    QToolButton* tabButton(int index) const;
    QToolButton* closeButton() const { return close_; }
    OutlineTab* outlineTab() const { return outline_; }
    TemplatesTab* templatesTab() const { return templates_; }
    int shownTab() const;
    QLineEdit* titleField() const { return title_; }
    QComboBox* kindBox() const { return kind_; }
    QComboBox* statusBox() const { return status_; }
    QComboBox* priorityBox() const { return priority_; }
    QToolButton* tagsButton() const { return tags_; }
    LinksTab* linksTab() const { return links_; }
    // The style tab (none without its inputs) and its new inputs after a stored write.
    PageTab* pageTab() const { return page_; }
    void refreshPageStyle();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onController();
    void layoutPanel(double shown);
    void buildTabs();
    void rebuildProperties();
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
    OutlineTab* outline_ = nullptr;
    TemplatesTab* templates_ = nullptr;
    QWidget* properties_ = nullptr;
    LinksTab* links_ = nullptr;
    PageTab* page_ = nullptr;
    QLineEdit* title_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* status_ = nullptr;
    QComboBox* priority_ = nullptr;
    QToolButton* tags_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
};

}  // namespace skerrow
