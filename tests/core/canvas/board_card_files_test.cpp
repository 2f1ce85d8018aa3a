// The files behind picture and file cards without widgets: where an export writes them, which
// paths an imported board may name, the JSON Canvas "file" nodes both ways, and the resource
// cache's decoding and its failures.

#include "core/canvas/board_file_export.h"
#include "core/canvas/canvas_context.h"
#include "core/canvas/canvas_node_renderer.h"
#include "core/canvas/canvas_resource_cache.h"
#include "image_compare.h"
#include "models/json_canvas_adapter.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

using namespace skerrow;
using skerrow::test::pngBytes;
using skerrow::test::writeFile;

namespace {

bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i) test::run(sleepFor(10));
    return condition();
}

CanvasNode card(const QString& id, const QString& resource, const QString& mime) {
    CanvasNode n;
    n.id = id;
    n.type = QStringLiteral("image");
    n.resourceId = resource;
    n.mime = mime;
    return n;
}

}  // namespace

TEST(BoardCardFiles, ImportedPathsStayInsideTheFolder) {
    test::TempDir tmp;
    const QString folder = tmp.file("drop");
    writeFile(tmp.file("drop/pic.png"), "p");
    writeFile(tmp.file("drop/sub/deep.pdf"), "d");
    writeFile(tmp.file("secret.png"), "s");
    QDir().mkpath(tmp.file("drop/dir.png"));
    ASSERT_TRUE(QFile::link(tmp.file("secret.png"), tmp.file("drop/planted.png")));
    ASSERT_TRUE(QFile::link(tmp.file("drop/pic.png"), tmp.file("drop/alias.png")));
    ASSERT_TRUE(QFile::link(tmp.path(), tmp.file("drop/up")));
    const QString real = QDir(folder).canonicalPath();
    struct Case {
        QString relative;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"pic.png", real + "/pic.png"},
        {"sub/deep.pdf", real + "/sub/deep.pdf"},
        {"sub\\deep.pdf", real + "/sub/deep.pdf"},
        {"./pic.png", real + "/pic.png"},
        {"alias.png", real + "/pic.png"},  // a link that stays inside
        {"../secret.png", std::nullopt},
        {"sub/../../secret.png", std::nullopt},
        {"sub/../pic.png", std::nullopt},  // no ".." at all, even one that would come back
        {"..\\secret.png", std::nullopt},
        {tmp.file("secret.png"), std::nullopt},
        {real + "/pic.png", std::nullopt},  // absolute, even inside
        {"/etc/passwd", std::nullopt},
        {"\\\\server\\share\\x.png", std::nullopt},
        {"C:/x.png", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"~/x.png", std::nullopt},
        {"planted.png", std::nullopt},    // a link planted to lead out
        {"up/secret.png", std::nullopt},  // a linked folder leading out
        {"missing.png", std::nullopt},
        {"dir.png", std::nullopt},
        {"", std::nullopt},
        {QStringLiteral("pic.png") + QChar(0) + "x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boardFileInsideFolder(folder, c.relative), c.expected) << c.relative.toStdString();
    EXPECT_EQ(boardFileInsideFolder(tmp.file("no such folder"), "pic.png"), std::nullopt);
}

TEST(BoardCardFiles, ExportedFilesGoInAFolderNamedForTheFile) {
    EXPECT_EQ(boardFilesFolderName("/x/My plan.canvas"), "My plan_files");
    EXPECT_EQ(boardFileRelativePath("/x/plan.canvas", "a b.pdf"), "plan_files/a b.pdf");
    for (const char* bad : {"", ".", "..", "a/b.png", "a\\b.png", "c:x.png"})
        EXPECT_EQ(boardFileRelativePath("/x/plan.canvas", QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(BoardCardFiles, JsonCanvasFileNodesBothWays) {
    CanvasData board;
    board.nodes << card("p", "pic.png", "image/png") << card("f", "notes.pdf", "application/pdf")
                << card("lost", "lost.zip", "application/zip");
    // Written beside: the path; a card without a written file keeps its attachment address.
    const auto fileOf = [](const CanvasNode& n) -> std::optional<QString> {
        if (n.resourceId == "lost.zip") return std::nullopt;
        return "plan_files/" + *n.resourceId;
    };
    const QByteArray text = json::writeUtf8(json::Value(JsonCanvasAdapter::toJsonCanvas(board, fileOf)));
    const json::Object out = json::parseObject(QString::fromUtf8(text));
    QStringList files;
    for (const auto& n : out.at("nodes").as_array()) {
        EXPECT_EQ(json::getString(n.as_object(), "type"), "file");
        files << json::getString(n.as_object(), "file");
    }
    EXPECT_EQ(files, (QStringList{"plan_files/pic.png", "plan_files/notes.pdf", "att://lost.zip"}));
    EXPECT_EQ(JsonCanvasAdapter::filePaths(text), (QStringList{"plan_files/pic.png", "plan_files/notes.pdf"}));

    // Read back: stored paths become cards of the stored resource, the rest placeholders.
    const auto resolve = [](const QString& path) -> std::optional<QString> {
        if (path == "plan_files/pic.png") return QStringLiteral("pic-2.png");
        return std::nullopt;
    };
    CanvasData into;
    const auto summary = JsonCanvasAdapter::importInto(into, text, 1'000'000, resolve);
    EXPECT_EQ(summary.nodesAdded, 3);
    ASSERT_EQ(into.nodes.size(), 3);
    EXPECT_EQ(into.nodes[0].type, "image");
    EXPECT_EQ(into.nodes[0].resourceId, "pic-2.png");
    EXPECT_EQ(into.nodes[0].mime, "image/png");
    EXPECT_TRUE(isImageNode(into.nodes[0]));
    EXPECT_EQ(into.nodes[1].type, "image");
    EXPECT_FALSE(into.nodes[1].resourceId);
    EXPECT_EQ(into.nodes[1].label, "notes.pdf");
    EXPECT_FALSE(isImageNode(into.nodes[1]));
    EXPECT_EQ(into.nodes[2].resourceId, "lost.zip");
    EXPECT_FALSE(isImageNode(into.nodes[2]));  // any extension not a picture's is a file card

    // Without a resolver (bytes with no folder) such nodes stay what they were: text cards.
    CanvasData plain;
    JsonCanvasAdapter::importInto(plain, text, 1'000'000);
    EXPECT_EQ(plain.nodes[0].type, "text");
    EXPECT_EQ(plain.nodes[0].text, "plan_files/pic.png");

    // Note references travel as "file" nodes too, and are no paths.
    for (const char* value : {"note-1", "att://x.png", "", "folder/"})
        EXPECT_FALSE(JsonCanvasAdapter::namesFilePath(QString::fromUtf8(value))) << value;
    EXPECT_TRUE(JsonCanvasAdapter::namesFilePath("a/b.c"));
    EXPECT_TRUE(JsonCanvasAdapter::filePaths("not json").isEmpty());
    EXPECT_TRUE(JsonCanvasAdapter::filePaths(R"({"nodes":[{"type":"file","file":7},3,{"type":"text","file":"a.png"}]})")
                    .isEmpty());
}

TEST(BoardCardFiles, TheCacheDecodesPicturesOnceAndKeepsSizesNotLargeBytes) {
    const QByteArray red = pngBytes(Qt::red, {3000, 20});
    const QByteArray large = QByteArray(int(CanvasResourceCache::kKeptBytes + 10), 'z');
    int loads = 0, repaints = 0;
    CanvasResourceCache cache(
        [&](QString id) -> QCoro::Task<std::optional<QByteArray>> {
            ++loads;
            co_await sleepFor(1);
            if (id == "red.png") co_return red;
            if (id == "big.bin") co_return large;
            if (id == "junk.png") co_return QByteArray("\x89PNG junk");
            co_return std::nullopt;
        },
        [&] { ++repaints; },
        [](const QByteArray& bytes) {
            QImage image;
            image.loadFromData(bytes);
            return image.isNull() ? QImage()
                                  : image.scaled(image.size().boundedTo(QSize(1600, 1600)), Qt::KeepAspectRatio);
        });
    CanvasContext context;
    cache.attach(context);
    for (const char* id : {"red.png", "big.bin", "junk.png", "gone.png"})
        EXPECT_FALSE(context.picture(QString::fromUtf8(id)));
    ASSERT_TRUE(waitUntil([&] { return repaints == 4; }));
    EXPECT_EQ(context.picture("red.png")->width(), 1600);
    EXPECT_EQ(context.picture("red.png")->pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(context.resourceSize("big.bin"), large.size());
    EXPECT_FALSE(cache.bytes("big.bin"));  // its size is kept, not its bytes
    ASSERT_TRUE(context.picture("junk.png"));
    EXPECT_TRUE(context.picture("junk.png")->isNull());
    EXPECT_FALSE(context.isResourceMissing("junk.png"));
    EXPECT_TRUE(context.isResourceMissing("gone.png"));
    // Painting again loads nothing again, a failure included.
    for (int i = 0; i < 3; ++i)
        for (const char* id : {"red.png", "big.bin", "junk.png", "gone.png"}) context.picture(QString::fromUtf8(id));
    test::run(sleepFor(20));
    EXPECT_EQ(loads, 4);
    EXPECT_EQ(repaints, 4);
}

TEST(BoardCardFiles, CardsPaintThePictureOrSayWhatIsMissing) {
    registerBuiltInCanvasRenderers();
    const CanvasNodeRenderer& renderer = CanvasNodeRendererRegistry::instance().get("image");
    QImage green(10, 10, QImage::Format_RGB32);
    green.fill(Qt::green);
    const auto paint = [&](const CanvasNode& n, std::optional<QImage> shown, bool missing) {
        CanvasContext ctx;
        ctx.picture = [shown](const QString&) { return shown; };
        ctx.isResourceMissing = [missing](const QString&) { return missing; };
        ctx.isResourceLoading = [](const QString&) { return false; };
        QImage out(240, 180, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::white);
        QPainter p(&out);
        renderer.paint(p, n, QRectF(0, 0, 240, 180), ctx);
        p.end();
        return out;
    };
    const CanvasNode pic = card("p", "pic.png", "image/png");
    EXPECT_EQ(paint(pic, green, false).pixelColor(120, 90), QColor(Qt::green));
    // Undecodable, missing, or never stored: no green, no crash, the card still drawn.
    for (const QImage& out : {paint(pic, QImage(), false), paint(pic, std::nullopt, true),
                              paint(card("x", QString(), "image/png"), std::nullopt, false)}) {
        EXPECT_NE(out.pixelColor(120, 90), QColor(Qt::green));
        int inked = 0;
        for (int x = 0; x < 240; ++x) inked += out.pixelColor(x, 110) != QColor(Qt::white);
        EXPECT_GT(inked, 0);  // the placeholder's words
    }
}
