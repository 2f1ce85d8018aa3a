#pragma once

// The line under the search field that sums up a search's keyword and semantic hits. Outside
// the library's titles list it is a banner whose tap goes there; its arrow shows on hover and
// keeps its room when hidden, so the text does not move.

#include "utils/app_api.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace skerrow {

// "5 semantic results", or "Keyword search: 2  ·  Semantic search (AI): 0" once a keyword
// hit exists.
SKERROW_APP_API QString searchResultsLine(int keywordHits, int semanticHits);
// Whether the line shows: semantic search offered and not running, a search typed, a hit.
SKERROW_APP_API bool searchResultsLineShown(bool semanticAvailable, bool semanticSearching, const QString& query,
                                            int keywordHits, int semanticHits);

class SKERROW_APP_API JumpToLibraryBanner : public QWidget {
    Q_OBJECT
public:
    explicit JumpToLibraryBanner(std::function<void()> onTap, QWidget* parent = nullptr);
    // tappable: a banner with its arrow; otherwise a plain muted label.
    void setLine(const QString& label, bool tappable);
    bool tappable() const { return tappable_; }
    bool arrowShown() const { return hovered_ && tappable_; }
    QLabel* label() const { return label_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();
    std::function<void()> onTap_;
    QLabel* label_;
    QLabel* arrow_;
    bool hovered_ = false;
    bool tappable_ = false;
};

}  // namespace skerrow
