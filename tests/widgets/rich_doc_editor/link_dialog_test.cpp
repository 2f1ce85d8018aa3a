// The universal link dialog and link insertion: prefills, target kinds, the block list,
// what Insert answers, and how each answer is written into the paragraph (web links over
// formatted text, wiki links, reference blocks) with host callbacks answered here.

#include "formatting_rig.h"
#include "qstring_printer.h"
#include "utils/wait_for.h"
#include "widgets/common/modal_overlay.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
using namespace skerrow::rich::testing;

namespace {

std::vector<NoteBlockInfo> twelveBlocks() {
    std::vector<NoteBlockInfo> out{{"h1", "Intro", "heading"}, {"h2", "Deep part", "heading2"}, {"p1", "A paragraph", "paragraph"}};
    for (int i = 0; i < 9; ++i) out.push_back({QStringLiteral("c%1").arg(i), "code", "code"});
    return out;
}

LinkSources dialogSources(int* fetches = nullptr) {
    LinkSources s;
    s.queryTitles = [](const QString& q) {
        QStringList out;
        for (const QString& t : {QStringLiteral("Alpha"), QStringLiteral("Alpha#Intro"), QStringLiteral("Beta")})
            if (t.contains(q, Qt::CaseInsensitive)) out << t;
        return out;
    };
    s.fetchBlocks = [fetches](QString title) -> QCoro::Task<std::vector<NoteBlockInfo>> {
        if (fetches) ++*fetches;
        co_return title == "Alpha" ? twelveBlocks() : std::vector<NoteBlockInfo>{};
    };
    return s;
}

// The host's side as the editor's configuration carries it.
void hostCallbacks(RichDocEditorConfig& c) {
    const LinkSources s = dialogSources();
    c.onQueryWikiLinks = s.queryTitles;
    c.onFetchNoteBlocks = [](QString title) -> QCoro::Task<std::optional<std::vector<json::Object>>> {
        std::vector<json::Object> out;
        if (title == "Alpha")
            for (const NoteBlockInfo& b : twelveBlocks())
                out.push_back(json::Object{{"id", json::str(b.id)}, {"text", json::str(b.preview)}, {"type", json::str(b.kind)}});
        co_return out;
    };
    c.onResolveNoteIdByTitle = [](QString title) -> QCoro::Task<std::optional<QString>> {
        co_return title == "Alpha" ? std::optional<QString>("note-alpha") : std::nullopt;
    };
}

bool hasCjk(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) return true;
    return false;
}

bool hasLetter(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isLetter(); });
}

// Every text the dialog shows or speaks: labels, buttons, names, tooltips, hints, drop-down rows.
QStringList dialogTexts(const QWidget& d) {
    QStringList out{d.accessibleName()};
    for (const QWidget* w : d.findChildren<QWidget*>()) {
        out << w->accessibleName() << w->toolTip();
        if (auto* l = qobject_cast<const QLabel*>(w)) out << l->text();
        if (auto* b = qobject_cast<const QAbstractButton*>(w)) out << b->text();
        if (auto* e = qobject_cast<const QLineEdit*>(w)) out << e->placeholderText();
        if (auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    }
    out.removeIf([](const QString& t) { return !hasLetter(t); });
    return out;
}

}  // namespace

