// The diagram block on a real editor with a render service over a test backend whose answers
// wait until the test lets them go: the builder's reads, view states with commit and revert,
// renders (only the newest answer shown), cards, the block menu's actions, drags, options and
// the tools' hooks, and the pane's last flush taking code typed and not yet committed.

#include "config/s.h"
#include "core/diagram/service/diagram_render_service.h"
#include "core/editor/blocks/block_keys.h"
#include "core/editor/blocks/json_variant.h"
#include "core/editor/blocks/diagram_kind.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "quiet_dialogs.h"
#include "utils/json.h"
#include "widgets/blocks/diagram/diagram_builder.h"
#include "widgets/blocks/diagram/diagram_picture_view.h"
#include "widgets/blocks/diagram/diagram_surface.h"
#include "widgets/common/edge_resize_handle.h"
#include "widgets/rich_doc_editor/editor_body.h"
#include "widgets/rich_doc_editor/editor_toast.h"
#include "widgets/rich_doc_editor/embedded_blocks.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;

namespace {

constexpr QChar kZw(0x200B);

QByteArray pngOf(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Gate : public QObject {
    Q_OBJECT
public:
    void open() {
        opened_ = true;
        emit opened();
    }
    bool isOpen() const { return opened_; }
signals:
    void opened();

private:
    bool opened_ = false;
};

// "graph..." answers a 400 × 200 PNG, "svg..." SVG only, "none..." the renderers' own failure,
// anything else a parse error naming the source. While held, each answer waits for its gate.
class TestBackend final : public diagram::DiagramRenderBackend {
public:
    QString name() const override { return QStringLiteral("test"); }
    QCoro::Task<bool> isAvailable() override { co_return true; }
    QCoro::Task<diagram::DiagramRenderResult> render(QString code, std::optional<json::Object> options) override {
        codes << code;
        optionsSeen << (options ? json::write(*options) : QString());
        if (hold) {
            auto gate = std::make_shared<Gate>();
            gates.push_back(gate);
            if (!gate->isOpen()) co_await qCoro(gate.get(), &Gate::opened);
        }
        diagram::DiagramRenderResult r;
        r.backend = name();
        if (code.startsWith(QLatin1String("graph"))) {
            r.png = pngOf(800, 400);
            r.width = 400;
            r.height = 200;
            r.scale = 2;
        } else if (code.startsWith(QLatin1String("svg"))) {
            r.svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"/>");
        } else if (code.startsWith(QLatin1String("none"))) {
            r.diagnostics << diagram::DiagramDiagnostic::error(QStringLiteral("All diagram backends failed"))
                          << diagram::DiagramDiagnostic::info(QStringLiteral("Attempt 1: mmdc not found"));
        } else {
            r.diagnostics << diagram::DiagramDiagnostic::error(QStringLiteral("Parse error: ") + code);
        }
        co_return r;
    }
    QStringList codes;
    QStringList optionsSeen;
    bool hold = false;
    std::vector<std::shared_ptr<Gate>> gates;
};

json::Object diagramBlock(const QString& id, const QString& code, json::Object attrs = {}) {
    attrs["language"] = "mermaid";
    return block(id, QStringLiteral("diagram"), code, attrs);
}

class Dialogs final : public skerrow::test::QuietDialogs {
public:
    std::deque<bool> confirms;
    std::deque<std::optional<QString>> texts;
    std::deque<std::optional<QString>> savePaths;
    int textAsks = 0;
    QStringList saveExtensions;
    QCoro::Task<bool> confirm(QWidget*, Question) override {
        const bool a = !confirms.empty() && confirms.front();
        if (!confirms.empty()) confirms.pop_front();
        co_return a;
    }
    QCoro::Task<std::optional<QString>> askText(QWidget*, TextRequest) override {
        ++textAsks;
        std::optional<QString> a;
        if (!texts.empty()) {
            a = texts.front();
            texts.pop_front();
        }
        co_return a;
    }
    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget*, QString, QString, QStringList extensions) override {
        saveExtensions = extensions;
        std::optional<QString> a;
        if (!savePaths.empty()) {
            a = savePaths.front();
            savePaths.pop_front();
        }
        co_return a;
    }
    QStringList saveStarts;  // the folder each save chooser opened in
    QCoro::Task<std::optional<QString>> pickSaveFileIn(QWidget* host, QString title, QString proposed,
                                                       QStringList extensions, QString start) override {
        saveStarts << start;
        co_return co_await pickSaveFile(host, title, proposed, extensions);
    }
};

struct English {
    ScopedLocalization l10n{QStringLiteral("en")};
};

// Made before the editor, which renders through it from its first build.
struct Renderer {
    std::shared_ptr<TestBackend> backend = std::make_shared<TestBackend>();
    diagram::DiagramRenderService service{{backend}};
};

