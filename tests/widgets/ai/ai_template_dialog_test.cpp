// The AI template dialog over a window, driven by keys: the grid of the 27 templates moved
// through by arrows and chosen by Enter, the topic field, the streamed document in the editable
// preview, Insert, Copy, New Note and Back, a failure before the first piece shown above the
// grid with Retry, and closing that cancels the job. Streams are fed directly, and once through
// the template service and the job queue against the stand-in.

#include "widgets/ai/ai_template_dialog.h"

#include "ai_service_scope.h"
#include "config/s.h"
#include "core/ai/templates/ai_template_service.h"
#include "l10n/app_localizations.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace skerrow;

namespace {

struct Started {
    bool chinese = false;
    QString id, topic, jobId;
};

// A dialog over a shown window; each generation hands out a stream the test feeds.
struct DialogHost {
    explicit DialogHost(bool withNewNote = false, bool chinese = false) {
        if (chinese) S::setCurrent(std::make_unique<AppLocalizationsZh>());
        else S::setCurrent(std::make_unique<AppLocalizationsEn>());
        window.resize(900, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        auto generate = [this](bool zh, const QString& id, const QString& topic) {
            if (refuse) throw std::runtime_error("AI provider is not configured");
            stream = std::make_shared<AiTextStream>();
            const QString job = QStringLiteral("job%1").arg(started.size() + 1);
            started.push_back({zh, id, topic, job});
            return AiJobHandle{job, stream};
        };
        auto cancel = [this](const QString& job) { cancelled << job; };
        std::function<void(const QString&)> onNewNote;
        if (withNewNote) onNewNote = [this](const QString& text) { newNotes << text; };
        dialog = new AiTemplateDialog(Qt::black, Qt::white, generate, cancel, onNewNote);
        QObject::connect(dialog, &AiTemplateDialog::inserted, [this](const QString& t) { inserted << t; });
        overlay = showAiTemplateDialog(&window, dialog);
        QApplication::processEvents();
    }
    ~DialogHost() {
        // The dialog cancels its job as it goes: it goes while the lists it reports into stand
        // (with the window, last, it appended to a list already destroyed).
        for (QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        S::setCurrent(nullptr);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(focus(), k, m); }
    int focusedCard() const { return int(dialog->cards().indexOf(qobject_cast<QToolButton*>(focus()))); }
    // Picks a template by keys from the first card and types the topic.
    void choose(int right, int down, const QString& topic) {
        for (int i = 0; i < right; ++i) key(Qt::Key_Right);
        for (int i = 0; i < down; ++i) key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTest::keyClicks(focus(), topic);
    }

    QWidget window;
    AiTemplateDialog* dialog = nullptr;
    QPointer<ModalOverlay> overlay;
    std::shared_ptr<AiTextStream> stream;
    std::vector<Started> started;
    QStringList cancelled, inserted, newNotes;
    bool refuse = false;
};

}  // namespace

TEST(AiTemplateDialog, ArrowsMoveThroughTheGridAndEnterChoosesATemplateForTheTopic) {
    DialogHost h;
    ASSERT_EQ(h.dialog->cards().size(), 27);
    EXPECT_EQ(h.focusedCard(), 0);
    // Nothing chosen: the topic takes nothing, Generate is off, the hint says why.
    EXPECT_FALSE(h.dialog->topicField()->isEnabled());
    EXPECT_FALSE(h.dialog->generateButton()->isEnabled());
    EXPECT_EQ(h.dialog->topicField()->placeholderText(), "Select a template first");

    struct Move {
        Qt::Key key;
        int to;
    };
    // Three to a row: right and down step, edges hold, the last row stays the last.
    const Move moves[] = {{Qt::Key_Left, 0}, {Qt::Key_Up, 0},    {Qt::Key_Right, 1}, {Qt::Key_Down, 4},
                          {Qt::Key_Right, 5}, {Qt::Key_Right, 6}, {Qt::Key_Up, 3},    {Qt::Key_Left, 2}};
    for (const Move& m : moves) {
        h.key(m.key);
        EXPECT_EQ(h.focusedCard(), m.to) << m.key;
    }
    for (int i = 0; i < 12; ++i) h.key(Qt::Key_Down);
    EXPECT_EQ(h.focusedCard(), 26);
    h.key(Qt::Key_Right);
    EXPECT_EQ(h.focusedCard(), 26);

    h.key(Qt::Key_Up);
    h.key(Qt::Key_Return);
    const AiTemplate chosen = aiTemplates()[23];
    ASSERT_TRUE(h.dialog->selectedTemplate());
    EXPECT_EQ(h.dialog->selectedTemplate()->id, chosen.id);
    EXPECT_TRUE(h.dialog->cards()[23]->isChecked());
    EXPECT_EQ(h.focus(), h.dialog->topicField());
    EXPECT_EQ(h.dialog->topicField()->placeholderText(), chosen.hintEn);
    EXPECT_TRUE(h.dialog->generateButton()->isEnabled());
    EXPECT_EQ(h.dialog->cards()[23]->accessibleName(), chosen.nameEn);
}

TEST(AiTemplateDialog, EnterStreamsTheDocumentIntoThePreviewAndInsertHandsBackWhatIsShown) {
    DialogHost h;
    h.choose(1, 0, QStringLiteral("  launch plan  "));
    h.key(Qt::Key_Return);
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_EQ(h.started[0].id, aiTemplates()[1].id);
    EXPECT_EQ(h.started[0].topic, "launch plan");
    EXPECT_FALSE(h.started[0].chinese);
    EXPECT_EQ(h.dialog->stage(), AiTemplateDialog::Stage::generating);
    EXPECT_FALSE(h.dialog->topicField()->isEnabled());
    EXPECT_FALSE(h.dialog->generateButton()->isEnabled());
    h.stream->push(QStringLiteral("# Launch\n"));
    EXPECT_EQ(h.dialog->preview()->toPlainText(), "# Launch\n");
    h.stream->push(QStringLiteral("- date"));
    EXPECT_EQ(h.dialog->preview()->toPlainText(), "# Launch\n- date");
    h.stream->finish();
    EXPECT_EQ(h.dialog->stage(), AiTemplateDialog::Stage::result);
    EXPECT_TRUE(h.dialog->errorText().isEmpty());
    EXPECT_TRUE(h.dialog->newNoteButton()->isHidden());  // no host callback
    EXPECT_FALSE(h.dialog->insertButton()->isHidden());

    // The preview is the user's to edit; Insert returns exactly that, nothing trimmed.
    QPlainTextEdit* preview = h.dialog->preview();
    preview->setFocus();
    preview->moveCursor(QTextCursor::End);
    QTest::keyClick(preview, Qt::Key_Return);
    QTest::keyClicks(preview, QStringLiteral("- owner "));
    h.dialog->insertButton()->setFocus();
    h.key(Qt::Key_Space);
    EXPECT_EQ(h.inserted, QStringList{"# Launch\n- date\n- owner "});
    EXPECT_TRUE(!h.overlay || h.overlay->isDismissed());
}

TEST(AiTemplateDialog, BackKeepsTheTemplateAndTopicSoGenerateAsksTheSameAgain) {
    DialogHost h(true);
    h.choose(0, 1, QStringLiteral("sprint"));
    h.key(Qt::Key_Return);
    h.stream->push(QStringLiteral("first"));
    h.stream->finish();
    h.dialog->backButton()->click();
    EXPECT_EQ(h.dialog->stage(), AiTemplateDialog::Stage::choosing);
    EXPECT_TRUE(h.dialog->cards()[3]->isChecked());
    EXPECT_EQ(h.dialog->topicField()->text(), "sprint");
    EXPECT_EQ(h.focus(), h.dialog->topicField());
    h.key(Qt::Key_Return);
    ASSERT_EQ(h.started.size(), 2u);
    EXPECT_EQ(h.started[1].id, h.started[0].id);
    EXPECT_EQ(h.started[1].topic, "sprint");
    EXPECT_EQ(h.dialog->preview()->toPlainText(), "");
    h.stream->push(QStringLiteral("second"));
    h.stream->finish();

    // Copy: the text on the clipboard, "Copied" for one second on the clock.
    ScopedManualClock clock;
    h.dialog->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "second");
    EXPECT_FALSE(h.dialog->copiedLabel()->isHidden());
    clock->advance(AiTemplateDialog::kCopiedMs - 1);
    EXPECT_FALSE(h.dialog->copiedLabel()->isHidden());
    clock->advance(1);
    EXPECT_TRUE(h.dialog->copiedLabel()->isHidden());

