// The pane's incoming and outgoing link lists over a real derived index, and the title
// lookup before the index is ready.

#include "ui/editor_pane/pane_backlinks.h"

#include "models/note_model.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

BacklinkIndexEntry link(const QString& from, const QString& to, std::optional<QString> context) {
    BacklinkIndexEntry e;
    e.noteId = from;
    e.targetNoteId = to;
    e.context = std::move(context);
    return e;
}

std::shared_ptr<NoteEntry> note(const QString& id, const QString& title) {
    return std::make_shared<NoteEntry>(QStringLiteral("/vault/notes/%1.md.enc").arg(id),
                                       NoteMeta(title, false, NoteKind::note, 1, {}), QString());
}

PaneNoteLookup lookup() {
    PaneNoteLookup l;
    l.notes = {note("me", "Me"), note("a", "Alpha"), note("b", "Beta")};
    l.noteIdFromPath = [](const QString& path) { return path.section('/', -1).section('.', 0, 0); };
    return l;
}

QStringList lines(const std::vector<BacklinkEntry>& entries) {
    QStringList out;
    for (const BacklinkEntry& e : entries)
        out << QStringLiteral("%1|%2|%3|%4").arg(e.noteId, e.title, e.context.value_or("-"), e.exists ? "y" : "n");
    return out;
}

}  // namespace

TEST(PaneBacklinks, OneLinePerLinkingNoteAndPerTargetAndContext) {
    BacklinkMap links;
    // Alpha links here three times: one line, the first link's context.
    links["me"] = {link("a", "me", "first"), link("a", "me", "second"), link("b", "me", std::nullopt),
                   link("a", "me", "third")};
    // Out of this note: Alpha twice with different contexts, Beta twice with the same (one
    // missing, one empty: the same), and a note that is gone.
    links["a"] = {link("me", "a", "x"), link("me", "a", "y")};
    links["b"] = {link("me", "b", std::nullopt), link("me", "b", "")};
    links["gone"] = {link("me", "gone", "z")};
    const DerivedIndex index(std::move(links), {}, {}, {});
    PaneLinkSources sources;
    sources.index = &index;
    EXPECT_EQ(lines(incomingBacklinks(sources, "me", "Me", lookup())), QStringList({"a|Alpha|first|y", "b|Beta|-|y"}));
    EXPECT_EQ(lines(outgoingBacklinks(sources, "me", lookup())),
              QStringList({"a|Alpha|x|y", "a|Alpha|y|y", "b|Beta|-|y", "gone|gone|z|n"}));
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
    // Without the host's id mapping a note's id is its path.
    PaneNoteLookup byPath = lookup();
    byPath.noteIdFromPath = nullptr;
    EXPECT_FALSE(findNoteById(byPath, "a"));
    EXPECT_EQ(findNoteById(byPath, "/vault/notes/a.md.enc")->title(), "Alpha");
}