TEST(LinkRules, PrefillsTargetKindsAndListSizes) {
    struct Prefill {
        const char* selected;
        const char* display;
        const char* target;
    };
    const Prefill prefills[] = {{"[[Alpha|Beta]]", "Beta", "Alpha"},
                                {"[[A|B|D]]", "B|D", "A"},
                                {"[[Alpha]]", "Alpha", "Alpha"},
                                {"[Docs](https://d.example)", "Docs", "https://d.example"},
                                {"https://x.example", "https://x.example", "https://x.example"},
                                {"plain words", "plain words", ""}};
    for (const Prefill& p : prefills)
        EXPECT_EQ(linkrules::prefill(QString::fromUtf8(p.selected)),
                  std::make_pair(QString::fromUtf8(p.display), QString::fromUtf8(p.target)))
            << p.selected;
    for (const char* ext : {"www.a.example", "mailto:x@y", "ftp://host/x", "file:///tmp/a", " https://a"})
        EXPECT_TRUE(linkrules::isExternal(QString::fromUtf8(ext))) << ext;
    for (const char* note : {"Alpha", "Alpha#Intro", "Alpha#^b1"}) EXPECT_FALSE(linkrules::isExternal(QString::fromUtf8(note))) << note;
    EXPECT_FALSE(linkrules::startsExternal("mailto:x@y"));  // the initial mode knows three forms only
    EXPECT_EQ(linkrules::blockListHeight(12), 150);
    EXPECT_EQ(linkrules::blockListHeight(1), 44);
    EXPECT_EQ(linkrules::blockListHeight(0), 40);
    ScopedLocalization en(QStringLiteral("en"));
    EXPECT_EQ(linkrules::selectedStatus(QString(31, 'a')), "Selected: " + QString(30, 'a') + "...");
    EXPECT_EQ(linkrules::selectedStatus(QString(30, 'a')), "Selected: " + QString(30, 'a'));
    EXPECT_EQ(linkrules::targetForBlock("Alpha", {"h2", "Deep part", "heading2"}), "Alpha#Deep part");
    EXPECT_EQ(linkrules::targetForBlock("Alpha", {"p1", "A paragraph", "paragraph"}), "Alpha#^p1");
    // A heading whose text an earlier heading has: its text would reach that one, so its id.
    const std::vector<NoteBlockInfo> twice{{"h1", "Intro", "heading"}, {"p1", "Intro", "paragraph"}, {"h2", " intro ", "heading2"}};
    EXPECT_EQ(linkrules::targetForRow("Alpha", twice, 0), "Alpha#Intro");
    EXPECT_EQ(linkrules::targetForRow("Alpha", twice, 1), "Alpha#^p1");
    EXPECT_EQ(linkrules::targetForRow("Alpha", twice, 2), "Alpha#^h2");
}

TEST(LinkDialog, OptionsBlocksAndResults) {
    ScopedLocalization en(QStringLiteral("en"));
    int fetches = 0;
    LinkDialog d(QString(), QString(), dialogSources(&fetches), Qt::white, Qt::black);
    std::optional<LinkDialogResult> result;
    QObject::connect(&d, &LinkDialog::finished, [&](std::optional<LinkDialogResult> r) { result = r; });
    EXPECT_FALSE(d.insert());  // a blank target keeps the dialog open
    d.setTargetText("alp");
    EXPECT_EQ(d.options(), QStringList({"Alpha", "Alpha#Intro"}));
    d.chooseOption(1);
    EXPECT_EQ(d.target(), "Alpha#Intro");
    EXPECT_EQ(d.displayText(), "Intro");  // the part after "#"
    d.setTargetText("https://x");
    EXPECT_TRUE(d.external());
    EXPECT_TRUE(d.options().isEmpty());
    EXPECT_EQ(d.modeText(), "• Will insert external web link");
    d.setTargetText("Alpha");
    d.setDisplayText("");
    d.loadBlocks();
    ASSERT_EQ(d.blocks().size(), 12u);
    EXPECT_EQ(fetches, 1);
    d.loadBlocks();  // the same note with a list: no reload
    EXPECT_EQ(fetches, 1);
    d.pickBlock(1);  // a heading: title#heading, display filled
    EXPECT_EQ(d.target(), "Alpha#Deep part");
    EXPECT_EQ(d.displayText(), "Deep part");
    EXPECT_EQ(d.statusText(), "Selected: Deep part");
    d.pickBlock(1);  // again: un-picked, target back to the title
    EXPECT_EQ(d.target(), "Alpha");
    d.pickBlock(2);
    EXPECT_EQ(d.target(), "Alpha#^p1");
    ASSERT_TRUE(d.insert());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->type, "wiki");
    EXPECT_EQ(result->target, "Alpha#^p1");
    EXPECT_EQ(result->text, "Deep part");
    EXPECT_EQ(result->blockId, "p1");
    EXPECT_FALSE(result->asBlock);
}

TEST(LinkDialog, APanelOfThePageColourWhoseRowsScrollInALowWindow) {
    ScopedLocalization en(QStringLiteral("en"));
    QWidget host;
    host.resize(900, 400);
    host.show();
    const QColor paper(0xFF, 0xF8, 0xE7);
    LinkDialog* d = LinkDialog::open(&host, QString(), QString(), dialogSources(), paper, Qt::black,
                                     [](std::optional<LinkDialogResult>) {});
    d->setTargetText("Alpha");
    d->loadBlocks();
    d->setStandalone(true);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // At most three quarters of the window: the rows scroll instead of sitting on each other.
    EXPECT_LE(d->height(), 300);
    QListWidget* blocks = nullptr;
    for (auto* l : d->findChildren<QListWidget*>())
        if (l->accessibleName() == "Blocks of the note") blocks = l;
    auto* standalone = d->findChild<QCheckBox*>();
    ASSERT_TRUE(blocks && standalone);
    EXPECT_EQ(blocks->height(), 150);
    EXPECT_GE(standalone->mapTo(d, QPoint(0, 0)).y(), blocks->mapTo(d, QPoint(0, blocks->height())).y());
    // The panel is painted in the page colour, not left to show the dimmed window through.
    const QImage shot = d->grab().toImage();
    EXPECT_EQ(shot.pixelColor(d->width() / 2, 6), paper);
    d->cancel();
}

