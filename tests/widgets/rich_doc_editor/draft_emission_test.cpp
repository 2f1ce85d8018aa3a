// Incremental draft assembly, the emission timer on a manual clock, the Markdown
// load path and the normalisation of legacy links on open.

#include "config/s.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_assembler.h"
#include "core/editor/blocks/document_side_tables.h"
#include "core/editor/blocks/note_header_footer.h"
#include "core/editor/blocks/text_style_attributions.h"
#include "models/document/draft_document.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/draft_emission_timer.h"
#include "widgets/rich_doc_editor/markdown_load_path.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;

namespace {

k::NodePtr para(const QString& id, const QString& text, QVariantMap meta = {}) {
    return k::ParagraphNode::create(id, k::AttributedText(text), meta);
}

std::vector<k::NodePtr> paragraphs(int n) {
    std::vector<k::NodePtr> out;
    for (int i = 0; i < n; ++i) out.push_back(para(QStringLiteral("p%1").arg(i), QStringLiteral("text %1").arg(i)));
    return out;
}

QString blockJson(const doc::DraftResult& r, const QString& id) {
    return json::write(r.payload().at("doc").at("blocks").at(id.toStdString()));
}

}  // namespace

TEST(DraftAssembly, OnlyChangedBlocksAndStructure) {
    ScopedManualClock clock;
    k::Document d(paragraphs(3));
    DocumentSideTables side;
    DraftAssembler a(side);
    auto first = a.assemble(d, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(json::parse(first->text), json::Value(first->payload()));
    EXPECT_FALSE(a.assemble(d, false));  // nothing changed
    EXPECT_TRUE(a.assemble(d, true));    // forced

    // Alignment is no fingerprint input of its own, yet the change goes out on the next pass.
    d.replaceNode(para("p1", "text 1", {{k::meta::textAlign, "center"}}));
    auto aligned = a.assemble(d, false);
    ASSERT_TRUE(aligned);
    EXPECT_EQ(blockJson(*aligned, "p1"), R"({"id":"p1","type":"paragraph","content":{"text":"text 1","spans":[]},"attrs":{"align":"center"}})");

    // Deleting a node changes the id list: its cache entry and root entry go.
    d.deleteNode("p0");
    auto after = a.assemble(d, false);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->payload().at("doc").at("root").get_array().size(), 2u);
    EXPECT_EQ(a.cachedBlocks(), 2);

    // Side tables count: a new reminder on a task is a change.
    d.insertNode(0, k::TaskNode::create("t", false, k::AttributedText("task")));
    ASSERT_TRUE(a.assemble(d, false));
    side.setTaskReminder("t", TaskReminderData{1000, std::nullopt});
    auto reminded = a.assemble(d, false);
    ASSERT_TRUE(reminded);
    EXPECT_TRUE(blockJson(*reminded, "t").contains(R"("dueDateMs":1000)"));
    side.clearTaskReminders();

    a.reset();
    EXPECT_TRUE(a.assemble(d, false));
    a.setDeferredLoading(true);
    EXPECT_FALSE(a.assemble(d, true));
}

// A large note's blocks are written in slices: once primed, the next pass gives the document
// as it stands, edits made between two slices included, and the passes after it only changes.
TEST(DraftAssembly, PrimingInSlicesEndsWhereAForcedPassDoes) {
    ScopedManualClock clock;
    const DocumentSideTables side;
    auto primed = [&](k::Document& d, DraftAssembler& a, const std::function<void(int)>& between) {
        int slices = 0;
        while (!a.prime(d, 4)) between(++slices);
        return slices;
    };
    k::Document d(paragraphs(10));
    DraftAssembler a(side);
    EXPECT_EQ(primed(d, a, [](int) {}), 2);  // 4 + 4 + 2 nodes
    EXPECT_EQ(a.cachedBlocks(), 10);
    d.replaceNode(para("p7", "seven"));
    auto changed = a.assemble(d, false);
    ASSERT_TRUE(changed);
    DraftAssembler fresh(side);
    EXPECT_EQ(json::Value(changed->payload().at("doc")), json::Value(fresh.assemble(d, true)->payload().at("doc")));
    EXPECT_FALSE(a.assemble(d, false));  // nothing changed since

    // Edits between slices: one block changed behind the primed part, one ahead of it, one
    // block inserted (another id list: priming starts over).
    k::Document e(paragraphs(10));
    DraftAssembler b(side);
    primed(e, b, [&](int slice) {
        if (slice == 1) {
            e.replaceNode(para("p1", "changed behind"));
            e.replaceNode(para("p8", "changed ahead"));
        } else if (slice == 2) {
            e.insertNode(3, para("new", "inserted"));
        }
    });
    EXPECT_EQ(b.cachedBlocks(), 11);
    auto after = b.assemble(e, false);
    ASSERT_TRUE(after);
    EXPECT_EQ(json::Value(after->payload().at("doc")), json::Value(DraftAssembler(side).assemble(e, true)->payload().at("doc")));
    EXPECT_FALSE(b.assemble(e, false));

    // No priming while a long load is deferred: there is nothing to prepare.
    DraftAssembler c(side);
    c.setDeferredLoading(true);
    EXPECT_TRUE(c.prime(d, 4));
    EXPECT_EQ(c.cachedBlocks(), 0);
}

