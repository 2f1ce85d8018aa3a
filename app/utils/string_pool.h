#pragma once

// Equal texts read from one file (a note id named by each of its entries, a tag id by each
// assignment) made one shared string instead of a copy each. A pool is used by one thread at
// a time; the strings it hands out may go anywhere, as any QString.

#include <QSet>
#include <QString>

namespace skerrow {

class StringPool {
public:
    // The pooled string equal to text: the first one given, from then on.
    QString intern(QString text) {
        if (text.isEmpty()) return text;
        const auto it = strings_.constFind(text);
        if (it != strings_.constEnd()) return *it;
        strings_.insert(text);
        return text;
    }
    qsizetype size() const { return strings_.size(); }

private:
    QSet<QString> strings_;
};

}  // namespace skerrow
