// The fullscreen diagram editor over a render service whose backend the test answers: closing
// unchanged answers what it was given, edits and choices come back together only when it
// closes, the focus starts in the code field and Escape closes from there, renders use the block's
// options (one cache entry for equal choices), only the newest answer is shown, the automatic
// render waits 800 ms on the test clock and only for a recognised kind, templates, themes,
// accents and widths, and the widths of the two panes.

#include "widgets/blocks/diagram/diagram_fullscreen_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "config/s.h"
#include "core/diagram/service/diagram_render_service.h"
#include "core/diagram/diagram_templates.h"
#include "core/diagram/render_options.h"
#include "core/editor/blocks/diagram_kind.h"
#include "utils/clock.h"
#include "utils/completion.h"
#include "widgets/blocks/diagram/diagram_accent_picker.h"
#include "widgets/blocks/diagram/diagram_code_field.h"
#include "widgets/blocks/diagram/diagram_template_picker.h"

namespace skerrow::rich {
namespace {

class FakeBackend final : public diagram::DiagramRenderBackend {
public:
    QString name() const override { return QStringLiteral("fake"); }
    QCoro::Task<bool> isAvailable() override { co_return true; }
    QCoro::Task<diagram::DiagramRenderResult> render(QString code, std::optional<json::Object> options) override {
        codes << code;
        optionsJson << diagram::DiagramRenderService::optionsJson(options);
        if (hold) {
            Completion<diagram::DiagramRenderResult> reply;
            held.push_back(reply);
            co_return co_await reply;
        }
        co_return picture(code);
    }
    static diagram::DiagramRenderResult picture(const QString& code) {
        diagram::DiagramRenderResult r;
        r.svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><title>") + code +
                QStringLiteral("</title></svg>");
        r.width = 40;
        r.height = 20;
        r.backend = QStringLiteral("fake");
        return r;
    }
    bool hold = false;
    QStringList codes, optionsJson;
    std::vector<Completion<diagram::DiagramRenderResult>> held;
};

void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

DiagramFullscreenInput sampleInput() {
    DiagramFullscreenInput in;
    in.values.code = QStringLiteral("graph TD\n    A --> B");
    in.values.theme = QStringLiteral("custom");
    in.values.accentColor = QStringLiteral("#EC4899");
    in.values.renderWidth = 800;
    in.values.layout.padding = 30;
    in.language = QStringLiteral("mermaid");
    in.paperColorHex = QStringLiteral("#FFFFFF");
    in.inkColorHex = QStringLiteral("#1A1A1A");
    return in;
}

class FullscreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = std::make_shared<FakeBackend>();
        service = std::make_unique<diagram::DiagramRenderService>(diagram::DiagramRenderService::Backends{backend});
        host.resize(1006, 700);
        host.show();
        QApplication::setActiveWindow(&host);
        settle();
    }
    // Opens through run(); the answer lands in answer_ when the editor closes.
    DiagramFullscreenEditor* open(DiagramFullscreenInput input) {
        task_ = runAndKeep(std::move(input));
        settle();
        auto* editor = host.findChild<DiagramFullscreenEditor*>();
        if (editor) QApplication::setActiveWindow(editor);
        settle();
        return editor;
    }
    QCoro::Task<void> runAndKeep(DiagramFullscreenInput input) {
        answer_ = co_await DiagramFullscreenEditor::run(&host, std::move(input), service.get());
        closed_ = true;
    }
    void waitRenders() {
        for (int i = 0; i < 20 && service->pendingCount() > 0; ++i) settle();
        settle();
    }
    QAction* action(QWidget* menu, const QString& text) {
        for (QAction* a : static_cast<QMenu*>(menu)->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    ScopedLocalization language{QStringLiteral("en")};
    std::shared_ptr<FakeBackend> backend;
    std::unique_ptr<diagram::DiagramRenderService> service;
    QWidget host;
    std::optional<QCoro::Task<void>> task_;
    std::optional<DiagramFullscreenResult> answer_;
    bool closed_ = false;
};

TEST_F(FullscreenTest, ClosingUnchangedAnswersWhatItWasGivenAndRendersWithTheBlocksOptions) {
    const DiagramFullscreenInput input = sampleInput();
    DiagramFullscreenEditor* editor = open(input);
    ASSERT_TRUE(editor);
    waitRenders();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->geometry().size(), host.size()) << "the editor covers the window";
    ASSERT_EQ(backend->codes, QStringList{input.values.code});
    // The block's own options for the same values: one cache key for both.
    DiagramMeta meta;
    json::Object stored;
    stored["theme"] = json::str(QStringLiteral("custom"));
    stored["accentColor"] = json::str(QStringLiteral("#EC4899"));
    stored["layoutPadding"] = std::int64_t(30);
    meta.options = stored;
    meta.renderWidth = 800;
    const json::Object blockOptions = diagram::buildRenderOptions(meta, input.paperColorHex, input.inkColorHex, QString());
    EXPECT_EQ(backend->optionsJson, QStringList{diagram::DiagramRenderService::optionsJson(blockOptions)});
    EXPECT_TRUE(editor->currentResult() && editor->currentResult()->hasImage());
    EXPECT_FALSE(closed_) << "nothing is answered while the editor is open";
    EXPECT_TRUE(editor->codeField()->hasFocus()) << "the code field has the focus when the editor opens";
    QTest::keyClick(editor->codeField(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(closed_);
    ASSERT_TRUE(answer_.has_value());
    EXPECT_EQ(*answer_, input.values);
    EXPECT_FALSE(host.findChild<DiagramFullscreenEditor*>());
}

TEST_F(FullscreenTest, TypingEditsTheCodeAtOnceAndCtrlTabLeavesIt) {
    DiagramFullscreenEditor* editor = open(sampleInput());
    ASSERT_TRUE(editor);
    waitRenders();
    DiagramCodeField* code = editor->codeField();
    ASSERT_EQ(QApplication::focusWidget(), code) << "the focus starts in the code field";
    // Typed where the focus is, as the keyboard sends it: the caret starts at the end.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("B --> C"));
    EXPECT_EQ(code->toPlainText(), QStringLiteral("graph TD\n    A --> B\n    B --> C"));
    EXPECT_FALSE(closed_);
    QTest::keyClick(code, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(code->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), editor->templateButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    ASSERT_TRUE(closed_);
    ASSERT_TRUE(answer_);
    EXPECT_EQ(answer_->code, QStringLiteral("graph TD\n    A --> B\n    B --> C")) << "Enter kept the indentation";
}

TEST_F(FullscreenTest, ChoicesComeBackTogetherWhenItCloses) {
    DiagramFullscreenEditor* editor = open(sampleInput());
    waitRenders();
    const int before = int(backend->codes.size());
    editor->themeChip()->click();
    ASSERT_TRUE(editor->openPopup());
    ASSERT_TRUE(action(editor->openPopup(), QStringLiteral("Modern")));
    EXPECT_TRUE(action(editor->openPopup(), QStringLiteral("Custom"))->isChecked());
    action(editor->openPopup(), QStringLiteral("Modern"))->trigger();
    waitRenders();
    EXPECT_EQ(backend->codes.size(), before + 1);
    EXPECT_FALSE(backend->optionsJson.last().contains(QStringLiteral("accentColor"))) << "accent only for custom";
    editor->widthChip()->click();
    action(editor->openPopup(), QStringLiteral("800px"))->trigger();  // the current width: nothing
    waitRenders();
    EXPECT_EQ(backend->codes.size(), before + 1);
    editor->widthChip()->click();
    action(editor->openPopup(), QStringLiteral("Auto"))->trigger();
    waitRenders();
    EXPECT_EQ(backend->codes.size(), before + 2);
    EXPECT_FALSE(backend->optionsJson.last().contains(QStringLiteral("renderWidth")));
    EXPECT_TRUE(editor->widthChip()->text().startsWith(QStringLiteral("Auto")));
    editor->exitButton()->click();
    settle();
    ASSERT_TRUE(answer_);
    EXPECT_EQ(answer_->theme, QStringLiteral("modern"));
    EXPECT_EQ(answer_->accentColor, QStringLiteral("#EC4899")) << "kept; the block drops it for other themes";
    EXPECT_EQ(answer_->renderWidth, std::nullopt);
    EXPECT_EQ(answer_->layout.padding, 30) << "the layout values come back as they came in";
    EXPECT_EQ(answer_->code, sampleInput().values.code);
}

TEST_F(FullscreenTest, CustomWithoutAccentTakesTheDefaultAndOpensTheSwatches) {
    DiagramFullscreenInput input = sampleInput();
    input.values.theme = QStringLiteral("modern");
    input.values.accentColor.reset();
    DiagramFullscreenEditor* editor = open(input);
    waitRenders();
    editor->chooseTheme(QStringLiteral("custom"));
    settle();
    waitRenders();
    ASSERT_TRUE(editor->openPopup());
    EXPECT_EQ(editor->openPopup()->objectName(), QStringLiteral("diagramAccentDialog"));
    EXPECT_TRUE(backend->optionsJson.last().contains(QStringLiteral("\"accentColor\":\"#3B82F6\"")));
    const auto swatches = editor->openPopup()->findChildren<DiagramAccentSwatch*>();
    ASSERT_EQ(swatches.size(), 12);
    EXPECT_TRUE(swatches[0]->isChecked());
    QTest::keyClick(swatches[0], Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    waitRenders();
    EXPECT_TRUE(backend->optionsJson.last().contains(QStringLiteral("\"accentColor\":\"#8B5CF6\"")));
    editor->finish();
    settle();
    ASSERT_TRUE(answer_);
    EXPECT_EQ(answer_->theme, QStringLiteral("custom"));
    EXPECT_EQ(answer_->accentColor, QStringLiteral("#8B5CF6"));
}

TEST_F(FullscreenTest, CustomWidthDialogTakesOnlyWholeNumbersInRange) {
    DiagramFullscreenEditor* editor = open(sampleInput());
    waitRenders();
    editor->chooseRenderWidth(-2);
    settle();
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(editor->openPopup());
    ASSERT_TRUE(dialog);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("diagramCustomWidthField"));
    EXPECT_EQ(field->text(), QStringLiteral("800"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("400 – 4000"));
    for (const char* bad : {"399", "4001", "800.5", "abc"}) {
        field->setText(QString::fromLatin1(bad));
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        ASSERT_TRUE(dialog && dialog->isVisible()) << bad;
    }
    field->setText(QStringLiteral("4000"));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    waitRenders();
    EXPECT_TRUE(backend->optionsJson.last().contains(QStringLiteral("\"renderWidth\":4000")));
    editor->finish();
    settle();
    ASSERT_TRUE(answer_);
    EXPECT_EQ(answer_->renderWidth, 4000);
}

TEST_F(FullscreenTest, OnlyTheNewestAnswerIsShown) {
    DiagramFullscreenEditor* editor = open(sampleInput());
    waitRenders();
    backend->hold = true;
    editor->codeField()->setPlainText(QStringLiteral("graph LR\n  X --> Y"));
    editor->manualRender();
    settle();
    editor->codeField()->setPlainText(QStringLiteral("graph LR\n  X --> Z"));
    editor->manualRender();
    settle();
    ASSERT_EQ(backend->held.size(), 1U) << "the service renders one at a time";
    backend->held[0].complete(FakeBackend::picture(QStringLiteral("older")));
    settle();
    EXPECT_TRUE(editor->isRendering()) << "the older answer is dropped";
    EXPECT_FALSE(editor->currentResult()->svg->contains(QStringLiteral("older")));
    ASSERT_EQ(backend->held.size(), 2U);
    backend->held[1].complete(FakeBackend::picture(QStringLiteral("newer")));
    settle();
    EXPECT_FALSE(editor->isRendering());
    EXPECT_TRUE(editor->currentResult()->svg->contains(QStringLiteral("newer")));
    // A failure keeps the last good picture and shows its messages.
    backend->hold = false;
    editor->codeField()->setPlainText(QStringLiteral(" "));
    editor->manualRender();
    settle();
    EXPECT_FALSE(editor->currentResult().has_value()) << "an empty source clears the answer";
    EXPECT_TRUE(editor->lastGoodResult()->svg->contains(QStringLiteral("newer")));
    editor->finish();
    settle();
}

TEST_F(FullscreenTest, TheAutomaticRenderWaitsForAPauseAndAKnownKind) {
    ScopedManualClock clock;
    DiagramFullscreenEditor* editor = open(sampleInput());
    waitRenders();
    const int before = int(backend->codes.size());
    DiagramCodeField* code = editor->codeField();
    code->setFocus();
    code->moveCursor(QTextCursor::End);
    QTest::keyClick(code, Qt::Key_Return);
    QTest::keyClicks(code, QStringLiteral("B --> C"));
    EXPECT_TRUE(editor->isRenderPending());
    EXPECT_FALSE(editor->hintBar()->isHidden());
    clock->advance(799);
    waitRenders();
    EXPECT_EQ(backend->codes.size(), before);
    clock->advance(1);
    waitRenders();
    EXPECT_EQ(backend->codes.size(), before + 1);
    EXPECT_FALSE(editor->isRenderPending());
    EXPECT_TRUE(editor->hintBar()->isHidden());
    // No kind, no automatic render: only Ctrl+Enter.
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("hello"));
    clock->advance(5000);
    waitRenders();
    EXPECT_EQ(backend->codes.size(), before + 1);
    EXPECT_TRUE(editor->isRenderPending());
    QTest::keyClick(code, Qt::Key_Return, Qt::ControlModifier);
    waitRenders();
    EXPECT_EQ(backend->codes.last(), QStringLiteral("hello"));
    editor->finish();
    settle();
}

TEST_F(FullscreenTest, ATemplateReplacesTheSourceAndRendersOnce) {
    ScopedManualClock clock;
    DiagramFullscreenEditor* editor = open(sampleInput());
    waitRenders();
    const int before = int(backend->codes.size());
    editor->templateButton()->click();
    auto* picker = editor->findChild<DiagramTemplatePicker*>();
    ASSERT_TRUE(picker);
    backend->hold = true;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    // Clean while its render is still under way: no hint bar.
    EXPECT_FALSE(editor->isRenderPending());
    EXPECT_TRUE(editor->hintBar()->isHidden());
    ASSERT_EQ(backend->held.size(), 1U);
    backend->held[0].complete(FakeBackend::picture(QStringLiteral("lr")));
    backend->hold = false;
    settle();
    waitRenders();
    const QString lr = diagram::diagramTemplateById(QStringLiteral("flowchart_lr"))->code;
    EXPECT_EQ(editor->codeField()->toPlainText(), lr);
    EXPECT_FALSE(editor->isRenderPending());
    ASSERT_EQ(backend->codes.size(), before + 1);
    EXPECT_EQ(backend->codes.last(), lr);
    clock->advance(1000);
    waitRenders();
    EXPECT_EQ(backend->codes.size(), before + 1) << "the timer the load started finds the code clean";
    editor->finish();
    settle();
    ASSERT_TRUE(answer_);
    EXPECT_EQ(answer_->code, lr);
}

TEST_F(FullscreenTest, PaneWidths) {
    const std::tuple<int, double, int> table[] = {
        {405, 0.5, 200}, {1006, 0.5, 500}, {1006, 0.1, 200}, {1006, 0.9, 800}, {1006, 0.3, 300},
    };
    for (const auto& [body, ratio, code] : table) EXPECT_EQ(DiagramFullscreenEditor::codePaneWidthFor(body, ratio), code);
    DiagramFullscreenEditor* editor = open(sampleInput());
    waitRenders();
    EXPECT_EQ(editor->codePaneWidth(), 500);
    QTest::mousePress(editor->divider(), Qt::LeftButton, {}, QPoint(3, 100));
    QTest::mouseMove(editor->divider(), QPoint(103, 100));
    QTest::mouseRelease(editor->divider(), Qt::LeftButton, {}, QPoint(103, 100));
    EXPECT_NEAR(editor->splitRatio(), 0.6, 0.001);
    EXPECT_EQ(editor->codePaneWidth(), 600);
    editor->dragDivider(5000);
    EXPECT_DOUBLE_EQ(editor->splitRatio(), 0.8);
    editor->dragDivider(-5000);
    EXPECT_DOUBLE_EQ(editor->splitRatio(), 0.2);
    EXPECT_EQ(editor->codePaneWidth(), 200);
    editor->finish();
    settle();
}

}  // namespace
}  // namespace skerrow::rich
