#pragma once

// A large note in the notes' Markdown dialect, the same every run, for the editor's
// benchmarks: 3,000 paragraphs of about 200 characters with three spans each, 800 list
// items, 500 tasks, 300 headings, 200 code blocks, 50 images with captions, 50 quotes, 50
// attachment cards, 50 references, 30 collapsible blocks and 30 rules, interleaved.

#include <QString>
#include <QStringList>

namespace skerrow::bench {

struct GeneratedNoteShape {
    int paragraphs = 3000;
    int listItems = 800;
    int tasks = 500;
    int headings = 300;
    int codeBlocks = 200;
    int images = 50;
    int quotes = 50;
    // The note's own blocks: a caption under every image, attachment cards, references to
    // blocks of other notes, collapsible blocks and rules.
    bool captions = true;
    int attachments = 50;
    int references = 50;
    int collapsibles = 30;
    int rules = 30;
};

inline QString generatedNoteMarkdown(const GeneratedNoteShape& shape = {}) {
    static const char* const words[] = {"skerry", "harbour", "lantern", "tide", "gull", "north", "quiet", "stone",
                                        "salt", "rope", "window", "morning", "ledger", "ink", "paper", "island"};
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto sentence = [&](int targetChars) {
        QString s;
        while (s.size() < targetChars) {
            if (!s.isEmpty()) s += ' ';
            s += QString::fromLatin1(words[next() % 16]);
        }
        s[0] = s[0].toUpper();
        return s + '.';
    };
    QStringList blocks;
    const int total = shape.paragraphs + shape.listItems + shape.tasks + shape.headings + shape.codeBlocks +
                      shape.images + shape.quotes + shape.attachments + shape.references + shape.collapsibles + shape.rules;
    int p = 0, l = 0, t = 0, h = 0, c = 0, im = 0, q = 0, at = 0, rf = 0, co = 0, ru = 0;
    for (int i = 0; i < total; ++i) {
        // Spread every kind evenly over the note.
        auto due = [&](int done, int count) { return count > 0 && double(done) / count <= double(i) / total; };
        if (due(h, shape.headings)) {
            blocks << QStringLiteral("%1 Section %2").arg(QString(1 + h % 3, '#')).arg(h + 1);
            ++h;
        } else if (due(l, shape.listItems)) {
            QString items;
            for (int k = 0; k < 4 && l < shape.listItems; ++k, ++l)
                items += (l % 8 < 4 ? QStringLiteral("- ") : QStringLiteral("%1. ").arg(k + 1)) + sentence(40) + '\n';
            blocks << items.trimmed();
        } else if (due(t, shape.tasks)) {
            QString items;
            for (int k = 0; k < 4 && t < shape.tasks; ++k, ++t)
                items += QStringLiteral("- [%1] ").arg(t % 3 == 0 ? 'x' : ' ') + sentence(30) + '\n';
            blocks << items.trimmed();
        } else if (due(c, shape.codeBlocks)) {
            blocks << QStringLiteral("```cpp\nint value%1 = %2;\nreturn value%1 * 2;\n```").arg(c).arg(c * 7);
            ++c;
        } else if (due(im, shape.images)) {
            blocks << QStringLiteral("![figure %1](att://image%1)").arg(im);
            if (shape.captions) blocks.last() += QStringLiteral("\n*Figure %1: %2*").arg(im + 1).arg(sentence(30));
            ++im;
        } else if (due(at, shape.attachments)) {
            blocks << QStringLiteral("[report-%1.pdf](att://file%1)").arg(at);
            ++at;
        } else if (due(rf, shape.references)) {
            blocks << QStringLiteral("[[Note %1#^block%1]]").arg(rf);
            ++rf;
        } else if (due(co, shape.collapsibles)) {
            blocks << QStringLiteral("<details><summary>Fold %1</summary>%2</details>").arg(co + 1).arg(sentence(120));
            ++co;
        } else if (due(ru, shape.rules)) {
            blocks << QStringLiteral("---");
            ++ru;
        } else if (due(q, shape.quotes)) {
            blocks << QStringLiteral("> ") + sentence(120);
            ++q;
        } else if (p < shape.paragraphs) {
            QString s = sentence(200);
            // Three spans: bold, italics and a link.
            const int a = s.indexOf(' ') + 1, b = s.indexOf(' ', a + 20) + 1, d = s.indexOf(' ', b + 30) + 1;
            const int e1 = s.indexOf(' ', a), e2 = s.indexOf(' ', b), e3 = s.indexOf(' ', d);
            if (a > 0 && e1 > a && b > e1 && e2 > b && d > e2 && e3 > d) {
                s = s.left(a) + "**" + s.mid(a, e1 - a) + "**" + s.mid(e1, b - e1) + '*' + s.mid(b, e2 - b) + '*' +
                    s.mid(e2, d - e2) + '[' + s.mid(d, e3 - d) + "](https://example.com/" + QString::number(p) + ')' +
                    s.mid(e3);
            }
            blocks << s;
            ++p;
        }
    }
    return blocks.join(QStringLiteral("\n\n")) + '\n';
}

}  // namespace skerrow::bench
