#include "ai_standin.h"
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/decoration/decoration_suggester.h"
#include "core/ai/decoration/image_sticker_generator.h"
#include "core/sticker/material_library_service.h"
#include "core/sticker/recent_usage_service.h"
#include "models/note_model.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "settle.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "utils/encoding.h"
#include "widgets/sticker_panel_library.h"
#include "widgets/sticker_panel_services.h"
#include "widgets/sticker_picker_dialog.h"
#include "widgets/sticker_tile_grid.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;
using test::AiStandIn;
using test::run;

namespace {

QByteArray imageBytes(QColor colour, const char* format, QSize size = QSize(20, 20)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QString writeFile(const test::TempDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

QDialog* openDialog(const QString& name) {
    QDialog* found = nullptr;
    test::settle([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == name && d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

// A library of its own, a vault folder for recent use, and the panel's services over them.
class StickerPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(data.path());
        // The unlocked keyring of the test session registers on the bus a moment after it starts;
        // asking before that would start a locked one instead.
        test::settle([] {
            QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
            return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        });
        store = std::make_unique<CredentialStore>(QStringLiteral("skerrow-notes-test-") + uuidV4());
        libraryHolder = std::make_unique<MaterialLibraryService>(*store);
        generatorHolder = std::make_unique<ImageStickerGenerator>(AiService::instance(), library());
        ASSERT_TRUE(run(library().init()));
        recent.init(vault.path());
        services.library = &library();
        services.recent = &recent;
        services.suggester = &suggester;
        services.generator = generatorHolder.get();
        services.aiConfigured = [] { return AiService::instance().isConfigured(); };
        services.backupHintDismissed = [this] { return hintDismissed; };
        services.dismissBackupHint = [this] { hintDismissed = true; };
    }
    void TearDown() override {
        AiService::instance().setChatProvider(nullptr);
        AppPaths::setAppDataDirOverride({});
    }
    std::unique_ptr<StickerPanel> settledPanel(StickerPanelInputs inputs = {}) {
        if (inputs.paperColorHex.isEmpty()) inputs.paperColorHex = QStringLiteral("#FFFFFF");
        auto panel = std::make_unique<StickerPanel>(services, std::move(inputs));
        panel->show();
        panel->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        EXPECT_TRUE(test::settle([&] { return panel->isSettled(); }));
        return panel;
    }

    // The services as a screen hands them to the dialog.
    StickerServices shared() const { return std::make_shared<const StickerPanelServices>(services); }
    MaterialLibraryService& library() { return *libraryHolder; }
    ImageStickerGenerator& generator() { return *generatorHolder; }

    ScopedLocalization locale{QStringLiteral("en")};
    test::TempDir data, vault;
    std::unique_ptr<CredentialStore> store;
    std::unique_ptr<MaterialLibraryService> libraryHolder;
    std::unique_ptr<ImageStickerGenerator> generatorHolder;
    RecentUsageService recent;
    DecorationSuggester suggester{AiService::instance(), [] { return 0; }};
    StickerPanelServices services;
    bool hintDismissed = false;
};

// A key to the widget that has the focus (none fails the test instead of crashing it).
void press(Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key);
}

QToolButton* chip(StickerPanel& panel, const QString& id) { return panel.findChild<QToolButton*>(QStringLiteral("chip_") + id); }

}  // namespace

TEST_F(StickerPanelTest, AFreshVaultOpensOnTheStickersAndAKeyboardPickComesBackFirst) {
    auto panel = settledPanel();
    EXPECT_EQ(panel->tabIds(), (QStringList{StickerPanel::kLibraryTab, QStringLiteral("builtin.stickers"), QStringLiteral("builtin.stamps"),
                                            QStringLiteral("builtin.tape"), QStringLiteral("builtin.stickyNotes")}));
    EXPECT_EQ(panel->selectedTab(), QStringLiteral("builtin.stickers"));
    ASSERT_NE(chip(*panel, StickerPanel::kLibraryTab), nullptr) << "an empty library keeps its chip";

    // Keyboard: the chip row by Right, into the grid by Down, along it by End/Home/Right, Enter picks.
    QSignalSpy picked(panel.get(), &StickerPanel::picked);
    chip(*panel, QStringLiteral("builtin.stickers"))->setFocus();
    press(Qt::Key_Right);
    EXPECT_EQ(panel->selectedTab(), QStringLiteral("builtin.stamps"));
    press(Qt::Key_Down);
    press(Qt::Key_End);
    press(Qt::Key_Home);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("sticker_stamp-done"));
    press(Qt::Key_Right);
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0][0].value<StickerSpec>().id, QStringLiteral("stamp-done"));
    ASSERT_TRUE(test::settle([&] { return run(recent.getRecent()) == QStringList{QStringLiteral("stamp-done")}; }));

    auto again = settledPanel();
    EXPECT_EQ(again->selectedTab(), StickerPanel::kRecentTab);
    EXPECT_EQ(again->tabIds().mid(0, 3), (QStringList{StickerPanel::kRecentTab, StickerPanel::kLibraryTab, QStringLiteral("builtin.stamps")}));
    auto* recentTile = again->findChild<QToolButton*>(QStringLiteral("sticker_stamp-done"));
    ASSERT_NE(recentTile, nullptr);
    EXPECT_FALSE(recentTile->accessibleName().isEmpty());
}