struct Rig : English, Renderer, BlocksRig {
    // withQuestions false: a host that hands the editor no questions.
    explicit Rig(std::vector<json::Object> blocks, bool withQuestions = true)
        : BlocksRig(blocks, [this, withQuestions](RichDocEditorConfig& c) {
              c.diagramService = &service;
              if (!withQuestions) c.questions = nullptr;
          }) {
        DialogService::install(&dialogs);
        settle();
    }
    ~Rig() {
        DialogService::install(nullptr);
        setDiagramSurfaceHooks({});
    }
    DiagramSurface* surface(const QString& id = QStringLiteral("d")) {
        auto* c = component<DiagramBlockComponent>(id);
        return c ? c->surface() : nullptr;
    }
    void settle() {
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        editor->flushAfterFrame();
        QApplication::processEvents();
    }
    kit::NodePtr node(const QString& id = QStringLiteral("d")) { return editor->document().nodeById(id); }
    QString stored(const QString& id = QStringLiteral("d")) { return node(id)->text()->text(); }
    json::Object options(const QString& id = QStringLiteral("d")) {
        return objectFromVariant(node(id)->metadataValue(key::diagramOptions)).value_or(json::Object());
    }
    void type(DiagramSurface* s, const QString& text) {
        s->codeField()->setFocus();
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(s->codeField(), Qt::Key_Return);
            QTest::keyClicks(s->codeField(), lines[i]);
        }
        settle();
    }
    Dialogs dialogs;
};

}  // namespace

// ---- the builder's reads -------------------------------------------------------------------------

