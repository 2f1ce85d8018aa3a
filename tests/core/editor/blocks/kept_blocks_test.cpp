// A stored block no kind reads (a newer client's type, a form its kind does not take) is never
// left out: it reads into a kept node in its place, and every way the note is written again (the
// editor's blocks, its Markdown source edited elsewhere) gives the block back as stored.

#include "stored_block_forms.h"

#include "core/editor/blocks/block_kinds.h"
#include "core/editor/blocks/block_writer.h"
#include "core/editor/blocks/draft_assembler.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/kept_block_node.h"
#include "core/editor/model/document.h"
#include "markdown/source_blocks.h"
#include "models/document/draft_document.h"

#include "qstring_printer.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace skerrow;
using namespace skerrow::rich;
namespace forms = skerrow::test::stored_forms;

namespace {

const json::Object* blockNamed(const std::vector<json::Object>& blocks, const QString& id) {
    for (const json::Object& b : blocks)
        if (doc::blockId(b) == id) return &b;
    return nullptr;
}

std::vector<QString> registryKinds() {
    std::vector<QString> out;
    for (const BlockKind* k : blocks::all()) out.push_back(k->type);
    return out;
}

}  // namespace

TEST(KeptBlocks, ABlockNoKindReadsIsKeptInItsPlaceAndWrittenBackAsStored) {
    for (const forms::KeptCase& f : forms::keptCases()) {
        SCOPED_TRACE(f.name);
        const json::Object draft = forms::draftOfDoc(f.doc);
        const json::Object& stored = draft.at("doc").at("blocks").as_object();
        const QString x = json::write(stored.at("x"));
        doc::NodeIdSource ids;
        const std::optional<std::vector<json::Object>> blocks = readDraftBlocks(draft, ids);
        ASSERT_TRUE(blocks);
        ASSERT_EQ(blocks->size(), 3u);
        EXPECT_EQ(doc::blockId((*blocks)[1]), "x");
        EXPECT_EQ(doc::blockJsonText((*blocks)[1]), x);
        EXPECT_TRUE(blocks::isKeptForm((*blocks)[1]));

        DocumentSideTables side;
        const std::vector<kit::NodePtr> nodes = nodesFromBlocks(*blocks, side);
        ASSERT_EQ(nodes.size(), 3u);
        EXPECT_EQ(nodes[0]->text()->text(), "First words stay");
        EXPECT_EQ(nodes[2]->text()->text(), "Last words stay");
        const auto* kept = dynamic_cast<const QVKeptBlockNode*>(nodes[1].get());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->id(), "x");
        EXPECT_EQ(kept->storedType(), f.type);

        // The editor's draft after an edit of the last paragraph: the kept block in its place,
        // byte for byte.
        std::vector<kit::NodePtr> edited = nodes;
        edited[2] = kit::ParagraphNode::create("p2", kit::AttributedText(QStringLiteral("Last words stay typed")));
        DraftAssembler assembler(side);
        const std::optional<doc::DraftResult> result = assembler.assemble(kit::Document(edited), true);
        ASSERT_TRUE(result);
        const json::Object& doc = result->payload().at("doc").as_object();
        EXPECT_EQ(json::write(doc.at("root")), R"(["p1","x","p2"])");
        EXPECT_EQ(json::write(doc.at("blocks").at("x")), x);
        EXPECT_EQ(json::write(doc.at("blocks").at("p1")), json::write(stored.at("p1")));
        EXPECT_TRUE(result->text.contains(QStringLiteral(R"(,"x":%1,"p2":)").arg(x))) << result->text.toStdString();

        // Edited as Markdown source at its end: the block stays where it was, as stored.
        const markdown::SourceBase base = markdown::sourceBaseOf(*blocks, blocks::writeMarkdown);
        QString source = blocks::writeMarkdown(*blocks);
        ASSERT_TRUE(source.contains(QStringLiteral("Last words stay"))) << source.toStdString();
        source.replace(QStringLiteral("Last words stay"), QStringLiteral("Last words stay typed"));
        const std::vector<json::Object> fromSource = markdown::blocksFromSource(source, base, ids);
        ASSERT_EQ(fromSource.size(), 3u) << source.toStdString();
        EXPECT_EQ(json::write(fromSource[0]), json::write(stored.at("p1")));
        EXPECT_EQ(doc::blockJsonText(fromSource[1]), x);
        EXPECT_EQ(json::getString(fromSource[2].at("content").as_object(), "text"), "Last words stay typed");
        // The draft the source edit saves holds the stored value in its place, as its text.
        const QString sourceDraft = doc::buildDraft(fromSource, 1).text;
        EXPECT_TRUE(sourceDraft.contains(QStringLiteral(R"("p1":%1,"x":%2,"p2":)").arg(json::write(stored.at("p1")), x)))
            << sourceDraft.toStdString();
    }
}

// Every kind's reader, fed its hostile and over-bound forms: the block is read by its kind or
// kept as stored, never left out.
TEST(KeptBlocks, NoKindsOddBlockIsLeftOut) {
    for (const forms::Form& f : forms::everyKindsForms(registryKinds())) {
        SCOPED_TRACE(f.kind.toStdString() + ", " + f.name);
        const json::Object draft = forms::draftAround(f.block);
        const json::Object& storedX = draft.at("doc").at("blocks").at("x").as_object();
        doc::NodeIdSource ids;
        const std::optional<std::vector<json::Object>> blocks = readDraftBlocks(draft, ids);
        ASSERT_TRUE(blocks);
        const json::Object* x = blockNamed(*blocks, "x");
        ASSERT_TRUE(x);
        if (blocks::isKeptForm(storedX)) {
            EXPECT_EQ(json::write(*x), json::write(storedX));
        }
        DocumentSideTables side;
        const std::vector<kit::NodePtr> nodes = nodesFromBlocks(*blocks, side);
        const bool read = std::any_of(nodes.begin(), nodes.end(), [](const kit::NodePtr& n) { return n->id() == "x"; });
        EXPECT_TRUE(read);
    }
}

// A kept node pasted or copied under another id writes its stored block under that id.
TEST(KeptBlocks, AKeptNodeWritesItsStoredBlockUnderItsOwnId) {
    const json::Value v = json::parseUtf8(R"({"id":"x","type":"hologram","content":{"text":"a"}})");
    const auto node = QVKeptBlockNode::create("copy", std::make_shared<const json::Object>(v.as_object()));
    const std::optional<json::Object> block = serializeNodeToBlock(*node, DocumentSideTables());
    ASSERT_TRUE(block);
    EXPECT_EQ(json::write(*block), R"({"id":"copy","type":"hologram","content":{"text":"a"}})");
    EXPECT_TRUE(
        node->contentEquals(*QVKeptBlockNode::create("copy", std::make_shared<const json::Object>(v.as_object()))));
    EXPECT_EQ(blocks::plainTextOf(v.as_object()), "");
}
