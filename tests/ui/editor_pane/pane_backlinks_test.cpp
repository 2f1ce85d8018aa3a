// The pane's incoming and outgoing link lists over a real derived index, and the title
// lookup before the index is ready.

#include "ui/editor_pane/pane_backlinks.h"

#include "../../services/note_service_fixture.h"
#include "core/derived/derived_service.h"
#include "models/note_model.h"
#include "qstring_printer.h"
#include "services/session/vault_derived_index.h"
#include "ui/editor_pane/pane_state.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

BacklinkIndexEntry link(const QString& from, const QString& to, std::optional<QString> context,
                        std::optional<QString> block = std::nullopt) {
    BacklinkIndexEntry e;
    e.noteId = from;
    e.targetNoteId = to;
    e.context = std::move(context);
    e.targetBlockId = std::move(block);
    return e;
}

std::shared_ptr<NoteEntry> note(const QString& id, const QString& title) {
    return std::make_shared<NoteEntry>(QStringLiteral("/vault/notes/%1.md.enc").arg(id),
                                       NoteMeta(title, false, NoteKind::note, 1, {}), QString());
}

PaneNoteLookup lookup() {
    PaneNoteLookup l;
    l.notes = {note("me", "Me"), note("a", "Alpha"), note("b", "Beta")};
    return l;
}

QStringList lines(const std::vector<BacklinkEntry>& entries) {
    QStringList out;
    for (const BacklinkEntry& e : entries)
        out << QStringLiteral("%1|%2|%3|%4%5")
                   .arg(e.noteId, e.title, e.context.value_or("-"), e.exists ? "y" : "n",
                        e.targetBlockId ? "#" + *e.targetBlockId : QString());
    return out;
}

}  // namespace

TEST(PaneBacklinks, OneLinePerLinkingNoteAndPerTargetAndBlock) {
    BacklinkMap links;
    // Alpha links here three times: one line, the first link's block and context.
    links["me"] = {link("a", "me", "first", "blk1"), link("a", "me", "second"), link("b", "me", std::nullopt),
                   link("a", "me", "third", "blk2")};
    // Out of this note: Alpha twice without a block (other contexts: one line, the first
    // context), twice to one block and once to another; Beta twice without a block (an empty
    // block id is none); and a note that is gone.
    links["a"] = {link("me", "a", "x"), link("me", "a", "y"), link("me", "a", "p", "intro"), link("me", "a", "q", "intro"),
                  link("me", "a", "r", "outro")};
    links["b"] = {link("me", "b", std::nullopt), link("me", "b", "", "")};
    links["gone"] = {link("me", "gone", "z", "k")};
    // Beta names this note by its title, in another case: no second line, but a link counted.
    links["ME"] = {link("b", "ME", "by title")};
    const DerivedIndex index(std::move(links), {}, {}, {});
    PaneLinkSources sources;
    sources.index = &index;
    EXPECT_EQ(incomingLinkCount(sources, "me", lookup()), 5);
    EXPECT_EQ(incomingLinkCount(sources, "a", lookup()), 5);
    EXPECT_EQ(incomingLinkCount(PaneLinkSources{}, "me", lookup()), 0);
    EXPECT_EQ(lines(incomingBacklinks(sources, "me", "Me", lookup())),
              QStringList({"a|Alpha|first|y#blk1", "b|Beta|-|y"}));
    EXPECT_EQ(lines(outgoingBacklinks(sources, "me", lookup())),
              QStringList({"a|Alpha|x|y", "a|Alpha|p|y#intro", "a|Alpha|r|y#outro", "b|Beta|-|y", "gone|gone|z|n#k"}));
}

