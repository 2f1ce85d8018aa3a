#include "widgets/toolbar/search_toolbar.h"

#include "config/s.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace skerrow {

SearchToolbar::SearchToolbar(QWidget* parent) : rich::FindReplacePanel(parent, Flavour::source) {
    setObjectName(QStringLiteral("searchToolbar"));
    setMaximumWidth(360);
    connect(this, &FindReplacePanel::queryEdited, this, [this](const QString& q) {
        last_.query = q;
        emit queryChanged(q);
    });
    connect(this, &FindReplacePanel::replacementEdited, this, &SearchToolbar::replaceTextChanged);
    connect(this, &FindReplacePanel::navigate, this, [this](int delta) {
        if (delta < 0)
            emit prevClicked();
        else
            emit nextClicked();
    });
    connect(this, &FindReplacePanel::closeRequested, this, &SearchToolbar::closeClicked);
    connect(this, &FindReplacePanel::replaceModeToggled, this, [this] {
        expandReplace_ = !expandReplace_;
        showInputs(last_);
    });
    // Ctrl+F / Ctrl+G inside the bar: the pane opens it in that state again.
    connect(this, &FindReplacePanel::replaceRequested, this, &SearchToolbar::replaceClicked);
    connect(this, &FindReplacePanel::replaceAllRequested, this, &SearchToolbar::replaceAllClicked);
}

void SearchToolbar::update(const Inputs& in) {
    if (!started_) {
        started_ = true;
        expandReplace_ = in.showReplace;
        last_ = in;
        showInputs(in);
        // After the first frame the query field takes the keyboard, its text all selected.
        QTimer::singleShot(0, this, [this] { focusQuery(); });
        return;
    }
    if (in.showReplace && !last_.showReplace) expandReplace_ = true;
    const bool newQuery = in.query != last_.query && in.query != queryField()->text();
    last_ = in;
    showInputs(in);
    if (newQuery) queryField()->selectAll();
}

QString SearchToolbar::counterText() const { return counter()->isHidden() ? QString() : counter()->text(); }

void SearchToolbar::showInputs(const Inputs& in) {
    rich::FindPanelState state;
    state.query = in.query;
    state.replacement = replaceField()->text();
    state.replaceVisible = expandReplace_;
    const bool none = in.matchCount <= 0;
    state.counter = none ? localized(QStringLiteral("None"), QStringLiteral("无"))
                         : QStringLiteral("%1/%2").arg(in.currentIndex + 1).arg(in.matchCount);
    refresh(state);
    // Only while the field holds text.
    counter()->setVisible(!queryField()->text().isEmpty());
    counter()->setAccessibleName(localized(QStringLiteral("Matches"), QStringLiteral("匹配")) + QStringLiteral(": ") + state.counter);
    setCounterError(none);
}

}  // namespace skerrow
