#include "core/canvas/board_file_export.h"

#include "config/s.h"
#include "file_size_limit.h"
#include "test_support.h"
#include "utils/json.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace skerrow;

namespace {

CanvasNode card(const QString& id, double x, double y) {
    CanvasNode n;
    n.id = id;
    n.type = QStringLiteral("text");
    n.x = x;
    n.y = y;
    n.width = 120;
    n.height = 60;
    n.text = id;
    return n;
}

QImage decode(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.read();
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(BoardFileExport, PictureFormatFollowsTheChosenName) {
    struct Case {
        const char* chosen;
        const char* path;
        bool jpeg;
    };
    const Case cases[] = {
        {"/d/board.png", "/d/board.png", false}, {"/d/board.PNG", "/d/board.PNG", false},
        {"/d/board.JPG", "/d/board.JPG", true},  {"/d/board.jpeg", "/d/board.jpeg", true},
        {"/d/board", "/d/board.png", false},     {"/d/board.gif", "/d/board.gif.png", false},
        {"/d/board.jpg.txt", "/d/board.jpg.txt.png", false},
    };
    for (const Case& c : cases) {
        const PictureTarget t = pictureTargetForPath(QString::fromUtf8(c.chosen));
        EXPECT_EQ(t.path, QString::fromUtf8(c.path)) << c.chosen;
        EXPECT_EQ(t.jpeg, c.jpeg) << c.chosen;
    }
}

TEST(BoardFileExport, PictureIsTheViewSizeAtTheRatioAndEmptyBoardsGiveNothing) {
    CanvasContext context;
    CanvasData empty;
    EXPECT_TRUE(renderBoardPicture(empty, context, {800, 600}, 2).isNull());
    CanvasData board;
    board.nodes = {card("a", 0, 0), card("b", 400, 300)};
    EXPECT_TRUE(renderBoardPicture(board, context, {0, 600}, 2).isNull());
    EXPECT_TRUE(renderBoardPicture(board, context, {800, 600}, std::nan("")).isNull());
    const QImage image = renderBoardPicture(board, context, {800, 600}, 2);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1600, 1200));
    // A huge view is held to the longest side rather than allocating without bound.
    const QImage big = renderBoardPicture(board, context, {20000, 100}, 8);
    ASSERT_FALSE(big.isNull());
    EXPECT_LE(std::max(big.width(), big.height()), 16384);
}

TEST(BoardFileExport, SelectionAndHoverNeverReachThePicture) {
    CanvasData board;
    board.nodes = {card("a", 0, 0), card("b", 300, 0)};
    CanvasContext plain;
    CanvasContext marked = plain;
    marked.selectedIds = {"a", "b"};
    marked.hoveredNodeId = QStringLiteral("a");
    marked.editingNodeId = QStringLiteral("b");
    EXPECT_EQ(renderBoardPicture(board, plain, {400, 300}, 1), renderBoardPicture(board, marked, {400, 300}, 1));
}

TEST(BoardFileExport, JpegIsOpaqueWithWhiteWhereThePngIsClear) {
    CanvasData board;
    board.nodes = {card("a", 0, 0), card("b", 500, 400)};
    CanvasContext context;
    context.paperColor = Qt::transparent;
    const QImage picture = renderBoardPicture(board, context, {300, 200}, 1);
    const QImage png = decode(encodeBoardPng(picture), "png");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
    const QImage jpeg = decode(encodeBoardJpeg(picture), "jpeg");
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_EQ(jpeg.size(), QSize(300, 200));
    EXPECT_FALSE(jpeg.hasAlphaChannel());
    const QColor corner = jpeg.pixelColor(0, 0);
    EXPECT_GE(corner.red(), 250);
    EXPECT_GE(corner.green(), 250);
    EXPECT_GE(corner.blue(), 250);
    EXPECT_TRUE(encodeBoardJpeg(QImage()).isEmpty());
}

