#include "widgets/dialogs/vault_folder_check.h"

#include "config/s.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace skerrow {

VaultFolderCheck::VaultFolderCheck(Check check, QObject* parent) : QObject(parent), check_(std::move(check)) {}

QString VaultFolderCheck::checkingText() { return localized(QStringLiteral("Checking…"), QStringLiteral("检查中…")); }

QString VaultFolderCheck::timedOutText() {
    return localized(QStringLiteral("The folder did not answer within 2 seconds; check the path or try again"),
                     QStringLiteral("该目录在 2 秒内没有响应，请检查路径或重试"));
}

void VaultFolderCheck::setPath(const QString& path) {
    const QString trimmed = path.trimmed();
    if (trimmed == path_ && state_ != State::idle) return;
    path_ = trimmed;
    ++generation_;
    started_ = false;
    limit_.stop();
    refusal_.reset();
    if (path_.isEmpty()) {
        debounce_.stop();
        setState(State::idle);
        return;
    }
    setState(State::checking);
    debounce_.start(kDebounceMs, [this] { start(); });
}

void VaultFolderCheck::checkNow() {
    if (state_ != State::checking || started_) return;
    debounce_.stop();
    start();
}

void VaultFolderCheck::start() {
    started_ = true;
    const quint64 generation = generation_;
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_) return;
        limit_.stop();
        refusal_ = watcher->result();
        setState(State::done);
    });
    // The worker holds its own copies only: a dialog closed meanwhile leaves it nothing to touch.
    watcher->setFuture(QtConcurrent::run([check = check_, path = path_] {
        try {
            return check(path);
        } catch (...) {
            return std::optional<QString>(
                localized(QStringLiteral("The folder could not be checked"), QStringLiteral("无法检查该目录")));
        }
    }));
    limit_.start(kTimeoutMs, [this, generation] {
        if (generation == generation_ && state_ == State::checking) setState(State::timedOut);
    });
}

void VaultFolderCheck::setState(State state) {
    state_ = state;
    emit changed();
}

}  // namespace skerrow
