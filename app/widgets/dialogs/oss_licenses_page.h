#pragma once

// The open-source licences page: a searchable list of the components whose
// licences the application carries, with a detail pane of one component.

#include "utils/app_api.h"

#include <QFrame>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QScrollArea;
class QLabel;
class QStackedWidget;

namespace skerrow {

class ModalOverlay;

struct SKERROW_APP_API LicenseItem {
    QString name;
    QString description;
    QString version;      // may be empty or "—"
    QString licenseType;  // "MIT", "Apache 2.0", ..., "Custom", "Unknown"
    QString licenseText;  // may be empty
    std::optional<QString> homepage;
    bool direct = false;  // used by the application itself
    bool extra = false;   // shipped beside the code (a font), not a code package

    friend bool operator==(const LicenseItem&, const LicenseItem&) = default;
};

// The badge's colour for a short licence name, and its fill's opacity.
SKERROW_APP_API QColor licenseBadgeColor(const QString& licenseType);
SKERROW_APP_API double licenseBadgeFill(bool selected, bool dark);
// The short licence name a licence text stands for (for a machine-readable copyright file,
// the licence it names for all files); "Unknown" for an empty text and
// "Custom" for one that matches none of the known licences.
SKERROW_APP_API QString licenseTypeOf(const QString& licenseText);
// The items of the libraries the program links, from the list the build collected
// (cmake/oss_licences.cmake): one per source package; none when the list is damaged.
SKERROW_APP_API std::vector<LicenseItem> linkedLibraryItems(const QByteArray& listJson);
// The extra items first in their fixed order, then the code packages, direct ones first,
// each group by name.
SKERROW_APP_API std::vector<LicenseItem> buildLicenseItems();
// The items whose name, description or licence type contains the query, any case.
SKERROW_APP_API std::vector<LicenseItem> filterLicenseItems(const std::vector<LicenseItem>& items, const QString& query);

class SKERROW_APP_API OssDialogContent : public QFrame {
    Q_OBJECT
public:
    explicit OssDialogContent(QWidget* parent = nullptr);

    const std::vector<LicenseItem>& allItems() const { return all_; }
    const std::vector<LicenseItem>& filteredItems() const { return filtered_; }
    const std::optional<LicenseItem>& selected() const { return selected_; }
    bool isWide() const { return wide_; }
    QLineEdit* searchField() const { return search_; }
    QListWidget* list() const { return list_; }
    QString countText() const;
    QString emptyListText() const;
    void onSearch(const QString& text);
    void select(int filteredIndex);

signals:
    // Narrow layout: a row was tapped (the detail opens in a sheet).
    void detailRequested(const LicenseItem& item);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildList();
    void showDetail();

    std::vector<LicenseItem> all_;
    std::vector<LicenseItem> filtered_;
    std::optional<LicenseItem> selected_;
    QString query_;
    bool wide_ = true;
    QLineEdit* search_;
    QListWidget* list_;
    QLabel* count_;
    QLabel* empty_;
    QStackedWidget* listStack_;
    QWidget* detailPane_;
    QScrollArea* detailScroll_;
};

// A detail pane of one item: name, version, badge, description, home page, licence text.
SKERROW_APP_API QWidget* buildLicenseDetail(const LicenseItem& item, QWidget* parent);

// The detail of one item in a sheet from the bottom (narrow layout): it starts at 85 % of
// the height, follows its handle when dragged and goes away when pulled below a quarter.
class SKERROW_APP_API LicenseSheet : public QFrame {
    Q_OBJECT
public:
    static constexpr double kStartFraction = 0.85;
    static constexpr double kCloseBelow = 0.25;

    LicenseSheet(const LicenseItem& item, QWidget* parent = nullptr);
    static LicenseSheet* open(QWidget* host, const LicenseItem& item);
    double fraction() const { return fraction_; }
    QWidget* handle() const { return handle_; }
    // The handle dragged to a global vertical position, and let go.
    void dragTo(int globalY);
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* handle_;
    double fraction_ = kStartFraction;
    int grabOffset_ = 0;
};

class SKERROW_APP_API OssLicensesPage {
public:
    // Opens the page over host's window (filling it below 600 wide).
    static ModalOverlay* show(QWidget* host);
};

}  // namespace skerrow
