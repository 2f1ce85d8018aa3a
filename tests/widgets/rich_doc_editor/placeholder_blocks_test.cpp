// The placeholders of the block kinds without a component of their own yet, on a real editor:
// each kind drawn and named, what it holds shown, its stored block saved as it was read,
// keys at its edges kept out of it, and its text visible under the application's style sheets.

#include "config/s.h"
#include "core/editor/blocks/block_kinds.h"
#include "note_blocks_rig.h"
#include "qstring_printer.h"
#include "theme/theme_config.h"
#include "utils/json.h"
#include "widgets/rich_doc_editor/note_block_wiring.h"
#include "widgets/rich_doc_editor/placeholder_blocks.h"

#include <QAccessible>
#include <QApplication>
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
    R"({"id":"w","type":"canvas","content":{"canvas_data":{"version":2,"nodes":[{"id":"n1","type":"text","x":0,"y":0,"width":120,"height":60,"text":"Idea"},{"id":"n2","type":"text","x":200,"y":0,"width":120,"height":60,"text":"Plan"}],"edges":[{"id":"e1","fromNode":"n1","toNode":"n2"}]}}})",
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
        {"t", "table", "Table placeholder, 3 × 2", "表格占位，3 × 2"},
        {"d", "diagram", "Diagram placeholder, mermaid", "图表占位，mermaid"},
        {"w", "whiteboard", "Whiteboard placeholder, 2 cards, 1 links", "白板占位，2 张卡片，1 条连线"},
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
            // The card is placed over its block and shown.
            EXPECT_TRUE(p->card()->isVisible()) << c.id;
            EXPECT_GT(p->size().height(), 20) << c.id;
        }
        // What each holds, as shown.
        const PlaceholderContent& table = rig.placeholder("t")->card()->content();
        EXPECT_EQ(table.cells, (std::vector<QStringList>{{"Tide", "Morning", "Evening"}, {"North", "1.5", "2.5"}}));
        // A formula has its own component (math_block_test), no placeholder.
        EXPECT_FALSE(rig.placeholder("m"));
        EXPECT_EQ(rig.placeholder("d")->card()->content().source, "graph TD\n  A-->B");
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

// An inline formula shows its source inside its box instead of an empty box.
TEST(Placeholders, InlineFormulaShowsItsSource) {
    Rig rig;
    const auto* text = rig.component<k::TextComponent>("i");
    ASSERT_TRUE(text);
    const k::TextBlockLayout* layout = text->textLayout();
    ASSERT_TRUE(layout);
    ASSERT_TRUE(layout->input().placeholders.paint);
    // The box is as wide as the source in the monospace face, not one letter square.
    const k::Placeholder formula = layout->input().text.placeholders().at(5);
    const QSizeF box = layout->input().placeholders.size(formula, layout->input().baseStyle);
    EXPECT_GT(box.width(), 4 * layout->input().baseStyle.fontPixelSize * 0.5);
    // Its inside holds ink: the source is drawn in it.
    QImage image(box.toSize() + QSize(2, 2), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        layout->input().placeholders.paint(p, QRectF(QPointF(1, 1), box), formula);
    }
    int inked = 0;
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 4; x < image.width() - 4; ++x) inked += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(inked, 15);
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
            for (const QString id : {"t", "d", "w", "k"}) {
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

