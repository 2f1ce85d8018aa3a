#include <gtest/gtest.h>

#include "editor_kit_fixture.h"
#include "widgets/editor_kit/document_layout.h"

using namespace skerrow::kit;
using namespace skerrow::kit::test;

namespace {

// Reddens every paragraph by rewriting the offered view model, then declines.
class RedTextBuilder : public ComponentBuilder {
public:
    std::vector<QString>* trace;
    explicit RedTextBuilder(std::vector<QString>* t) : trace(t) {}
    std::unique_ptr<ViewModel> createViewModel(const BuildContext&, const NodePtr& n) override {
        trace->push_back("red vm " + n->id());
        return nullptr;
    }
    std::unique_ptr<BlockComponent> createComponent(const BuildContext&, ViewModel& vm) override {
        trace->push_back("red component " + vm.nodeId);
        if (auto* t = dynamic_cast<TextViewModel*>(&vm)) t->style.textStyle.color = Qt::red;
        return nullptr;
    }
};

// A program block hosting a widget.
class WidgetBlock : public BlockNode {
public:
    explicit WidgetBlock(const QString& id) : BlockNode(id, {}) {}
    QString blockName() const override { return "widget"; }

protected:
    std::shared_ptr<Node> clone() const override { return std::make_shared<WidgetBlock>(*this); }
};

class WidgetBuilder : public ComponentBuilder {
public:
    bool keyed = false;
    std::unique_ptr<ViewModel> createViewModel(const BuildContext& c, const NodePtr& n) override {
        if (!std::dynamic_pointer_cast<const WidgetBlock>(n)) return nullptr;
        auto vm = std::make_unique<ViewModel>();
        vm->nodeId = n->id();
        vm->node = n;
        vm->style = c.styleSheet.resolve(c.document, *n);
        return vm;
    }
    std::unique_ptr<BlockComponent> createComponent(const BuildContext& c, ViewModel& vm) override {
        if (!std::dynamic_pointer_cast<const WidgetBlock>(vm.node)) return nullptr;
        auto make = [this] {
            auto* w = new QWidget;
            w->setMinimumHeight(77);
            widgets.push_back(w);
            return w;
        };
        if (keyed) return std::make_unique<HostedWidgetComponent>(vm.style, c.widgetForKey("w_" + vm.nodeId, make), false);
        return std::make_unique<HostedWidgetComponent>(vm.style, make());
    }
    std::vector<QPointer<QWidget>> widgets;
};

}  // namespace

TEST(DocumentLayoutTest, BuildersRunTheViewModelStepThenTheComponentStep) {
    Document doc(docFromSpec("P:abc"));
    std::vector<QString> trace;
    DocumentLayout layout(doc, StyleSheet::defaults());
    layout.setBuilders({std::make_shared<RedTextBuilder>(&trace), std::make_shared<DefaultComponentBuilder>()});
    BlockComponent* c = layout.component(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(trace, (std::vector<QString>{"red vm n0", "red component n0"}));
    // The rewritten view model reached the default component: its text is red.
    QImage img(int(layout.width()), 60, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    layout.paint(p, QRectF(0, 0, img.width(), img.height()), std::nullopt);
    p.end();
    bool red = false;
    for (int y = 0; y < img.height() && !red; ++y)
        for (int x = 0; x < img.width() && !red; ++x) {
            const QColor px = img.pixelColor(x, y);
            red = px.red() > 200 && px.green() < 80 && px.blue() < 80;
        }
    EXPECT_TRUE(red);
}

TEST(DocumentLayoutTest, LargeDocumentsLayOutOnlyWhatIsLookedAt) {
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 5000; ++i)
        nodes.push_back(ParagraphNode::create(QString::number(i), AttributedText(QString("line %1").arg(i))));
    Document doc(std::move(nodes));
    DocumentLayout layout(doc, StyleSheet::defaults());
    layout.setWidth(800);
    layout.ensureLaidOut(0, 600);
    EXPECT_LT(layout.builtCount(), 60);
    EXPECT_GT(layout.totalHeight(), 5000 * 20);
    // The end of the document is reachable without building everything before it.
    const auto end = layout.documentEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->nodeId, "4999");
    const QRectF caret = layout.caretRect(*end);
    EXPECT_GT(caret.top(), 5000 * 20);
    EXPECT_LT(layout.builtCount(), 80);
}

TEST(DocumentLayoutTest, ScrollingThroughEverythingKeepsABoundedNumberOfComponents) {
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 3000; ++i)
        nodes.push_back(ParagraphNode::create(QString::number(i), AttributedText(QString("line %1").arg(i))));
    Document doc(std::move(nodes));
    DocumentLayout layout(doc, StyleSheet::defaults());
    layout.setWidth(800);
    for (double y = 0; y < layout.totalHeight(); y += 500) layout.ensureLaidOut(y, y + 600);
    EXPECT_LE(layout.builtCount(), DocumentLayout::maxBuilt + 100);
    // Heights measured before eviction stay: the total is that of measured blocks.
    const double total = layout.totalHeight();
    layout.ensureLaidOut(0, 600);
    EXPECT_DOUBLE_EQ(layout.totalHeight(), total);
    EXPECT_NE(layout.component(0), nullptr);
    EXPECT_EQ(layout.positionAt(QPointF(100, total - 5))->nodeId, "2999");
}