// Every row shown, the standalone options included: in English no text is Chinese, in
// Chinese every text is.
TEST(LinkDialog, EveryLabelSpeaksTheInterfaceLanguage) {
    for (const bool english : {true, false}) {
        ScopedLocalization lang(english ? QStringLiteral("en") : QStringLiteral("zh"));
        LinkDialog d(QString(), QString(), dialogSources(), Qt::white, Qt::black);
        d.setTargetText("Alpha");
        d.loadBlocks();
        d.pickBlock(0);
        d.setStandalone(true);
        const QStringList texts = dialogTexts(d);
        ASSERT_GT(texts.size(), 15);
        EXPECT_TRUE(texts.contains(english ? "Display as block" : "作为独立块显示"));
        EXPECT_TRUE(texts.contains(english ? "Mode:" : "模式："));
        EXPECT_TRUE(texts.contains(english ? "Preview:" : "预览："));
        for (const QString& t : texts) EXPECT_EQ(hasCjk(t), !english) << t.toStdString();
    }
}

TEST(LinkDialog, StandaloneWithAnExternalTargetIsAWebLink) {
    ScopedLocalization zh(QStringLiteral("zh"));
    LinkDialog d(QString(), QString(), dialogSources(), Qt::white, Qt::black);
    EXPECT_EQ(d.accessibleName(), "插入双链");
    std::optional<LinkDialogResult> result;
    QObject::connect(&d, &LinkDialog::finished, [&](std::optional<LinkDialogResult> r) { result = r; });
    d.setStandalone(true);
    EXPECT_EQ(d.modeText(), "• 将插入块引用 (独立块)");
    d.setTargetText("www.example.org");
    ASSERT_TRUE(d.insert());
    EXPECT_EQ(result->type, "md");
    EXPECT_FALSE(result->asBlock);
    EXPECT_EQ(result->text, "www.example.org");  // blank display: the target
}

TEST(UniversalLink, WebLinkOverFormattedTextClipsTheSpansItReplaces) {
    FormattingRig rig("one two three four\n", hostCallbacks);
    // Bold over "two three", italic over "four", underline over "one".
    {
        k::AttributedText t = rig.text(0);
        t.addAttribution(k::Attribution::named("bold"), 4, 12);
        t.addAttribution(k::Attribution::named("italics"), 14, 17);
        t.addAttribution(k::Attribution::named("underline"), 0, 2);
        rig.editor->kitEditor().execute(k::ReplaceNodeRequest{k::withText(rig.node(0), t)});
    }
    rig.select(0, 8, 13);  // "three"
    rig.tools().insertUniversalLink();
    LinkDialog* d = rig.tools().links().openDialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->displayText(), "three");
    EXPECT_TRUE(d->target().isEmpty());
    EXPECT_TRUE(ModalOverlay::of(d));
    d->setTargetText("https://t.example");
    ASSERT_TRUE(d->insert());
    const k::AttributedText& t = rig.text(0);
    ASSERT_EQ(t.text(), "one two three four");
    EXPECT_EQ(FormattingRig::spansOf(t, k::AttributionKind::link),
              (std::vector<std::tuple<int, int, QString>>{{8, 12, "https://t.example"}}));
    EXPECT_FALSE(t.carries([](const k::Attribution& a) { return a.isNamed("bold"); }));  // it met the range
    EXPECT_TRUE(t.coversFully(k::Attribution::named("italics"), 14, 17));
    EXPECT_TRUE(t.coversFully(k::Attribution::named("underline"), 0, 2));
    EXPECT_EQ(rig.editor->composer().selection()->extent.offset(), 13);
    EXPECT_FALSE(rig.editor->composer().caretStyles().containsWhere(
        [](const k::Attribution& a) { return a.kind() == k::AttributionKind::link; }));
}

