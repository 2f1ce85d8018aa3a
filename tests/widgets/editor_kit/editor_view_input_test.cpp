// Input method set-up and composition, interaction mode and blocks that reshape
// selections, driven through the view with real Qt events.

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTextCharFormat>
#include <gtest/gtest.h>

#include "editor_kit_fixture.h"

using namespace skerrow;
using namespace skerrow::kit;
using namespace skerrow::kit::test;

namespace {

using Attr = QInputMethodEvent::Attribute;

void sendPreedit(QWidget& w, const QString& text, int cursor, QList<Attr> extra = {}) {
    QList<Attr> attrs{{QInputMethodEvent::Cursor, cursor, 1}};
    attrs += extra;
    QInputMethodEvent e(text, attrs);
    QApplication::sendEvent(&w, &e);
}

void sendCommit(QWidget& w, const QString& commit, int replaceFrom = 0, int replaceLength = 0,
                const QString& preedit = {}) {
    QInputMethodEvent e(preedit, {});
    e.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(&w, &e);
}

QString displayOf(ViewFixture& f, int index) {
    return f.view.documentLayout().component(index)->textLayout()->displayText();
}

}  // namespace

TEST(EditorImeTest, ConfigurationIsAnsweredToTheInputMethod) {
    ViewFixture f("P:ab");
    f.place("0:1");
    // Defaults: a multi-line editor whose Enter makes a new line.
    EXPECT_TRUE(Qt::InputMethodHints(f.view.inputMethodQuery(Qt::ImHints).toInt()) & Qt::ImhMultiLine);
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeyReturn));

    ImeConfiguration config;
    config.inputRole = ImeConfiguration::editorInputRole("note-42");
    config.keyboardAppearance = ImeConfiguration::appearanceFor(QColor("#1e1e1e"));
    config.enterAction = EnterKeyAction::newline;
    config.extraHints = Qt::ImhNoAutoUppercase;
    f.view.setImeConfiguration(config);
    const auto hints = Qt::InputMethodHints(f.view.inputMethodQuery(Qt::ImHints).toInt());
    EXPECT_EQ(hints, Qt::ImhMultiLine | Qt::ImhNoAutoUppercase);
    EXPECT_EQ(f.view.inputMethodHints(), hints);  // the widget property agrees with the query
    const QVariantMap data = f.view.inputMethodQuery(Qt::ImPlatformData).toMap();
    EXPECT_EQ(data.value("inputRole").toString(), "skerrow_editor_note-42");
    EXPECT_EQ(data.value("keyboardAppearance").toString(), "dark");
    EXPECT_EQ(data.value("enterAction").toString(), "newline");

    // A single-line use: Enter means done and the text is not multi-line.
    config.enterAction = EnterKeyAction::done;
    config.keyboardAppearance = ImeConfiguration::appearanceFor(QColor("#fdfcf8"));
    f.view.setImeConfiguration(config);
    EXPECT_FALSE(Qt::InputMethodHints(f.view.inputMethodQuery(Qt::ImHints).toInt()) & Qt::ImhMultiLine);
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImEnterKeyType).toInt(), int(Qt::EnterKeyDone));
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImPlatformData).toMap().value("keyboardAppearance").toString(), "light");
    EXPECT_TRUE(f.view.inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_FALSE(f.view.inputMethodQuery(Qt::ImReadOnly).toBool());
}

TEST(EditorImeTest, PinyinCompositionIsDisplayOnlyUntilCommittedAsOneUndoStep) {
    ViewFixture f("P:ab / P:next");
    f.place("0:1");
    QTextCharFormat clause;
    clause.setBackground(QColor(Qt::yellow));
    const char* steps[] = {"n", "ni", "nih", "niha", "nihao"};
    for (const char* step : steps) {
        const QString p = QString::fromLatin1(step);
        sendPreedit(f.view, p, int(p.size()), {{QInputMethodEvent::TextFormat, 0, int(p.size()), clause}});
        EXPECT_EQ(f.summary(), "P:ab / P:next");  // the model never sees the composing text
        EXPECT_EQ(displayOf(f, 0), "a" + p + "b");
    }
    ASSERT_TRUE(f.view.composing());
    // The input method sees the model's text around the caret, not its own composing text.
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImSurroundingText).toString(), "ab");
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImTextBeforeCursor).toString(), "a");
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImTextAfterCursor).toString(), "b");
    // The clause format of the input method is laid over the composing text.
    const QImage shot = f.view.viewport()->grab().toImage();
    const QRect block = QRectF(f.view.documentToViewport(f.view.documentLayout().blockRect(0).topLeft()),
                               f.view.documentLayout().blockRect(0).size()).toAlignedRect();
    int yellow = 0;
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right() && x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(Qt::yellow)) ++yellow;
    EXPECT_GT(yellow, 20);

    // Candidate chosen: the commit replaces the composition.
    sendCommit(f.view, QStringLiteral("你好"));
    EXPECT_EQ(f.summary(), "P:a你好b / P:next");
    EXPECT_EQ(f.selection(), "0:3");
    EXPECT_FALSE(f.view.composing());
    EXPECT_EQ(displayOf(f, 0), "a你好b");

    // A second phrase typed straight after joins the same typing step.
    sendPreedit(f.view, "shijie", 6);
    sendCommit(f.view, QStringLiteral("世界"));
    EXPECT_EQ(f.summary(), "P:a你好世界b / P:next");
    QTest::keyClick(&f.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.summary(), "P:ab / P:next");
    EXPECT_EQ(f.selection(), "0:1");
}

