#include "ui/editor_pane/editor_pane.h"

#include "config/s.h"
#include "core/secure_temp_manager.h"
#include "loopback_server.h"
#include "markdown/md_actions.h"
#include "models/document/resource_urls.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "ui/editor_pane/source_mode.h"
#include "widgets/dialogs/dialog_service.h"
#include "widgets/symbol_formula_panel.h"
#include "quiet_dialogs.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;
using markdown::MdActions;

namespace {

// The owner: imports answer "att://" and the file name; loads answer nothing.
struct ImportingHost final : PaneHost {
    int changes = 0;
    QStringList imported;
    QStringList favorites;
    std::shared_ptr<SecureTempManager> staging;  // the vault's folder for staged pastes
    void noteChanged() override { ++changes; }
    std::shared_ptr<SecureTempManager> stagingFolder() override { return staging; }
    QCoro::Task<std::optional<QString>> importAttachment(QString path) override {
        imported << path;
        if (path.contains(QLatin1String("refused"))) co_return std::nullopt;
        co_return doc::attachmentUrl(QFileInfo(path).fileName());
    }
    void latexFavoritesChanged(const QStringList& ids) override { favorites = ids; }
};

class Dialogs final : public skerrow::test::QuietDialogs {
public:
    std::optional<TableSize> table;
    std::optional<QStringList> files;
    QCoro::Task<std::optional<TableSize>> askTableSize(QWidget*, int, int) override { co_return table; }
    QCoro::Task<std::optional<QStringList>> pickFiles(QWidget*, bool, bool) override { co_return files; }
};

const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(40, 'p');

class PaneInsertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogService::install(&dialogs_);
        host_.staging = std::make_shared<SecureTempManager>(temp_.path());
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }
    void TearDown() override {
        DialogService::install(nullptr);
    }
    std::unique_ptr<EditorPane> sourcePane(const QString& text) {
        note_ = std::make_shared<NoteEntry>(tmp_.file(QStringLiteral("plain.md")), NoteMeta(QStringLiteral("P"), false, NoteKind::note, 0, {}), text);
        EditorPane::Inputs in;
        in.host = &host_;
        AppSettings s;
        s.previewMode = QStringLiteral("markdown");
        s.latexFavoriteIds = {QStringLiteral("alpha")};
        in.settings = [s] { return s; };
        auto pane = std::make_unique<EditorPane>(note_, in);
        pane->resize(900, 600);
        pane->show();
        auto t = pane->load();
        EXPECT_TRUE(settle([&] { return pane->isLoaded(); }));
        return pane;
    }
    void caretAt(EditorPane& pane, int offset) {
        QTextCursor c = pane.sourceEdit()->textCursor();
        c.setPosition(offset);
        pane.sourceEdit()->setTextCursor(c);
    }
    QStringList staged() const {
        QStringList out;
        QDirIterator it(temp_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        return out;
    }

    ScopedLocalization l10n_{QStringLiteral("en")};
    TempDir tmp_;
    QTemporaryDir temp_;
    Dialogs dialogs_;
    ImportingHost host_;
    std::shared_ptr<NoteEntry> note_;
};

}  // namespace

TEST_F(PaneInsertsTest, TablesAreSkeletonsWithinTheirBounds) {
    auto pane = sourcePane(QStringLiteral("ab"));
    caretAt(*pane, 1);
    dialogs_.table = DialogService::TableSize{1, 2};
    run(pane->handleTable());
    const QString skeleton = QStringLiteral("\n| Header | Header |\n| --- | --- |\n| Content | Content |\n");
    EXPECT_EQ(pane->sourceEdit()->toPlainText(), QStringLiteral("a") + skeleton + QStringLiteral("b"));
    EXPECT_EQ(pane->sourceEdit()->textCursor().position(), 1 + skeleton.size());
    EXPECT_EQ(note_->text, pane->sourceEdit()->toPlainText());
    // Cancelled: nothing.
    dialogs_.table.reset();
    run(pane->handleTable());
    EXPECT_EQ(pane->sourceEdit()->toPlainText(), QStringLiteral("a") + skeleton + QStringLiteral("b"));
    // A size past the bounds never builds millions of cells.
    pane->sourceEdit()->clear();
    dialogs_.table = DialogService::TableSize{100000, 100000};
    run(pane->handleTable());
    const QStringList lines = pane->sourceEdit()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2 + MdActions::kMaxTableRows);
    EXPECT_EQ(lines.first().count(QStringLiteral("Header")), MdActions::kMaxTableColumns);
    // Chinese words in a Chinese interface.
    EXPECT_EQ(MdActions::tableSkeleton(1, 1, markdown::MdUiLanguage::chinese), QStringLiteral("\n| 标题 |\n| --- |\n| 内容 |\n"));
}

