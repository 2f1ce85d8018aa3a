#pragma once

// The vault picker: the target vault of a move or copy of notes, its password proved, and
// whether copies keep their creation date. The caller proves the password (opening the
// target's own store, which it keeps); the picker shows the verdict.

#include "utils/app_api.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace skerrow {

struct VaultPickerRow {
    QString path;
    QString label;
    bool isEncrypted = false;  // holds "mk.json"
    bool isBrowsed = false;    // added through "Browse other location…"
};

struct VaultPickerRequest {
    QString currentVaultPath;
    bool move = true;  // else copy
    int noteCount = 1;
    QStringList recentPaths;  // the registry's recent vaults, in its order
    // Proves password for the vault at path: nothing when it opened the vault, else the failure
    // ("wrong_password" in it for a wrong password).
    std::function<QCoro::Task<std::optional<QString>>(QString path, QString password)> verify;
    // Why an encrypted vault cannot be a target at all (shown as it is, in place of a password
    // check), or nothing.
    std::function<std::optional<QString>(QString path)> refuse;
};

struct VaultPickerResult {
    QString vaultPath;
    QString vaultName;
    bool verified = false;  // an encrypted target whose password verify accepted
    bool preserveCreationDate = true;
    bool fromBrowse = false;
};

// The recent vaults the picker lists: existing folders other than the current vault (compared
// cleaned and in lower case), in the given order.
SKERROW_APP_API QList<VaultPickerRow> vaultPickerRows(const QString& currentVaultPath, const QStringList& recentPaths);
// A path longer than 50 characters with more than 3 components: first, "...", the last two.
SKERROW_APP_API QString truncateVaultPath(const QString& path);
// The text shown for a failed verification.
SKERROW_APP_API QString vaultPickerFailureText(const QString& failure);

class SKERROW_APP_API VaultPickerDialog : public QFrame {
    Q_OBJECT
public:
    explicit VaultPickerDialog(VaultPickerRequest request, QWidget* parent = nullptr);

    QString titleText() const;
    const QList<VaultPickerRow>& rows() const { return rows_; }
    int selectedIndex() const { return selected_; }
    bool needsPassword() const;
    bool verifying() const { return verifying_; }
    QString passwordError() const;
    QString browseError() const;
    bool effectivePreserveCreationDate() const;

    QListWidget* list() const { return list_; }
    QLineEdit* passwordField() const { return password_; }
    QCheckBox* preserveBox() const { return preserve_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* emptyLabel() const { return empty_; }

    void select(int index);
    QCoro::Task<void> browse();
    QCoro::Task<void> confirm();

signals:
    void finished(std::optional<VaultPickerResult> result);

private:
    void rebuildRows();
    void refresh();
    void setPasswordError(const QString& text);

    VaultPickerRequest request_;
    QList<VaultPickerRow> rows_;
    int selected_ = -1;
    bool verifying_ = false;
    bool browsing_ = false;
    bool preserveChoice_ = true;
    std::optional<QString> refusal_;  // of the selected row
    QStackedWidget* listStack_;
    QListWidget* list_;
    QLabel* empty_;
    QPushButton* browse_;
    QLabel* browseError_;
    QWidget* passwordBox_;
    QLineEdit* password_;
    QLabel* passwordError_;
    QCheckBox* preserve_;
    QLabel* preserveNote_;
    QPushButton* cancel_;
    QPushButton* confirm_;
    QLabel* title_;
};

// Shows the picker over host (a click beside it dismisses it); none when cancelled.
SKERROW_APP_API QCoro::Task<std::optional<VaultPickerResult>> showVaultPickerDialog(QWidget* host, VaultPickerRequest request);

}  // namespace skerrow
