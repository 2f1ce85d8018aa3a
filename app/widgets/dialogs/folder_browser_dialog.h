#pragma once

// The application's own folder browser for vault folders: quick locations, the current
// folder as breadcrumbs, its sub-folders with vault folders marked, the current folder checked
// against the mode's rule, and New Folder. Listings and checks run off the UI thread; a vault
// mark is tested only for a row when it is first shown.

#include "utils/app_api.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace skerrow {

class VaultFolderCheck;

// The outcome of New Folder: the new folder's path, or the text to show.
struct FolderCreation {
    std::optional<QString> path;
    QString error;  // "Failed to create directory: <reason>" when refused or failed
};

// Makes the folder name (trimmed) inside parent. A name that is empty, "." or "..", or holds a
// path separator is refused: it would land somewhere the listing does not show, or nowhere.
SKERROW_APP_API FolderCreation createFolderIn(const QString& parent, const QString& name);

enum class FolderBrowserMode { browse, openVault };

// One quick location: a root, the home folder or a mounted volume.
struct FolderQuickLocation {
    QString label;
    QString path;
};
// "/", the home folder and the mounted volumes that hold files (no pseudo file systems);
// on Windows the drive roots C:\ to Z:\ that exist.
SKERROW_APP_API QList<FolderQuickLocation> folderQuickLocations();
// From the root down to path (cleaned); at a root, the root alone.
SKERROW_APP_API QStringList folderBreadcrumbs(const QString& path);
// The direct sub-folders of folder, links not followed, hidden ones kept, sorted by their
// lower-cased path; empty when it cannot be listed.
SKERROW_APP_API QStringList listSubFolders(const QString& folder);
// The folder to start in: initialPath trimmed when it is a folder, else the first quick location.
SKERROW_APP_API QString folderBrowserStart(const QString& initialPath);

class FolderRowsModel;

class SKERROW_APP_API FolderBrowserDialog : public QFrame {
    Q_OBJECT
public:
    FolderBrowserDialog(const QString& initialPath, FolderBrowserMode mode, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    FolderBrowserMode mode() const { return mode_; }
    QString current() const { return current_; }
    QStringList subDirs() const { return subDirs_; }
    bool loading() const { return loading_; }
    QStringList crumbs() const;
    QString statusText() const;
    bool confirmEnabled() const;
    // Whether the listed row is a vault root (tested once, when first asked).
    bool rowIsVault(int row) const;

    // An existing folder becomes the current one and is listed; anything else is ignored.
    void navigateTo(const QString& path);
    void goUp();
    // Enters a plain folder; returns a vault in mode openVault; a vault in mode browse ignores it.
    void activateRow(int row);
    // New Folder: the name asked through the dialog service, the folder made, the list renewed.
    QCoro::Task<void> createFolder();

    QListView* list() const { return list_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* newFolderButton() const { return newFolder_; }
    QToolButton* upButton() const { return up_; }
    QLabel* errorLabel() const { return error_; }

signals:
    void finished(std::optional<QString> path);
    // The current folder's listing arrived.
    void listed();

private:
    void loadSubDirs();
    void rebuildCrumbs();
    void rebuildQuick();
    void refreshStatus();
    void showError(const QString& text);

    FolderBrowserMode mode_;
    QString current_;
    QStringList subDirs_;
    bool loading_ = false;
    quint64 listing_ = 0;
    FolderRowsModel* model_;
    VaultFolderCheck* check_;
    QToolButton* up_;
    QScrollArea* crumbScroll_;
    QWidget* crumbRow_;
    QHBoxLayout* crumbLayout_;
    QLabel* quickLabel_;
    QWidget* quickRow_;
    QHBoxLayout* quickLayout_;
    QStackedWidget* body_;
    QListView* list_;
    QLabel* empty_;
    QLabel* statusIcon_;
    QLabel* status_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* newFolder_ = nullptr;
    QPushButton* confirm_;
};

// Shows the browser modally over host (a click beside it dismisses it): the chosen folder, or
// none when closed.
SKERROW_APP_API QCoro::Task<std::optional<QString>> showFolderBrowserDialog(QWidget* host, QString initialPath,
                                                                           FolderBrowserMode mode);

}  // namespace skerrow
