#pragma once

// One running instance per user session. The first instance holds a lock on a file in
// the user's runtime folder and listens on a local socket beside it; a later start
// finds the lock taken, asks the first instance over the socket to show its main
// window, and ends. On Windows the lock is a named mutex.

#include <QObject>
#include <QString>

#include <memory>

namespace skerrow {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // "$XDG_RUNTIME_DIR/skerrow-notes" (private to the user), else a folder of the
    // user's own under the temporary folder. Created with mode 0700.
    static QString runtimeFolder();

    // Takes the instance lock; no application object is needed yet.
    explicit SingleInstance(const QString& name = QStringLiteral("skerrow-notes"));
    ~SingleInstance() override;

    bool isPrimary() const { return primary_; }
    // Primary: listens for later starts (needs the application object). False when
    // the socket cannot be opened; the instance then still runs, unreachable.
    bool listen();
    // Secondary: asks the running instance to show its window; true when it answered. A first
    // instance that has not begun to listen yet is waited for, within the time.
    bool activateRunning(int timeoutMs = 3000) const;
    QString socketPath() const;

    // The primary instance of this process, once it listens.
    static SingleInstance* current();

signals:
    // A later start asked for the main window.
    void activationRequested();

private:
    QString name_;
    bool primary_ = false;
    int lockFd_ = -1;  // Unix: the locked file, open while this instance lives
    void* mutex_ = nullptr;  // Windows: the named mutex handle
    // The listening socket and the requests being read: a local socket of the platform's own,
    // so that nothing of the network library loads for it.
    class Listener;
    std::unique_ptr<Listener> listener_;
};

}  // namespace skerrow
