// The placeholders of the block kinds without a component of their own yet, on a real editor:
// each kind drawn and named, what it holds shown, its stored block saved as it was read,
// keys at its edges kept out of it, and its text visible under the application's style sheets.

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "core/math/math_render_service.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "theme/theme_config.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "widgets/rich_doc_editor/note_block_wiring.h"
#include "widgets/canvas/canvas_block.h"
#include "widgets/blocks/diagram/diagram_surface.h"
#include "widgets/canvas/infinite_canvas_widget.h"
#include "widgets/rich_doc_editor/placeholder_blocks.h"
#include "widgets/table/table_block_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::test;
namespace k = skerrow::kit;

namespace {

// Every kind, each block as the writer puts it (key order included).
const char* const kBlocks[] = {
    R"({"id":"p","type":"paragraph","content":{"text":"Intro","spans":[]}})",
    R"({"id":"t","type":"table","content":{"rows":2,"cols":3,"cells":[[{"text":"Tide","spans":[]},{"text":"Morning","spans":[]},{"text":"Evening","spans":[]}],[{"text":"North","spans":[{"kind":"bold","start":0,"end":4}]},{"text":"1.5","spans":[]},{"text":"2.5","spans":[]}]]},"attrs":{"columnWidths":[120,80,80],"mergedCells":[{"startRow":0,"startCol":1,"endRow":0,"endCol":2}]}})",
    R"({"id":"m","type":"math_block","content":{"text":"\\int_0^1 x^2 \\, dx","spans":[]},"attrs":{}})",
    R"({"id":"i","type":"paragraph","content":{"text":"Area ￼ here","spans":[{"kind":"math_inline_new","start":5,"end":5,"data":{"latex":"a^2+b^2"}}]}})",
    R"({"id":"d","type":"diagram","content":{"text":"graph TD\n  A-->B","spans":[]},"attrs":{"language":"mermaid","displayWidth":480.0,"align":"left"}})",
    R"({"id":"w","type":"canvas","content":{"canvas_data":{"version":2,"nodes":[{"id":"n1","type":"text","x":0,"y":0,"width":120,"height":60,"text":"Idea"},{"id":"n2","type":"text","x":200,"y":0,"width":120,"height":60,"text":"Plan"}],"edges":[{"id":"e1","from":"n1","to":"n2"}]}}})",
    R"({"id":"k","type":"ink_canvas","content":{},"attrs":{"width":1500.0,"height":2000.0,"paper_style":"grid","line_style":"solid","line_height":28.0,"stroke_count":12,"layer_count":1,"active_layer_id":0}})",
    R"({"id":"z","type":"paragraph","content":{"text":"End","spans":[]}})",
};

std::vector<json::Object> everyKind() {
    std::vector<json::Object> out;
    for (const char* b : kBlocks) out.push_back(json::parseObject(QString::fromUtf8(b)));
    return out;
}

struct Rig : BlocksRig {
    Rig() : BlocksRig(everyKind(), [this](RichDocEditorConfig& c) {
        c.onDraftPayloadChanged = [this](const doc::DraftResult& r) { drafts.push_back(r.text); };
    }) {}
    PlaceholderComponent* placeholder(const QString& id) { return component<PlaceholderComponent>(id); }
    // The stored block of a node in the draft the editor emits now.
    QString storedBlock(const QString& id) {
        editor->emitDraftNowFromDoc(QStringLiteral("test"));
        if (drafts.empty()) return QStringLiteral("<no draft>");
        const json::Object d = json::parseObject(drafts.back());
        const auto& blocks = d.at("doc").at("blocks").as_object();
        const auto it = blocks.find(id.toStdString());
        return it == blocks.end() ? QStringLiteral("<none>") : json::write(it->value());
    }
    std::vector<QString> drafts;
};

}  // namespace

