// The ".doc" export's title, file name and document, and the reminder title of an answer.

#include "widgets/ai/chat/chat_answer_export.h"

#include "qstring_printer.h"

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::chat_export;

TEST(ChatWordExport, TitlesAndFileNames) {
    struct Case {
        QString answer, title, file;
    };
    const QString sixtyFive = QString(65, QLatin1Char('a'));
    const Case cases[] = {
        {"## Weekly plan\n\nMonday: write", "Weekly plan", "Weekly_plan.doc"},
        {"Report: Q3/Q4\nmore", "Report: Q3/Q4", "Report__Q3_Q4.doc"},
        {"", "AI Response", "AI_Response.doc"},
        {"\n   \n\t\n", "AI Response", "AI_Response.doc"},
        {"  a*b?c \"d\" <e> |f\\g  \nx", "a*b?c \"d\" <e> |f\\g", "a_b_c__d___e___f_g.doc"},
        {sixtyFive, QString(60, QLatin1Char('a')), QString(60, QLatin1Char('a')) + ".doc"},
        // A title of dots would give a hidden "..doc".
        {"...", "...", "___.doc"},
        {"..hidden plan", "..hidden plan", "__hidden_plan.doc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wordTitle(c.answer), c.title) << c.answer.toStdString();
        EXPECT_EQ(wordFileName(wordTitle(c.answer)), c.file) << c.answer.toStdString();
    }
}

TEST(ChatWordExport, FileNameCutsOnCodePointsNotSurrogateHalves) {
    // 79 letters then emoji: cutting 80 UTF-16 units would split the first emoji.
    const QString title = QString(79, QLatin1Char('x')) + QStringLiteral("😀😀");
    const QString name = wordFileName(title);
    EXPECT_EQ(name, QString(79, QLatin1Char('x')) + QStringLiteral("😀.doc"));
    EXPECT_EQ(leftCodePoints(QStringLiteral("a😀b"), 2), QStringLiteral("a😀"));
    // The 60-character title cut of a long first line also keeps pairs whole.
    const QString line = QString(59, QLatin1Char('y')) + QStringLiteral("😀😀tail");
    EXPECT_EQ(wordTitle(line), QString(59, QLatin1Char('y')) + QStringLiteral("😀"));
}

TEST(ChatWordExport, TitleMarkupIsEscapedAndTheBodyKeepsNoRawHtml) {
    const QString answer = QStringLiteral("</title><script>alert(1)</script>\n\n"
                                          "Some **bold** text and [bad](javascript:alert(2)).\n\n"
                                          "<img src=x onerror=alert(3)>\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    const QString doc = wordDocument(answer);
    EXPECT_EQ(doc.count(QStringLiteral("<title>")), 1);
    EXPECT_EQ(doc.count(QStringLiteral("</title>")), 1);
    EXPECT_TRUE(doc.contains(QStringLiteral("<title>&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;</title>")));
    EXPECT_FALSE(doc.contains(QStringLiteral("<script")));
    EXPECT_FALSE(doc.contains(QStringLiteral("javascript:")));
    EXPECT_FALSE(doc.contains(QStringLiteral("onerror")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<strong>bold</strong>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<table>")));  // the GitHub table syntax is on
    EXPECT_TRUE(doc.contains(QStringLiteral("xmlns:w=\"urn:schemas-microsoft-com:office:word\"")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<!--[if gte mso 9]><xml><w:WordDocument><w:View>Print</w:View>")));
    EXPECT_TRUE(doc.endsWith(QStringLiteral("\n</body></html>")));

    QTextDocument parsed;
    parsed.setHtml(doc);
    EXPECT_TRUE(parsed.toPlainText().contains(QStringLiteral("Some bold text and bad.")));
    EXPECT_EQ(parsed.metaInformation(QTextDocument::DocumentTitle), QStringLiteral("</title><script>alert(1)</script>"));
}

TEST(ChatReminderTitle, FirstMeaningfulLineOrSentence) {
    struct Case {
        QString answer, title;
    };
    const QString longWithStop = QString(30, QLatin1Char('a')) + QStringLiteral(".") + QString(89, QLatin1Char('b'));
    const QString longNoStop = QString(120, QLatin1Char('c'));
    const QString longStopAt0 = QStringLiteral(".") + QString(119, QLatin1Char('d'));
    const Case cases[] = {
        {"# Call Bob tomorrow\nmore", "Call Bob tomorrow"},
        {"1. Buy **milk** today", "Buy milk today"},
        {"---\nNext line wins", "Next line wins"},
        {"\n\n* **Pay rent**  \n", "Pay rent"},
        {"**Pay rent** on Friday", "Pay rent on Friday"},
        {"## 2. **Dentist** at 9", "Dentist at 9"},
        {longWithStop, QString(30, QLatin1Char('a')) + "."},
        {longNoStop, QString(77, QLatin1Char('c')) + QStringLiteral("…")},
        {longStopAt0, QStringLiteral(".") + QString(76, QLatin1Char('d')) + QStringLiteral("…")},
        {"明天下午三点开会讨论预算，" + QString(66, QChar(0x5b57)) + "。尾巴", "明天下午三点开会讨论预算，" + QString(66, QChar(0x5b57)) + "。"},
        {"---\n   \n", "---\n   \n"},
        {QString(55, QLatin1Char('-')), QString(50, QLatin1Char('-')) + QStringLiteral("…")},
    };
    for (const Case& c : cases) EXPECT_EQ(reminderTitle(c.answer), c.title) << c.answer.toStdString();
}