TEST(DiagramBuilder, ReadsClampAndRefuse) {
    struct Case {
        const char* what;
        QVariantMap meta;
        std::function<void(const DiagramBlockValues&)> check;
    };
    auto options = [](const char* text) { return QVariant::fromValue(json::Value(json::parseObject(QString::fromLatin1(text)))); };
    const std::vector<Case> cases = {
        {"nothing stored", {}, [](const DiagramBlockValues& v) {
             EXPECT_EQ(v.theme, QStringLiteral("pastel"));  // the default
             EXPECT_EQ(v.language, QStringLiteral("mermaid"));
             EXPECT_EQ(v.align, QStringLiteral("center"));
             EXPECT_FALSE(v.displayWidth || v.renderWidth || v.accentColor || v.layout.fontSize);
         }},
        {"non-finite numbers", {{key::diagramWidth, std::nan("")}, {key::diagramRenderWidth, INFINITY}}, [](const DiagramBlockValues& v) {
             EXPECT_FALSE(v.displayWidth);
             EXPECT_FALSE(v.renderWidth);
         }},
        {"widths clamped", {{key::diagramWidth, 30.0}, {key::diagramRenderWidth, 90000.0}}, [](const DiagramBlockValues& v) {
             EXPECT_EQ(v.displayWidth, 80.0);
             EXPECT_EQ(v.renderWidth, 4000);
         }},
        {"widths in range", {{key::diagramWidth, 300}, {key::diagramRenderWidth, 800.0}}, [](const DiagramBlockValues& v) {
             EXPECT_EQ(v.displayWidth, 300.0);
             EXPECT_EQ(v.renderWidth, 800);
         }},
        {"a width as text", {{key::diagramWidth, QStringLiteral("300")}}, [](const DiagramBlockValues& v) { EXPECT_FALSE(v.displayWidth); }},
        {"layout clamped and truncated",
         {{key::diagramOptions, options(R"({"theme":"custom","layoutFontSize":3,"layoutNodeSpacing":500,"layoutRankSpacing":40.9,"layoutPadding":"x"})")}},
         [](const DiagramBlockValues& v) {
             EXPECT_EQ(v.theme, QStringLiteral("custom"));
             EXPECT_EQ(v.layout.fontSize, 10);
             EXPECT_EQ(v.layout.nodeSpacing, 120);
             EXPECT_EQ(v.layout.rankSpacing, 40);
             EXPECT_FALSE(v.layout.padding);
         }},
        {"short accent widened", {{key::diagramOptions, options(R"({"theme":"custom","accentColor":"#a1f"})")}},
         [](const DiagramBlockValues& v) { EXPECT_EQ(v.accentColor, QStringLiteral("#AA11FF")); }},
        {"accent by name refused", {{key::diagramOptions, options(R"({"theme":"custom","accentColor":"red"})")}},
         [](const DiagramBlockValues& v) { EXPECT_FALSE(v.accentColor); }},
        {"accent with alpha refused", {{key::diagramOptions, options(R"({"accentColor":"#ff3B82F6"})")}},
         [](const DiagramBlockValues& v) { EXPECT_FALSE(v.accentColor); }},
        {"unknown alignment", {{key::diagramAlign, QStringLiteral("justify")}},
         [](const DiagramBlockValues& v) { EXPECT_EQ(v.align, QStringLiteral("center")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap meta = DiagramMeta{}.metadata();
        for (auto it = c.meta.cbegin(); it != c.meta.cend(); ++it) meta.insert(it.key(), it.value());
        const kit::NodePtr node = kit::ParagraphNode::create(QStringLiteral("d"), kit::AttributedText(QStringLiteral("graph TD")), meta);
        c.check(DiagramBlockValues::read(*node, QStringLiteral("pastel")));
    }
}

TEST(DiagramBuilder, ClaimsOnlyTheDiagramKind) {
    DiagramBlockBuilder builder(nullptr);
    const kit::NodePtr marked = kit::ParagraphNode::create(QStringLiteral("a"), kit::AttributedText(QStringLiteral("x")),
                                                           QVariantMap{{key::qvBlockType, QStringLiteral("diagram")}});
    EXPECT_FALSE(isDiagramBlockNode(*marked));
    const kit::NodePtr real = kit::ParagraphNode::create(QStringLiteral("b"), kit::AttributedText(QStringLiteral("x")), DiagramMeta{}.metadata());
    EXPECT_TRUE(isDiagramBlockNode(*real));
}

// ---- view states, commit and revert ----------------------------------------------------------------

TEST(DiagramSurface, EditingCommitsOnceOnAPressOutsideAndEscapeReverts) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD\n  A-->B")), block(QStringLiteral("p"), QStringLiteral("paragraph"), QStringLiteral("after"))});
    DiagramSurface* s = rig.surface();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->viewState(), DiagramViewState::preview);
    QTest::mouseDClick(s, Qt::LeftButton, Qt::NoModifier, s->rect().center());
    rig.settle();
    EXPECT_EQ(s->viewState(), DiagramViewState::split);
    EXPECT_TRUE(rig.editor->editorCaretSuppressed());
    rig.type(s, QStringLiteral("\nB-->C"));  // Enter keeps the line's indentation
    EXPECT_TRUE(s->codeDirty());
    EXPECT_EQ(rig.stored(), QStringLiteral("graph TD\n  A-->B"));  // typing writes nothing
    // Split -> edit -> split writes nothing either.
    s->switchState(DiagramViewState::edit);
    s->switchState(DiagramViewState::split);
    EXPECT_EQ(rig.stored(), QStringLiteral("graph TD\n  A-->B"));
    rig.click(QStringLiteral("p"), QPointF(20, 10));
    rig.settle();
    s = rig.surface();
    EXPECT_EQ(s->viewState(), DiagramViewState::preview);
    EXPECT_EQ(rig.stored(), QStringLiteral("graph TD\n  A-->B\n  B-->C"));
    EXPECT_FALSE(rig.editor->editorCaretSuppressed());

    // Escape puts back the code from when editing began, in the field and the node.
    s->switchState(DiagramViewState::split);
    rig.settle();
    rig.type(s, QStringLiteral("\n  oops"));
    QTest::keyClick(s->codeField(), Qt::Key_Escape);
    rig.settle();
    s = rig.surface();
    EXPECT_EQ(s->viewState(), DiagramViewState::preview);
    EXPECT_EQ(s->codeText(), QStringLiteral("graph TD\n  A-->B\n  B-->C"));
    EXPECT_EQ(rig.stored(), QStringLiteral("graph TD\n  A-->B\n  B-->C"));
}

TEST(DiagramSurface, FocusMovingIntoTheDocumentEndsEditing) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    DiagramSurface* s = rig.surface();
    s->switchState(DiagramViewState::split);
    rig.settle();
    rig.type(s, QStringLiteral("\n  X-->Y"));
    // A tool the block opened inside the document (the accent picker's hex field) is the
    // block's own: the focus going there keeps the editing.
    auto* tool = new QFrame(&rig.editor->view());
    tool->setProperty(kDiagramToolProperty, true);
    auto* hex = new QLineEdit(tool);
    tool->show();
    hex->setFocus(Qt::MouseFocusReason);
    rig.settle();
    EXPECT_EQ(rig.surface()->viewState(), DiagramViewState::split);
    s->codeField()->setFocus(Qt::MouseFocusReason);
    rig.settle();
    delete tool;
    rig.editor->view().setFocus(Qt::TabFocusReason);
    rig.settle();
    EXPECT_EQ(rig.surface()->viewState(), DiagramViewState::preview);
    EXPECT_EQ(rig.stored(), QStringLiteral("graph TD\n  X-->Y"));
}

TEST(DiagramSurface, CommitWaitsForTheInputMethod) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    DiagramSurface* s = rig.surface();
    s->switchState(DiagramViewState::split);
    rig.settle();
    rig.type(s, QStringLiteral(" "));
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(s->codeField(), &composing);
    s->switchState(DiagramViewState::preview);
    rig.settle();
    EXPECT_EQ(s->viewState(), DiagramViewState::preview);
    EXPECT_EQ(rig.stored(), QStringLiteral("graph TD"));  // nothing while composing
    EXPECT_TRUE(s->codeDirty());
    QInputMethodEvent done;
    done.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(s->codeField(), &done);
    rig.settle();
    EXPECT_EQ(rig.stored(), QStringLiteral("graph TD 你"));
}

TEST(DiagramSurface, EmptyBlockShowsThePlaceholderAndRendersNothing) {
    Rig rig({diagramBlock(QStringLiteral("d"), QString(kZw))});
    DiagramSurface* s = rig.surface();
    EXPECT_TRUE(rig.backend->codes.isEmpty());
    EXPECT_FALSE(s->result());
    EXPECT_EQ(s->accessibleName(), QStringLiteral("Click to add diagram"));
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, s->rect().center());
    rig.settle();
    EXPECT_EQ(s->viewState(), DiagramViewState::split);
    EXPECT_EQ(s->codeField()->toPlainText(), QString());
}

// ---- rendering --------------------------------------------------------------------------------------

TEST(DiagramSurface, OnlyTheNewerOfTwoRendersIsShown) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    DiagramSurface* s = rig.surface();
    ASSERT_TRUE(s->lastGoodResult());
    rig.backend->hold = true;
    s->switchState(DiagramViewState::split);
    rig.settle();
    s->codeField()->setPlainText(QStringLiteral("first"));
    s->manualRender();
    rig.settle();
    s->codeField()->setPlainText(QStringLiteral("second"));
    s->manualRender();
    rig.settle();
    ASSERT_EQ(rig.backend->gates.size(), 1u);  // the service renders one at a time
    rig.backend->gates[0]->open();
    rig.settle();
    EXPECT_TRUE(s->isRendering());
    EXPECT_FALSE(s->result() && s->result()->hasErrors() &&
                 s->result()->diagnostics.front().message.endsWith(QLatin1String("first")));
    ASSERT_EQ(rig.backend->gates.size(), 2u);
    rig.backend->gates[1]->open();
    rig.settle();
    ASSERT_TRUE(s->result());
    EXPECT_EQ(s->result()->diagnostics.front().message, QStringLiteral("Parse error: second"));
    EXPECT_FALSE(s->isRendering());
    EXPECT_TRUE(s->errorBar()->isVisible());
    // The picture stays the last good one.
    ASSERT_TRUE(s->lastGoodResult());
    EXPECT_TRUE(s->lastGoodResult()->png);
}

TEST(DiagramSurface, TypingAKnownKindRendersAfterThePauseOtherTextWaits) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    DiagramSurface* s = rig.surface();
    s->switchState(DiagramViewState::split);
    rig.settle();
    const int before = rig.backend->codes.size();
    rig.type(s, QStringLiteral("\n  A-->B"));
    rig.clock->advance(799);
    rig.settle();
    EXPECT_EQ(rig.backend->codes.size(), before);
    rig.clock->advance(1);
    rig.settle();
    EXPECT_EQ(rig.backend->codes.size(), before + 1);
    EXPECT_EQ(rig.backend->codes.last(), QStringLiteral("graph TD\n  A-->B"));

    s->codeField()->setPlainText(QStringLiteral("---\ntitle: x\n---"));
    rig.settle();
    rig.clock->advance(2000);
    rig.settle();
    EXPECT_EQ(rig.backend->codes.size(), before + 1);
    EXPECT_TRUE(s->renderPending());
    EXPECT_TRUE(s->pendingBar()->isVisible());
    QTest::keyClick(s->codeField(), Qt::Key_Return, Qt::ControlModifier);
    rig.settle();
    EXPECT_EQ(rig.backend->codes.size(), before + 2);
    EXPECT_FALSE(s->pendingBar()->isVisible());
}

TEST(DiagramSurface, APaperChangeRendersOnceMore) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    const int before = rig.backend->codes.size();
    RichDocEditorConfig c = rig.editor->configuration();
    c.paperColorHex = QStringLiteral("#202020");
    rig.editor->setConfiguration(c);
    rig.settle();
    rig.settle();
    EXPECT_EQ(rig.backend->codes.size(), before + 1);
    EXPECT_TRUE(rig.backend->optionsSeen.last().contains(QLatin1String("\"paperColor\":\"#202020\"")));
    // A rebuild without a change of look asks for nothing.
    rig.editor->view().refreshBlock(QStringLiteral("d"));
    rig.settle();
    EXPECT_EQ(rig.backend->codes.size(), before + 1);
}

// ---- cards ---------------------------------------------------------------------------------------------

TEST(DiagramSurface, CardChoice) {
    struct Case {
        const char* message;
        bool guidance;
    };
    for (const Case& c : {Case{"All diagram backends failed", true}, Case{"MMDC NOT FOUND", true}, Case{"Process error: 1", true},
                          Case{"Parse error on line 2", false}, Case{"WebView render timed out after 15s", false}}) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(DiagramSurface::isBackendInitFailure(QString::fromLatin1(c.message)), c.guidance);
    }
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("none here")), diagramBlock(QStringLiteral("e"), QStringLiteral("bad source")),
             diagramBlock(QStringLiteral("f"), QStringLiteral("graph TD"))});
    DiagramSurface* none = rig.surface(QStringLiteral("d"));
    ASSERT_TRUE(none->errorCard());
    EXPECT_TRUE(none->cardIsGuidance());
    // "Attempt" in the diagnostics adds the box with every line, levels named.
    auto* debug = none->errorCard()->findChild<QLabel*>(QStringLiteral("diagramDiagnostics"));
    ASSERT_TRUE(debug);
    EXPECT_EQ(debug->text(), QStringLiteral("[error] All diagram backends failed\n[info] Attempt 1: mmdc not found"));
    DiagramSurface* bad = rig.surface(QStringLiteral("e"));
    ASSERT_TRUE(bad->errorCard());
    EXPECT_FALSE(bad->cardIsGuidance());
    EXPECT_EQ(bad->errorCard()->accessibleName(), QStringLiteral("Parse error: bad source"));
    EXPECT_FALSE(rig.surface(QStringLiteral("f"))->errorCard());
}

