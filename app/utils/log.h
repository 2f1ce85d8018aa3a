#pragma once

// The one logging helper: "[Tag] message" lines. Long hexadecimal and Base64
// runs (keys, tokens, ciphertext) are masked before a line leaves the process,
// and key material has its own types (SecretKey) that do not convert to text.

#include <QString>
#include <QStringList>
#include <functional>

namespace skerrow::log {

// Writes "[tag] message" to the debug output and to the attached sinks.
void info(const QString& tag, const QString& message);
// The same, and records the line among the diagnostic log's recent errors.
void error(const QString& tag, const QString& message);

// Masks runs that may carry secrets: 32+ hexadecimal digits, 40+ Base64 characters,
// bearer tokens.
QString mask(const QString& message);

using Sink = std::function<void(const QString& line)>;
int addSink(Sink sink);
void removeSink(int id);

// Collects lines while it lives (tests).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const QStringList& lines() const { return lines_; }
    bool contains(const QString& fragment) const;

private:
    int id_;
    QStringList lines_;
};

}  // namespace skerrow::log