TEST(EditorImeTest, ReplacementRangesAreRelativeToTheCaret) {
    struct Case {
        const char* doc;
        const char* caret;
        const char* commit;
        int from;
        int length;
        const char* preedit;
        const char* expected;
        const char* expectedCaret;
        const char* expectedDisplay;
    };
    const Case cases[] = {
        // Reconversion: the three characters before the caret go back into composition.
        {"P:今日は", "0:3", "", -3, 3, "きょうは", "P:", "0:0", "きょうは"},
        // A correction commit replacing the two characters before the caret.
        {"P:漢じ", "0:2", "漢字", -2, 2, "", "P:漢字", "0:2", "漢字"},
        // Korean syllable: the jamo before the caret is replaced by the composed syllable.
        {"P:ㅎx", "0:1", "하", -1, 1, "", "P:하x", "0:1", "하x"},
        // A range reaching past the text is cut at its end, never beyond.
        {"P:ab", "0:1", "Z", 0, 50, "", "P:aZ", "0:2", "aZ"},
        // Wholly before the start: clamped to the block's start, nothing replaced.
        {"P:ab", "0:1", "Z", -5, 2, "", "P:Zab", "0:1", "Zab"},
        // Half a surrogate pair is never left behind: the replacement grows to the whole pair.
        {"P:\xF0\xA0\x80\x80x", "0:2", "y", -1, 1, "", "P:yx", "0:1", "yx"},
        // A commit of nothing with a replacement deletes.
        {"P:abc", "0:3", "", -1, 1, "", "P:ab", "0:2", "ab"},
    };
    for (const auto& c : cases) {
        ViewFixture f(QString::fromUtf8(c.doc));
        f.place(c.caret);
        sendCommit(f.view, QString::fromUtf8(c.commit), c.from, c.length, QString::fromUtf8(c.preedit));
        EXPECT_EQ(f.summary(), QString::fromUtf8(c.expected)) << c.doc << " " << c.commit;
        EXPECT_EQ(f.selection(), QString(c.expectedCaret)) << c.doc << " " << c.commit;
        EXPECT_EQ(displayOf(f, 0), QString::fromUtf8(c.expectedDisplay)) << c.doc << " " << c.commit;
    }
}

TEST(EditorImeTest, CompositionOverARangeOnABlockEdgeAndCancelled) {
    // Composing over a selected range replaces the range.
    {
        ViewFixture f("P:hello world");
        f.select("0:0", "0:5");
        sendPreedit(f.view, "ka", 2);
        EXPECT_EQ(f.summary(), "P: world");
        EXPECT_EQ(displayOf(f, 0), "ka world");
        sendCommit(f.view, QStringLiteral("か"));
        EXPECT_EQ(f.summary(), "P:か world");
    }
    // On a rule's far edge the composition starts a paragraph after it, as typing does.
    {
        ViewFixture f("P:a / R");
        f.place("1:down");
        sendPreedit(f.view, "zh", 2);
        EXPECT_EQ(f.summary(), "P:a / R / P:");
        EXPECT_EQ(displayOf(f, 2), "zh");
        sendCommit(f.view, QStringLiteral("中"));
        EXPECT_EQ(f.summary(), "P:a / R / P:中");
        EXPECT_EQ(f.selection(), "2:1");
    }
    // An empty event ends the composition and leaves the text as it was.
    {
        ViewFixture f("P:ab");
        f.place("0:2");
        sendPreedit(f.view, "xyz", 3);
        QInputMethodEvent cancel;
        QApplication::sendEvent(&f.view, &cancel);
        EXPECT_FALSE(f.view.composing());
        EXPECT_EQ(f.summary(), "P:ab");
        EXPECT_EQ(displayOf(f, 0), "ab");
    }
}