TEST(UniversalLink, CaretAfterALinkReplacesItAndWikiTargetsLink) {
    FormattingRig rig("see [docs](https://old.example) end\n", hostCallbacks);
    const int docsEnd = int(rig.text(0).text().indexOf("docs")) + 4;
    rig.caretAt(0, docsEnd);
    rig.tools().insertUniversalLink();
    LinkDialog* d = rig.tools().links().openDialog();
    ASSERT_TRUE(d);
    d->setTargetText("https://new.example");
    d->setDisplayText("guide");
    ASSERT_TRUE(d->insert());
    EXPECT_EQ(rig.text(0).text(), "see guide end");
    EXPECT_EQ(FormattingRig::spansOf(rig.text(0), k::AttributionKind::link),
              (std::vector<std::tuple<int, int, QString>>{{4, 8, "https://new.example"}}));
    EXPECT_EQ(rig.editor->composer().selection()->extent.offset(), 9);
    // A note title makes a wiki link with the display text.
    rig.select(0, 10, 13);
    rig.tools().insertUniversalLink();
    d = rig.tools().links().openDialog();
    ASSERT_TRUE(d);
    d->setTargetText("Alpha#Intro");
    ASSERT_TRUE(d->insert());
    EXPECT_EQ(FormattingRig::spansOf(rig.text(0), k::AttributionKind::wikiLink),
              (std::vector<std::tuple<int, int, QString>>{{10, 12, "Alpha#Intro"}}));
}

TEST(UniversalLink, HostBlockRecordsReadDefensively) {
    EXPECT_EQ(noteBlockFromJson(json::parseObject(R"({"id":"b1","preview":"Intro","kind":"heading"})")),
              (NoteBlockInfo{"b1", "Intro", "heading"}));
    EXPECT_EQ(noteBlockFromJson(json::parseObject(R"({"block_id":"b2","text":"Body","type":"paragraph"})")),
              (NoteBlockInfo{"b2", "Body", "paragraph"}));
    // A member of another type counts as absent, never an error.
    EXPECT_EQ(noteBlockFromJson(json::parseObject(R"({"id":7,"preview":["x"],"kind":null})")), NoteBlockInfo{});
    // The dialog loads blocks through the configuration's records.
    RichDocEditorConfig c;
    hostCallbacks(c);
    const auto blocks = waitForTask(linkSources(c).fetchBlocks("Alpha"));
    ASSERT_EQ(blocks.size(), 12u);
    EXPECT_EQ(blocks[1], (NoteBlockInfo{"h2", "Deep part", "heading2"}));
}

TEST(UniversalLink, ReferenceBlocksFollowTheCaretsBlock) {
    FormattingRig rig("first\n\nsecond\n", hostCallbacks);
    rig.caretAt(0, 2);
    const int before = int(rig.editor->bodyNodes().size());
    LinkDialogResult r{"wiki", "Alpha", "", true, "embed", "full", "h1"};
    waitForTask(rig.tools().links().insertRefBlock(r.blockId, r.text, r.refMode, r.refPreview, r.target));
    rig.settle();
    ASSERT_EQ(int(rig.editor->bodyNodes().size()), before + 2);
    const k::NodePtr ref = rig.node(1);
    EXPECT_EQ(ref->text()->text(), "Alpha");
    EXPECT_EQ(ref->metadataValue("qvBlockType").toString(), "ref_block");
    EXPECT_EQ(ref->metadataValue("ref_mode").toString(), "embed");
    EXPECT_EQ(ref->metadataValue("ref_preview").toString(), "full");
    EXPECT_EQ(ref->metadataValue("target_note_id").toString(), "note-alpha");
    EXPECT_EQ(ref->metadataValue("target_block_id").toString(), "h1");
    EXPECT_EQ(ref->metadataValue("target_title").toString(), "Alpha");
    EXPECT_FALSE(ref->metadataValue("ref_id").toString().isEmpty());
    EXPECT_EQ(rig.text(2).text(), QString(QChar(0x200B)));
    EXPECT_EQ(rig.editor->composer().selection()->extent.nodeId, rig.id(2));
    // An unknown title is stored as the id itself.
    rig.caretAt(0, 0);
    waitForTask(rig.tools().links().insertRefBlock("", "Shown", "reference", "snippet", "Nowhere"));
    EXPECT_EQ(rig.node(1)->metadataValue("target_note_id").toString(), "Nowhere");
    EXPECT_TRUE(rig.node(1)->metadataValue("target_block_id").isNull());
    EXPECT_EQ(rig.node(1)->text()->text(), "Shown");
}
