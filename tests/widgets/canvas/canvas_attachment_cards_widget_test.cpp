// Picture and file cards on a real board over a real vault: a picked file is stored encrypted in
// the note's attachments and read back from there, the cards show, open, undo, name themselves
// in both languages, and travel through JSON Canvas files with their files beside them, while
// an imported file's paths never reach outside its folder.

#include "widgets/canvas/infinite_canvas_widget.h"

#include "canvas_board_rig.h"
#include "core/canvas/board_file_export.h"
#include "core/secure_temp_manager.h"
#include "image_compare.h"
#include "main/home_pane_host.h"
#include "models/document/resource_urls.h"
#include "models/json_canvas_adapter.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "services/store/enc_store.h"
#include "settle.h"
#include "test_support.h"
#include "test_vault.h"
#include "utils/json.h"
#include "widgets/canvas/canvas_block.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

namespace skerrow {
namespace {

using test::pngBytes;
using test::writeFile;

using test::boardCard;
using test::drainBoardEvents;
using A = CanvasMenuAction;

class Pickers : public test::QuietDialogs {
public:
    QStringList picked;  // the insert picker's answer
    std::optional<bool> imagesOnly;
    std::optional<QString> savePath;
    QStringList openPaths;
    QCoro::Task<std::optional<QStringList>> pickFiles(QWidget*, bool images, bool) override {
        imagesOnly = images;
        std::optional<QStringList> answer;
        if (!picked.isEmpty()) answer = picked;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString, QString, QStringList) override {
        std::optional<QString> answer = savePath;
        co_return answer;
    }
    QCoro::Task<QStringList> pickFiles(QWidget*, QString, QStringList, bool) override {
        QStringList answer = openPaths;
        co_return answer;
    }
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The vault's own hooks, as the note page hands them to its boards.
struct VaultHooks {
    std::weak_ptr<VaultSession> session;
    QString noteId;
    int stores = 0;
    QStringList opened;
    void install(InfiniteCanvasWidget& board) {
        board.setAttachmentHooks(
            [this](QString path) -> QCoro::Task<std::optional<QString>> {
                ++stores;
                auto importing = importFileAsAttachment(session, noteId, std::move(path));
                std::optional<QString> url = co_await std::move(importing);
                co_return url ? doc::resourceIdFromAttachmentUrl(*url) : std::nullopt;
            },
            [this](QString id) { return loadNoteAttachment(session, noteId, std::move(id)); },
            [this](const QString& id, const QString& mime) { opened << id + QLatin1Char('|') + mime; });
    }
};

class AttachmentCards : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp.file("appdata"));
        vault.session().tempFiles().setRootOverride(tmp.file("secure"));
        DialogService::install(&pickers);
        noteId = vault.add({.title = "Board"});
        hooks.session = vault.sessionShared();
        hooks.noteId = noteId;
        writeFile(tmp.file("in/pic.png"), picture);
        writeFile(tmp.file("in/notes.pdf"), pdf);
    }
    void TearDown() override {
        DialogService::install(nullptr);
        AppPaths::setAppDataDirOverride({});
    }
    QByteArray stored(const QString& note, const QString& name) {
        return test::run(vault.store().readAttachment(note, name, std::nullopt));
    }
    // Whether any file of the vault holds these bytes as they are (none should: all is encrypted).
    bool plainInVault(const QByteArray& bytes) {
        QDirIterator it(vault.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (readAll(it.next()).contains(bytes)) return true;
        return false;
    }

    test::TempDir tmp;
    test::TestVault vault;
    Pickers pickers;
    QString noteId;
    VaultHooks hooks;
    const QByteArray picture = pngBytes(QColor(200, 30, 30));
    const QByteArray pdf = QByteArray("%PDF-1.4 the minutes of the meeting ") + QByteArray(3000, 'm');
};

TEST_F(AttachmentCards, PictureAndFileCardsComeFromThePickersIntoTheVault) {
    test::BoardRig b({});
    EXPECT_FALSE(b.widget->addableNodeKinds().contains(CanvasAddNodeKind::image));  // no store: no entry
    hooks.install(*b.widget);
    EXPECT_TRUE(b.widget->addableNodeKinds().contains(CanvasAddNodeKind::image));
    EXPECT_TRUE(b.widget->addableNodeKinds().contains(CanvasAddNodeKind::file));

    // Cancelled: nothing changes.
    b.widget->addNodeAtCenter(CanvasAddNodeKind::image);
    ASSERT_TRUE(test::settle([&] { return pickers.imagesOnly.has_value(); }));
    drainBoardEvents();
    EXPECT_TRUE(b.data.nodes.isEmpty());
    EXPECT_EQ(b.changes, 0);

    pickers.picked = {tmp.file("in/pic.png")};
    b.widget->addNodeAtCenter(CanvasAddNodeKind::image);
    ASSERT_TRUE(test::settle([&] { return b.data.nodes.size() == 1; }));
    EXPECT_EQ(pickers.imagesOnly, true);
    const CanvasNode pic = b.data.nodes[0];
    EXPECT_EQ(pic.type, "image");
    EXPECT_EQ(pic.resourceId, "pic.png");
    EXPECT_EQ(pic.mime, "image/png");
    EXPECT_EQ(b.widget->selectedNodeIds(), QStringList{pic.id});
    EXPECT_EQ(b.changes, 1);

    // The board menu's entry, at the point asked for.
    pickers.picked = {tmp.file("in/notes.pdf")};
    b.widget->applyMenuAction(A::addFileNode, std::nullopt, std::nullopt, QPoint(), QPointF(500, 400));
    ASSERT_TRUE(test::settle([&] { return b.data.nodes.size() == 2; }));
    EXPECT_EQ(pickers.imagesOnly, false);
    const CanvasNode file = b.data.nodes[1];
    EXPECT_EQ(file.resourceId, "notes.pdf");
    EXPECT_EQ(file.mime, "application/pdf");
    EXPECT_EQ(file.center(), QPointF(500, 400));

    // Stored in the note's attachments, encrypted, and read back from there.
    EXPECT_EQ(stored(noteId, "pic.png"), picture);
    EXPECT_EQ(stored(noteId, "notes.pdf"), pdf);
    EXPECT_FALSE(plainInVault(pdf.left(40)));

    // The stored board holds the cards as they were made.
    const CanvasData back = CanvasData::fromJson(json::parseObject(json::write(json::Value(b.data.toJson()))));
    EXPECT_EQ(back.nodes, b.data.nodes);

    // Shown: the picture decoded (bounded), the file's size known.
    ASSERT_TRUE(test::settle([&] {
        b.widget->grab();
        QApplication::processEvents();
        return b.widget->resources().picture("pic.png").has_value() &&
               b.widget->resources().size("notes.pdf").has_value();
    }));
    EXPECT_EQ(b.widget->resources().picture("pic.png")->size(), QSize(40, 30));
    EXPECT_EQ(*b.widget->resources().size("notes.pdf"), pdf.size());
    const QImage shot = b.widget->grab().toImage();
    const QPointF centre = b.widget->view().toScreen(pic.center());
    const QColor seen = shot.pixelColor((centre * shot.devicePixelRatio()).toPoint());
    EXPECT_GT(seen.red(), 150);
    EXPECT_LT(seen.green(), 80);

    // Enter or a double click opens a file card; a picture card opens nothing.
    b.widget->setSelectedNodes({file.id});
    b.key(Qt::Key_Return);
    drainBoardEvents();
    EXPECT_EQ(hooks.opened, QStringList{"notes.pdf|application/pdf"});
    b.widget->setSelectedNodes({pic.id});
    b.key(Qt::Key_Return);
    drainBoardEvents();
    EXPECT_EQ(hooks.opened.size(), 1);
    EXPECT_FALSE(b.widget->openAttachmentCard(pic.id));

    // Named in the accessibility tree as the other cards are, in both languages.
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization locale{QString::fromLatin1(lang)};
        QAccessibleInterface* board = QAccessible::queryAccessibleInterface(b.widget.get());
        ASSERT_TRUE(board);
        QHash<QString, QString> kinds;
        for (int i = 0; i < board->childCount(); ++i)
            if (QAccessibleInterface* c = board->child(i); c && !c->object())
                kinds.insert(c->text(QAccessible::Name), c->text(QAccessible::Description));
        const QString size = QLocale().formattedDataSize(pdf.size(), 1, QLocale::DataSizeTraditionalFormat);
        if (QLatin1String(lang) == QLatin1String("en")) {
            EXPECT_EQ(kinds.value("pic.png"),
                      "Picture, " + QLocale().formattedDataSize(picture.size(), 1, QLocale::DataSizeTraditionalFormat));
            EXPECT_EQ(kinds.value("notes.pdf"), "File, " + size);
        } else {
            EXPECT_TRUE(kinds.value("pic.png").startsWith(QString::fromUtf8("图片")))
                << kinds.value("pic.png").toStdString();
            EXPECT_EQ(kinds.value("notes.pdf"), QString::fromUtf8("文件，") + size);
        }
    }
}