// A long block is kept as its place in the last draft, not a copy of its own: the next drafts
// write it from there whole and in its place, the last draft dropped or not, until it changes.
TEST(DraftAssembly, ALongBlockKeptFromTheLastDraftIsWrittenWhole) {
    ScopedManualClock clock;
    const DocumentSideTables side;
    const QString longA = QStringLiteral("Harbour log \u6d77 ").repeated(8000);  // past the length kept so
    const QString longB = QStringLiteral("Tide table \"high\" ").repeated(9000);
    k::Document d({para("a", longA), para("s", "short"), para("b", longB)});
    DraftAssembler a(side);
    auto same = [&](const std::optional<doc::DraftResult>& r) {
        ASSERT_TRUE(r);
        EXPECT_EQ(json::parse(r->text), json::Value(r->payload())) << "the draft text reads";
        EXPECT_EQ(json::Value(r->payload().at("doc")), json::Value(DraftAssembler(side).assemble(d, true)->payload().at("doc")));
    };
    same(a.assemble(d, false));  // dropped at once: the next draft must not need it
    d.replaceNode(para("s", "short, edited"));
    same(a.assemble(d, false));
    std::optional<doc::DraftResult> held = a.assemble(d, true);
    same(held);
    d.replaceNode(para("a", longA + QStringLiteral("more")));
    same(a.assemble(d, false));
    d.insertNode(0, para("top", "inserted"));  // another id list: every block written again
    same(a.assemble(d, false));
    EXPECT_EQ(blockJson(*held, "b"), blockJson(*a.assemble(d, true), "b"));
}

TEST(DraftAssembly, DraftsDifferOnlyInTheirTime) {
    ScopedManualClock clock;
    k::Document d(paragraphs(2));
    const DocumentSideTables side;
    DraftAssembler a(side);
    const QString one = a.assemble(d, true)->text;
    clock->advance(5000);
    const QString two = a.assemble(d, true)->text;
    static const QRegularExpression stamp(QStringLiteral(R"("updated_at":\d+)"));
    EXPECT_NE(one, two);
    EXPECT_EQ(QString(one).replace(stamp, "T"), QString(two).replace(stamp, "T"));
    k::Document headerOnly(std::vector<k::NodePtr>{para(kNoteHeaderNodeId, "h"), para(kNoteFooterNodeId, "f")});
    EXPECT_FALSE(DraftAssembler(side).assemble(headerOnly, true));
}

TEST(DraftAssembly, FingerprintCoversRevisions) {
    const auto p = para("p", "x");
    EXPECT_EQ(DraftAssembler::nodeFingerprint(*p, 0), DraftAssembler::nodeFingerprint(*para("p", "x"), 0));
    EXPECT_NE(DraftAssembler::nodeFingerprint(*p, 0), DraftAssembler::nodeFingerprint(*p, 1));
    EXPECT_EQ(DraftAssembler::spansHash(k::AttributedText()), 0u);
    k::AttributedText ab("abcdef"), ba("abcdef");
    ab.addAttribution(k::Attribution::named("bold"), 0, 3);
    ab.addAttribution(k::Attribution::named("italics"), 2, 5);
    ba.addAttribution(k::Attribution::named("italics"), 0, 3);
    ba.addAttribution(k::Attribution::named("bold"), 2, 5);
    EXPECT_NE(DraftAssembler::spansHash(ab), DraftAssembler::spansHash(ba));
}