TEST_F(StickerPanelTest, RecentlyUsedShowsTwelveAndSkipsWhatIsGone) {
    QStringList ids;
    for (const StickerPack& p : StickerPackRegistry::allPacks())
        for (const StickerSpec& s : p.items) ids << s.id;
    ids = ids.mid(0, 28);
    ids.prepend(QStringLiteral("user-00000000-0000-0000-0000-000000000000"));  // removed from the library
    ids.prepend(QStringLiteral("no-such-sticker"));
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) ASSERT_TRUE(run(recent.recordUsage(*it)));
    auto panel = settledPanel();
    auto* grid = panel->content()->findChild<StickerTileGrid*>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->count(), 12);
    EXPECT_EQ(grid->tile(0)->objectName(), QStringLiteral("sticker_") + ids[2]);
    // Without a note (a drawing, a board) the packs follow below the recent ones.
    EXPECT_NE(panel->content()->findChild<QToolButton*>(QStringLiteral("sticker_sticky-note-yellow")), nullptr);
}

TEST_F(StickerPanelTest, TheLibrarySectionAddsPastesRemovesAndShowsErrorsForFourSeconds) {
    ManualClock clock;
    Clock::setCurrent(&clock);
    MaterialLibrarySection section(services, QStringLiteral("#FFFFFF"), {}, {});
    section.setConfirmRemove([](QWidget*) { return true; });
    section.show();
    test::TempDir files;
    // A JPEG comes in as a PNG under the file's base name.
    section.addFromFile(writeFile(files, QStringLiteral("holiday.jpg"), imageBytes(Qt::red, "JPEG")));
    ASSERT_TRUE(test::settle([&] { return section.itemCount() == 1 && !section.busy(); }));
    const QList<MaterialLibraryItem> items = run(library().listItems());
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].displayName, QStringLiteral("holiday"));
    EXPECT_TRUE(run(library().readBytes(items[0].resourceId))->startsWith("\x89PNG"));

    // Text under a PNG name: the could-not-read message, gone after 4 s on the clock.
    section.addFromFile(writeFile(files, QStringLiteral("notes.png"), "just words"));
    ASSERT_TRUE(test::settle([&] { return !section.busy(); }));
    EXPECT_EQ(section.errorText(), MaterialLibrarySection::couldNotReadMessage());
    clock.advance(3999);
    EXPECT_FALSE(section.errorText().isEmpty());
    // A newer message replaces it and gets its own 4 seconds.
    QApplication::clipboard()->setText(QStringLiteral("only text"));
    section.pasteFromClipboard();
    EXPECT_EQ(section.errorText(), MaterialLibrarySection::noImageMessage());
    clock.advance(3999);
    EXPECT_EQ(section.errorText(), MaterialLibrarySection::noImageMessage());
    clock.advance(1);
    EXPECT_TRUE(section.errorText().isEmpty());

    // A pasted PNG is named by the time.
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), imageBytes(Qt::blue, "PNG"));
    QApplication::clipboard()->setMimeData(mime);
    section.pasteFromClipboard();
    ASSERT_TRUE(test::settle([&] { return section.itemCount() == 2 && !section.busy(); }));
    EXPECT_EQ(run(library().listItems())[0].displayName, QStringLiteral("Pasted %1").arg(clock.nowMs() / 1000));

    // Delete on a tile removes it as its badge would.
    ASSERT_NE(section.grid(), nullptr);
    section.grid()->focusTile(0);
    QTest::keyClick(section.grid()->tile(0), Qt::Key_Delete);
    ASSERT_TRUE(test::settle([&] { return section.itemCount() == 1; }));
    EXPECT_EQ(run(library().listItems()).size(), 1);
    Clock::setCurrent(nullptr);
}