// Two files of one name from different folders: the second is stored beside the first, not
// over it, so the first card keeps its picture.
TEST_F(AttachmentCards, ASecondFileOfTheSameNameKeepsTheFirst) {
    const QByteArray blue = pngBytes(Qt::blue);
    writeFile(tmp.file("other/pic.png"), blue);
    test::BoardRig b({});
    hooks.install(*b.widget);
    ASSERT_TRUE(test::run(b.widget->addAttachmentCard(CanvasAddNodeKind::image, tmp.file("in/pic.png"))));
    ASSERT_TRUE(test::run(b.widget->addAttachmentCard(CanvasAddNodeKind::image, tmp.file("other/pic.png"))));
    ASSERT_EQ(b.data.nodes.size(), 2);
    EXPECT_EQ(b.data.nodes[0].resourceId, "pic.png");
    EXPECT_EQ(b.data.nodes[1].resourceId, "pic (2).png");
    EXPECT_EQ(b.data.nodes[1].mime, "image/png");
    EXPECT_EQ(stored(noteId, "pic.png"), picture);
    EXPECT_EQ(stored(noteId, "pic (2).png"), blue);
}

TEST_F(AttachmentCards, UndecodableAndMissingFilesShowPlaceholdersAndLoseNothing) {
    writeFile(tmp.file("in/broken.png"), QByteArray("\x89PNG not a picture at all", 26));
    test::BoardRig b({});
    hooks.install(*b.widget);
    const auto added = test::run(b.widget->addAttachmentCard(CanvasAddNodeKind::image, tmp.file("in/broken.png")));
    ASSERT_TRUE(added);
    // A file that cannot be read is refused and said so; the board is unchanged.
    EXPECT_FALSE(test::run(b.widget->addAttachmentCard(CanvasAddNodeKind::file, tmp.file("in/nowhere.pdf"))));
    EXPECT_EQ(b.messages.value(0), "The file could not be read: nowhere.pdf");
    EXPECT_EQ(b.data.nodes.size(), 1);

    // A card whose attachment is gone from the vault (a board pasted from another note).
    CanvasNode gone = boardCard("gone", 400, 0, 240, 180, "image");
    gone.resourceId = "gone.pdf";
    gone.mime = "application/pdf";
    b.data.nodes << gone;
    ASSERT_TRUE(test::settle([&] {
        b.widget->grab();
        QApplication::processEvents();
        return b.widget->resources().state("broken.png") == CanvasResourceCache::State::loaded &&
               b.widget->resources().state("gone.pdf") == CanvasResourceCache::State::failed;
    }));
    ASSERT_TRUE(b.widget->resources().picture("broken.png").has_value());
    EXPECT_TRUE(b.widget->resources().picture("broken.png")->isNull());
    // Painting again asks for nothing more: a failed file is not loaded at every repaint.
    const int stores = hooks.stores;
    for (int i = 0; i < 3; ++i) b.widget->grab();
    drainBoardEvents();
    EXPECT_EQ(b.widget->resources().state("gone.pdf"), CanvasResourceCache::State::failed);
    EXPECT_EQ(hooks.stores, stores);
    // Both cards stay, whole, and say what is wrong.
    EXPECT_EQ(b.data.nodes[0].resourceId, "broken.png");
    EXPECT_EQ(b.data.nodes[1].resourceId, "gone.pdf");
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(b.widget.get());
    QStringList descriptions;
    for (int i = 0; i < board->childCount(); ++i)
        if (QAccessibleInterface* c = board->child(i); c && !c->object())
            descriptions << c->text(QAccessible::Description);
    EXPECT_TRUE(descriptions.contains("File, file not found")) << descriptions.join(" / ").toStdString();
    EXPECT_FALSE(b.widget->exportToPng(1).isEmpty());
}

