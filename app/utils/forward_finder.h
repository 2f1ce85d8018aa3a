#pragma once

// Finds the next occurrence of a needle at or after a position, for scans whose
// positions only grow: each needle is searched through the text once, so a scan
// that asks at every position stays linear.

#include <QString>

namespace skerrow {

class ForwardFinder {
public:
    ForwardFinder(const QString& text, QString needle, Qt::CaseSensitivity cs = Qt::CaseSensitive)
        : text_(text), needle_(std::move(needle)), cs_(cs) {}

    // The first occurrence at or after pos, or -1. Linear over calls whose pos never
    // falls; a pos below the one asked before is answered by a search of its own.
    qsizetype from(qsizetype pos) {
        if (pos < asked_) return text_.indexOf(needle_, pos, cs_);
        asked_ = pos;
        if (exhausted_) return -1;
        if (found_ < pos) {
            found_ = text_.indexOf(needle_, pos, cs_);
            if (found_ < 0) exhausted_ = true;
        }
        return found_;
    }

private:
    const QString& text_;
    QString needle_;
    Qt::CaseSensitivity cs_;
    qsizetype asked_ = 0;
    qsizetype found_ = -2;
    bool exhausted_ = false;
};

}  // namespace skerrow