// The pointer over an error card: hiding a card under the pointer sends the surface an enter, and
// a hover that made the card again hid it again, until the program ran out of stack. A hover keeps
// the card that says the same; expanding a long message makes the expanded one.
TEST(DiagramSurface, AHoverKeepsTheErrorCardAndOnlyAChangeRemakesIt) {
    const QString longSource = QStringLiteral("bad ") + QString(140, QLatin1Char('x'));
    Rig rig({diagramBlock(QStringLiteral("e"), longSource)});
    DiagramSurface* s = rig.surface(QStringLiteral("e"));
    QPointer<QWidget> card = s->errorCard();
    ASSERT_TRUE(card);
    const QPointF inside(s->width() / 2.0, 10);
    for (int i = 0; i < 3; ++i) {  // repeated enters, as a child hidden under the pointer sends them
        QEnterEvent enter(inside, inside, s->mapToGlobal(inside));
        QApplication::sendEvent(s, &enter);
    }
    QApplication::processEvents();
    EXPECT_TRUE(s->hovering());
    EXPECT_EQ(s->errorCard(), card.data());
    EXPECT_TRUE(card && card->isVisibleTo(s));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(s, &leave);
    EXPECT_FALSE(s->hovering());
    EXPECT_EQ(s->errorCard(), card.data());
    // A tap on the long message expands it: a new card, whose chevron points up.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    EXPECT_TRUE(s->errorExpanded());
    ASSERT_TRUE(s->errorCard());
    EXPECT_NE(s->errorCard(), card.data());
    const auto labels = s->errorCard()->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* l) { return l->text() == QStringLiteral("⌃"); }));
}