TEST_F(AttachmentCards, AddingIsOneStepOfTheBoardsUndo) {
    rich::CanvasFullscreenView view(CanvasData(), CanvasViewport{}, rich::CanvasBlockLook{}, [](CanvasData) {});
    view.resize(900, 700);
    view.QWidget::show();
    drainBoardEvents();
    ASSERT_TRUE(view.board());
    hooks.install(*view.board());
    ASSERT_TRUE(test::run(view.board()->addAttachmentCard(CanvasAddNodeKind::image, tmp.file("in/pic.png"))));
    ASSERT_EQ(view.data().nodes.size(), 1);
    view.undo();
    drainBoardEvents();
    EXPECT_TRUE(view.data().nodes.isEmpty());
    view.redo();
    drainBoardEvents();
    ASSERT_EQ(view.data().nodes.size(), 1);
    EXPECT_EQ(view.data().nodes[0].resourceId, "pic.png");
}

TEST_F(AttachmentCards, JsonCanvasCarriesTheFilesBesideAndBringsThemBack) {
    test::BoardRig b({});
    hooks.install(*b.widget);
    ASSERT_TRUE(test::run(b.widget->addAttachmentCard(CanvasAddNodeKind::image, tmp.file("in/pic.png"))));
    ASSERT_TRUE(
        test::run(b.widget->addAttachmentCard(CanvasAddNodeKind::file, tmp.file("in/notes.pdf"), QPointF(400, 0))));

    pickers.savePath = tmp.file("out/plan.canvas");
    QDir().mkpath(tmp.file("out"));
    b.widget->exportJsonCanvas();
    ASSERT_TRUE(test::settle([&] { return b.messages.contains("JSON Canvas exported"); }));
    EXPECT_EQ(readAll(tmp.file("out/plan_files/pic.png")), picture);
    EXPECT_EQ(readAll(tmp.file("out/plan_files/notes.pdf")), pdf);
    const json::Object exported = json::parseObject(QString::fromUtf8(readAll(tmp.file("out/plan.canvas"))));
    QStringList files;
    for (const auto& n : exported.at("nodes").as_array()) files << json::getString(n.as_object(), "file");
    EXPECT_EQ(files, (QStringList{"plan_files/pic.png", "plan_files/notes.pdf"}));

    // Into a board of another note: the files are stored there and read back from its attachments.
    VaultHooks other;
    other.session = vault.sessionShared();
    other.noteId = vault.add({.title = "Second"});
    test::BoardRig second({});
    other.install(*second.widget);
    pickers.openPaths = {tmp.file("out/plan.canvas")};
    second.widget->importJsonCanvas();
    ASSERT_TRUE(test::settle([&] { return second.data.nodes.size() == 2; }));
    EXPECT_EQ(second.data.nodes[0].resourceId, "pic.png");
    EXPECT_EQ(second.data.nodes[0].mime, "image/png");
    EXPECT_EQ(second.data.nodes[1].resourceId, "notes.pdf");
    EXPECT_EQ(second.data.nodes[1].mime, "application/pdf");
    EXPECT_EQ(stored(other.noteId, "pic.png"), picture);
    EXPECT_EQ(stored(other.noteId, "notes.pdf"), pdf);
    EXPECT_EQ(second.changes, 1);
}