TEST(Placeholders, EveryKindIsDrawnAndNamedInBothLanguages) {
    struct Case {
        const char* id;
        const char* builder;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {
        {"k", "drawing", "Drawing placeholder, 1500 × 2000", "绘图占位，1500 × 2000"},
    };
    for (const char* lang : {"en", "zh"}) {
        ScopedLocalization l10n{QString::fromLatin1(lang)};
        Rig rig;
        for (const Case& c : cases) {
            PlaceholderComponent* p = rig.placeholder(c.id);
            ASSERT_TRUE(p) << c.id;
            const k::NodePtr node = rig.editor->document().nodeById(c.id);
            const BlockDescription d = describeBlock(*node, p);
            EXPECT_EQ(d.builder, "placeholder") << c.id;
            EXPECT_EQ(d.marker, c.builder) << c.id;
            const QString want = QString::fromUtf8(lang == QLatin1String("en") ? c.en : c.zh);
            EXPECT_EQ(p->card()->accessibleName(), want) << c.id;
            // A screen reader finds it by that name on the editor.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(p->card());
            ASSERT_TRUE(a) << c.id;
            EXPECT_EQ(a->text(QAccessible::Name), want) << c.id;
            // The card is placed over its block and shown once the block is in sight (the
            // whiteboard above pushes it below the fold).
            rig.editor->view().verticalScrollBar()->setValue(int(rig.layout().blockRect(c.id).top()));
            QApplication::processEvents();
            EXPECT_TRUE(p->card()->isVisible()) << c.id;
            EXPECT_GT(p->size().height(), 20) << c.id;
        }
        // The diagram has a block of its own now, named by its picture or source.
        {
            const k::NodePtr node = rig.editor->document().nodeById(QStringLiteral("d"));
            EXPECT_EQ(describeBlock(*node, rig.component<k::BlockComponent>(QStringLiteral("d"))).builder, "diagram");
            EXPECT_FALSE(rig.placeholder("d"));
        }
        // So has the whiteboard.
        {
            const k::NodePtr node = rig.editor->document().nodeById(QStringLiteral("w"));
            EXPECT_EQ(describeBlock(*node, rig.component<k::BlockComponent>(QStringLiteral("w"))).builder, "whiteboard");
            EXPECT_FALSE(rig.placeholder("w"));
        }
        // The table has a block of its own: no placeholder, a table for screen readers.
        EXPECT_FALSE(rig.placeholder("t"));
        auto* table = rig.component<k::HostedWidgetComponent>("t");
        ASSERT_TRUE(table && table->hostedWidget());
        EXPECT_EQ(describeBlock(*rig.editor->document().nodeById("t"), table).builder, "table");
        QAccessibleInterface* t = QAccessible::queryAccessibleInterface(table->hostedWidget());
        ASSERT_TRUE(t);
        EXPECT_EQ(t->role(), QAccessible::Table);
        EXPECT_EQ(t->text(QAccessible::Name), QString::fromUtf8(lang == QLatin1String("en") ? "Table, 3 × 2" : "表格，3 × 2"));
        // What each holds, as shown.
        // A formula has its own component (math_block_test), no placeholder.
        EXPECT_FALSE(rig.placeholder("m"));
        auto* diagram = rig.component<DiagramBlockComponent>(QStringLiteral("d"));
        ASSERT_TRUE(diagram && diagram->surface());
        EXPECT_EQ(diagram->surface()->codeText(), "graph TD\n  A-->B");
        EXPECT_TRUE(rig.placeholder("k")->card()->content().detail.contains("12")) << lang;
    }
}

// Load, show and save: every stored block comes back byte for byte; keys typed at a
// placeholder's edges (Enter too) go into paragraphs of their own and leave it as it was.
TEST(Placeholders, StoredBlocksPassThroughUntouched) {
    Rig rig;
    for (const char* b : kBlocks) {
        const json::Object block = json::parseObject(QString::fromUtf8(b));
        const QString id = json::toQString(block.at("id").as_string());
        EXPECT_EQ(rig.storedBlock(id), QString::fromUtf8(b)) << id.toStdString();
    }
    for (const QString id : {"m", "d", "w", "k"}) {
        const k::NodePtr before = rig.editor->document().nodeById(id);
        const int index = rig.editor->document().indexOf(id);
        for (const bool atEnd : {true, false}) {
            rig.editor->view().setFocus();
            rig.editor->composer().setSelection(k::DocumentSelection::collapsed(
                atEnd ? rig.editor->document().endOf(before) : rig.editor->document().beginningOf(before)));
            QTest::keyClicks(&rig.editor->view(), "ok");
            QApplication::processEvents();
            if (atEnd && id != "d") {  // Enter at a diagram is held by the editor's keys, as at code
                // Enter after the block opens a plain paragraph, no second block of its kind.
                const int count = rig.editor->document().nodeCount();
                rig.editor->composer().setSelection(k::DocumentSelection::collapsed(rig.editor->document().endOf(before)));
                QTest::keyClick(&rig.editor->view(), Qt::Key_Return);
                QApplication::processEvents();
                ASSERT_EQ(rig.editor->document().nodeCount(), count + 1) << id.toStdString();
                const k::NodePtr opened = rig.editor->document().nodeAt(rig.editor->document().indexOf(id) + 1);
                EXPECT_TRUE(qvBlockTypeOf(*opened).isEmpty()) << id.toStdString();
                EXPECT_EQ(opened->text()->text(), "") << id.toStdString();
                rig.editor->kitEditor().execute(k::DeleteNodeRequest{opened->id()});
            }
            const k::NodePtr typed = rig.editor->document().nodeAt(atEnd ? rig.editor->document().indexOf(id) + 1
                                                                         : rig.editor->document().indexOf(id) - 1);
            ASSERT_TRUE(typed && typed->hasText()) << id.toStdString();
            EXPECT_EQ(typed->text()->text(), "ok") << id.toStdString() << " at end " << atEnd;
        }
        EXPECT_EQ(rig.editor->document().nodeById(id), before) << id.toStdString();  // the very node, unchanged
        EXPECT_EQ(rig.editor->document().indexOf(id), index + 1);
    }
    for (const char* b : kBlocks) {
        const json::Object block = json::parseObject(QString::fromUtf8(b));
        const QString id = json::toQString(block.at("id").as_string());
        EXPECT_EQ(rig.storedBlock(id), QString::fromUtf8(b)) << id.toStdString();
    }
}

// The whole block selected, the first key deletes nothing unseen: the editor's two-key rule
// holds for placeholders, and typing over a selected one replaces it with the text.
TEST(Placeholders, TypingOverASelectedPlaceholderReplacesIt) {
    Rig rig;
    const k::NodePtr canvas = rig.editor->document().nodeById("w");
    const int index = rig.editor->document().indexOf("w");
    rig.editor->view().setFocus();
    rig.editor->composer().setSelection(
        k::DocumentSelection{rig.editor->document().beginningOf(canvas), rig.editor->document().endOf(canvas)});
    QTest::keyClicks(&rig.editor->view(), "x");
    QApplication::processEvents();
    EXPECT_LT(rig.editor->document().indexOf("w"), 0);
    EXPECT_EQ(rig.editor->document().nodeAt(index)->text()->text(), "x");
}

int inkIn(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += qGray(image.pixel(x, y)) < 128;
    return inked;
}

QImage drawPlaceholder(const k::TextBlockLayout& layout, const k::Placeholder& p, QSizeF box) {
    QImage image(box.toSize() + QSize(2, 2), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layout.input().placeholders.paint(painter, QRectF(QPointF(1, 1), box), p);
    return image;
}

// An inline formula is typeset in its box once the service answers, standing on the baseline
// with its depth below it, 2 pixels of room on either side; before, its box is an estimate.
TEST(Placeholders, InlineFormulaIsTypeset) {
    Rig rig;
    const MathTypesetPtr t = waitForTask(MathRenderService::shared().render(QStringLiteral("a^2+b^2"), false));
    ASSERT_TRUE(t->ok()) << t->error().toStdString();
    QApplication::processEvents();
    // The layout as laid out after the answer (the answer and the block renders relay the text out).
    const auto* text = rig.component<k::TextComponent>("i");
    ASSERT_TRUE(text);
    const k::TextBlockLayout* layout = text->textLayout();
    ASSERT_TRUE(layout && layout->input().placeholders.paint && layout->input().placeholders.descent);
    const k::Placeholder formula = layout->input().text.placeholders().at(5);
    const k::TextStyle& style = layout->input().baseStyle;
    const QSizeF box = layout->input().placeholders.size(formula, style);
    EXPECT_NEAR(box.width(), t->widthEm() * style.fontPixelSize + 4, 0.01);
    EXPECT_NEAR(box.height(), t->heightEm() * style.fontPixelSize, 0.01);
    EXPECT_NEAR(layout->input().placeholders.descent(formula, style), t->depthEm() * style.fontPixelSize, 0.01);
    EXPECT_GT(inkIn(drawPlaceholder(*layout, formula, box)), 15);
    // The paragraph is laid out again with the typeset box (the service's answer asks for it).
    QApplication::processEvents();
    const k::TextBlockLayout* again = rig.component<k::TextComponent>("i")->textLayout();
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->caretRect(6).left() - again->caretRect(5).left(), box.width(), 0.5);
}

TEST(Placeholders, InlineFormulaSourcesLoseOnePairOfDollars) {
    const struct {
        QString stored;
        QString source;
    } cases[] = {{QStringLiteral(" $x$ "), QStringLiteral("x")},     {QStringLiteral("$$x$$"), QStringLiteral("x")},
                 {QStringLiteral("$$"), QString()},                  {QStringLiteral("$$ab"), QStringLiteral("$$ab")},
                 {QStringLiteral("\u200bx\u200b"), QStringLiteral("x")}, {QStringLiteral("$ y $"), QStringLiteral(" y ")},
                 {QStringLiteral("\u200b"), QString()}};
    for (const auto& c : cases) EXPECT_EQ(inlineFormulaSource(c.stored), c.source) << c.stored.toStdString();
}

// A formula that does not parse shows "$" + its text as stored + "$" in monospace, and an
// empty one takes no room.
TEST(Placeholders, InlineFormulaFallbacks) {
    Rig rig;
    const k::Placeholder broken{kMathPlaceholderKind, QStringLiteral("\\frac{")};
    ASSERT_FALSE(waitForTask(MathRenderService::shared().render(QStringLiteral("\\frac{"), false))->ok());
    // After the answer: the paragraph was laid out again when it came.
    const k::TextBlockLayout* layout = rig.component<k::TextComponent>("i")->textLayout();
    ASSERT_TRUE(layout);
    const k::TextStyle& style = layout->input().baseStyle;
    const QSizeF box = layout->input().placeholders.size(broken, style);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(int(std::lround(style.fontPixelSize * 0.9)));
    EXPECT_NEAR(box.width(), QFontMetricsF(mono).horizontalAdvance(QStringLiteral("$\\frac{$")) + 4, 1.0);
    EXPECT_GT(inkIn(drawPlaceholder(*layout, broken, box)), 15);
    const k::Placeholder empty{kMathPlaceholderKind, QStringLiteral("$$")};
    EXPECT_EQ(layout->input().placeholders.size(empty, style), QSizeF(0, 0));
}

// Under the application's style sheets (light, dark, a note's paper) each card's text stands
// out from the card: the grabbed card holds pixels far from its own colour.
TEST(Placeholders, TextIsVisibleUnderTheApplicationStyleSheets) {
    const AppTheme light = QVTheme::getLightTheme(QVTheme::defaultSeed());
    const AppTheme dark = QVTheme::getDarkTheme(QVTheme::defaultSeed());
    const struct {
        const char* name;
        AppTheme theme;
        QString paper, ink;  // the editor's configured colours; empty: the palette's
    } themes[] = {{"light", light, "#FFFFFF", "#333333"},
                  {"dark", dark, "#1E1E1E", "#E0E0E0"},
                  {"dark, palette colours", dark, "", ""},
                  {"on paper", NoteThemeData::generate(light, QString(), QColor("#202020"), QColor("#FFFFFF")), "#F4ECD8",
                   "#202020"}};
    for (const auto& t : themes) {
        qApp->setStyleSheet(t.theme.styleSheet());
        {
            BlocksRig rig(everyKind(), [&](RichDocEditorConfig& c) {
                c.paperColorHex = t.paper;
                c.fontColorHex = t.ink;
            });
            // The table's cell texts show on its paper.
            auto* table = rig.component<k::HostedWidgetComponent>(QStringLiteral("t"));
            ASSERT_TRUE(table && table->hostedWidget()) << t.name;
            QApplication::processEvents();
            auto* tableWidget = qobject_cast<TableBlockWidget*>(table->hostedWidget());
            ASSERT_TRUE(tableWidget) << t.name;
            // Only the cells: the block's corners and margins show the page.
            const QRect cells = tableWidget->cellRect(0, 0).united(tableWidget->cellRect(1, 2)).toAlignedRect();
            const QImage grid = tableWidget->grab(cells).toImage();
            const QColor paper = t.paper.isEmpty() ? rig.editor->palette().color(QPalette::Base) : QColor(t.paper);
            int cellInk = 0;
            for (int y = 0; y < grid.height(); ++y)
                for (int x = 0; x < grid.width(); ++x) cellInk += std::abs(qGray(grid.pixel(x, y)) - qGray(paper.rgb())) > 90;
            EXPECT_GT(cellInk, 40) << t.name << " table";
            // The whiteboard is a block of its own: its preview draws the cards' texts on the board.
            {
                auto* w = rig.component<CanvasBlockComponent>(QStringLiteral("w"));
                auto* block = w ? qobject_cast<CanvasBlock*>(w->hostedWidget()) : nullptr;
                ASSERT_TRUE(block && block->previewBoard()) << t.name;
                QApplication::processEvents();
                const QImage shot = block->previewBoard()->grab().toImage();
                ASSERT_FALSE(shot.isNull()) << t.name;
                const QRgb board = shot.pixel(2, 2);
                int inked = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x) inked += std::abs(qGray(shot.pixel(x, y)) - qGray(board)) > 90;
                EXPECT_GT(inked, 40) << t.name << " whiteboard";
            }
            for (const QString id : {"k"}) {
                auto* p = rig.component<PlaceholderComponent>(id);
                ASSERT_TRUE(p) << t.name << " " << id.toStdString();
                PlaceholderCard* card = p->card();
                QApplication::processEvents();
                const QImage shot = card->grab().toImage();
                ASSERT_FALSE(shot.isNull()) << t.name;
                const QColor back = card->cardColor();
                int inked = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        inked += std::abs(qGray(shot.pixel(x, y)) - qGray(back.rgb())) > 90;
                EXPECT_GT(inked, 40) << t.name << " " << id.toStdString();
                // The colour the card paints in differs from the page it sits on.
                EXPECT_GT(std::abs(qGray(card->inkColor().rgb()) - qGray(back.rgb())), 90) << t.name << " " << id.toStdString();
            }
        }
        qApp->setStyleSheet(QString());
    }
}

