#pragma once

// The editor pane benchmarks' note: the same every run.

#include <QString>
#include <QStringList>

namespace skerrow::bench {

// The note: the same every run. Every 40th block a heading, lists of four items now and then,
// one table of 12 rows in the middle, paragraphs otherwise.
inline QString spineNoteMarkdown(int blocks) {
    static const char* const words[] = {"skerry", "harbour", "lantern", "tide", "gull", "north", "quiet", "stone",
                                        "salt", "rope", "window", "morning", "ledger", "ink", "paper", "island"};
    quint32 seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto sentence = [&](int chars) {
        QString s;
        while (s.size() < chars) {
            if (!s.isEmpty()) s += QLatin1Char(' ');
            s += QString::fromLatin1(words[next() % 16]);
        }
        s[0] = s[0].toUpper();
        return s + QLatin1Char('.');
    };
    QStringList out;
    int made = 0;
    bool table = false;
    while (made < blocks) {
        if (!table && made >= blocks / 2 && blocks - made > 1) {
            QString t = QStringLiteral("| Tide | Hour | Height | Note |\n| --- | --- | --- | --- |\n");
            for (int r = 0; r < 12; ++r)
                t += QStringLiteral("| %1 | %2:00 | %3 m | %4 |\n").arg(r + 1).arg(r * 2).arg(r % 5 + 1).arg(sentence(20));
            out << t.trimmed();
            table = true;
            ++made;
        } else if (made % 40 == 0) {
            out << QStringLiteral("%1 Section %2").arg(QString(1 + made / 40 % 3, QLatin1Char('#'))).arg(made / 40 + 1);
            ++made;
        } else if (made % 17 == 5 && blocks - made >= 4) {
            QString list;
            for (int k = 0; k < 4; ++k)
                list += (made % 2 ? QStringLiteral("- ") : QStringLiteral("%1. ").arg(k + 1)) + sentence(120) + QLatin1Char('\n');
            out << list.trimmed();
            made += 4;
        } else {
            out << sentence(400);
            ++made;
        }
    }
    return out.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

}  // namespace skerrow::bench