TEST(DocumentLayoutTest, ReplacingANodeRebuildsOnlyItsBlockAndListsRenumber) {
    Document doc(docFromSpec("O:a / O:b / P:x / O:c"));
    DocumentLayout layout(doc, StyleSheet::defaults());
    doc.addListener([&](const DocumentChangeLog& log) { layout.sync(log); });
    layout.ensureLaidOut(0, 1000);
    BlockComponent* first = layout.component(0);
    doc.replaceNode(withText(doc.nodeAt(1), AttributedText("bb")));
    EXPECT_EQ(layout.component(0), first);
    EXPECT_NE(layout.component(1), nullptr);
    // Ordinals: 1, 2, then restart after the paragraph.
    auto vm = DefaultComponentBuilder().createViewModel(
        BuildContext{doc, layout.styleSheet(), [&](const QString& id) { return layout.indexOf(id) == 3 ? 1 : 2; }, {}, {}},
        doc.nodeAt(3));
    EXPECT_EQ(static_cast<ListItemViewModel&>(*vm).ordinal, 1);
}

TEST(DocumentLayoutTest, HostedWidgetsSizeTheirBlockAndFollowIt) {
    ViewFixture f("P:above");
    auto builder = std::make_shared<WidgetBuilder>();
    f.view.setBuilders({builder, std::make_shared<DefaultComponentBuilder>()});
    f.editor.execute(InsertNodeRequest{1, std::make_shared<WidgetBlock>("w")});
    f.view.viewport()->repaint();
    QApplication::processEvents();
    ASSERT_EQ(builder->widgets.size(), 1u);
    QWidget* w = builder->widgets[0];
    ASSERT_TRUE(w);
    EXPECT_EQ(w->parentWidget(), f.view.viewport());
    const QRectF block = f.view.documentLayout().blockRect("w");
    EXPECT_GE(block.height(), 77);
    EXPECT_NEAR(w->geometry().top(), block.top() + 4, 1.5);
    // A paragraph inserted above pushes the widget down.
    f.editor.execute(InsertNodeRequest{0, ParagraphNode::create("top", AttributedText("top"))});
    QApplication::processEvents();
    EXPECT_NEAR(w->geometry().top(), f.view.documentLayout().blockRect("w").top() + 4, 1.5);
    EXPECT_GT(f.view.documentLayout().blockRect("w").top(), block.top());
}

TEST(DocumentLayoutTest, HostedWidgetsGoWithTheirBlockUnlessKeptByKey) {
    for (bool keyed : {false, true}) {
        ViewFixture f("P:above");
        auto builder = std::make_shared<WidgetBuilder>();
        builder->keyed = keyed;
        f.view.setBuilders({builder, std::make_shared<DefaultComponentBuilder>()});
        f.editor.execute(InsertNodeRequest{1, std::make_shared<WidgetBlock>("w")});
        f.view.viewport()->repaint();
        QApplication::processEvents();
        ASSERT_EQ(builder->widgets.size(), 1u);
        // A new node of the same id rebuilds the block.
        f.editor.execute(ReplaceNodeRequest{std::make_shared<WidgetBlock>("w")});
        f.view.viewport()->repaint();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(builder->widgets.size(), keyed ? 1u : 2u);
        EXPECT_EQ(bool(builder->widgets[0]), keyed);  // an owned widget went with its component
        // Deleting the block hides its widget.
        f.editor.execute(DeleteNodeRequest{"w"});
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& w : builder->widgets) {
            if (w) {
                EXPECT_FALSE(w->isVisible());
            }
        }
    }
}

TEST(DocumentLayoutTest, AnEditedLongParagraphKeepsItsUntouchedLinesAndLaysOutAsAFreshLayoutWould) {
    // Words of uneven lengths, as in prose: new lines soon fall into step with the old ones.
    const QStringList words{"a", "tide", "lantern", "north", "harbour", "salt", "x", "quiet", "incomprehensible"};
    QString text;
    for (int i = 0; text.size() < 8000; ++i) text += words[(i * 7 + i / 3) % words.size()] + ' ';
    ModelFixture f("P:before / P:" + text + " / P:after");
    DocumentLayout layout(f.doc, StyleSheet::defaults());
    layout.setWidth(500);
    f.doc.addListener([&](const DocumentChangeLog& log) { layout.sync(log); });
    const int lines = layout.component(1)->textLayout()->lineCount();
    f.editor.execute(InsertTextRequest{DocumentPosition::text("n1", 4000), "typed"});
    const TextBlockLayout* edited = layout.component(1)->textLayout();
    EXPECT_LT(edited->linesLaidOut(), lines / 4);
    DocumentLayout fresh(f.doc, StyleSheet::defaults());
    fresh.setWidth(500);
    EXPECT_EQ(layout.blockRect(1), fresh.blockRect(1));
    EXPECT_EQ(layout.blockRect(2), fresh.blockRect(2));
    for (int o = 0; o <= f.doc.nodeAt(1)->text()->length(); o += 7) {
        const DocumentPosition p = DocumentPosition::text("n1", o);
        ASSERT_EQ(layout.caretRect(p), fresh.caretRect(p)) << o;
    }
}