TEST_F(PaneInsertsTest, TheTableDialogSaysItsBoundsAndRefusesMore) {
    DialogService::install(nullptr);
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        QWidget host;
        host.resize(600, 400);
        host.show();
        std::optional<std::optional<DialogService::TableSize>> answer;
        auto ask = [&]() -> QCoro::Task<void> { answer = co_await DialogService::instance().askTableSize(&host, 200, 50); };
        auto t = ask();
        ASSERT_TRUE(settle([&] { return host.findChild<QLineEdit*>(QStringLiteral("tableRows")) != nullptr; }));
        auto* rows = host.findChild<QLineEdit*>(QStringLiteral("tableRows"));
        auto* columns = host.findChild<QLineEdit*>(QStringLiteral("tableColumns"));
        auto* insert = host.findChild<QPushButton*>(QStringLiteral("tableInsert"));
        auto* limit = host.findChild<QLabel*>(QStringLiteral("tableLimit"));
        const bool zh = QLatin1String(lang) == QLatin1String("zh");
        EXPECT_EQ(rows->accessibleName(), zh ? QStringLiteral("行数") : QStringLiteral("Rows"));
        EXPECT_EQ(columns->accessibleName(), zh ? QStringLiteral("列数") : QStringLiteral("Columns"));
        EXPECT_EQ(limit->text(), zh ? QStringLiteral("最多 200 行、50 列。") : QStringLiteral("At most 200 rows and 50 columns."));
        rows->setText(QStringLiteral("201"));
        EXPECT_FALSE(insert->isEnabled());
        rows->setText(QStringLiteral("200"));
        columns->setText(QStringLiteral("51"));
        EXPECT_FALSE(insert->isEnabled());
        columns->setText(QStringLiteral("letters"));  // counts as 2
        EXPECT_TRUE(insert->isEnabled());
        insert->click();
        ASSERT_TRUE(settle([&] { return answer.has_value(); }));
        ASSERT_TRUE(answer->has_value());
        EXPECT_EQ((*answer)->rows, 200);
        EXPECT_EQ((*answer)->columns, 2);
    }
}

TEST_F(PaneInsertsTest, PickedFilesBecomeLinesInTheirOrder) {
    auto pane = sourcePane(QStringLiteral("xy"));
    caretAt(*pane, 1);
    dialogs_.files = QStringList{QStringLiteral("/p/Photo.PNG"), QStringLiteral("/p/refused.png"), QStringLiteral("/p/clip.mp4"),
                                 QStringLiteral("/p/song.ogg"), QStringLiteral("/p/doc.pdf")};
    run(pane->handleImage(false));
    EXPECT_EQ(pane->sourceEdit()->toPlainText(),
              QStringLiteral("x\n![Photo.PNG;400;align=left](att://Photo.PNG)\n[▶ clip.mp4](att://clip.mp4)\n"
                             "[🎵 song.ogg](att://song.ogg)\n[📎 doc.pdf](att://doc.pdf)\ny"));
    EXPECT_EQ(host_.imported.size(), 5);
    // A cancelled picker inserts nothing.
    dialogs_.files.reset();
    const QString before = pane->sourceEdit()->toPlainText();
    run(pane->handleImage(true));
    EXPECT_EQ(pane->sourceEdit()->toPlainText(), before);
}

TEST_F(PaneInsertsTest, TheSymbolPanelOpensOnItsTabsAndInsertsItsPicks) {
    auto pane = sourcePane(QStringLiteral("abcd"));
    caretAt(*pane, 2);
    pane->toggleSymbolPanel();
    ASSERT_TRUE(pane->symbolPanelVisible());
    auto* panel = qobject_cast<SymbolFormulaPanel*>(pane->symbolPanel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->currentTab(), 1);
    EXPECT_EQ(panel->selectedCategory().value_or(QString()), QStringLiteral("unicode_math"));
    // A Unicode pick goes in at the caret.
    for (QToolButton* chip : panel->chips())
        if (chip->property("entryId").toString() == QLatin1String("u_pm")) chip->click();
    EXPECT_EQ(pane->sourceEdit()->toPlainText(), QStringLiteral("ab±cd"));
    pane->toggleSymbolPanel();
    EXPECT_FALSE(pane->symbolPanelVisible());
    // The formula entry opens the LaTeX tab on its templates.
    pane->openMathFormulaPanel();
    drain(20);
    panel = qobject_cast<SymbolFormulaPanel*>(pane->symbolPanel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->currentTab(), 0);
    EXPECT_EQ(panel->selectedCategory().value_or(QString()), QStringLiteral("templates"));
    EXPECT_EQ(panel->shownEntries().size(), 16u);
    // A LaTeX pick is appended at the end of the text, the caret after it.
    caretAt(*pane, 1);
    pane->handleSecondaryToolbarInsert(QStringLiteral("\\alpha"), true, EditorPane::LatexMode::inlineMath);
    EXPECT_EQ(pane->sourceEdit()->toPlainText(), QStringLiteral("ab±cd$\\alpha$"));
    EXPECT_EQ(pane->sourceEdit()->textCursor().position(), pane->sourceEdit()->toPlainText().size());
    pane->handleSecondaryToolbarInsert(QStringLiteral("x"), true, EditorPane::LatexMode::block);
    EXPECT_TRUE(pane->sourceEdit()->toPlainText().endsWith(QStringLiteral("\n$$\nx\n$$\n")));
}

