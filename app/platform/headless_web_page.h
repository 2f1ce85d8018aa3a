#pragma once

// A hidden web page for the program's own scripts (formula typesetting; diagrams later). It
// runs in an off-the-record profile whose requests may reach only the program's resources
// (qrc:) and inline data (data:): no files, network, storage, clipboard or permissions.
// Script calls are coroutines with a time limit. The page starts on the first call (the web
// engine's module is loaded then); a page whose process died, or that was recycled, starts anew
// on the next one.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/web_engine_driver.h"
#include "utils/clock.h"
#include "utils/completion.h"

namespace skerrow {

class HeadlessWebPage : public QObject {
    Q_OBJECT

public:
    // url: the page (qrc:); readyCheck: a script that answers true once the page's own
    // scripts are set up; calls wait for it, up to startLimitMs from the page's start.
    HeadlessWebPage(QUrl url, QString readyCheck, qint64 startLimitMs = 30'000, QObject* parent = nullptr);
    ~HeadlessWebPage() override;

    // The script's value. Raises StateError when the page does not get ready, the call does not
    // answer within limitMs (the page is then recycled), the page's process ends or the page
    // is recycled or shut down meanwhile; WebEngineRefusedError, with no engine started, where
    // the engine cannot start (webEngineStartRefusal).
    QCoro::Task<QVariant> call(QString script, qint64 limitMs);

    // Drops the page (pending calls fail); the next call starts a new one.
    void recycle();
    // Drops the page for good: pending calls fail, later ones fail at once.
    void shutDown();

    // What the page's requests may reach: the program's resources and inline data.
    static bool allowsRequest(const QUrl& url);

    bool isRunning() const { return page_ != nullptr; }
    bool isReady() const { return ready_; }
    int pagesStarted() const { return started_; }
    // Requests of the page's scripts and content that were refused, over the object's life.
    int requestsRefused() const;
    // The page process's id, 0 without a running page (tests end the process with it).
    qint64 renderProcessId() const;

signals:
    // The page's process ended by itself (crashed or was killed); pending calls have failed.
    void processEnded();

private:
    struct Pending {
        QString script;
        Completion<QVariant> answer;
        Clock::TimerId timer = 0;
        bool sent = false;
    };
    void start();
    void checkReady(quint64 generation);
    void send(quint64 id);
    void finish(quint64 id, QVariant value);
    void failAll(const QString& why);
    void dropPage(bool fromItsSignal = false);

    QUrl url_;
    QString readyCheck_;
    qint64 startLimitMs_;
    std::unique_ptr<WebEngineProfileDriver> profile_;
    WebEnginePageDriver* page_ = nullptr;  // owned by profile_
    quint64 generation_ = 0;
    bool ready_ = false;
    bool shutDown_ = false;
    int started_ = 0;
    Clock::TimerId startTimer_ = 0;
    Clock::TimerId readyRetry_ = 0;
    quint64 nextId_ = 1;
    std::map<quint64, Pending> pending_;
};

}  // namespace skerrow