// ---- the block menu -------------------------------------------------------------------------------------

TEST(DiagramMenu, OffersImagesOnlyWhenThereIsOneAndActs) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD")), diagramBlock(QStringLiteral("e"), QStringLiteral("bad"))});
    auto ids = [](const std::vector<BlockMenuItem>& items) {
        QStringList out;
        for (const BlockMenuItem& i : items)
            if (!i.divider) out << i.id;
        return out;
    };
    EXPECT_EQ(ids(rig.surface(QStringLiteral("e"))->menuItems()),
              (QStringList{"edit", "align_left", "align_center", "align_right", "copy_code", "duplicate", "delete"}));
    DiagramSurface* s = rig.surface();
    EXPECT_EQ(ids(s->menuItems()), (QStringList{"edit", "copy_image", "save_as", "align_left", "align_center", "align_right",
                                                "copy_code", "duplicate", "delete"}));
    for (const BlockMenuItem& i : s->menuItems()) {
        if (i.id == QLatin1String("align_center")) {
            EXPECT_EQ(i.trailing, QStringLiteral("✓"));
        }
    }

    waitForTask(s->runMenuAction(QStringLiteral("align_right")));
    rig.settle();
    EXPECT_EQ(rig.node()->metadataValue(key::diagramAlign).toString(), QStringLiteral("right"));

    waitForTask(rig.surface()->runMenuAction(QStringLiteral("copy_image")));
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(800, 400));
    waitForTask(rig.surface()->runMenuAction(QStringLiteral("copy_code")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("graph TD"));

    const int nodes = rig.editor->document().nodeCount();
    waitForTask(rig.surface()->runMenuAction(QStringLiteral("duplicate")));
    rig.settle();
    EXPECT_EQ(rig.editor->document().nodeCount(), nodes + 1);
    EXPECT_TRUE(isDiagramBlockNode(*rig.editor->document().nodeAt(rig.editor->document().indexOf(QStringLiteral("d")) + 1)));

    rig.dialogs.confirms = {false};
    waitForTask(rig.surface()->runMenuAction(QStringLiteral("delete")));
    rig.settle();
    EXPECT_TRUE(rig.node());
    rig.dialogs.confirms = {true};
    waitForTask(rig.surface()->runMenuAction(QStringLiteral("delete")));
    rig.settle();
    EXPECT_FALSE(rig.node());
}

// Without the host's questions nothing is deleted, saved or resized on a question's answer,
// even with a dialog service in force that would answer yes.
TEST(DiagramMenu, AHostWithoutQuestionsGetsEveryQuestionAnsweredNo) {
    QTemporaryDir dir;
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))}, false);
    rig.dialogs.confirms = {true, true};
    rig.dialogs.savePaths = {dir.filePath(QStringLiteral("p.png"))};
    rig.dialogs.texts = {QStringLiteral("900")};
    waitForTask(rig.surface()->runMenuAction(QStringLiteral("delete")));
    rig.settle();
    EXPECT_TRUE(rig.node());
    waitForTask(rig.surface()->runMenuAction(QStringLiteral("save_as")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("p.png"))));
    waitForTask(rig.surface()->askCustomWidth());
    EXPECT_EQ(rig.dialogs.textAsks, 0);
    EXPECT_EQ(rig.dialogs.confirms.size(), 2u);
}

TEST(DiagramMenu, SaveAsWritesWhatItSaysAndReportsFailures) {
    QTemporaryDir dir;
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("svg only")), diagramBlock(QStringLiteral("e"), QStringLiteral("graph TD"))});
    DiagramSurface* svg = rig.surface();
    ASSERT_TRUE(svg->lastGoodResult());
    // An SVG-only picture under a name that does not end in ".svg" is written as SVG.
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    rig.dialogs.savePaths = {path};
    waitForTask(svg->runMenuAction(QStringLiteral("save_as")));
    EXPECT_EQ(rig.dialogs.saveExtensions, QStringList{QStringLiteral("svg")});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("<svg"));
    EXPECT_EQ(EditorToast::current(rig.editor.get()), QStringLiteral("Saved to: ") + path);

    DiagramSurface* png = rig.surface(QStringLiteral("e"));
    const QString pngPath = dir.filePath(QStringLiteral("p.png"));
    rig.dialogs.savePaths = {pngPath};
    waitForTask(png->runMenuAction(QStringLiteral("save_as")));
    QFile p(pngPath);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    EXPECT_TRUE(p.readAll().startsWith("\x89PNG"));

    // A folder that is not there: nothing written, and it says so.
    const QString nowhere = dir.filePath(QStringLiteral("missing/p.png"));
    rig.dialogs.savePaths = {nowhere};
    waitForTask(png->runMenuAction(QStringLiteral("save_as")));
    EXPECT_FALSE(QFile::exists(nowhere));
    EXPECT_TRUE(EditorToast::current(rig.editor.get()).startsWith(QLatin1String("Could not save: ")));
}

