#include "core/ai/providers/think_filter.h"

#include <QRegularExpression>
#include <algorithm>

namespace skerrow {

namespace {

const QString kOpen = QStringLiteral("<think>");
const QString kClose = QStringLiteral("</think>");

// Length of the longest ending of s, shorter than tag, that begins tag.
qsizetype partialTagAtEnd(QStringView s, const QString& tag) {
    for (qsizetype n = std::min(s.size(), tag.size() - 1); n > 0; --n)
        if (s.right(n).compare(QStringView(tag).left(n), Qt::CaseInsensitive) == 0) return n;
    return 0;
}

}  // namespace

ThinkFilterResult filterThinkChunk(const QString& chunk, bool inThink, const QString& pending) {
    const QString s = pending + chunk;
    QStringView rest(s);
    ThinkFilterResult out;
    while (!rest.isEmpty()) {
        const QString& tag = inThink ? kClose : kOpen;
        const qsizetype at = rest.indexOf(tag, 0, Qt::CaseInsensitive);
        if (at < 0) {
            const qsizetype held = partialTagAtEnd(rest, tag);
            out.pending = rest.right(held).toString();
            if (!inThink) out.text += rest.left(rest.size() - held);
            break;
        }
        if (!inThink) out.text += rest.left(at);
        rest = rest.mid(at + tag.size());
        inThink = !inThink;
    }
    out.inThink = inThink;
    return out;
}

QString stripThinkingTags(const QString& text) {
    static const QRegularExpression block(QStringLiteral("<think>.*?</think>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    QString out = text;
    out.remove(block);
    if (out.startsWith(kOpen, Qt::CaseInsensitive)) return {};
    qsizetype i = 0;
    while (i < out.size() && out.at(i).isSpace()) ++i;
    return out.mid(i);
}

QString ThinkFilter::feed(const QString& chunk) {
    ThinkFilterResult r = filterThinkChunk(chunk, inThink_, pending_);
    inThink_ = r.inThink;
    pending_ = std::move(r.pending);
    return r.text;
}

QString ThinkFilter::finish() {
    QString tail = inThink_ ? QString() : pending_;
    pending_.clear();
    return tail;
}

}  // namespace skerrow