TEST_F(AttachmentCards, AnImportedFilesPathsStayInsideItsFolder) {
    writeFile(tmp.file("secret/outside.png"), pngBytes(Qt::blue));
    writeFile(tmp.file("drop/inside.png"), picture);
    ASSERT_TRUE(QFile::link(tmp.file("secret/outside.png"), tmp.file("drop/planted.png")));
    const QString outside = tmp.file("secret/outside.png");
    const QByteArray text = QStringLiteral(R"({"nodes":[{"id":"a","type":"file","file":"inside.png"},)"
                                           R"({"id":"b","type":"file","file":"../secret/outside.png"},)"
                                           R"({"id":"c","type":"file","file":"%1"},)"
                                           R"({"id":"d","type":"file","file":"planted.png"},)"
                                           R"({"id":"e","type":"file","file":"sub/../../secret/outside.png"},)"
                                           R"({"id":"f","type":"file","file":"missing.pdf"}]})")
                                .arg(outside)
                                .toUtf8();
    writeFile(tmp.file("drop/board.canvas"), text);

    test::BoardRig b({});
    hooks.install(*b.widget);
    pickers.openPaths = {tmp.file("drop/board.canvas")};
    b.widget->importJsonCanvas();
    ASSERT_TRUE(test::settle([&] { return b.data.nodes.size() == 6; }));
    EXPECT_EQ(hooks.stores, 1);  // only the file inside the folder was read
    EXPECT_EQ(b.data.nodes[0].resourceId, "inside.png");
    for (int i = 1; i < 6; ++i) {
        const CanvasNode& n = b.data.nodes[i];
        EXPECT_EQ(n.type, "image") << i;
        EXPECT_FALSE(n.resourceId) << i;
        EXPECT_FALSE(n.label.value_or(QString()).isEmpty()) << i;  // which file is missing
    }
    EXPECT_EQ(vault.store().listAttachmentNames(noteId), QStringList{"inside.png"});
    EXPECT_TRUE(b.messages.contains(boardFilesLeftOutMessage(5))) << b.messages.join(" / ").toStdString();
}

}  // namespace
}  // namespace skerrow
