#pragma once

// The one logging helper: "[Tag] message" lines. Long hexadecimal and Base64
// runs (keys, tokens, ciphertext) are masked before a line leaves the process,
// and key material has its own types (SecretKey) that do not convert to text.

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>

namespace skerrow::log {

// Writes "[tag] message" to the debug output and to the attached sinks.
void info(const QString& tag, const QString& message);
// The same, and hands the line to the error hook (the diagnostic log installs one).
void error(const QString& tag, const QString& message);

// A best-effort step that failed and is not reported further: one error line
// "[tag] <what> failed (ignored): <error>", so that nothing is swallowed unseen.
void swallowed(const QString& tag, const QString& what, const std::exception& e);

// Receives every masked error line. The diagnostic log, a layer above, installs
// it; an empty hook removes it.
using ErrorHook = std::function<void(const QString& line)>;
void setErrorHook(ErrorHook hook);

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