TEST(BoardFileExport, JsonCanvasTextIsIndentedAndEmptyBoardsHaveEmptyLists) {
    const QByteArray empty = boardJsonCanvasText(CanvasData());
    const json::Object o = json::parseObject(QString::fromUtf8(empty));
    EXPECT_TRUE(o.at("nodes").get_array().empty());
    EXPECT_TRUE(o.at("edges").get_array().empty());
    CanvasData board;
    board.nodes = {card("a", 0, 0)};
    const QByteArray text = boardJsonCanvasText(board);
    EXPECT_FALSE(text.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.contains("\n  \"nodes\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"id\": \"a\"") || text.contains("\"id\":\"a\"")) << text.toStdString();
}

TEST(BoardFileExport, WritingReplacesWholeOrLeavesTheEarlierFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("board.canvas");
    EXPECT_FALSE(writeBoardFile(path, "first").has_value());
    EXPECT_FALSE(writeBoardFile(path, "second").has_value());
    EXPECT_EQ(readAll(path), QByteArray("second"));
    // A folder that is not there and a name that is a folder: a reason, nothing written.
    EXPECT_TRUE(writeBoardFile(dir.filePath("missing/board.canvas"), "x").has_value());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_TRUE(writeBoardFile(dir.filePath("folder"), "x").has_value());
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
}

TEST(BoardFileExport, AReadOnlyFolderKeepsTheEarlierFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir dir;
    const QString sub = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString path = sub + "/board.png";
    ASSERT_FALSE(writeBoardFile(path, "earlier").has_value());
    ASSERT_TRUE(QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner));
    const auto failure = writeBoardFile(path, "later");
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_EQ(readAll(path), QByteArray("earlier"));
}

// A write cut short (the disk fills; here the process's file size cap, which binds the
// superuser as folder permissions do not) gives a reason and leaves the earlier file whole,
// with no cut file or leftover beside it.
TEST(BoardFileExport, AWriteCutShortKeepsTheEarlierFile) {
    // A small file stays in the write buffer until the commit; a large one goes out at once.
    for (const qsizetype size : {qsizetype(2 * 1024), qsizetype(256 * 1024)}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("board.png");
        ASSERT_FALSE(writeBoardFile(path, "earlier").has_value());
        std::optional<QString> failure;
        {
            test::FileSizeLimit cap(1024);
            ASSERT_TRUE(cap.held());
            failure = writeBoardFile(path, QByteArray(size, 'x'));
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_FALSE(failure->isEmpty());
        EXPECT_EQ(readAll(path), QByteArray("earlier"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"board.png"});
    }
}

TEST(BoardFileExport, MessagesInBothLanguages) {
    {
        ScopedLocalization en("en");
        EXPECT_EQ(boardExportEmptyMessage(), "Canvas is empty, nothing to export");
        EXPECT_EQ(boardImageExportedMessage(), "Image exported successfully");
        EXPECT_EQ(boardImportedMessage(5, 2, 5),
                  "Imported 5 cards and 2 connections; 5 left out (a board holds at most 200 cards)");
        EXPECT_EQ(boardTextsCutMessage(1, 52'428'800),
                  "The text of 1 card was cut to its first 100,000 characters (of 52,428,800)");
        EXPECT_EQ(boardTextsCutMessage(3, 200'000),
                  "The texts of 3 cards were cut to their first 100,000 characters (the longest held 200,000)");
    }
    ScopedLocalization zh("zh");
    EXPECT_EQ(boardTextsCutMessage(1, 52'428'800),
              QString::fromUtf8("1 张卡片的文字过长，只保留了前 100,000 个字符（共 52,428,800 个）"));
    EXPECT_EQ(boardTextsCutMessage(3, 200'000),
              QString::fromUtf8("3 张卡片的文字过长，只保留了前 100,000 个字符（最长的有 200,000 个）"));
    EXPECT_EQ(boardExportEmptyMessage(), QString::fromUtf8("白板为空，无法导出"));
    EXPECT_EQ(boardImageExportFailedMessage(), QString::fromUtf8("图片导出失败"));
}