TEST(EditorImeTest, AClickKeepsTheComposingTextAsTypedText) {
    // What the user saw stays where it was shown; the caret then goes where the pointer
    // pressed (the point was taken while the composing text was on screen). No input
    // method runs here, so the editor keeps the text itself.
    struct Case {
        const char* clickAt;  // a model position before the click, its point on screen with the preedit
        const char* summary;
        const char* selection;
    };
    const Case cases[] = {
        {"0:5", "P:a中文输入法bcdef / P:xyz", "0:10"},  // in the same block, after the composing text
        {"1:2", "P:a中文输入法bcdef / P:xyz", "1:2"},  // in another block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clickAt);
        ViewFixture f("P:abcdef / P:xyz");
        f.place("0:1");
        sendPreedit(f.view, QStringLiteral("中文输入法"), 5);
        const QPoint at = f.pointOf(c.clickAt);
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(f.view.composing());
        EXPECT_EQ(f.summary(), QString::fromUtf8(c.summary));
        EXPECT_EQ(f.selection(), c.selection);
        EXPECT_EQ(displayOf(f, 0), QString::fromUtf8("a中文输入法bcdef"));  // shown once, not twice
        // The kept text is one undo step with the typing around it.
        f.editor.undo();
        EXPECT_EQ(f.summary(), "P:abcdef / P:xyz");
    }
    // A composition on a rule's edge started its own paragraph: the click keeps the text there.
    {
        ViewFixture f("P:a / R / P:b");
        f.place("1:down");
        sendPreedit(f.view, QStringLiteral("中文"), 2);
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.pointOf("0:1"));
        EXPECT_EQ(f.summary(), QString::fromUtf8("P:a / R / P:中文 / P:b"));
        EXPECT_EQ(f.selection(), "0:1");
    }
}

TEST(EditorImeTest, ProgramEditsAndFocusLossDuringComposition) {
    // The composing block deleted by a program: the composition ends, nothing crashes.
    {
        ViewFixture f("P:ab / P:cd");
        f.place("1:1");
        sendPreedit(f.view, "ni", 2);
        f.editor.execute(DeleteNodeRequest{"n1"});
        EXPECT_FALSE(f.view.composing());
        f.view.viewport()->repaint();
        sendCommit(f.view, QStringLiteral("你"));
        EXPECT_EQ(f.doc.nodeCount(), 1);
    }
    // The composing block shortened under the composition: it moves to the new end.
    {
        ViewFixture f("P:abcdef");
        f.place("0:6");
        sendPreedit(f.view, "ni", 2);
        f.editor.execute(ReplaceNodeRequest{ParagraphNode::create("n0", AttributedText("abc"))});
        ASSERT_TRUE(f.view.composing());
        EXPECT_EQ(f.view.composing()->at.offset(), 3);
        EXPECT_EQ(displayOf(f, 0), "abcni");
    }
    // Focus moving to another widget keeps what the user saw, as text.
    {
        ViewFixture f("P:ab");
        QLineEdit other(&f.view);  // in the same window
        other.show();
        f.place("0:2");
        sendPreedit(f.view, QStringLiteral("你"), 1);
        other.setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_FALSE(f.view.composing());
        EXPECT_EQ(f.summary(), "P:ab你");
    }
}

TEST(EditorImeTest, SurroundingTextIsAWindowAroundTheCaret) {
    QString longText;
    for (int i = 0; i < 600; ++i) longText += QStringLiteral("文字abcd");  // 3,600 units
    ViewFixture f("P:x");
    f.editor.execute(ReplaceNodeRequest{ParagraphNode::create("n0", AttributedText(longText))});
    f.place("0:2000");
    const QString around = f.view.inputMethodQuery(Qt::ImSurroundingText).toString();
    const int cursor = f.view.inputMethodQuery(Qt::ImCursorPosition).toInt();
    EXPECT_LE(around.size(), 2 * DocumentEditorView::surroundingTextReach + 1);
    EXPECT_EQ(around.left(cursor), longText.mid(2000 - cursor, cursor));
    EXPECT_EQ(around.mid(cursor, 10), longText.mid(2000, 10));
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImAbsolutePosition).toInt(), 2000);
    // A selection inside the block: the anchor is relative to the same window.
    f.select("0:1990", "0:2000");
    const int anchor = f.view.inputMethodQuery(Qt::ImAnchorPosition).toInt();
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImCursorPosition).toInt() - anchor, 10);
    EXPECT_EQ(f.view.inputMethodQuery(Qt::ImCurrentSelection).toString(), longText.mid(1990, 10));
}

