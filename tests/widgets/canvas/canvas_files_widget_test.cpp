// The board's file commands on the real widget: the picture capture leaves the live board
// alone, the import appends on a copy as one change, and the commands go through the pickers
// to real files.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "canvas_board_rig.h"
#include "file_size_limit.h"
#include "quiet_dialogs.h"

#include "models/json_canvas_adapter.h"
#include "utils/json.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <unistd.h>

namespace skerrow {
namespace {

using test::boardCard;
using test::boardEdge;
using test::drainBoardEvents;
using Board = test::BoardRig;

// Answers the save and open pickers with set paths, counting the questions.
class ScriptedPickers : public test::QuietDialogs {
public:
    std::optional<QString> savePath;
    QStringList openPaths;
    QStringList titles;
    QStringList extensions;
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString title, QString, QStringList ext) override {
        titles << title;
        extensions = ext;
        std::optional<QString> answer = savePath;  // the task's co_return would move from the member
        co_return answer;
    }
    QCoro::Task<QStringList> pickFiles(QWidget*, QString title, QStringList ext, bool) override {
        titles << title;
        extensions = ext;
        QStringList answer = openPaths;
        co_return answer;
    }
};

// The same, recording the folder each chooser opened in.
class PickersWithStarts : public ScriptedPickers {
public:
    QStringList saveStarts;
    QStringList openStarts;
    QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget* host, QString title, QString name, QStringList ext,
                                                       QString start) override {
        saveStarts << start;
        co_return co_await pickSaveFile(host, title, name, ext);
    }
    QCoro::Task<QStringList> pickFilesIn(QWidget* host, QString title, QStringList ext, bool multiple,
                                         QString start) override {
        openStarts << start;
        co_return co_await pickFiles(host, title, ext, multiple);
    }
};

QString absolute(const QString& folder) { return QDir(folder).absolutePath(); }

struct Installed {
    explicit Installed(DialogService* s) { DialogService::install(s); }
    ~Installed() { DialogService::install(nullptr); }
};

QByteArray fileWith(int nodes, const QString& prefix) {
    CanvasData d;
    for (int i = 0; i < nodes; ++i) d.nodes << boardCard(prefix + QString::number(i), i * 150, 0);
    for (int i = 0; i + 1 < nodes; ++i)
        d.edges << boardEdge(QStringLiteral("e") + QString::number(i), d.nodes[i].id, d.nodes[i + 1].id);
    return json::writeUtf8(json::Value(JsonCanvasAdapter::toJsonCanvas(d)));
}

QList<CanvasNode> cards(int n) {
    QList<CanvasNode> out;
    for (int i = 0; i < n; ++i) out << boardCard(QStringLiteral("b") + QString::number(i), (i % 20) * 150, (i / 20) * 90);
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(CanvasFiles, CaptureLeavesViewSelectionAndHoverAsTheyWere) {
    Board b({boardCard("a", 0, 0), boardCard("c", 900, 700)}, {boardEdge("e", "a", "c")});
    b.widget->setSelectedNodes({"a"});
    const CanvasView before = b.widget->view();
    const QByteArray boardBefore = json::writeUtf8(json::Value(b.data.toJson()));
    const QByteArray png = b.widget->exportToPng(2);
    ASSERT_FALSE(png.isEmpty());
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), b.widget->size() * 2);
    EXPECT_EQ(b.widget->view().pan, before.pan);
    EXPECT_EQ(b.widget->view().zoom, before.zoom);
    EXPECT_EQ(b.widget->selectedNodeIds(), QStringList{"a"});
    EXPECT_EQ(b.changes, 0);
    // The block stores nothing of the capture's view.
    EXPECT_EQ(json::writeUtf8(json::Value(b.data.toJson())), boardBefore);
}

