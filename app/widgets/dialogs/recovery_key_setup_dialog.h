#pragma once

// Shows a vault's new recovery key once, to be written down or copied, and closes with OK only
// after the user ticked that the key is saved. The ordinary form also offers "Later"; the
// mandatory form (after a password reset made the old key useless) has OK only. A copy made by
// its button leaves the clipboard 30 seconds later, while the clipboard still holds the key.

#include "utils/app_api.h"

#include <QFrame>
#include <QString>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QPushButton;

namespace skerrow {

class SKERROW_APP_API RecoveryKeySetupDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int kClipboardClearSeconds = 30;

    RecoveryKeySetupDialog(QString key, bool mandatory, QWidget* parent = nullptr);

    bool confirmed() const;
    bool copied() const { return copied_; }

signals:
    // OK (true) or Later (false).
    void finished(bool saved);

private:
    void copyToClipboard();

    QString key_;
    bool copied_ = false;
    QCheckBox* confirm_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Shows the dialog modally over host (a click beside it does not close it). True when closed
// with OK; Later, Escape and any other closing give false.
SKERROW_APP_API QCoro::Task<bool> showRecoveryKeySetupDialog(QWidget* host, QString key, bool mandatory);

}  // namespace skerrow
