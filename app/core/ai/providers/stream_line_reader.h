#pragma once

// Lines of a streamed body (SSE, NDJSON) as its bytes arrive: lines ended by LF, CRLF or CR (a CR
// at a chunk's end swallows an LF that opens the next), one partial line held as bytes. Line ends
// never fall inside a UTF-8 character, so each whole line is decoded once, and a character split
// between chunks comes out whole.

#include <QByteArrayView>
#include <QString>
#include <QByteArray>
#include <QStringList>
#include <optional>

namespace skerrow {

class StreamLineReader {
public:
    static constexpr qsizetype kMaxLineBytes = qsizetype(1) << 20;

    explicit StreamLineReader(qsizetype maxLineBytes = kMaxLineBytes) : maxLineBytes_(maxLineBytes) {}

    // The lines these bytes complete; AiProviderException once a line grows past the bound.
    QStringList feed(QByteArrayView bytes);
    // The body ended: the partial line, when there is one, as the last line.
    QStringList finish();

private:
    void append(QByteArrayView part);
    QString takeLine();

    QByteArray partial_;
    qsizetype maxLineBytes_;
    bool skipLf_ = false;
    bool hasPartial_ = false;
};

// The payload of an SSE "data:" line (one space after the colon is dropped, as the format says);
// nothing for every other line.
std::optional<QStringView> sseData(QStringView line);

}  // namespace skerrow