TEST(CanvasFiles, ImportFillsTheBoardToItsLimitAndSelectsWhatCame) {
    struct Case {
        int onBoard;
        int inFile;
        int added;
        int edges;
    };
    const Case cases[] = {{0, 4, 4, 3}, {195, 10, 5, 4}, {200, 3, 0, 0}};
    for (const Case& k : cases) {
        Board b(cards(k.onBoard));
        b.widget->setSelectedNodes({});
        b.widget->importJsonCanvasBytes(fileWith(k.inFile, "f"));
        EXPECT_EQ(b.data.nodes.size(), k.onBoard + k.added) << k.onBoard;
        EXPECT_EQ(b.data.edges.size(), k.edges) << k.onBoard;
        QStringList expected;
        for (int i = 0; i < k.added; ++i) expected << QStringLiteral("f") + QString::number(i);
        EXPECT_EQ(b.widget->selectedNodeIds(), expected) << k.onBoard;
        EXPECT_EQ(b.changes, 1) << k.onBoard;
        for (const CanvasEdge& e : b.data.edges) {
            EXPECT_TRUE(b.data.nodeById(e.fromNode)) << e.id.toStdString();
            EXPECT_TRUE(b.data.nodeById(e.toNode)) << e.id.toStdString();
        }
    }
}

// A file card's text beyond the board's cap comes in cut, the message says so, and the other
// cards come in whole and named to assistive tools.
TEST(CanvasFiles, AnOverlongCardTextIsCutAndTold) {
    CanvasData d;
    d.nodes << boardCard(QStringLiteral("big"), 0, 0) << boardCard(QStringLiteral("small"), 300, 0);
    d.nodes[0].text = QString(kCanvasTextCap * 3, QLatin1Char('x'));
    d.nodes[1].text = QStringLiteral("Second card");
    const QByteArray file = json::writeUtf8(json::Value(JsonCanvasAdapter::toJsonCanvas(d)));
    Board b({});
    b.widget->importJsonCanvasBytes(file);
    ASSERT_EQ(b.data.nodes.size(), 2);
    EXPECT_EQ(b.data.nodes[0].text->size(), kCanvasTextCap);
    EXPECT_EQ(b.data.nodes[1].text, QStringLiteral("Second card"));
    EXPECT_EQ(b.messages, (QStringList{QStringLiteral("Imported 2 cards and 0 connections"),
                                       QStringLiteral("The text of 1 card was cut to its first 100,000 characters "
                                                      "(of 300,000)")}));
}

TEST(CanvasFiles, ImportedIdsThatClashGetFreshOnes) {
    Board b({boardCard("f0", 0, 0), boardCard("f1", 200, 0)}, {boardEdge("e0", "f0", "f1")});
    b.widget->importJsonCanvasBytes(fileWith(2, "f"));
    ASSERT_EQ(b.data.nodes.size(), 4);
    QSet<QString> ids;
    for (const CanvasNode& n : b.data.nodes) ids.insert(n.id);
    EXPECT_EQ(ids.size(), 4);
    ASSERT_EQ(b.data.edges.size(), 2);
    EXPECT_NE(b.data.edges[1].id, "e0");
    // The imported edge joins the imported cards under their new ids.
    EXPECT_EQ(b.data.edges[1].fromNode, b.data.nodes[2].id);
    EXPECT_EQ(b.data.edges[1].toNode, b.data.nodes[3].id);
    EXPECT_EQ(b.widget->selectedNodeIds(), (QStringList{b.data.nodes[2].id, b.data.nodes[3].id}));
}

TEST(CanvasFiles, ABadFileLeavesTheBoardAsItWas) {
    const QByteArray files[] = {"not json", "[1, 2]", "{\"nodes\": 5}", "{\"nodes\": [{\"id\": \"x\", \"type\": \"text\", \"x\": \"far\"}]}", ""};
    for (const QByteArray& bytes : files) {
        Board b({boardCard("a", 0, 0)});
        b.widget->setSelectedNodes({"a"});
        const QByteArray before = json::writeUtf8(json::Value(b.data.toJson()));
        EXPECT_ANY_THROW(b.widget->importJsonCanvasBytes(bytes)) << bytes.toStdString();
        EXPECT_EQ(json::writeUtf8(json::Value(b.data.toJson())), before) << bytes.toStdString();
        EXPECT_EQ(b.changes, 0);
        EXPECT_EQ(b.widget->selectedNodeIds(), QStringList{"a"});
    }
}