// ---- interaction mode ----

TEST(EditorInteractionModeTest, CtrlHeldTurnsItOnAndLinksBecomeClickable) {
    ViewFixture f("P:see the docs here");
    AttributedText t("see the docs here");
    t.addAttribution(Attribution::link("https://example.com/docs"), 8, 11);
    f.editor.execute(ReplaceNodeRequest{ParagraphNode::create("n0", t)});
    f.place("0:0");
    std::vector<bool> heard;
    f.composer.addInteractionListener([&](bool on) { heard.push_back(on); });
    QWidget* vp = f.view.viewport();
    const QRectF a = f.view.documentLayout().caretRect(DocumentPosition::text("n0", 9));
    const QPoint onLink = f.view.documentToViewport(QPointF(a.left() + 2, a.center().y())).toPoint();

    QTest::mouseMove(vp, f.pointOf("0:1"));
    QTest::mouseMove(vp, onLink);
    EXPECT_EQ(vp->cursor().shape(), Qt::IBeamCursor);  // a plain click would place the caret

    QTest::keyPress(&f.view, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(f.composer.isInInteractionMode());
    EXPECT_EQ(vp->cursor().shape(), Qt::PointingHandCursor);  // follows without a mouse move
    std::vector<QString> opened;
    QObject::connect(&f.view, &DocumentEditorView::linkActivated,
                     [&](const Attribution& link) { opened.push_back(link.payload()); });
    QTest::mouseClick(vp, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened, (std::vector<QString>{"https://example.com/docs"}));
    EXPECT_EQ(f.selection(), "0:0");  // the click opened the link and left the caret

    QTest::keyRelease(&f.view, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(f.composer.isInInteractionMode());
    EXPECT_EQ(vp->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseClick(vp, Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(f.selection(), "0:9");
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    // Ctrl+B still works while Ctrl is held: the toggle never takes the key.
    f.select("0:0", "0:3");
    QTest::keyPress(&f.view, Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(&f.view, Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(f.doc.nodeAt(0)->text()->coversFully(Attribution::named("bold"), 0, 2));
    // Focus lost while held: the release goes elsewhere, the mode ends anyway.
    QLineEdit other(&f.view);
    other.show();
    other.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(f.composer.isInInteractionMode());
    QTest::keyRelease(&other, Qt::Key_Control);  // let go where the key now goes
}

TEST(EditorInteractionModeTest, ProgramsSetItThroughARequestAndReleasesReachTheChain) {
    ViewFixture f("P:ab");
    f.editor.execute(ChangeInteractionModeRequest{true});
    EXPECT_TRUE(f.composer.isInInteractionMode());
    EXPECT_FALSE(f.editor.history().canUndo());  // not an edit
    f.editor.execute(ChangeInteractionModeRequest{false});
    EXPECT_FALSE(f.composer.isInInteractionMode());

    // A program action sees releases; the default actions ignore them.
    std::vector<QEvent::Type> seen;
    auto& actions = f.view.keyboardActions().actions;
    actions.insert(actions.begin(), [&](DocumentEditorView&, const QKeyEvent& e) {
        if (e.key() == Qt::Key_X) seen.push_back(e.type());
        return KeyResult::continueChain;
    });
    f.place("0:1");
    QTest::keyClick(&f.view, Qt::Key_X);
    EXPECT_EQ(seen, (std::vector<QEvent::Type>{QEvent::KeyPress, QEvent::KeyRelease}));
    EXPECT_EQ(f.summary(), "P:axb");  // typed once, not again on release
}

// ---- blocks that reshape selections ----

namespace {

// A title block like a note header: any selection inside it collapses to its upstream
// edge; a range that ends in it ends at that edge.
class TitleBlock : public BlockNode {
public:
    explicit TitleBlock(const QString& id) : BlockNode(id, {}) {}
    QString blockName() const override { return "title"; }
    DocumentSelection adjustSelection(const DocumentSelection& s) const override {
        const auto up = DocumentPosition::block(id(), BlockEdge::upstream);
        DocumentSelection out = s;
        if (s.base.nodeId == id()) out.base = up;
        if (s.extent.nodeId == id()) out.extent = up;
        if (s.withinOneNode()) out = DocumentSelection::collapsed(up);
        return out;
    }

protected:
    std::shared_ptr<Node> clone() const override { return std::make_shared<TitleBlock>(*this); }
};

// Answers a position in a node that does not exist.
class BrokenBlock : public BlockNode {
public:
    explicit BrokenBlock(const QString& id) : BlockNode(id, {}) {}
    QString blockName() const override { return "broken"; }
    DocumentSelection adjustSelection(const DocumentSelection&) const override {
        return DocumentSelection::collapsed(DocumentPosition::text("nowhere", 3));
    }

protected:
    std::shared_ptr<Node> clone() const override { return std::make_shared<BrokenBlock>(*this); }
};

// Draws program blocks as rules, so that they have a component and caret stops.
class RuleLikeBuilder : public ComponentBuilder {
public:
    std::unique_ptr<ViewModel> createViewModel(const BuildContext& c, const NodePtr& n) override {
        if (n->kind() != NodeKind::block) return nullptr;
        auto vm = std::make_unique<HorizontalRuleViewModel>();
        vm->nodeId = n->id();
        vm->node = n;
        vm->style = c.styleSheet.resolve(c.document, *n);
        return vm;
    }
};

struct TitleFixture : ViewFixture {
    explicit TitleFixture(const QString& rest) : ViewFixture(rest) {
        editor.execute(InsertNodeRequest{0, std::make_shared<TitleBlock>("title")}, HistoryMode::skip);
        view.setBuilders({std::make_shared<RuleLikeBuilder>(), std::make_shared<DefaultComponentBuilder>()});
        QApplication::processEvents();
    }
};

}  // namespace

TEST(EditorSelectionAdjustTest, ATitleBlockCollapsesSelectionsInsideIt) {
    TitleFixture f("P:abc / P:def");
    // Requests, clicks and keys all pass through the block's rule.
    f.editor.execute(ChangeSelectionRequest{DocumentSelection::collapsed(DocumentPosition::block("title", BlockEdge::downstream))});
    EXPECT_EQ(f.selection(), "0:up");
    f.editor.execute(ChangeSelectionRequest{DocumentSelection{DocumentPosition::block("title", BlockEdge::upstream),
                                                              DocumentPosition::block("title", BlockEdge::downstream)}});
    EXPECT_EQ(f.selection(), "0:up");

    const QRectF title = f.view.documentLayout().blockRect(0);
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {},
                      f.view.documentToViewport(QPointF(title.right() - 5, title.center().y())).toPoint());
    EXPECT_EQ(f.selection(), "0:up");

    // Up from the first text line lands on the title's only stop; Right steps past it
    // instead of being sent back there for ever.
    f.place("1:1");
    QTest::keyClick(&f.view, Qt::Key_Up);
    EXPECT_EQ(f.selection(), "0:up");
    QTest::keyClick(&f.view, Qt::Key_Right);
    EXPECT_EQ(f.selection(), "1:0");
    QTest::keyClick(&f.view, Qt::Key_Left);
    EXPECT_EQ(f.selection(), "0:up");

    // A range from the text into the title ends at the title's upstream edge.
    f.place("2:2");
    QTest::keyClick(&f.view, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.selection(), "2:2..0:up");
    f.place("1:1");
    QTest::keyClick(&f.view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(f.selection(), "1:1..0:up");
}

TEST(EditorSelectionAdjustTest, AnAnswerOutsideTheDocumentIsIgnored) {
    ViewFixture f("P:abc");
    f.editor.execute(InsertNodeRequest{1, std::make_shared<BrokenBlock>("b")});
    f.editor.execute(ChangeSelectionRequest{DocumentSelection::collapsed(DocumentPosition::block("b", BlockEdge::upstream))});
    EXPECT_EQ(f.selection(), "1:up");
    EXPECT_EQ(adjustedSelection(f.doc, DocumentSelection{DocumentPosition::text("n0", 1),
                                                         DocumentPosition::block("b", BlockEdge::downstream)}),
              (DocumentSelection{DocumentPosition::text("n0", 1), DocumentPosition::block("b", BlockEdge::downstream)}));
}

TEST(EditorImeTest, TypingOrComposingOverASelectedImageReplacesItInPlace) {
    {
        ViewFixture f("P:a / I / P:b");
        f.select("1:up", "1:down");
        QTest::keyClicks(&f.view, "xy");
        EXPECT_EQ(f.summary(), "P:a / P:xy / P:b");
        EXPECT_EQ(f.selection(), "1:2");
    }
    {
        ViewFixture f("P:a / R / P:b");
        f.select("1:up", "1:down");
        sendPreedit(f.view, QStringLiteral("中"), 1);
        ASSERT_TRUE(f.view.composing());
        sendCommit(f.view, QStringLiteral("中"));
        EXPECT_EQ(f.summary(), QString::fromUtf8("P:a / P:中 / P:b"));
    }
}
