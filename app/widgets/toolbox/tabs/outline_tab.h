#pragma once

// The toolbox's first tab: the note's headings as a folding tree under a level filter, or its
// to-do items, switched by two segments. A heading row jumps to the heading, a task row to
// the first place of its text; the tab never ticks a task.

#include "markdown/outline_tree.h"
#include "utils/app_api.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QMenu;
class QScrollArea;
class QToolButton;

namespace skerrow {

class OutlineHeadingRow;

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

    std::vector<OutlineHeadingRow*> headingRows() const;
    std::vector<QAbstractButton*> taskRows() const;
    QAbstractButton* segment(bool tasks) const { return tasks ? tasksSegment_ : headingsSegment_; }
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
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
};

}  // namespace skerrow