// A clipboard owner that answers when told, and one whose read fails.
static QCoro::Task<QByteArray> answerWhenTold(Completion<QByteArray> answer) { co_return co_await answer; }
static QCoro::Task<QByteArray> failingRead() {
    throw std::runtime_error("clipboard owner gone");
    co_return QByteArray();
}

TEST_F(StickerPanelTest, APasteWhoseClipboardDoesNotAnswerInFiveSecondsEndsWithTheMessage) {
    ManualClock clock;
    Clock::setCurrent(&clock);
    MaterialLibrarySection section(services, QStringLiteral("#FFFFFF"), {}, {});
    section.show();
    ASSERT_TRUE(test::settle([&] { return !section.busy(); }));
    Completion<QByteArray> late;
    section.setClipboardReader([late] { return answerWhenTold(late); });
    section.pasteFromClipboard();
    EXPECT_TRUE(section.busy());
    section.pasteFromClipboard();  // a second press while waiting starts nothing
    clock.advance(MaterialLibrarySection::kPasteLimitMs - 1);
    EXPECT_TRUE(section.busy());
    EXPECT_TRUE(section.errorText().isEmpty());
    clock.advance(1);
    EXPECT_FALSE(section.busy());
    EXPECT_EQ(section.errorText(), MaterialLibrarySection::noImageMessage());
    // The late answer is dropped: nothing reaches the library.
    late.complete(imageBytes(Qt::green, "PNG"));
    QTest::qWait(50);
    EXPECT_TRUE(run(library().listItems()).isEmpty());

    // An answer in time is added; a read that fails counts as no image.
    Completion<QByteArray> prompt;
    section.setClipboardReader([prompt] { return answerWhenTold(prompt); });
    section.pasteFromClipboard();
    clock.advance(4000);
    prompt.complete(imageBytes(Qt::green, "PNG"));
    ASSERT_TRUE(test::settle([&] { return section.itemCount() == 1 && !section.busy(); }));
    section.setClipboardReader([] { return failingRead(); });
    section.pasteFromClipboard();
    EXPECT_FALSE(section.busy());
    EXPECT_EQ(section.errorText(), MaterialLibrarySection::noImageMessage());
    EXPECT_EQ(run(library().listItems()).size(), 1);
    Clock::setCurrent(nullptr);
}

TEST_F(StickerPanelTest, TheBackupHintShowsFromFourItemsUntilDismissed) {
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(run(library().addPng(imageBytes(QColor::fromRgb(i * 40, 10, 10), "PNG"))).first);
    {
        MaterialLibrarySection section(services, QStringLiteral("#FFFFFF"), {}, {});
        ASSERT_TRUE(test::settle([&] { return section.itemCount() == 3; }));
        EXPECT_EQ(section.findChild<QWidget*>(QStringLiteral("libraryBackupHint")), nullptr);
    }
    ASSERT_FALSE(run(library().addPng(imageBytes(Qt::green, "PNG"))).first);
    MaterialLibrarySection section(services, QStringLiteral("#FFFFFF"), {}, {});
    ASSERT_TRUE(test::settle([&] { return section.itemCount() == 4; }));
    QWidget* hint = section.findChild<QWidget*>(QStringLiteral("libraryBackupHint"));
    ASSERT_NE(hint, nullptr);
    auto* close = hint->findChild<QToolButton*>();
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_TRUE(hintDismissed);
    test::drain();
    for (QWidget* w : section.findChildren<QWidget*>(QStringLiteral("libraryBackupHint"))) EXPECT_FALSE(w->isVisible());
}

// The link's "&" is text, not a mnemonic (it drew "Backup _Restore"), and it opens the settings.
TEST_F(StickerPanelTest, TheBackupHintsLinkShowsItsAmpersandAndOpensTheSettings) {
    for (int i = 0; i < 4; ++i) ASSERT_FALSE(run(library().addPng(imageBytes(QColor::fromRgb(10, i * 40, 10), "PNG"))).first);
    bool opened = false;
    MaterialLibrarySection section(services, QStringLiteral("#FFFFFF"), {}, [&] { opened = true; });
    ASSERT_TRUE(test::settle([&] { return section.itemCount() == 4; }));
    QWidget* hint = section.findChild<QWidget*>(QStringLiteral("libraryBackupHint"));
    ASSERT_NE(hint, nullptr);
    auto* link = hint->findChild<QPushButton*>();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(link->text()).isEmpty()) << link->text().toStdString();
    link->click();
    EXPECT_TRUE(opened);
}

