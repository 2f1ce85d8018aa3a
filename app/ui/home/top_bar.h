#pragma once

// The notes screen's top row. When the window is too narrow for every label, buttons give
// their labels up for icons one by one, the least used first; a button in icon form shows its
// label as a tooltip and keeps its accessible name. The vault's name goes last: once all the
// others are icons it is cut short with an ellipsis rather than clipped.

#include "utils/app_api.h"

#include <QPushButton>
#include <QWidget>
#include <vector>

class QHBoxLayout;

namespace skerrow {

class SKERROW_APP_API TopBarButton : public QPushButton {
public:
    // icon: the icon font's name of the icon form; empty for a button that elides instead.
    TopBarButton(const QString& icon, QWidget* parent);

    void setCompact(bool compact);
    bool compact() const { return compact_; }
    // The width the full label needs, and the icon form's (an eliding button's least width).
    int fullWidth() const;
    int compactWidth() const;
    // The label as painted now: the text, an ellipsised text, or nothing in icon form.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString iconName_;
    bool compact_ = false;
};

class SKERROW_APP_API TopBar : public QWidget {
public:
    explicit TopBar(QWidget* parent);

    QHBoxLayout* row() const { return row_; }
    // Buttons in the order they give up their labels (the first one first).
    void setCompactOrder(std::vector<TopBarButton*> order);
    // Labels against the width: called on every resize and after a button's text changes.
    void fit();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* row_;
    std::vector<TopBarButton*> order_;
    bool fitting_ = false;
};

}  // namespace skerrow
