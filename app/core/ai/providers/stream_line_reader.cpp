#include "core/ai/providers/stream_line_reader.h"

#include "core/ai/providers/ai_config.h"

namespace skerrow {

void StreamLineReader::append(QByteArrayView part) {
    if (part.isEmpty()) return;
    if (partial_.size() + part.size() > maxLineBytes_)
        throw AiProviderException(QStringLiteral("The AI service sent a line longer than %1 KiB").arg(maxLineBytes_ / 1024));
    partial_ += part;
    hasPartial_ = true;
}

QString StreamLineReader::takeLine() {
    QString line = QString::fromUtf8(partial_);
    partial_.clear();
    hasPartial_ = false;
    return line;
}

QStringList StreamLineReader::feed(QByteArrayView bytes) {
    QStringList lines;
    QByteArrayView rest = bytes;
    if (skipLf_ && !rest.isEmpty()) {
        if (rest.front() == '\n') rest = rest.sliced(1);
        skipLf_ = false;
    }
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r') ++end;
        append(rest.first(end));
        if (end == rest.size()) break;
        lines << takeLine();
        const bool cr = rest[end] == '\r';
        rest = rest.sliced(end + 1);
        if (cr) {
            if (rest.isEmpty()) skipLf_ = true;
            else if (rest.front() == '\n') rest = rest.sliced(1);
        }
    }
    return lines;
}

QStringList StreamLineReader::finish() {
    QStringList lines;
    if (hasPartial_) lines << takeLine();
    skipLf_ = false;
    return lines;
}

std::optional<QStringView> sseData(QStringView line) {
    if (!line.startsWith(QLatin1String("data:"))) return std::nullopt;
    QStringView payload = line.mid(5);
    if (payload.startsWith(QLatin1Char(' '))) payload = payload.mid(1);
    return payload;
}

}  // namespace skerrow
