#include "utils/log.h"

#include "utils/errors.h"

#include <QDebug>
#include <QMutex>
#include <QRegularExpression>
#include <map>

namespace skerrow::log {

namespace {

struct Sinks {
    QMutex mutex;
    int nextId = 1;
    std::map<int, Sink> sinks;
    ErrorHook errorHook;
};

Sinks& sinks() {
    static Sinks s;
    return s;
}

void emitLine(const QString& line) {
    qDebug().noquote() << line;
    Sinks& s = sinks();
    QMutexLocker lock(&s.mutex);
    for (auto& [id, sink] : s.sinks) sink(line);
}

// Whether the expressions below can match at all: each needs "bearer" or a run of 32 or more
// of their characters. Most lines have neither, and skip them (their first use compiled them on
// the UI thread before the first paint).
bool mayHoldSecret(const QString& message) {
    if (message.contains(QLatin1String("bearer"), Qt::CaseInsensitive)) return true;
    int run = 0;
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        const bool inToken = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                             u == u'+' || u == u'/' || u == u'_' || u == u'-';
        run = inToken ? run + 1 : 0;
        if (run >= 32) return true;
    }
    return false;
}

}  // namespace

QString mask(const QString& message) {
    if (!mayHoldSecret(message)) return message;
    static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)\\S+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hex(QStringLiteral("\\b[0-9a-fA-F]{32,}\\b"));
    static const QRegularExpression b64(QStringLiteral("[A-Za-z0-9+/_-]{40,}={0,2}"));
    QString out = message;
    out.replace(bearer, QStringLiteral("\\1<redacted>"));
    out.replace(hex, QStringLiteral("<redacted>"));
    out.replace(b64, QStringLiteral("<redacted>"));
    return out;
}

void info(const QString& tag, const QString& message) {
    emitLine(QLatin1Char('[') + tag + QStringLiteral("] ") + mask(message));
}

void error(const QString& tag, const QString& message) {
    const QString line = QLatin1Char('[') + tag + QStringLiteral("] ") + mask(message);
    emitLine(line);
    ErrorHook hook;
    {
        Sinks& s = sinks();
        QMutexLocker lock(&s.mutex);
        hook = s.errorHook;
    }
    if (hook) hook(line);
}

void swallowed(const QString& tag, const QString& what, const std::exception& e) {
    error(tag, what + QStringLiteral(" failed (ignored): ") + errorText(e));
}

void setErrorHook(ErrorHook hook) {
    Sinks& s = sinks();
    QMutexLocker lock(&s.mutex);
    s.errorHook = std::move(hook);
}

int addSink(Sink sink) {
    Sinks& s = sinks();
    QMutexLocker lock(&s.mutex);
    const int id = s.nextId++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void removeSink(int id) {
    Sinks& s = sinks();
    QMutexLocker lock(&s.mutex);
    s.sinks.erase(id);
}

Capture::Capture() : id_(addSink([this](const QString& line) { lines_.push_back(line); })) {}
Capture::~Capture() { removeSink(id_); }

bool Capture::contains(const QString& fragment) const {
    for (const auto& l : lines_)
        if (l.contains(fragment)) return true;
    return false;
}

}  // namespace skerrow::log