TEST(PaneBacklinks, BeforeTheIndexIsReadyTheTitleLookupAnswers) {
    PaneLinkSources sources;  // no index
    QString asked;
    sources.backlinksByTitle = [&](const QString& title) {
        asked = title;
        return QSet<QString>{"b", "a", "lost"};
    };
    EXPECT_EQ(lines(incomingBacklinks(sources, "me", "Me", lookup())),
              QStringList({"a|Alpha|-|y", "b|Beta|-|y", "lost|lost|-|n"}));
    EXPECT_EQ(asked, "Me");
    EXPECT_TRUE(outgoingBacklinks(sources, "me", lookup()).empty());
    // A note is found by its id, never by its file; a loose file is never found.
    PaneNoteLookup withLoose = lookup();
    withLoose.notes.push_back(std::make_shared<NoteEntry>(QStringLiteral("/elsewhere/loose.md"),
                                                          NoteMeta(QStringLiteral("Loose"), false, NoteKind::note, 1, {}),
                                                          QString()));
    EXPECT_EQ(findNoteById(withLoose, "a")->title(), "Alpha");
    EXPECT_FALSE(findNoteById(withLoose, "/vault/notes/a.md.enc"));
    EXPECT_FALSE(findNoteById(withLoose, "loose"));
    EXPECT_FALSE(findNoteById(withLoose, ""));
}

namespace {

// A paragraph whose wiki links name their notes as the link dialog writes them: by title.
json::Object linkingDoc(const QString& text, const QStringList& targets) {
    json::Object doc = docMap({text});
    json::Array spans;
    for (const QString& t : targets) {
        const qsizetype at = text.indexOf(t);
        json::Object data;
        data["target"] = json::str(t);
        json::Object span;
        span["kind"] = "wiki";
        span["start"] = at;
        span["end"] = at + t.size() - 1;
        span["data"] = std::move(data);
        spans.emplace_back(std::move(span));
    }
    doc["blocks"].as_object()["b0"].as_object()["content"].as_object()["spans"] = std::move(spans);
    return doc;
}

class PaneBacklinksVault : public NoteServiceTest {};

}  // namespace

// Alpha links to Beta (written in another case, before Beta was made, so the stored link holds
// the title) and to Gamma, which no note is: Beta is listed as present, both ways, and only
// Gamma as missing.
TEST_F(PaneBacklinksVault, ALinkToAnExistingNoteByTitleIsNotMissing) {
    const std::shared_ptr<NoteEntry> alpha = newNote(QStringLiteral("Alpha"));
    const QStringList targets{QStringLiteral("beta"), QStringLiteral("Gamma"), QStringLiteral("Beta#Intro")};
    notes().savePrimaryJsonDebounced(linkingDoc(QStringLiteral("See beta and Gamma and Beta#Intro."), targets), alpha,
                                     alpha->id());
    run(notes().flushPrimaryJson(alpha->id()));
    const std::shared_ptr<NoteEntry> beta = newNote(QStringLiteral("Beta"));
    run(VaultDerivedIndex::initDerivedServices(**session_, repo_, true));
    PaneLinkSources sources;
    sources.index = &(*session_)->derived().index();
    PaneNoteLookup lookup;
    lookup.notes = {alpha, beta};
    const QString a = alpha->id(), b = beta->id();
    ASSERT_EQ(beta->noteId().toString(), b);

    const std::vector<BacklinkEntry> out = outgoingBacklinks(sources, a, lookup);
    QStringList got;
    for (const BacklinkEntry& e : out) got << QStringLiteral("%1|%2|%3").arg(e.noteId, e.title, e.exists ? "y" : "n");
    // The heading link shares its line's context with "beta": one line for Beta.
    EXPECT_EQ(got, QStringList({b + "|Beta|y", "Gamma|Gamma|n"}));

    const std::vector<BacklinkEntry> in = incomingBacklinks(sources, b, QStringLiteral("Beta"), lookup);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].noteId, a);
    EXPECT_TRUE(in[0].exists);
    EXPECT_TRUE(incomingBacklinks(sources, a, QStringLiteral("Alpha"), lookup).empty());
}
