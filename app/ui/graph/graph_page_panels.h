#pragma once

// The graph page's panels: the display settings rows (in the wide page's card and the narrow
// page's bottom sheet), the tag filter tree, and the statistics card with its colour legend.
// Each reads the page state and rebuilds itself on the signals that concern it.

#include "core/graph/graph_page_state.h"
#include "utils/app_api.h"

#include <QAbstractButton>
#include <QFrame>
#include <functional>

class QComboBox;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace skerrow {

class TagServiceV2;
class GraphView;

// The rows of the display settings; every choice goes through the state's setting ids.
class SKERROW_APP_API GraphSettingsRows : public QWidget {
    Q_OBJECT
public:
    GraphSettingsRows(GraphPageState* state, QWidget* parent);
    // The drop-down of a row by its label, or null.
    QComboBox* box(const QString& label) const;
    QCheckBox* bundling() const { return bundling_; }
    QStringList rowLabels() const;
    // Builds the rows; called once the rows sit where they are shown (controls made before a
    // reparenting were missing from the desktop's accessibility tree).
    void rebuild();

private:

    GraphPageState* state_;
    QVBoxLayout* rows_ = nullptr;
    QCheckBox* bundling_ = nullptr;
};

// A card holding the rows with a title and a close button (the wide page's panel).
class SKERROW_APP_API GraphSettingsPanel : public QFrame {
    Q_OBJECT
public:
    GraphSettingsPanel(GraphPageState* state, QWidget* parent);
    GraphSettingsRows* rows() const { return rows_; }
    QAbstractButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GraphSettingsRows* rows_;
    QAbstractButton* close_;
};

// One row of the tag tree: a checkable button holding the tree lines, the chip and the mark.
class SKERROW_APP_API GraphTagRow : public QAbstractButton {
    Q_OBJECT
public:
    GraphTagRow(const QString& key, const QString& text, int depth, bool selected, QWidget* parent);
    QString key() const { return key_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    int depth_;
};

class SKERROW_APP_API GraphTagFilterPanel : public QFrame {
    Q_OBJECT
public:
    GraphTagFilterPanel(GraphPageState* state, const TagServiceV2* tagService, QWidget* parent);
    // Whether the panel has anything to show (loaded tags, or notes with tags).
    bool hasContent() const { return hasContent_; }
    QList<GraphTagRow*> rows() const;
    QCheckBox* hideOrphans() const { return hideOrphans_; }
    QAbstractButton* clearButton() const { return clear_; }

private:
    void rebuild();
    void addTree(const QString& tagId, int depth);
    void addRow(const QString& key, int depth, bool hasChildren);

    GraphPageState* state_;
    const TagServiceV2* tagService_;
    QVBoxLayout* list_ = nullptr;
    QCheckBox* hideOrphans_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    bool hasContent_ = false;
};

// The statistics card: the legend of the colour mode, the four counts and the top hubs.
class SKERROW_APP_API GraphStatsCard : public QFrame {
    Q_OBJECT
public:
    GraphStatsCard(GraphPageState* state, GraphView* view, QWidget* parent);
    void refresh();
    const GraphStats& stats() const { return stats_; }
    // The row's number as shown, by its label.
    QString valueText(const QString& label) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GraphPageState* state_;
    GraphView* view_;
    GraphStats stats_;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace skerrow
