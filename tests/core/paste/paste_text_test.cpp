// The pure decisions of a paste about clipboard text, as tables of cases.

#include "core/paste/paste_text.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

TEST(PasteText, MarkdownHeuristic) {
    const std::pair<const char*, bool> cases[] = {
        {"# a\n- b", false},                              // 9 characters
        {"# Heading **bold** [a](b) - item", false},      // one line
        {"# Heading\n- item one", true},                  // heading and bullet
        {"# Heading\nplain line", false},                 // one sign only
        {"**bold** text\n1. first", true},                // bold and numbered item
        {"see [link](http://x)\n> quoted", true},         // link and quote
        {"```\ncode\n```\n| a | b |", true},              // fence and table row
        {"$$x^2$$ on a line\n---", true},                 // formula and rule line
        {"text\n***\nmore text here", false},            // rule line only
        {"**bold\nacross** lines here", false},           // bold does not cross a line break
        {"plain text\nwith two lines", false},
        {"1.no space\n#nospace\n-nospace", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(paste::looksLikeMarkdown(QString::fromUtf8(text)), expected) << text;
}

TEST(PasteText, TabSeparatedTables) {
    struct Case {
        const char* text;
        int rows, cols;  // 0 rows: no table
        const char* firstRow;
    };
    const Case cases[] = {
        {"a\tb\nc\td", 2, 2, "a|b"},
        {"a\tb", 0, 0, ""},                                // one line
        {"a\tb\nc\td\ne\tf\nplain", 0, 0, ""},            // 3 of 4 lines hold a tab (75 %)
        {"a\tb\nc\td\te\tf", 2, 4, "a|b||"},              // 2 and 4 cells: variance 1.0, padded
        {"a\tb\nc\td\te\tf\tg", 0, 0, ""},                // 2 and 5 cells: variance 2.25
        {" a \t b \r\nc\td\n\n   \n", 2, 2, "a|b"},       // trimmed cells, CRLF, trailing blank lines
        {"\t\n\t", 0, 0, ""},                           // lines of white space are trailing blanks
        {"no tab\nat all", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto table = paste::parseTsvTable(QString::fromUtf8(c.text));
        if (c.rows == 0) {
            EXPECT_FALSE(table);
            continue;
        }
        ASSERT_TRUE(table);
        EXPECT_EQ(int(table->rows.size()), c.rows);
        EXPECT_EQ(table->cols, c.cols);
        for (const QStringList& row : table->rows) EXPECT_EQ(row.size(), c.cols);
        EXPECT_EQ(table->rows[0].join(QLatin1Char('|')), QString::fromUtf8(c.firstRow));
    }
}

TEST(PasteText, ResourceLines) {
    struct Case {
        const char* line;
        const char* address;  // nullptr: not a resource line
        const char* name;
    };
    const Case cases[] = {
        {"att://Photo.PNG", "att://Photo.PNG", "Photo.PNG"},
        {"att://abc.png@@Report%20Q1.pdf", "att://abc.png", "Report Q1.pdf"},
        {"  attachment://x/y/z.txt  ", "attachment://x/y/z.txt", "z.txt"},
        {"att://id@@%20%20", "att://id", "id"},
        {"att://", "att://", "attachment"},
        {"@@att://x", nullptr, ""},
        {"https://e.org/a.png", nullptr, ""},
        {"see att://x", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = paste::parseResourceLine(QString::fromUtf8(c.line));
        if (!c.address) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->address, QString::fromUtf8(c.address));
        EXPECT_EQ(r->displayName, QString::fromUtf8(c.name));
    }
    using R = paste::ImageNameRule;
    EXPECT_TRUE(paste::isImageName(QStringLiteral("a.HEIC"), R::fileList));
    EXPECT_FALSE(paste::isImageName(QStringLiteral("a.heic"), R::attachmentLine));
    EXPECT_TRUE(paste::isImageName(QStringLiteral("a.tif"), R::attachmentLine));
    EXPECT_FALSE(paste::isImageName(QStringLiteral("a.tif"), R::imageAddress));
    EXPECT_TRUE(paste::isImageName(QStringLiteral("a.tif"), R::mixedLines));
    EXPECT_TRUE(paste::isImageName(QStringLiteral("a.heic"), R::mixedLines));
    EXPECT_FALSE(paste::isImageName(QStringLiteral("a.pdf"), R::mixedLines));
}

TEST(PasteText, AddressesOfImagesFilesAndBlocks) {
    EXPECT_EQ(paste::imageAddressFromText(QStringLiteral("  https://e.org/p/pic.JPG  ")), QUrl("https://e.org/p/pic.JPG"));
    EXPECT_FALSE(paste::imageAddressFromText(QStringLiteral("https://e.org/page.html")));
    EXPECT_FALSE(paste::imageAddressFromText(QStringLiteral("ftp://e.org/pic.png")));
    EXPECT_FALSE(paste::imageAddressFromText(QStringLiteral("file:///tmp/pic.png")));
    EXPECT_FALSE(paste::imageAddressFromText(QStringLiteral("https://e.org/a.png\nhttps://e.org/b.png")));

    const std::vector<QUrl> files = paste::fileAddressesFromText(
        QStringLiteral("\"/home/u/a b.png\"\r\n'\n  /tmp/x.pdf\nrelative/path.txt\nfile:///srv/c.md\nhttp://e.org/x\nC:\\Docs\\d.docx\n"));
    QStringList got;
    for (const QUrl& u : files) got << u.toString();
    EXPECT_EQ(got, QStringList({"file:///home/u/a b.png", "file:///tmp/x.pdf", "file:///srv/c.md", "file:///C:%5CDocs%5Cd.docx"}));

    EXPECT_TRUE(paste::canvasBlockData(QStringLiteral(R"({"v": 1, "qv_block": "canvas", "data": {"nodes": []}})")));
    EXPECT_FALSE(paste::canvasBlockData(QStringLiteral(R"({"v": 2, "qv_block": "canvas", "data": {"nodes": []}})")));
    EXPECT_FALSE(paste::canvasBlockData(QStringLiteral(R"({"qv_block":"canvas"})")));  // 19 characters
    EXPECT_FALSE(paste::canvasBlockData(QStringLiteral(R"({"v": 1, "qv_block": "canvas", "data": [1]})")));
    EXPECT_FALSE(paste::canvasBlockData(QStringLiteral(R"({"v": 1, "qv_block": "canvas", "data": {)")));

    EXPECT_FALSE(paste::isMixedResourceText(QStringLiteral("att://a.png")));
    EXPECT_TRUE(paste::isMixedResourceText(QStringLiteral("note\n att://a.pdf@@A.pdf")));
    EXPECT_FALSE(paste::isMixedResourceText(QStringLiteral("see att://a.pdf\nhere")));
}
