#pragma once

// The narrow guide's table of contents: a sheet rising from the bottom of the
// guide with its own search (starting from the side navigation's query, never
// changing it) and the matching sections; picking one closes the sheet.

#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "utils/app_api.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace skerrow {

// Fills a navigation list with the sections matching query, the active one selected;
// returns how many it listed.
SKERROW_APP_API int fillGuideSectionList(QListWidget* list, const std::vector<GuideSection>& sections,
                                         const QString& query, const QString& activeId, const GuidePalette& palette);
SKERROW_APP_API QString guideListStyle(const GuidePalette& palette);
// Names the icon buttons a search field shows in front of its text.
SKERROW_APP_API void nameIconButtons(QLineEdit* field, bool chinese);

class SKERROW_APP_API GuideContentsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kStartFraction = 0.6;
    static constexpr double kMinFraction = 0.3;
    static constexpr double kMaxFraction = 0.85;

    GuideContentsSheet(const std::vector<GuideSection>& sections, const QString& query, const QString& activeId,
                       bool chinese, const GuidePalette& palette, QWidget* parent);

    QString query() const { return query_; }
    void setQuery(const QString& text);
    QStringList listedSectionIds() const;
    QListWidget* list() const { return list_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* noMatchesLabel() const { return noMatches_; }
    double heightFraction() const { return fraction_; }
    void setHeightFraction(double fraction);
    void setActive(const QString& id);

signals:
    void sectionPicked(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void refresh();

    const std::vector<GuideSection>& sections_;
    QString query_;
    QString activeId_;
    double fraction_ = kStartFraction;
    QWidget* panel_;
    QWidget* handle_;
    QLineEdit* search_;
    QToolButton* clear_;
    QListWidget* list_;
    QLabel* noMatches_;
    int dragStartY_ = -1;
    double dragStartFraction_ = 0;
    GuidePalette palette_;
    bool dark_;
};

}  // namespace skerrow
