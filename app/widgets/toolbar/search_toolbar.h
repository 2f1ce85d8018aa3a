#pragma once

// The find bar of the Markdown source mode: the find panel in its source flavour. It shows
// what the pane passes (match count, current index, query, whether the replace row is asked
// for) and reports the user's actions; the matches and every operation belong to the pane.
// The replace row's open state is the bar's own: the pane can open it, only the toggle closes it.

#include "utils/app_api.h"
#include "widgets/toolbar/find_replace_panel.h"

namespace skerrow {

class SKERROW_APP_API SearchToolbar : public rich::FindReplacePanel {
    Q_OBJECT

public:
    struct Inputs {
        int matchCount = 0;
        int currentIndex = 0;
        QString query;
        bool showReplace = false;
    };
    explicit SearchToolbar(QWidget* parent);

    // The pane's values, on every change of them.
    void update(const Inputs& in);
    bool replaceExpanded() const { return expandReplace_; }
    QString counterText() const;

signals:
    void closeClicked();
    void nextClicked();
    void prevClicked();
    void replaceClicked();
    void replaceAllClicked();
    void queryChanged(const QString& query);
    void replaceTextChanged(const QString& text);

private:
    void showInputs(const Inputs& in);

    Inputs last_;
    bool expandReplace_ = false;
    bool started_ = false;
};

}  // namespace skerrow