TEST_F(PaneInsertsTest, TheSymbolPanelSearchesFavouritesAndSpeaksBothLanguages) {
    QStringList reported;
    SymbolFormulaPanel::Inputs in;
    in.favoriteIds = {};
    in.favoritesChanged = [&](const QStringList& ids) { reported = ids; };
    in.initialTab = 5;
    SymbolFormulaPanel panel(in);
    EXPECT_EQ(panel.currentTab(), 2);
    EXPECT_TRUE(panel.shownEntries().empty());
    EXPECT_EQ(panel.emptyHint()->text(), QStringLiteral("Right-click a symbol to add to favorites"));
    EXPECT_FALSE(panel.findChild<QToolButton*>(QStringLiteral("symbolClose")));
    // Favourited X, Y, Z (Z first in the table): reported in that order, listed in table order.
    panel.toggleFavorite(QStringLiteral("beta"));
    panel.toggleFavorite(QStringLiteral("gamma"));
    panel.toggleFavorite(QStringLiteral("frac"));
    EXPECT_EQ(reported, (QStringList{QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("frac")}));
    ASSERT_EQ(panel.shownEntries().size(), 3u);
    EXPECT_EQ(panel.shownEntries().front().id, QStringLiteral("frac"));
    panel.toggleFavorite(QStringLiteral("beta"));
    EXPECT_EQ(panel.shownEntries().size(), 2u);
    // A search covers the whole table; a tab change empties it.
    panel.tabBar()->setCurrentIndex(1);
    panel.searchField()->setText(QStringLiteral("alpha"));
    bool latexAlpha = false;
    for (const math::SymbolEntry& e : panel.shownEntries()) latexAlpha = latexAlpha || e.id == QLatin1String("alpha");
    EXPECT_TRUE(latexAlpha);
    panel.tabBar()->setCurrentIndex(0);
    EXPECT_TRUE(panel.searchField()->text().isEmpty());
    panel.searchField()->setText(QStringLiteral("zzzz"));
    EXPECT_EQ(panel.emptyHint()->text(), QStringLiteral("No match"));
    panel.searchField()->clear();
    // Deselecting the category lists the 202 LaTeX entries.
    panel.selectCategory(QStringLiteral("templates"));
    EXPECT_EQ(panel.shownEntries().size(), 202u);
    EXPECT_EQ(math::LatexSymbolDatabase::all().size(), 397u);
    EXPECT_EQ(SymbolFormulaPanel::dateText(QDateTime(QDate(2026, 3, 5), QTime(21, 7))), QStringLiteral("03/05/2026"));
    EXPECT_EQ(SymbolFormulaPanel::timeText(QDateTime(QDate(2026, 3, 5), QTime(9, 7))), QStringLiteral("09:07"));
    EXPECT_EQ(SymbolFormulaPanel::timeText(QDateTime(QDate(2026, 3, 5), QTime(21, 7))), QStringLiteral("21:07"));
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        SymbolFormulaPanel chinese(SymbolFormulaPanel::Inputs{{}, {}, {}, [] {}, 1});
        EXPECT_EQ(chinese.tabBar()->tabText(2), QStringLiteral("★ 收藏"));
        EXPECT_EQ(chinese.searchField()->placeholderText(), QStringLiteral("名称、关键词、\\命令..."));
        EXPECT_EQ(chinese.findChild<QToolButton*>(QStringLiteral("symbolClose"))->accessibleName(), QStringLiteral("关闭"));
        EXPECT_EQ(chinese.findChild<QToolButton*>(QStringLiteral("dateChip"))->toolTip(), QStringLiteral("插入当前日期"));
        for (QToolButton* chip : chinese.categoryChips()) {
            if (chip->property("categoryId").toString() == QLatin1String("unicode_arrows")) {
                EXPECT_EQ(chip->text(), QStringLiteral("箭头"));
            }
        }
        for (QToolButton* chip : chinese.chips()) EXPECT_FALSE(chip->accessibleName().isEmpty());
    }
}

