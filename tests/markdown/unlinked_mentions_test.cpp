// Unlinked mentions: which titles a note's text names without a link, in what order and with
// which occurrence counts, and the check that a mention still stands before it is converted.

#include "markdown/unlinked_mentions.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow::markdown;

namespace {

MentionQuery query(const char* text, std::initializer_list<const char*> titles) {
    MentionQuery q;
    q.text = QString::fromUtf8(text);
    int n = 0;
    for (const char* t : titles) q.notes.push_back({QStringLiteral("id%1").arg(++n), QString::fromUtf8(t)});
    q.currentTitle = QStringLiteral("Current");
    return q;
}

// "matched>title#occurrence" per mention, in order.
QString described(const std::vector<Mention>& mentions) {
    QStringList out;
    for (const Mention& m : mentions)
        out << QStringLiteral("%1>%2#%3").arg(m.matchedText, m.targetTitle).arg(m.occurrence);
    return out.join(QLatin1Char(' '));
}

}  // namespace

TEST(UnlinkedMentionsTest, WordBoundsLongestFirstAndOccurrences) {
    const struct {
        const char* text;
        std::initializer_list<const char*> titles;
        const char* expected;
    } cases[] = {
        {"see Alpha Beta", {"Alpha", "Alpha Beta"}, "Alpha Beta>Alpha Beta#0"},
        {"the alpha test, alpha!", {"Alpha"}, "alpha>Alpha#0 alpha>Alpha#1"},
        {"alphabet", {"alpha"}, ""},
        {"(alpha)", {"alpha"}, "alpha>alpha#0"},
        {"alphabet and alpha", {"alpha"}, "alpha>alpha#0"},
        {"我的项目计划", {"项目"}, ""},
        {"见 项目 ，", {"项目"}, "项目>项目#0"},
        {"项目", {"项目"}, "项目>项目#0"},
        {"a b and I", {"a", "I"}, ""},             // single characters never count
        {"see Current here", {"Current"}, ""},     // the note itself, and its namesakes
        {"x_alpha 9alpha alpha_", {"alpha"}, ""},  // digits and "_" are word characters
        {"Ünïcode and ünïcode", {"ÜNÏCODE"}, "Ünïcode>ÜNÏCODE#0 ünïcode>ÜNÏCODE#1"},
        // Beta's own occurrence comes first in place but after the longer title in order.
        {"beta, then gamma beta", {"Beta", "Gamma Beta"}, "gamma beta>Gamma Beta#0 beta>Beta#0"},
        // Two titles the same length: ordered by title, each mention counted by its own text.
        {"omega and alpha", {"Omega", "Alpha"}, "alpha>Alpha#0 omega>Omega#0"},
        // A search goes on after each hit: "a a" in "xa a a" is found at 1 only, and that hit is
        // bounded by a letter.
        {"xa a a", {"a a"}, ""},
        {"", {"Alpha"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(described(findUnlinkedMentions(query(c.text, c.titles))), QString::fromUtf8(c.expected)) << c.text;
}

TEST(UnlinkedMentionsTest, LinkedNotesAndLinkRangesAreLeftOut) {
    MentionQuery q = query("see alpha and beta and [[Gamma]]", {"Alpha", "Beta", "Gamma"});
    q.linkedTargets = {QStringLiteral("id1"), QStringLiteral("beta")};  // by id and by title
    q.taken = {{23, 32}};                                               // the "[[Gamma]]" link
    EXPECT_EQ(described(findUnlinkedMentions(q)), QString());
    q.taken.clear();
    const std::vector<Mention> gamma = findUnlinkedMentions(q);
    ASSERT_EQ(gamma.size(), 1u);
    EXPECT_EQ(gamma[0].targetId, "id3");
    EXPECT_EQ(q.text.mid(gamma[0].start, gamma[0].end - gamma[0].start), "Gamma");
}

TEST(UnlinkedMentionsTest, KeysAndConfirmingAMentionInChangedText) {
    MentionQuery q = query("Alpha first, then alpha", {"Alpha"});
    const std::vector<Mention> found = findUnlinkedMentions(q);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(mentionKey(found[1]), "alpha:1:Alpha");
    EXPECT_EQ(confirmMention(q, found[1]), found[1]);

    // The text gained "alphabet and " before it: the second mention no longer stands there.
    MentionQuery edited = q;
    edited.text = QStringLiteral("alphabet and Alpha first, then alpha");
    EXPECT_FALSE(confirmMention(edited, found[1]));
    // Where the range now holds "alpha" of "alphabet", it is no mention at all.
    Mention inWord = found[0];
    inWord.start = 0;
    inWord.end = 5;
    EXPECT_FALSE(confirmMention(edited, inWord));
    // A link made over the mention meanwhile.
    MentionQuery linked = q;
    linked.taken = {{18, 23}};
    EXPECT_FALSE(confirmMention(linked, found[1]));
    EXPECT_EQ(confirmMention(linked, found[0]), found[0]);
}

// Ten thousand titles over a long text in one pass: each mention found once, at its place.
TEST(UnlinkedMentionsTest, ManyTitlesOverALongText) {
    MentionQuery q;
    q.currentTitle = QStringLiteral("Current");
    for (int i = 0; i < 10000; ++i)
        q.notes.push_back({QStringLiteral("n%1").arg(i), QStringLiteral("Topic %1").arg(i)});
    QString text;
    for (int i = 0; i < 2000; ++i) text += QStringLiteral("About topic %1, and more words here. ").arg(i * 5);
    q.text = text;
    const std::vector<Mention> found = findUnlinkedMentions(q);
    ASSERT_EQ(found.size(), 2000u);
    for (const Mention& m : found) EXPECT_EQ(q.text.mid(m.start, m.end - m.start).toLower(), m.targetTitle.toLower());
}