// Save As opens where the previous diagram went, kept through a cancel.
TEST(DiagramMenu, SaveAsOpensWhereTheLastDiagramWent) {
    QTemporaryDir first;
    QTemporaryDir second;
    const auto absolute = [](const QString& f) { return QDir(f).absolutePath(); };
    Rig rig({diagramBlock(QStringLiteral("e"), QStringLiteral("graph TD"))});
    DiagramSurface* s = rig.surface(QStringLiteral("e"));
    rig.dialogs.savePaths = {first.filePath(QStringLiteral("a.png")), std::nullopt, second.filePath(QStringLiteral("b.png")),
                             std::nullopt};
    for (int i = 0; i < 4; ++i) waitForTask(s->runMenuAction(QStringLiteral("save_as")));
    EXPECT_TRUE(QFile::exists(second.filePath(QStringLiteral("b.png"))));
    ASSERT_EQ(rig.dialogs.saveStarts.size(), 4);
    EXPECT_FALSE(rig.dialogs.saveStarts[0].isEmpty());
    EXPECT_EQ(absolute(rig.dialogs.saveStarts[1]), absolute(first.path()));
    EXPECT_EQ(absolute(rig.dialogs.saveStarts[2]), absolute(first.path())) << "a cancelled chooser moved the folder";
    EXPECT_EQ(absolute(rig.dialogs.saveStarts[3]), absolute(second.path()));
}

TEST(DiagramMenu, MenuKeyAndRightClickOpenTheBlockMenu) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD")), block(QStringLiteral("p"), QStringLiteral("paragraph"), QStringLiteral("x"))});
    EXPECT_EQ(rig.editor->embeddedBlocks().registeredMenus(), 1);
    rig.editor->composer().setSelection(kit::DocumentSelection::collapsed(kit::DocumentPosition::text(QStringLiteral("d"), 0)),
                                        kit::SelectionChangeType::placeCaret, kit::SelectionChangeReason::userInteraction);
    rig.editor->view().setFocus();
    rig.settle();
    // What the window makes of the Menu key.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(10, 10), rig.editor->view().mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&rig.editor->view(), &menuKey);
    rig.settle();
    DiagramSurface* s = rig.surface();
    ASSERT_TRUE(s->openMenu());
    EXPECT_TRUE(s->openMenu()->entryWidget(QStringLiteral("edit")));
    s->openMenu()->closeWith(std::nullopt);
    rig.settle();

    QTest::mousePress(s, Qt::RightButton, Qt::NoModifier, s->rect().center());
    EXPECT_TRUE(skipNextEditorTap());
    QTest::mouseRelease(s, Qt::RightButton, Qt::NoModifier, s->rect().center());
    rig.settle();
    ASSERT_TRUE(s->openMenu());
    s->openMenu()->closeWith(QStringLiteral("edit"));
    rig.settle();
    EXPECT_EQ(rig.surface()->viewState(), DiagramViewState::split);
    skipNextEditorTap() = false;
}

// ---- drags and the wheel --------------------------------------------------------------------------------