    // New Note closes first: nothing comes back to insert, the new note gets the text.
    ASSERT_FALSE(h.dialog->newNoteButton()->isHidden());
    h.dialog->newNoteButton()->click();
    EXPECT_EQ(h.newNotes, QStringList{"second"});
    EXPECT_TRUE(h.inserted.isEmpty());
    EXPECT_TRUE(!h.overlay || h.overlay->isDismissed());
}

// Fault: a generation failing before its first piece fell back to the grid in silence. The
// failure shows in red above the grid, with Retry that asks again.
TEST(AiTemplateDialog, AFailureBeforeAnyTextShowsAboveTheGridWithRetry) {
    DialogHost h;
    h.choose(2, 0, QStringLiteral("budget"));
    h.key(Qt::Key_Return);
    h.stream->fail(QStringLiteral("The AI service refused the key."));
    EXPECT_EQ(h.dialog->stage(), AiTemplateDialog::Stage::choosing);
    EXPECT_EQ(h.dialog->errorText(), "Generation failed: The AI service refused the key.");
    EXPECT_TRUE(h.dialog->errorLabel()->isVisible());
    EXPECT_FALSE(h.dialog->retryButton()->isHidden());
    EXPECT_EQ(h.focus(), h.dialog->retryButton());
    EXPECT_TRUE(h.dialog->cards()[2]->isChecked());
    h.key(Qt::Key_Space);
    ASSERT_EQ(h.started.size(), 2u);
    EXPECT_EQ(h.started[1].topic, "budget");
    EXPECT_TRUE(h.dialog->errorText().isEmpty());
    h.stream->push(QStringLiteral("ok"));
    h.stream->finish();
    EXPECT_EQ(h.dialog->stage(), AiTemplateDialog::Stage::result);

    // A refusal to start is shown the same way; a failure after text keeps the text to act on.
    h.dialog->backButton()->click();
    h.refuse = true;
    h.dialog->generate();
    EXPECT_EQ(h.dialog->stage(), AiTemplateDialog::Stage::choosing);
    EXPECT_EQ(h.dialog->errorText(), "Generation failed: AI provider is not configured");
    h.refuse = false;
    h.dialog->generate();
    h.stream->push(QStringLiteral("partial"));
    h.stream->fail(QStringLiteral("cut off"));
    EXPECT_EQ(h.dialog->stage(), AiTemplateDialog::Stage::result);
    EXPECT_EQ(h.dialog->errorText(), "Generation failed: cut off");
    EXPECT_TRUE(h.dialog->retryButton()->isHidden());
    h.dialog->insertButton()->click();
    EXPECT_EQ(h.inserted, QStringList{"partial"});
}

TEST(AiTemplateDialog, EmptyTopicsAndEmptyAnswersLeaveNothingToInsert) {
    DialogHost h;
    h.choose(0, 0, QStringLiteral("   "));
    h.key(Qt::Key_Return);
    EXPECT_TRUE(h.started.empty());
    EXPECT_EQ(h.dialog->stage(), AiTemplateDialog::Stage::choosing);
    EXPECT_TRUE(h.dialog->errorText().isEmpty());
    QTest::keyClicks(h.focus(), QStringLiteral("x"));
    h.key(Qt::Key_Return);
    h.stream->finish();
    EXPECT_EQ(h.dialog->stage(), AiTemplateDialog::Stage::choosing);
    h.dialog->insert();
    EXPECT_TRUE(h.inserted.isEmpty());
}

TEST(AiTemplateDialog, EscapeWhileGeneratingClosesAndCancelsTheJobAndLaterPiecesAreIgnored) {
    DialogHost h;
    h.choose(0, 0, QStringLiteral("retro"));
    h.key(Qt::Key_Return);
    h.stream->push(QStringLiteral("half"));
    std::shared_ptr<AiTextStream> stream = h.stream;
    h.key(Qt::Key_Escape);
    EXPECT_TRUE(!h.overlay || h.overlay->isDismissed());
    EXPECT_EQ(h.cancelled, QStringList{"job1"});
    stream->push(QStringLiteral(" more"));
    stream->finish();
    EXPECT_TRUE(h.inserted.isEmpty());
}

TEST(AiTemplateDialog, ChineseShowsChineseNamesAndHintsAndAsksInChinese) {
    DialogHost h(false, true);
    EXPECT_EQ(h.dialog->cards()[0]->accessibleName(), aiTemplates()[0].nameZh);
    EXPECT_EQ(h.dialog->topicField()->placeholderText(), "请先选择一个模板");
    h.choose(0, 0, QString());
    h.dialog->topicField()->setText(QStringLiteral("周会"));
    EXPECT_EQ(h.dialog->topicField()->placeholderText(), aiTemplates()[0].hintZh);
    h.key(Qt::Key_Return);
    ASSERT_EQ(h.started.size(), 1u);
    EXPECT_TRUE(h.started[0].chinese);
}

// Through the template service and the job queue: only the topic goes out, wrapped as the
// template's request; closing mid-answer makes the client drop the request.
TEST(AiTemplateDialog, TheServiceSendsTheTemplatesRequestAndClosingDropsIt) {
    S::setCurrent(std::make_unique<AppLocalizationsEn>());
    test::AiStandIn server;
    server.queue(test::AiStandIn::live());
    test::AiServiceScope scope(server);
    QWidget window;
    window.resize(900, 700);
    window.show();
    auto generate = [](bool zh, const QString& id, const QString& topic) { return AiTemplateService::generate(zh, id, topic); };
    auto* dialog = new AiTemplateDialog(Qt::black, Qt::white, generate, [](const QString& id) { AiTemplateService::cancel(id); }, {});
    QPointer<ModalOverlay> overlay = showAiTemplateDialog(&window, dialog);
    dialog->selectTemplate(0);
    dialog->topicField()->setText(QStringLiteral("quarterly goals"));
    dialog->generate();
    ASSERT_TRUE(server.waitForRequests(1));
    const AiRequest expected = AiTemplateService::buildRequest(false, aiTemplates()[0].id, QStringLiteral("quarterly goals"));
    EXPECT_EQ(server.requests()[0].systemPrompt(), expected.systemPrompt);
    EXPECT_TRUE(server.requests()[0].userPrompt().contains("quarterly goals"));
    server.send(0, QStringLiteral("# Goals"));
    ASSERT_TRUE(test::settle([&] { return dialog->preview()->toPlainText() == "# Goals"; }));
    dialog->close();
    EXPECT_TRUE(server.droppedByClient(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    S::setCurrent(nullptr);
}
