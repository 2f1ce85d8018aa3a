#pragma once

// The user guide: one scrolling page of a hero, the 18 section cards and a footer,
// with a side navigation (search, sections) in the wide layout and a contents
// button opening a sheet in the narrow one. The highlighted section follows the
// reading position; a jump glides to a card. The guide's language is Chinese when
// the locale begins with "zh" (for none or "system": when the window's
// localisation is Chinese), else English. Each language's page is built once.

#include "ui/user_guide_page/guide_sections/guide_catalogue.h"
#include "ui/user_guide_page/guide_contents_sheet.h"
#include "utils/app_api.h"
#include "utils/clock.h"
#include "widgets/common/theme_roles.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPropertyAnimation;
class QScrollArea;
class QScrollBar;
class QToolButton;
class QVBoxLayout;

namespace skerrow {


class SKERROW_APP_API UserGuideContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideThreshold = 900;
    static constexpr int kJumpMs = 400;
    static constexpr int kTrackLine = 200;
    static constexpr int kEndZone = 80;

    UserGuideContent(std::optional<QString> locale, bool standalone, QWidget* parent = nullptr);
    ~UserGuideContent() override;

    // "zh" or "en".
    QString guideLanguage() const { return language_; }
    bool isChinese() const { return language_ == QLatin1String("zh"); }
    // The current language's sections, built once per language.
    const std::vector<GuideSection>& sections();
    std::vector<GuideSection> filteredSections();

    bool isWideLayout() const;
    bool isNavigationShown() const;
    QListWidget* navigationList() const { return navList_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* searchClearButton() const { return searchClear_; }
    QLabel* noMatchesLabel() const { return noMatches_; }
    QToolButton* contentsButton() const { return contentsButton_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QScrollBar* pageScrollBar() const;
    // Section ids listed in the side navigation (after the search).
    QStringList listedSectionIds() const;
    void setSearchQuery(const QString& text);
    QString searchQuery() const { return query_; }

    QString activeSectionId() const { return activeId_; }
    bool isProgrammaticScroll() const { return programmatic_; }
    QWidget* cardFor(const QString& id) const { return cards_.value(id); }
    // Glides to a section's card (the navigation highlights it at once).
    void scrollToSection(const QString& id);
    void showContentsSheet();
    // Draws the page again when the theme's colours changed (the section data is kept).
    void refreshTheme();
    // The open sheet, or null.
    GuideContentsSheet* contentsSheet() const { return sheet_ && sheet_->isVisible() ? sheet_.data() : nullptr; }

signals:
    void activeSectionChanged(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The theme's colours as the window holding the guide has them.
    UiColors colors() const;
    void applyLanguage();
    void buildPage();
    QWidget* buildHero();
    QWidget* buildSideNav();
    QWidget* buildSectionCard(const GuideSection& section);
    QWidget* buildFooter();
    void applyLayout();
    void refreshNavigation();
    void setActive(const QString& id);
    void markActive();
    void onScroll();
    int jumpTarget(const QString& id) const;
    void onApplicationState(Qt::ApplicationState state);

    std::optional<QString> locale_;
    bool standalone_;
    QString language_;
    std::vector<GuideSection> cachedSections_;
    QString cachedLanguage_;
    QString activeId_ = QStringLiteral("interface");
    QString query_;
    bool programmatic_ = false;
    QHash<QString, QWidget*> cards_;
    QWidget* nav_ = nullptr;
    QLabel* navName_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* searchClear_ = nullptr;
    QListWidget* navList_ = nullptr;
    QLabel* noMatches_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    QLabel* heroTitle_ = nullptr;
    QToolButton* contentsButton_ = nullptr;
    QPropertyAnimation* jump_ = nullptr;
    QPointer<GuideContentsSheet> sheet_;
    Timer refocus_;
    QColor builtPrimary_, builtSurface_;
};

}  // namespace skerrow