TEST_F(PaneInsertsTest, ACoverComesOnlyFromAPictureWithinTheLimits) {
    auto pane = sourcePane(QStringLiteral("x"));
    paste::PasteImageDownloader::Limits limits;
    limits.connectMs = 1000;
    limits.responseMs = 400;
    limits.maxBytes = 1000;
    limits.pasteDeadlineMs = 1500;  // the whole download
    LoopbackServer server;
    server.set("/ok.png", {200, "Content-Type: image/png\r\n", kPng});
    // The pane's own rule never asks this machine, so the server stays unasked.
    EXPECT_FALSE(run(pane->importCoverFromUrl(QUrl(server.base() + QStringLiteral("/ok.png")))));
    EXPECT_TRUE(server.requests.isEmpty());
    limits.allowAddress = [](const IpAddress&) { return true; };  // the server is on loopback
    pane->setCoverDownloadLimits(limits);
    server.set("/huge.png", {200, {}, kPng + QByteArray(5000, 'x')});
    server.set("/page.png", {200, "Content-Type: image/png\r\n", "<html>not a picture</html>"});
    server.set("/tofile", {302, "Location: file:///etc/passwd\r\n", {}});
    server.set("/slow.png", {200, {}, kPng, false, 200});
    server.set("/silent.png", {200, {}, {}, true});
    server.set("/gone.png", {404, {}, "missing"});
    for (const char* path : {"/huge.png", "/page.png", "/tofile", "/slow.png", "/silent.png", "/gone.png"}) {
        EXPECT_FALSE(run(pane->importCoverFromUrl(QUrl(server.base() + QLatin1String(path))))) << path;
        EXPECT_FALSE(note_->meta.coverImageId) << path;
    }
    EXPECT_FALSE(run(pane->importCoverFromUrl(QUrl(QStringLiteral("ftp://127.0.0.1/x.png")))));
    EXPECT_TRUE(host_.imported.isEmpty());
    const std::optional<QString> id = run(pane->importCoverFromUrl(QUrl(server.base() + QStringLiteral("/ok.png"))));
    ASSERT_TRUE(id);
    EXPECT_EQ(note_->meta.coverImageId.value_or(QString()), *id);
    // The bytes went through a private staging file that is gone again.
    ASSERT_EQ(host_.imported.size(), 1);
    EXPECT_TRUE(host_.imported.first().startsWith(temp_.path()));
    EXPECT_TRUE(staged().isEmpty()) << staged().join(',').toStdString();
    // Bytes that are no picture are refused; removing a missing cover reports nothing.
    EXPECT_FALSE(run(pane->importCoverFromBytes(QByteArray("plain text, no picture"))));
    pane->removeCover();
    EXPECT_FALSE(note_->meta.coverImageId);
    const int changes = host_.changes;
    pane->removeCover();
    EXPECT_EQ(host_.changes, changes);
}

TEST(ResourceUrls, IdsAndPictureTypes) {
    EXPECT_EQ(doc::resourceIdFromResourceUrl(QStringLiteral("att://a%20b.png@@Shown%20name")).value_or(QString()), QStringLiteral("a b.png"));
    EXPECT_EQ(doc::resourceIdFromResourceUrl(QStringLiteral("att://@@x")).value_or(QString()), QStringLiteral("@@x"));
    EXPECT_FALSE(doc::resourceIdFromResourceUrl(QStringLiteral("https://x/y.png")));
    EXPECT_FALSE(doc::resourceIdFromResourceUrl(QString()));
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray::fromHex("89504e47"), ".png"},     {QByteArray::fromHex("ffd8ffe0"), ".jpg"},
        {QByteArray("abc"), ".png"},                  {QByteArray("RIFF1234WEB"), ".png"},
        {QByteArray("RIFF1234WEBPxx"), ".webp"},      {QByteArray("GIF89a"), ".gif"},
        {QByteArray("BMxx"), ".bmp"},                 {QByteArray("II\x2A\x00", 4), ".tiff"},
        {QByteArray("MM\x00\x2A", 4), ".tiff"},       {QByteArray("text"), ".png"},
    };
    for (const auto& [bytes, ext] : cases) EXPECT_EQ(doc::imageExtFromBytes(bytes), QString::fromLatin1(ext)) << bytes.toHex().toStdString();
}
