#pragma once

// What shows while no vault is open: a short introduction on first use, or the recent vaults,
// with the ways to get a vault (create, open another, sync one down). It decides nothing: each
// action is a signal for its host.

#include "utils/app_api.h"
#include "widgets/common/theme_roles.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace skerrow {

class SKERROW_APP_API VaultWelcomeScreen : public QWidget {
    Q_OBJECT
public:
    // embedded: the host draws the brand header and scrolls; else the screen draws its own small
    // header and scrolls by itself.
    explicit VaultWelcomeScreen(bool embedded, QWidget* parent = nullptr);
    // The first-use layout's icons, as it draws them (prepareIconFontIcons draws them ahead).
    static QList<IconRequest> firstUseIcons();

    // Blank entries are left out; any left show the recent layout.
    void setRecents(const QStringList& paths);
    QStringList recents() const { return recents_; }
    bool showsRecent() const { return !recents_.isEmpty(); }
    bool embedded() const { return embedded_; }
    void retranslate();

    // The shown layout's buttons.
    QPushButton* createButton() const;
    QPushButton* openButton() const;
    QPushButton* syncButton() const;
    // The recent layout's list and count (building that layout when it was not yet shown).
    QListWidget* recentList() const;
    QLabel* badge() const;
    QWidget* header() const { return header_; }

signals:
    void createRequested();
    void openOtherRequested();
    void openRecentRequested(const QString& path);
    void syncRequested();

protected:
    // The keyboard starts on the shown layout's create button.
    void focusInEvent(QFocusEvent* event) override;

private:
    void buildRecent();
    void fillRecentList();
    void retranslateRecent();

    bool embedded_;
    QStringList recents_;
    QWidget* header_ = nullptr;
    QLabel* slogan_ = nullptr;
    QStackedWidget* layouts_;
    // First use.
    QWidget* firstLayout_ = nullptr;
    QList<QLabel*> pillarTitles_;
    QList<QLabel*> pillarTexts_;
    QPushButton* start_;
    QPushButton* openExisting_;
    QPushButton* syncFirst_;
    // Recent, built when first shown.
    QWidget* recentLayout_ = nullptr;
    QLabel* recentTitle_ = nullptr;
    QLabel* badge_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* orWord_ = nullptr;
    QPushButton* openOther_ = nullptr;
    QPushButton* createNew_ = nullptr;
    QPushButton* syncRecent_ = nullptr;
};

}  // namespace skerrow
