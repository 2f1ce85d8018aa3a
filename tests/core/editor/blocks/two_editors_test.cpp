// Two editors open on two notes at once: each document keeps its own task reminders and
// list start numbers, so opening the second note costs the first none of them, and both
// save what they read.

#include "core/editor/blocks/draft_assembler.h"
#include "core/editor/blocks/draft_reader.h"
#include "core/editor/blocks/list_numbering.h"
#include "core/editor/model/editor.h"
#include "models/document/draft_document.h"
#include "draft_text.h"
#include "qstring_printer.h"
#include "utils/clock.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;
namespace k = skerrow::kit;

namespace {

using test::draftOf;

// Both notes use the ids "t" and "o": ids are unique within a note, not across notes.
const QString kFirst = draftOf(
    R"("o":{"id":"o","type":"list_item","attrs":{"list_type":"ordered","number":1,"indent":0,"start_number":4},"content":{"text":"four","spans":[]}},)"
    R"("o2":{"id":"o2","type":"list_item","attrs":{"list_type":"ordered","number":1,"indent":0},"content":{"text":"five","spans":[]}},)"
    R"("t":{"id":"t","type":"todo_item","attrs":{"checked":false,"indent":0,"dueDateMs":1700000000000,"reminderMinutesBefore":10},"content":{"text":"pay","spans":[]}},)"
    R"("p":{"id":"p","type":"paragraph","content":{"text":"first","spans":[]}})",
    R"("o","o2","t","p")");
const QString kSecond = draftOf(
    R"("t":{"id":"t","type":"todo_item","attrs":{"checked":true,"indent":0,"dueDateMs":1800000000000},"content":{"text":"call","spans":[]}},)"
    R"("o":{"id":"o","type":"list_item","attrs":{"list_type":"ordered","number":1,"indent":0},"content":{"text":"one","spans":[]}})",
    R"("t","o")");

// One editor showing one note: its document, side tables and draft assembler.
struct OpenNote {
    DocumentSideTables side;
    doc::NodeIdSource ids;
    k::Document document;
    k::Composer composer;
    k::Editor editor{document, composer};
    DraftAssembler assembler{side};

    explicit OpenNote(const QString& draft) : document(nodesFromDraftJson(draft, ids, side).value()) {}

    json::Object save() {
        const auto draft = assembler.assemble(document, true);
        EXPECT_TRUE(draft);
        return draft ? draft->payload() : json::Object();
    }
    void type(const QString& nodeId, const QString& text) {
        editor.execute(k::InsertTextRequest{k::DocumentPosition::text(nodeId, 0), text, std::nullopt});
    }
};

json::Object attrs(const json::Object& draft, const char* id) {
    return draft.at("doc").at("blocks").at(id).at("attrs").as_object();
}

}  // namespace

TEST(TwoEditors, OpeningASecondNoteKeepsTheFirstNotesRemindersAndStartNumbers) {
    ScopedManualClock clock;
    OpenNote first(kFirst);
    const QString before = json::write(attrs(first.save(), "t"));
    OpenNote second(kSecond);

    // The first note is edited after the second opened; its next draft keeps everything.
    first.type("p", "edited ");
    const json::Object firstDraft = first.save();
    EXPECT_EQ(json::write(attrs(firstDraft, "t")), R"({"checked":false,"indent":0,"dueDateMs":1700000000000,"reminderMinutesBefore":10})");
    EXPECT_EQ(json::write(attrs(firstDraft, "t")), before);
    EXPECT_EQ(json::getInt(attrs(firstDraft, "o"), "start_number"), 4);
    EXPECT_FALSE(attrs(firstDraft, "o2").contains("start_number"));

    // The second note saves its own values under the same ids.
    second.type("o", "still ");
    const json::Object secondDraft = second.save();
    EXPECT_EQ(json::write(attrs(secondDraft, "t")), R"({"checked":true,"indent":0,"dueDateMs":1800000000000})");
    EXPECT_FALSE(attrs(secondDraft, "o").contains("start_number"));

    // Numbering reads each document's own start numbers.
    EXPECT_EQ(computeOrderedOrdinalForDisplay("o2", first.document, first.side, 0, NumeralStyle::arabic), 5);
    EXPECT_EQ(computeOrderedOrdinalForDisplay("o", second.document, second.side, 0, NumeralStyle::arabic), 1);

    // Reopening the second note (a reload) clears only its own reminders.
    ASSERT_TRUE(nodesFromDraftJson(kSecond, second.ids, second.side));
    EXPECT_EQ(first.side.taskReminder("t"), (TaskReminderData{1700000000000, 10}));
    EXPECT_EQ(second.side.taskReminder("t"), (TaskReminderData{1800000000000, std::nullopt}));
}