namespace {

// An editor stand-in: a document, a focus flag and the assembler, wired to the timer.
struct EditorRig {
    k::Document doc{paragraphs(3)};
    DocumentSideTables side;
    DraftAssembler assembler{side};
    bool focused = true;
    bool undoIdle = true;
    QString caretText = "text";
    std::vector<qint64> emittedAt;
    int lastKey = -1;              // the last key typed
    std::vector<int> emittedKeys;  // the last key each payload carries
    DraftEmissionTimer timer{host()};

    DraftEmissionTimer::Host host() {
        DraftEmissionTimer::Host h;
        h.hasFocus = [this] { return focused; };
        h.undoPhaseIdle = [this] { return undoIdle; };
        h.caretParagraphText = [this] { return std::optional<QString>(caretText); };
        h.nodeCount = [this] { return doc.nodeCount(); };
        h.assemble = [this](bool force) { return assembler.assemble(doc, force); };
        h.onDraftPayload = [this](const doc::DraftResult&) {
            emittedAt.push_back(Clock::current().nowMs());
            emittedKeys.push_back(lastKey);
        };
        return h;
    }
    void type(const QString& text) {
        doc.replaceNode(para("p0", text));
        timer.markDirty();
        timer.noteEdit();
    }
};

}  // namespace

// Keys typed at steady intervals into a plain paragraph, starting long after the last payload
// (the tick at its idle period): a payload on the first tick after the first key, one on the first
// tick 400 ms after the last while the keys keep coming, and a last one on the first tick at least 350 ms after the last key.
// Keys slower than the pause each get their own payload; a steady typist's keys never do.
TEST(DraftEmissionTimer, TypingGetsOnePayloadAtTheStartEveryMaximumDelayAndAtThePause) {
    struct Case {
        int keys;
        std::vector<qint64> gaps;  // the time between two keys, used in turn
        std::size_t payloads;
    };
    const Case cases[] = {
        {1, {150}, 1},
        {12, {150, 165, 180}, 5},  // under 2 s of typing: the start, every 480 ms (four ticks), the pause
        {40, {150, 165, 180}, 15},  // about 6.4 s
        {50, {200}, 22},            // 9.8 s
        {5, {500}, 5},             // slower than the pause: each key its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keys << " keys");
        ScopedManualClock clock;
        EditorRig rig;
        rig.timer.start();
        clock->advance(1000);  // the opening draft goes out
        ASSERT_EQ(rig.emittedAt.size(), 1u);
        clock->advance(10'000);
        ASSERT_EQ(rig.timer.pollInterval(), DraftEmissionTimer::kIdleIntervalMs);
        rig.emittedAt.clear();
        rig.emittedKeys.clear();
        const qint64 firstKey = clock->nowMs();
        qint64 lastKey = firstKey;
        for (int i = 0; i < c.keys; ++i) {
            if (i > 0) clock->advance(c.gaps[std::size_t(i - 1) % c.gaps.size()]);
            rig.lastKey = i;
            rig.type(QStringLiteral("typed %1").arg(i));
            lastKey = clock->nowMs();
        }
        clock->advance(5000);
        ASSERT_EQ(rig.emittedAt.size(), c.payloads);
        EXPECT_EQ(rig.emittedKeys.front(), 0);
        EXPECT_LE(rig.emittedAt.front() - firstKey, 120);  // the first tick after the first key
        if (c.gaps.front() < DraftEmissionTimer::kTypingPauseMs) {
            for (std::size_t i = 1; i + 1 < rig.emittedAt.size(); ++i) {
                EXPECT_GE(rig.emittedAt[i] - rig.emittedAt[i - 1], DraftEmissionTimer::kMaxDelayMs);
                EXPECT_LE(rig.emittedAt[i] - rig.emittedAt[i - 1], DraftEmissionTimer::kMaxDelayMs + 120);
            }
        }
        // The last one carries the last key: it waited for the pause, or the maximum delay sent
        // it before the pause came.
        EXPECT_EQ(rig.emittedKeys.back(), c.keys - 1);
        if (c.keys > 1) {
            const qint64 afterKey = rig.emittedAt.back() - lastKey;
            EXPECT_LE(afterKey, DraftEmissionTimer::kTypingPauseMs + 120);
            if (afterKey < DraftEmissionTimer::kTypingPauseMs) {
                EXPECT_GE(rig.emittedAt.back() - rig.emittedAt[rig.emittedAt.size() - 2], DraftEmissionTimer::kMaxDelayMs);
            }
        }
        EXPECT_FALSE(rig.timer.isDirty());
    }
}

TEST(DraftEmissionTimer, HeadingPauseIdleSlowdownAndUndo) {
    ScopedManualClock clock;
    EditorRig rig;
    rig.timer.start();
    clock->advance(1000);
    rig.emittedAt.clear();
    rig.caretText = "  # Head";
    rig.type("# Head");
    const qint64 key = clock->nowMs();
    clock->advance(400);
    ASSERT_EQ(rig.emittedAt.size(), 1u);
    EXPECT_GE(rig.emittedAt[0] - key, 50);
    EXPECT_LT(rig.emittedAt[0] - key, 350);

    // Nothing changes: no payload however long, and the tick slows to 500 ms.
    rig.emittedAt.clear();
    clock->advance(60'000);
    EXPECT_TRUE(rig.emittedAt.empty());
    EXPECT_EQ(rig.timer.pollInterval(), 500);

    // During an undo restore nothing goes out and the period stays.
    rig.undoIdle = false;
    rig.type("x");
    clock->advance(5000);
    EXPECT_TRUE(rig.emittedAt.empty());
    rig.undoIdle = true;
    clock->advance(1000);
    EXPECT_EQ(rig.emittedAt.size(), 1u);
}

TEST(DraftEmissionTimer, IntervalFollowsDocumentSizeAndEmitNowForces) {
    ScopedManualClock clock;
    EditorRig rig;
    for (int i = 3; i < 150; ++i) rig.doc.insertNode(rig.doc.nodeCount(), para(QStringLiteral("p%1").arg(i), "x"));
    rig.timer.start();
    rig.type("y");
    clock->advance(130);
    EXPECT_EQ(rig.timer.pollInterval(), 200);
    rig.emittedAt.clear();
    rig.timer.emitNow();
    EXPECT_EQ(rig.emittedAt.size(), 1u);
    EXPECT_FALSE(rig.timer.isDirty());
    rig.timer.stop();
    EXPECT_FALSE(rig.timer.isRunning());
}

TEST(MarkdownLoad, ShortTextAtOnceLongTextBehindPlaceholder) {
    ScopedManualClock clock;
    ScopedLocalization english("en");
    std::vector<std::vector<k::NodePtr>> installs;
    quint64 generation = 1;
    MarkdownLoadPath::Host host;
    host.install = [&](std::vector<k::NodePtr> nodes) { installs.push_back(std::move(nodes)); };
    host.contentGeneration = [&] { return generation; };
    DocumentSideTables side;
    DraftAssembler assembler(side);
    host.loadingChanged = [&](bool loading, const QString&) { assembler.setDeferredLoading(loading); };
    MarkdownLoadPath path(host, side);

    test::run(path.buildFromMarkdown(QString(4999, 'a')));
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_FALSE(path.asyncLoadInProgress());

    installs.clear();
    QString large = QString(4990, 'b') + "\n# Head\n";
    large.resize(5000, 'c');
    auto task = path.buildFromMarkdown(large);
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0][0]->text()->text(), "Loading document (4.9 KB)...");
    EXPECT_TRUE(path.asyncLoadInProgress());
    k::Document placeholder(installs[0]);
    EXPECT_FALSE(assembler.assemble(placeholder, true));  // the placeholder never reaches a draft
    EXPECT_EQ(path.exportMarkdown(placeholder), large);
    EXPECT_EQ(json::parseObject(path.wrapMarkdownAsBlocksDraftJson(large, placeholder)).at("doc").at("root").get_array().size(), 1u);
    clock->advance(49);
    EXPECT_EQ(installs.size(), 1u);
    clock->advance(1);
    test::run(std::move(task));
    ASSERT_EQ(installs.size(), 2u);
    EXPECT_FALSE(path.asyncLoadInProgress());
    EXPECT_GT(installs[1].size(), 1u);
    k::Document loaded(installs[1]);
    EXPECT_TRUE(assembler.assemble(loaded, false));
    const json::Object wrapped = json::parseObject(path.wrapMarkdownAsBlocksDraftJson(large, loaded));
    EXPECT_EQ(wrapped.at("doc").at("root").get_array().back().get_string(), "_raw_md");

    // Newer content while waiting: the older load gives up.
    installs.clear();
    auto stale = path.buildFromMarkdown(large);
    generation = 2;
    clock->advance(50);
    test::run(std::move(stale));
    EXPECT_EQ(installs.size(), 1u);  // only the placeholder
}

