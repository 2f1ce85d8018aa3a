#pragma once

// The About dialog: product name, version, edition and build date, links to the
// website, contact, terms and privacy pages, the open-source licences, and the
// update check. Ten taps on the version line while S and F are held switch on
// developer mode.

#include "utils/app_api.h"

#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace skerrow {

class ModalOverlay;
class UpdateService;

class SKERROW_APP_API CustomAboutDialog : public QFrame {
    Q_OBJECT
public:
    struct Config {
        bool autoCheckUpdates = true;
        bool devModeEnabled = false;
        std::function<void(bool)> onAutoCheckChanged;
        std::function<void()> onDevModeEnabled;
    };
    enum class Status { none, available, latest, error };

    CustomAboutDialog(Config config, UpdateService& updates, QWidget* parent = nullptr);
    ~CustomAboutDialog() override;

    static ModalOverlay* show(QWidget* host, Config config, UpdateService& updates);

    bool isDevMode() const { return devMode_; }
    bool isChecking() const { return checking_; }
    Status status() const { return status_; }
    int tapCount() const { return taps_; }
    QString statusText() const;
    bool downloadVisible() const;
    QWidget* versionLine() const { return versionLine_; }
    QPushButton* statusButton() const { return statusButton_; }
    QCheckBox* autoCheckSwitch() const { return autoCheck_; }
    // The note shown instead of the update check when the build has no release feed; null otherwise.
    QLabel* packagesNote() const { return packagesNote_; }

    void onVersionTap();
    void startCheck();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A static coroutine: its arguments live in its own frame, not in a lambda that
    // ends before it does.
    static QCoro::Task<void> runCheck(QPointer<CustomAboutDialog> self, UpdateService* updates);
    void refreshStatus();
    void refreshHeader();

    Config config_;
    UpdateService& updates_;
    bool devMode_;
    int taps_ = 0;
    std::optional<qint64> lastTapMs_;
    bool sHeld_ = false;
    bool fHeld_ = false;
    bool checking_ = false;
    Status status_ = Status::none;
    QWidget* versionLine_;
    QLabel* versionText_;
    QLabel* devIcon_;
    QCheckBox* autoCheck_;
    QPushButton* statusButton_;
    QLabel* packagesNote_ = nullptr;
    QLabel* statusIcon_;
    QLabel* statusLabel_;
    QPushButton* downloadRow_;
};

// A short message at the bottom of host's window for a while.
SKERROW_APP_API void showWindowMessage(QWidget* host, const QString& text, int ms = 2000);

}  // namespace skerrow