TEST_F(StickerPanelTest, TheDialogAnswersASpecOrADecorationAndEscapeAnswersNothing) {
    QWidget host;
    host.resize(900, 700);
    host.show();
    auto asking = pickDecorationFromStickerPanel(&host, shared(), QStringLiteral("#FFF8E1"));
    QDialog* dialog = openDialog(QStringLiteral("stickerPickerDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->width(), 640);
    EXPECT_EQ(dialog->findChild<AiSuggestionRow*>(), nullptr) << "no note, no AI row";
    auto* tile = dialog->findChild<QToolButton*>(QStringLiteral("sticker_sticker-heart"));
    ASSERT_NE(tile, nullptr);
    tile->click();
    const std::optional<Decoration> d = run(std::move(asking));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->resourceId, QStringLiteral("sticker-heart"));

    auto closing = showStickerPickerDialog(&host, shared(), QStringLiteral("#FFFFFF"));
    dialog = openDialog(QStringLiteral("stickerPickerDialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(run(std::move(closing)), std::nullopt);
}

TEST_F(StickerPanelTest, ANarrowWindowGetsTheFullWindowLayout) {
    QWidget host;
    host.resize(599, 700);
    host.show();
    auto asking = showStickerPickerDialog(&host, shared(), QStringLiteral("#FFFFFF"));
    QDialog* dialog = openDialog(QStringLiteral("stickerPickerDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->size(), host.size());
    dialog->reject();
    EXPECT_EQ(run(std::move(asking)), std::nullopt);
}

TEST_F(StickerPanelTest, AiPickShowsSuggestionsButNotForANoteKeptFromAi) {
    AiStandIn standIn;
    AiConfig config;
    config.providerType = AiProviderType::openaiCompatible;
    config.baseUrl = standIn.v1();
    config.apiKey = QStringLiteral("sk-test");
    config.model = QStringLiteral("stand-in");
    config.enabled = true;
    run(AiService::instance().init(config));
    const QString answer = QStringLiteral(R"({"suggestions":[{"resourceId":"stamp-done","reason":"finished"},{"resourceId":"sticker-star","reason":"a highlight"},{"resourceId":"tape-pink-solid","reason":"a strip"},{"resourceId":"sticky-note-yellow","reason":"a memo"}]})");
    const QJsonObject message{{"role", "assistant"}, {"content", answer}};
    standIn.queue(AiStandIn::answer(200, QJsonDocument(QJsonObject{{"model", "m"}, {"choices", QJsonArray{QJsonObject{{"index", 0}, {"message", message}}}}}).toJson()));
    StickerPanelInputs inputs;
    inputs.note = StickerNoteInfo{QStringLiteral("Plan"), QStringLiteral("all done"), NoteKind::task, true};
    auto panel = settledPanel(inputs);
    ASSERT_NE(panel->aiRow(), nullptr);
    auto* button = panel->aiRow()->findChild<QPushButton*>(QStringLiteral("aiPickButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(test::settle([&] { return panel->aiRow()->status() == AiSuggestionRow::Status::results; }));
    // The tape strip has no picture in the row.
    EXPECT_NE(panel->aiRow()->findChild<QToolButton*>(QStringLiteral("suggestion_stamp-done")), nullptr);
    EXPECT_NE(panel->aiRow()->findChild<QToolButton*>(QStringLiteral("suggestion_sticky-note-yellow")), nullptr);
    EXPECT_EQ(panel->aiRow()->findChild<QToolButton*>(QStringLiteral("suggestion_tape-pink-solid")), nullptr);
    EXPECT_EQ(panel->aiRow()->findChild<QToolButton*>(QStringLiteral("suggestion_stamp-done"))->toolTip(), QStringLiteral("finished"));
    QSignalSpy picked(panel.get(), &StickerPanel::picked);
    panel->aiRow()->findChild<QToolButton*>(QStringLiteral("suggestion_sticker-star"))->click();
    ASSERT_EQ(picked.size(), 1);

    inputs.note->mayUseAi = false;
    auto kept = settledPanel(inputs);
    EXPECT_EQ(kept->aiRow(), nullptr);
    run(AiService::instance().init(AiConfig{}));
}

TEST_F(StickerPanelTest, TheAiDialogGeneratesIntoTheLibraryAndClosingCancels) {
    AiStandIn standIn;
    AiConfig config;
    config.providerType = AiProviderType::openaiCompatible;
    config.baseUrl = standIn.v1();
    config.apiKey = QStringLiteral("sk-test");
    config.model = QStringLiteral("stand-in");
    config.enabled = true;
    run(AiService::instance().init(config));
    QWidget host;
    host.show();
    auto showing = showAiStickerDialog(&host, QStringLiteral("#FFFFFF"), generator());
    QDialog* dialog = openDialog(QStringLiteral("aiStickerDialog"));
    ASSERT_NE(dialog, nullptr);
    // An empty description: the error row, no request.
    dialog->findChild<QPushButton*>(QStringLiteral("aiStickerGenerate"))->click();
    ASSERT_TRUE(test::settle([&] { return dialog->findChild<QLabel*>(QStringLiteral("aiStickerError"))->isVisible(); }));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("aiStickerError"))->text(), mapImageStickerErrorToText(QStringLiteral("prompt_empty")));
    EXPECT_EQ(standIn.count(), 0);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("aiStickerDescription"))->setPlainText(QStringLiteral("a red fox"));
    dialog->findChild<QPushButton*>(QStringLiteral("aiStickerGenerate"))->click();
    const std::optional<ImageStickerResult> result = run(std::move(showing));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isFullSuccess());
    EXPECT_EQ(run(library().listItems()).size(), 4);

    // Closed while the service has not answered: the request is dropped and nothing is added.
    standIn.queue(QJsonObject{{"silent", true}});
    auto again = showAiStickerDialog(&host, QStringLiteral("#FFFFFF"), generator());
    dialog = openDialog(QStringLiteral("aiStickerDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("aiStickerDescription"))->setPlainText(QStringLiteral("a blue whale"));
    dialog->findChild<QPushButton*>(QStringLiteral("aiStickerGenerate"))->click();
    ASSERT_TRUE(standIn.waitForRequests(2));
    dialog->reject();
    run(std::move(again));
    test::drain();
    EXPECT_EQ(run(library().listItems()).size(), 4);
    run(AiService::instance().init(AiConfig{}));
}

TEST(StickerPanelTexts, TheLibrarysMessagesInBothLanguages) {
    {
        ScopedLocalization zh{QStringLiteral("zh")};
        EXPECT_EQ(MaterialLibrarySection::messageForToken(QStringLiteral("full")), QStringLiteral("素材库已满（最多 100 张）"));
        EXPECT_EQ(MaterialLibrarySection::noImageMessage(), QStringLiteral("剪贴板中没有图片"));
        EXPECT_EQ(mapImageStickerErrorToText(QStringLiteral("quota")), QStringLiteral("配额已用尽 — 请查看 API 用量"));
    }
    ScopedLocalization en{QStringLiteral("en")};
    EXPECT_EQ(MaterialLibrarySection::messageForToken(QStringLiteral("too_big_dim")), QStringLiteral("Image dimensions must be 2048×2048 or smaller"));
    EXPECT_EQ(MaterialLibrarySection::messageForToken(QStringLiteral("odd_token")), QStringLiteral("Could not save sticker"));
    EXPECT_EQ(mapImageStickerErrorToText(std::nullopt), QStringLiteral("AI server is temporarily unavailable"));
}

TEST_F(StickerPanelTest, TheSectionStartsALibraryNobodyStartedYet) {
    // The program starts the library lazily: the panel is its first user.
    test::TempDir otherData;
    AppPaths::setAppDataDirOverride(otherData.path());
    CredentialStore otherStore(QStringLiteral("skerrow-notes-test-") + uuidV4());
    MaterialLibraryService fresh(otherStore);
    ASSERT_FALSE(fresh.isEnabled());
    StickerPanelServices own = services;
    own.library = &fresh;
    MaterialLibrarySection section(own, QStringLiteral("#FFFFFF"), {}, {});
    section.show();
    ASSERT_TRUE(test::settle([&] { return fresh.isEnabled(); }));
    test::TempDir files;
    section.addFromFile(writeFile(files, QStringLiteral("leaf.png"), imageBytes(Qt::darkGreen, "PNG")));
    ASSERT_TRUE(test::settle([&] { return section.itemCount() == 1 && !section.busy(); }));
    EXPECT_TRUE(section.errorText().isEmpty()) << section.errorText().toStdString();
}