TEST(MarkdownLoad, FirstBuildKeepsSavedBlocksOverCodeThatLooksLikeARule) {
    doc::NodeIdSource ids;
    DocumentSideTables side;
    const QString md = "para\n```\n---\n<details>\n```\n";
    const QString draftText = doc::wrapMarkdownAsBlocksDraft(
        md, {doc::textBlock("p", "paragraph", {"edited in the editor", {}}, std::nullopt)}, 1);
    InitialContent c = chooseInitialContent(json::parseObject(draftText), {}, ids, side);
    EXPECT_TRUE(c.fromDraft);
    ASSERT_EQ(c.nodes.size(), 1u);
    EXPECT_EQ(c.nodes[0]->text()->text(), "edited in the editor");

    // A real rule the saved blocks lost: the Markdown is read again.
    const QString lost = doc::wrapMarkdownAsBlocksDraft("a\n\n---\nb", {doc::textBlock("p", "paragraph", {"a", {}}, std::nullopt)}, 1);
    c = chooseInitialContent(json::parseObject(lost), {}, ids, side);
    EXPECT_FALSE(c.fromDraft);
    EXPECT_EQ(c.nodes.size(), 3u);
    c = chooseInitialContent(std::nullopt, "only markdown", ids, side);
    EXPECT_FALSE(c.fromDraft);
}