TEST(CanvasFiles, CommandsWriteThroughThePickers) {
    QTemporaryDir dir;
    ScriptedPickers pickers;
    Installed installed(&pickers);
    Board b({boardCard("a", 0, 0), boardCard("c", 300, 200)}, {boardEdge("e", "a", "c")});

    pickers.savePath = dir.filePath("Board.JPG");
    b.widget->exportPicture();
    drainBoardEvents();
    EXPECT_EQ(pickers.titles.value(0), "Export as Image");
    EXPECT_EQ(pickers.extensions, (QStringList{"png", "jpg", "jpeg"}));
    EXPECT_EQ(b.messages.value(0), "Image exported successfully");
    EXPECT_TRUE(readAll(dir.filePath("Board.JPG")).startsWith("\xFF\xD8"));

    pickers.savePath = dir.filePath("Board.gif");
    b.widget->exportPicture();
    drainBoardEvents();
    EXPECT_TRUE(readAll(dir.filePath("Board.gif.png")).startsWith("\x89PNG"));
    EXPECT_FALSE(QFile::exists(dir.filePath("Board.gif")));

    pickers.savePath = dir.filePath("board.canvas");
    b.widget->exportJsonCanvas();
    drainBoardEvents();
    const QByteArray text = readAll(dir.filePath("board.canvas"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_EQ(JsonCanvasAdapter::fromJsonCanvas(json::parseObject(QString::fromUtf8(text))).nodes.size(), 2);

    // Into a second board: the file comes back whole.
    Board second({});
    pickers.openPaths = {dir.filePath("board.canvas")};
    second.widget->importJsonCanvas();
    drainBoardEvents();
    EXPECT_EQ(second.data.nodes.size(), 2);
    EXPECT_EQ(second.data.edges.size(), 1);
    EXPECT_EQ(second.changes, 1);
    EXPECT_EQ(second.messages.value(0), "Imported 2 cards and 1 connection");
}

TEST(CanvasFiles, FailuresAreToldAndLoseNothing) {
    QTemporaryDir dir;
    ScriptedPickers pickers;
    Installed installed(&pickers);
    Board empty({});
    empty.widget->exportPicture();
    drainBoardEvents();
    EXPECT_EQ(empty.messages.value(0), "Canvas is empty, nothing to export");
    EXPECT_TRUE(pickers.titles.isEmpty());

    Board b({boardCard("a", 0, 0)});
    pickers.savePath = dir.filePath("missing/board.png");
    b.widget->exportPicture();
    drainBoardEvents();
    EXPECT_TRUE(b.messages.value(0).startsWith("Could not write " + dir.filePath("missing/board.png")))
        << b.messages.value(0).toStdString();

    // An unreadable file and a broken one: said, and the board keeps what it had.
    QFile broken(dir.filePath("broken.canvas"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"nodes\": [");
    broken.close();
    for (const QString& path : {dir.filePath("nowhere.canvas"), dir.filePath("broken.canvas")}) {
        b.messages.clear();
        pickers.openPaths = {path};
        b.widget->importJsonCanvas();
        drainBoardEvents();
        EXPECT_TRUE(b.messages.value(0).startsWith("Could not import the JSON Canvas file")) << b.messages.value(0).toStdString();
        EXPECT_EQ(b.data.nodes.size(), 1);
        EXPECT_EQ(b.changes, 0);
    }

    // A file far larger than any board is refused before it is read.
    QFile huge(dir.filePath("huge.canvas"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(65LL * 1024 * 1024));
    huge.close();
    b.messages.clear();
    pickers.openPaths = {huge.fileName()};
    b.widget->importJsonCanvas();
    drainBoardEvents();
    EXPECT_EQ(b.messages.value(0), "Could not import the JSON Canvas file: the file is too large");
    EXPECT_EQ(b.data.nodes.size(), 1);

    // A cancelled picker: nothing said, nothing written.
    b.messages.clear();
    pickers.savePath.reset();
    b.widget->exportJsonCanvas();
    drainBoardEvents();
    EXPECT_TRUE(b.messages.isEmpty());
}

TEST(CanvasFiles, AFailedWriteKeepsTheEarlierPicture) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir dir;
    ScriptedPickers pickers;
    Installed installed(&pickers);
    const QString sub = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(sub));
    QFile earlier(sub + "/board.png");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    ASSERT_TRUE(QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner));
    Board b({boardCard("a", 0, 0)});
    pickers.savePath = sub + "/board.png";
    b.widget->exportPicture();
    drainBoardEvents();
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(b.messages.value(0).startsWith("Could not write ")) << b.messages.value(0).toStdString();
    EXPECT_EQ(readAll(sub + "/board.png"), QByteArray("earlier"));
}


// Both exports cut short mid-write (a full disk; the cap binds the superuser too): the user is
// told, the earlier file stays whole and the board is untouched.
TEST(CanvasFiles, AnExportCutShortIsToldAndKeepsTheEarlierFile) {
    for (const bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "picture" : "JSON Canvas");
        QTemporaryDir dir;
        ScriptedPickers pickers;
        Installed installed(&pickers);
        const QString path = dir.filePath(picture ? "board.png" : "board.canvas");
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        Board b(cards(60));
        const QByteArray before = json::writeUtf8(json::Value(b.data.toJson()));
        pickers.savePath = path;
        {
            test::FileSizeLimit cap(1024);
            ASSERT_TRUE(cap.held());
            if (picture) b.widget->exportPicture();
            else b.widget->exportJsonCanvas();
            drainBoardEvents();
        }
        ASSERT_EQ(b.messages.size(), 1);
        EXPECT_TRUE(b.messages[0].startsWith("Could not write " + path)) << b.messages[0].toStdString();
        EXPECT_EQ(readAll(path), QByteArray("earlier"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        EXPECT_EQ(json::writeUtf8(json::Value(b.data.toJson())), before);
        EXPECT_EQ(b.changes, 0);
    }
}

// The board's export choosers (picture and JSON Canvas) open where the previous board export
// went, kept through a cancel; its import chooser follows the imports, not the exports.
TEST(CanvasFiles, ChoosersOpenInTheFolderLastUsedForTheirKind) {
    QTemporaryDir first;
    QTemporaryDir second;
    QTemporaryDir source;
    PickersWithStarts pickers;
    Installed installed(&pickers);
    Board b({boardCard("a", 0, 0)});
    pickers.savePath = first.filePath("board.png");
    b.widget->exportPicture();
    drainBoardEvents();
    pickers.savePath = second.filePath("board.canvas");
    b.widget->exportJsonCanvas();
    drainBoardEvents();
    pickers.savePath.reset();
    b.widget->exportPicture();
    drainBoardEvents();
    pickers.savePath = first.filePath("again.canvas");
    b.widget->exportJsonCanvas();
    drainBoardEvents();
    ASSERT_EQ(pickers.saveStarts.size(), 4);
    EXPECT_FALSE(pickers.saveStarts[0].isEmpty());
    EXPECT_EQ(absolute(pickers.saveStarts[1]), absolute(first.path()));
    EXPECT_EQ(absolute(pickers.saveStarts[2]), absolute(second.path()));
    EXPECT_EQ(absolute(pickers.saveStarts[3]), absolute(second.path())) << "a cancelled chooser moved the folder";
    EXPECT_TRUE(QFile::exists(first.filePath("again.canvas")));

    QFile file(source.filePath("in.canvas"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fileWith(1, "i"));
    file.close();
    pickers.openPaths = {file.fileName()};
    b.widget->importJsonCanvas();
    drainBoardEvents();
    b.widget->importJsonCanvas();
    drainBoardEvents();
    ASSERT_EQ(pickers.openStarts.size(), 2);
    EXPECT_FALSE(pickers.openStarts[0].isEmpty());
    EXPECT_NE(absolute(pickers.openStarts[0]), absolute(first.path())) << "the import chooser followed the exports";
    EXPECT_EQ(absolute(pickers.openStarts[1]), absolute(source.path()));
    pickers.savePath.reset();
    b.widget->exportPicture();
    drainBoardEvents();
    EXPECT_EQ(absolute(pickers.saveStarts.value(4)), absolute(first.path())) << "an import moved the export folder";
}

}  // namespace skerrow
