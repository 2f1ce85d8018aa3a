#pragma once

// The toolbox's first tab: the note's headings as a folding tree under a level filter, or its
// to-do items, switched by two segments. A heading row jumps to the heading, a task row to
// the first place of its text; the tab never ticks a task. Both lists are list views over
// small models drawn by delegates: a long outline costs no widget per row.

#include "markdown/outline_tree.h"
#include "widgets/outline_rows.h"
#include "utils/app_api.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API OutlineTab : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::vector<markdown::OutlineItem> headings;
        int currentOffset = 0;
        std::function<void(int offset)> onHeadingTap;
        std::function<void(const QString& text)> onTaskTap;
        QString paperColorHex;
        std::vector<markdown::OutlineTaskItem> tasks;
    };
    explicit OutlineTab(Inputs inputs, QWidget* parent = nullptr);

    void setHeadings(std::vector<markdown::OutlineItem> headings);
    void setTasks(std::vector<markdown::OutlineTaskItem> tasks);
    void setCurrentOffset(int offset);
    void setPaperColorHex(const QString& hex);

    // 0: all levels; else the deepest level shown (2, 3 or 4).
    void setLevelFilter(int level);
    int levelFilter() const { return levelFilter_; }
    void setShowTasks(bool on);
    bool showTasks() const { return showTasks_; }
    const QSet<int>& collapsed() const { return collapsed_; }

    // The heading rows shown (none in the tasks segment or an empty state).
    std::vector<OutlineRowInfo> headingRows() const;
    // The to-do rows shown (none in the headings segment or the empty state).
    std::vector<markdown::OutlineTaskItem> taskRows() const;
    OutlineRowsView* headingList() const { return headingList_; }
    OutlineTaskRowsView* taskList() const { return taskList_; }
    QAbstractButton* segment(bool tasks) const { return tasks ? tasksSegment_ : headingsSegment_; }
    // How far the segment shows as chosen (0..1): it eases over kSegmentMs after a switch.
    static constexpr qint64 kSegmentMs = 150;
    double segmentAmount(bool tasks) const;
    QToolButton* levelButton() const { return levelButton_; }
    QMenu* levelMenu() const { return levelMenu_; }
    QToolButton* collapseButton() const { return collapseAll_; }
    // "4", "2/5": the count chip.
    QString countText() const;
    // The empty list's title ("No Headings", "No Matching Headings", "No Tasks"), or "".
    QString emptyTitle() const { return emptyTitle_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void rebuildToolbar(const QColor& text);
    void styleSegments();
    void showEmpty(const QString& icon, const QString& title, const QString& hint, const QColor& text);
    std::vector<markdown::OutlineItem> shownHeadings() const;
    QColor textColor() const;
    QColor accentColor() const;

    Inputs in_;
    QSet<int> collapsed_;
    int levelFilter_ = 0;
    bool showTasks_ = false;
    QString emptyTitle_;
    QAbstractButton* headingsSegment_ = nullptr;
    QAbstractButton* tasksSegment_ = nullptr;
    QToolButton* levelButton_ = nullptr;
    QMenu* levelMenu_ = nullptr;
    QToolButton* collapseAll_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    OutlineRowsView* headingList_ = nullptr;
    OutlineTaskRowsView* taskList_ = nullptr;
    QWidget* empty_ = nullptr;
    bool listShowsTasks_ = false;
    RowMotion segmentMotion_;
    Timer segmentFrames_;
};

}  // namespace skerrow
