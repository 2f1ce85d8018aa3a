#pragma once

// Asks the release feed whether a newer build exists and keeps the answer as an
// observable state. It never downloads, installs or runs anything: the About
// dialog offers the announced https address to open in the browser.

#include "core/update/update_models.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class NetClient;
class SettingsService;

enum class UpdateState { idle, checking, upToDate, available, error };

class UpdateService : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl feedUrl;  // empty: no feed, checks do nothing
        qint64 maxFeedBytes = 64 * 1024;  // a release feed is a few hundred bytes
        int timeoutMs = 5000;             // for the whole answer
        std::function<QString()> runningBuild;  // the build number text of this program
    };
    static Options defaultOptions();

    static UpdateService& instance();
    UpdateService(SettingsService& settings, Options options, QObject* parent = nullptr);
    ~UpdateService() override;
    // False when the build names no release feed: updates then come with the system's packages.
    bool hasFeed() const { return !options_.feedUrl.isEmpty(); }

    // One check; returns at once while another runs. Unforced checks honour the
    // auto-check setting and, after the first of the process, a 24-hour spacing.
    QCoro::Task<void> checkForUpdate(bool force = false);
    // Back to idle, forgetting the announcement.
    void reset();

    UpdateState state() const { return state_; }
    const std::optional<UpdateInfo>& latest() const { return latest_; }
    bool isChecking() const { return inProgress_; }

    static constexpr qint64 kSpacingMs = 86'400'000;

signals:
    void stateChanged(UpdateState state);

private:
    enum class Failure { none, status, network, timeout, malformed };
    void setState(UpdateState state);
    QCoro::Task<std::optional<QByteArray>> fetchFeed(Failure* failure);

    SettingsService& settings_;
    Options options_;
    NetClient* client_ = nullptr;
    UpdateState state_ = UpdateState::idle;
    std::optional<UpdateInfo> latest_;
    bool inProgress_ = false;
    bool firstCheck_ = true;
};

}  // namespace skerrow