TEST(LegacyLinks, NormalisedOnOpenWithTheCaretKept) {
    const auto n = para("p", "See [[Plan|the plan]] and [site](page.html)");
    const auto out = normalizeLegacyLinksInParagraph(*n, 9);
    ASSERT_TRUE(out);
    const k::AttributedText& t = *out->node->text();
    EXPECT_EQ(t.text(), "See the plan and site");
    EXPECT_TRUE(t.hasAttributionAt(4, k::Attribution::wikiLink("Plan")));
    EXPECT_TRUE(t.hasAttributionAt(17, k::Attribution::link("page.html")));
    EXPECT_EQ(mapLegacyLinkCaretOffset("[[Plan]]", 6, 4), 4);
    EXPECT_EQ(mapLegacyLinkCaretOffset("[[Plan]]", 4, 4), 2);
    EXPECT_EQ(mapLegacyLinkCaretOffset("ab [x](u) cd", 12, 7), 7);

    EXPECT_FALSE(normalizeLegacyLinksInParagraph(*para("e", "![[Plan]] and ![pic](x.png)")));
    EXPECT_FALSE(normalizeLegacyLinksInParagraph(*para("c", "[[x]]", {{"qvBlockType", "code_block"}})));
    EXPECT_FALSE(normalizeLegacyLinksInParagraph(*para("r", "---")));
    k::AttributedText heading("[[x]]");
    heading.addAttribution(k::Attribution::named("h1_body"), 0, 4);
    EXPECT_FALSE(normalizeLegacyLinksInParagraph(*k::ParagraphNode::create("h", heading)));

    // Hidden syntax characters alone: the visible text, the caret mapped over them.
    k::AttributedText hidden("\u2061a\u2061b");
    hidden.addAttribution(k::Attribution::named("inline_code_marker"), 0, 0);
    hidden.addAttribution(k::Attribution::named("inline_code_marker"), 2, 2);
    const auto visible = normalizeLegacyLinksInParagraph(*k::ParagraphNode::create("v", hidden), 4);
    ASSERT_TRUE(visible);
    EXPECT_EQ(visible->node->text()->text(), "ab");
    EXPECT_EQ(visible->caretOffset, 2);
}

TEST(LegacyResources, LocalImagesImportedOnce) {
    test::TempDir dir;
    const QString file = dir.file("a b.png");
    test::writeFile(file, "png");
    k::Document d(std::vector<k::NodePtr>{k::ImageNode::create("i1", QString::fromLatin1(QUrl::toPercentEncoding(file, "/"))), k::ImageNode::create("i2", "file:///nowhere/x.png"),
                   k::ImageNode::create("i3", "https://x/y.png")});
    QStringList imported;
    ImportLocalImage importer = [&imported](QString path) -> QCoro::Task<QString> {
        imported << path;
        co_return QStringLiteral("![a](att://x%2Fy) ");
    };
    const int replaced = test::run(migrateLegacyResources(d, importer, [] { return true; }));
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(imported, QStringList{file});
    const auto& image = static_cast<const k::ImageNode&>(*d.nodeById("i1"));
    EXPECT_EQ(image.imageUrl(), "att://x%2Fy");
    EXPECT_EQ(image.metadataValue("resource_id").toString(), "x/y");
}
