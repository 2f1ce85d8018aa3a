#pragma once

// The user guide: a side navigation of its sections (with a search field) and one
// scrolling page of section cards. The guide's language is Chinese when the
// locale text begins with "zh" (or, for none or "system", when the current
// localisation is Chinese), else English. The side navigation shows when the
// wide layout is forced or the guide is wider than 900 pixels.

#include "utils/app_api.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API UserGuideContent : public QWidget {
    Q_OBJECT
public:
    struct Section {
        QString id;
        QString title;
        QString subtitle;
        bool matchesQuery(const QString& query) const;
    };

    UserGuideContent(std::optional<QString> locale, bool forceWideLayout, QWidget* parent = nullptr);

    // "zh" or "en".
    QString guideLanguage() const { return language_; }
    const std::vector<Section>& sections() const { return sections_; }
    bool isNavigationShown() const;
    // Section ids listed in the navigation (after the search).
    QStringList listedSectionIds() const;
    void setSearchQuery(const QString& query);
    void scrollToSection(const QString& id);

    static std::vector<Section> sectionsFor(const QString& language);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void refreshNavigation();

    std::optional<QString> locale_;
    bool forceWide_;
    QString language_;
    std::vector<Section> sections_;
    QWidget* nav_;
    QLineEdit* search_;
    QListWidget* navList_;
    QScrollArea* scroll_;
    QWidget* page_;
    QVBoxLayout* pageLayout_;
    std::vector<QWidget*> cards_;
};

}  // namespace skerrow