TEST(DiagramSurface, WidthDragStartsFromTheShownWidthAndClamps) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    DiagramSurface* s = rig.surface();
    QTest::mouseMove(s, s->rect().center());
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(s, &enter);
    rig.settle();
    EdgeResizeHandle* h = s->widthHandle();
    ASSERT_TRUE(h->isVisible());
    EXPECT_EQ(s->previewPictureRect().width(), 400);
    const QPoint at = h->rect().center();
    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(50, 0)), h->mapToGlobal(QPointF(at + QPoint(50, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h, &move);
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, at + QPoint(50, 0));
    rig.settle();
    EXPECT_EQ(rig.node()->metadataValue(key::diagramWidth).toDouble(), 450.0);
    s = rig.surface();
    QTest::mousePress(s->widthHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent left(QEvent::MouseMove, QPointF(at - QPoint(900, 0)), s->widthHandle()->mapToGlobal(QPointF(at - QPoint(900, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s->widthHandle(), &left);
    QTest::mouseRelease(s->widthHandle(), Qt::LeftButton, Qt::NoModifier, at);
    rig.settle();
    EXPECT_EQ(rig.node()->metadataValue(key::diagramWidth).toDouble(), 80.0);
    // "Reset Size" takes the width and the scale back.
    waitForTask(rig.surface()->runMenuAction(QStringLiteral("reset_size")));
    rig.settle();
    EXPECT_FALSE(rig.node()->metadataValue(key::diagramWidth).isValid());
}

TEST(DiagramSurface, CtrlWheelScalesThePreviewWithinLimits) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    DiagramSurface* s = rig.surface();
    const int heightBefore = s->heightForWidth(s->width());
    auto wheel = [&](int dy) {
        QWheelEvent e(QPointF(20, 20), s->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, dy), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(s, &e);
    };
    for (int i = 0; i < 40; ++i) wheel(120);
    EXPECT_DOUBLE_EQ(s->previewScale(), 4.0);
    for (int i = 0; i < 40; ++i) wheel(-120);
    EXPECT_DOUBLE_EQ(s->previewScale(), 0.25);
    EXPECT_EQ(s->heightForWidth(s->width()), heightBefore);
}

TEST(DiagramSurface, HeightGripAndCodeFontSize) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    DiagramSurface* s = rig.surface();
    s->switchState(DiagramViewState::edit);
    rig.settle();
    QWidget* grip = s->heightGrip();
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, QPoint(10, 3));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 1003), grip->mapToGlobal(QPointF(10, 1003)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, QPoint(10, 1003));
    EXPECT_EQ(s->manualEditorHeight(), 600.0);
    for (int i = 0; i < 60; ++i) QTest::keyClick(s->codeField(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(s->codeFontSize(), 60);
    QTest::keyClick(s->codeField(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(s->codeFontSize(), 13);
}

// ---- options ---------------------------------------------------------------------------------------------

TEST(DiagramOptions, ThemeAccentLayoutAndWidthAreStored) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"),
                     json::parseObject(QStringLiteral(R"({"options":{"theme":"custom","accentColor":"#EC4899","layoutPadding":30}})")))});
    int pickerOpens = 0;
    DiagramSurfaceHooks hooks;
    hooks.openAccentPicker = [&](QWidget*, DiagramAccentRequest request, DiagramSurfaceHooks::AccentCallbacks) {
        ++pickerOpens;
        EXPECT_EQ(request.currentHex, QStringLiteral("#EC4899"));
        EXPECT_EQ(request.kind, QStringLiteral("flowchart"));
        EXPECT_EQ(request.layout.padding, 30);
    };
    setDiagramSurfaceHooks(hooks);
    DiagramSurface* s = rig.surface();
    s->switchState(DiagramViewState::split);
    rig.settle();
    // A press on the chip opens the theme menu and keeps the block editing.
    QTest::mouseClick(s->themeChip(), Qt::LeftButton, Qt::NoModifier, s->themeChip()->rect().center());
    rig.settle();
    EXPECT_EQ(s->viewState(), DiagramViewState::split);
    auto* menu = s->findChild<QMenu*>(QStringLiteral("diagramThemeMenu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
    rig.settle();
    s->chooseTheme(QStringLiteral("minimal"));
    rig.settle();
    EXPECT_EQ(json::write(rig.options()), QStringLiteral(R"({"theme":"minimal"})"));
    // The block keeps its accent and layout: the render options do not.
    const json::Object ro = rig.surface()->renderOptions();
    EXPECT_FALSE(ro.contains("accentColor") || ro.contains("layoutPadding"));
    rig.surface()->chooseTheme(QStringLiteral("custom"));
    rig.settle();
    EXPECT_EQ(json::write(rig.options()), QStringLiteral(R"({"theme":"custom","accentColor":"#EC4899","layoutPadding":30})"));
    EXPECT_EQ(pickerOpens, 1);  // after the frame

    rig.surface()->applyAccentColor(QStringLiteral("#14b8a6"));
    rig.surface()->applyLayoutValue(QStringLiteral("layoutFontSize"), 18);
    rig.surface()->applyAccentColor(QStringLiteral("teal"));  // refused
    rig.settle();
    EXPECT_EQ(json::write(rig.options()),
              QStringLiteral(R"({"theme":"custom","accentColor":"#14B8A6","layoutPadding":30,"layoutFontSize":18})"));
    EXPECT_TRUE(rig.backend->optionsSeen.last().contains(QLatin1String("\"layoutFontSize\":18")));

    rig.surface()->chooseRenderWidth(-1);  // Auto while Auto: nothing
    rig.settle();
    EXPECT_FALSE(rig.node()->metadataValue(key::diagramRenderWidth).isValid());
    rig.surface()->chooseRenderWidth(800);
    rig.settle();
    EXPECT_EQ(rig.node()->metadataValue(key::diagramRenderWidth).toLongLong(), 800);
    rig.surface()->chooseRenderWidth(-1);
    rig.settle();
    EXPECT_FALSE(rig.node()->metadataValue(key::diagramRenderWidth).isValid());
}

TEST(DiagramOptions, CustomWidthAcceptsOnlyItsRange) {
    struct Case {
        const char* text;
        std::optional<int> width;
    };
    for (const Case& c : {Case{"400", 400}, Case{"4000", 4000}, Case{" 1200 ", 1200}, Case{"399", {}}, Case{"4001", {}},
                          Case{"800.5", {}}, Case{"abc", {}}, Case{"", {}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DiagramSurface::parseCustomWidth(QString::fromLatin1(c.text)), c.width);
    }
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    rig.dialogs.texts = {QStringLiteral("399"), QStringLiteral("1000")};
    waitForTask(rig.surface()->askCustomWidth());
    rig.settle();
    EXPECT_EQ(rig.dialogs.textAsks, 2);
    EXPECT_EQ(rig.node()->metadataValue(key::diagramRenderWidth).toLongLong(), 1000);
}

// ---- the tools' hooks ---------------------------------------------------------------------------------------

TEST(DiagramHooks, TemplatePickerReplacesTheSourceAndRendersIt) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD"))});
    std::function<void(QString)> pick;
    QWidget* anchor = nullptr;
    DiagramSurfaceHooks hooks;
    hooks.openTemplatePicker = [&](QWidget* a, QColor, std::function<void(QString)> onPick) {
        anchor = a;
        pick = std::move(onPick);
    };
    setDiagramSurfaceHooks(hooks);
    DiagramSurface* s = rig.surface();
    s->switchState(DiagramViewState::split);
    rig.settle();
    static_cast<QToolButton*>(s->templateButton())->click();
    ASSERT_TRUE(pick);
    EXPECT_EQ(anchor, s->templateButton());
    const int before = rig.backend->codes.size();
    pick(QStringLiteral("graph LR\n    A --> B"));
    rig.settle();
    EXPECT_EQ(rig.backend->codes.size(), before + 1);
    EXPECT_FALSE(s->renderPending());
    EXPECT_TRUE(s->codeDirty());
    rig.clock->advance(1000);
    rig.settle();
    EXPECT_EQ(rig.backend->codes.size(), before + 1);  // not rendered twice
}

TEST(DiagramHooks, AccentPickerLeftOpenDoesNotActOnAGoneBlock) {
    ScopedLocalization l10n{QStringLiteral("en")};
    DiagramSurfaceHooks::AccentCallbacks kept;
    DiagramSurfaceHooks hooks;
    hooks.openAccentPicker = [&](QWidget*, DiagramAccentRequest, DiagramSurfaceHooks::AccentCallbacks c) { kept = std::move(c); };
    setDiagramSurfaceHooks(hooks);
    int themeCalls = 0;
    {
        auto s = std::make_unique<DiagramSurface>(QStringLiteral("d"), DiagramBlockValues{.code = QStringLiteral("graph TD"), .theme = QStringLiteral("custom")});
        DiagramEditorCallbacks cb;
        cb.onThemeChanged = [&](const QString&, const QString&, std::optional<QString>, std::optional<QVariantMap>) { ++themeCalls; };
        s->setInputs(std::make_shared<NoteBlockEnvironment>(), cb, DiagramBlockValues{.code = QStringLiteral("graph TD")});
        s->show();
        s->openAccentPicker();
        ASSERT_TRUE(kept.onAccent);
        kept.onAccent(QStringLiteral("#EF4444"));
        EXPECT_EQ(themeCalls, 1);
    }
    kept.onAccent(QStringLiteral("#22C55E"));
    kept.onLayout(QStringLiteral("layoutPadding"), 10);
    EXPECT_EQ(themeCalls, 1);
    setDiagramSurfaceHooks({});
}

TEST(DiagramHooks, FullscreenAnswerIsAppliedInOrderAndUnchangedWritesNothing) {
    ScopedLocalization l10n{QStringLiteral("en")};
    QStringList calls;
    DiagramEditorCallbacks cb;
    cb.onCodeChanged = [&](const QString&, const QString& code) { calls << QStringLiteral("code:") + code; };
    cb.onThemeChanged = [&](const QString&, const QString& theme, std::optional<QString> accent, std::optional<QVariantMap> layout) {
        calls << QStringLiteral("theme:") + theme + QLatin1Char(':') + accent.value_or(QString()) + QLatin1Char(':') +
                     QString::number(layout ? layout->value(QStringLiteral("layoutPadding")).toInt() : -1);
    };
    cb.onMetadataChanged = [&](const QString&, const QString& key, const QVariant& v) {
        calls << key + QLatin1Char(':') + (v.isValid() ? v.toString() : QStringLiteral("none"));
    };
    std::optional<DiagramFullscreenInput> seen;
    std::optional<DiagramFullscreenResult> answer;
    DiagramSurfaceHooks hooks;
    hooks.openFullscreen = [&](QWidget*, DiagramFullscreenInput input) -> QCoro::Task<std::optional<DiagramFullscreenResult>> {
        seen = input;
        co_return answer;
    };
    setDiagramSurfaceHooks(hooks);
    auto env = std::make_shared<NoteBlockEnvironment>();
    env->paperHex = QStringLiteral("#FFFFFF");
    DiagramBlockValues values{.code = QStringLiteral("graph TD"), .theme = QStringLiteral("modern"), .renderWidth = 800};
    DiagramSurface s(QStringLiteral("d"), values);
    s.setInputs(env, cb, values);

    answer = DiagramFullscreenResult{.code = QStringLiteral("graph TD"), .theme = QStringLiteral("modern"), .renderWidth = 800};
    waitForTask(s.openFullscreen());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->values.code, QStringLiteral("graph TD"));
    EXPECT_EQ(seen->values.renderWidth, 800);
    EXPECT_EQ(seen->paperColorHex, QStringLiteral("#FFFFFF"));
    EXPECT_TRUE(calls.isEmpty());  // unchanged: nothing written

    answer = DiagramFullscreenResult{.code = QStringLiteral("graph LR"), .theme = QStringLiteral("custom"),
                                     .accentColor = QStringLiteral("#22C55E"), .renderWidth = std::nullopt,
                                     .layout = {.padding = 12}};
    waitForTask(s.openFullscreen());
    EXPECT_EQ(calls, (QStringList{"code:graph LR", "theme:custom:#22C55E:12", "diagramRenderWidth:none"}));
    EXPECT_EQ(s.theme(), QStringLiteral("custom"));
    EXPECT_FALSE(s.renderWidth());
    setDiagramSurfaceHooks({});
}

// ---- the pane's last flush ------------------------------------------------------------------------------------

TEST(DiagramSurface, LastFlushTakesCodeTypedAndNotCommitted) {
    Rig rig({diagramBlock(QStringLiteral("d"), QStringLiteral("graph TD")), block(QStringLiteral("p"), QStringLiteral("paragraph"), QStringLiteral("x"))});
    WysController controller;
    controller.attach(rig.editor.get());
    DiagramSurface* s = rig.surface();
    s->switchState(DiagramViewState::split);
    rig.settle();
    rig.type(s, QStringLiteral("\n  Q-->R"));
    // The focus goes elsewhere, not into the document: the block is still editing.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.setFocus();
    rig.settle();
    EXPECT_TRUE(s->codeDirty());
    EXPECT_TRUE(controller.flushDraftNow(QStringLiteral("dispose_flush")));
    EXPECT_EQ(rig.stored(), QStringLiteral("graph TD\n  Q-->R"));
    EXPECT_TRUE(rig.editor->lastDraftJson().contains(QStringLiteral("Q-->R")));
}

#include "diagram_block_test.moc"
