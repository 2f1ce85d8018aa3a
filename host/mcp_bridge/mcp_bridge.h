#pragma once

// The stdio bridge for MCP clients that start a command: one JSON-RPC message per line on
// standard input is POSTed to the Agent API's MCP endpoint with the bearer token, and each
// answer goes to standard output on a line of its own, in the order the messages came.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>

namespace skerrow {

class McpBridge : public QObject {
    Q_OBJECT
public:
    // The endpoint's address when it is plain http to 127.0.0.1, localhost or [::1], with a
    // path; else nothing and the reason.
    static std::optional<QUrl> checkedUrl(const QString& text, QString* reason);

    McpBridge(QUrl endpoint, QString token, std::function<void(const QByteArray& line)> write, QObject* parent = nullptr);

    // One line of input; blank lines are skipped.
    void take(const QByteArray& line);
    // Input ended: finished() once the messages sent so far are answered.
    void close();

signals:
    void finished();

private:
    void next();
    void answerFailure(const QByteArray& message, const QString& why);

    QUrl endpoint_;
    QString token_;
    std::function<void(const QByteArray&)> write_;
    QNetworkAccessManager network_;
    std::deque<QByteArray> waiting_;
    bool busy_ = false;
    bool closed_ = false;
};

}  // namespace skerrow
