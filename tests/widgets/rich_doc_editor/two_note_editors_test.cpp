// Two rich editors open on two notes at once (a tab and a note's own window): opening
// the second note leaves the first note's task reminders and list start numbers alone,
// and both notes save their own, even where their node ids are the same.

#include "draft_text.h"
#include "qstring_printer.h"
#include "utils/clock.h"
#include "widgets/rich_doc_editor/rich_doc_editor.h"
#include "widgets/rich_doc_editor/wys_controller.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::rich;

namespace {

using test::draftOf;

const QString kFirst = draftOf(
    R"("o":{"id":"o","type":"list_item","attrs":{"list_type":"ordered","number":1,"indent":0,"start_number":4},"content":{"text":"four","spans":[]}},)"
    R"("t":{"id":"t","type":"todo_item","attrs":{"checked":false,"indent":0,"dueDateMs":1700000000000,"reminderMinutesBefore":10},"content":{"text":"pay","spans":[]}},)"
    R"("p":{"id":"p","type":"paragraph","content":{"text":"first","spans":[]}})",
    R"("o","t","p")");
const QString kSecond = draftOf(
    R"("t":{"id":"t","type":"todo_item","attrs":{"checked":true,"indent":0,"dueDateMs":1800000000000},"content":{"text":"call","spans":[]}},)"
    R"("o":{"id":"o","type":"list_item","attrs":{"list_type":"ordered","number":1,"indent":0,"start_number":9},"content":{"text":"nine","spans":[]}},)"
    R"("p":{"id":"p","type":"paragraph","content":{"text":"second","spans":[]}})",
    R"("t","o","p")");

std::unique_ptr<RichDocEditor> open(const QString& draft, WysController& controller) {
    RichDocEditorConfig config;
    config.initialDraftJson = draft;
    config.controller = &controller;
    auto editor = std::make_unique<RichDocEditor>(config);
    editor->resize(600, 400);
    editor->show();
    QApplication::processEvents();
    editor->flushAfterFrame();
    return editor;
}

QString attrs(RichDocEditor& editor, const char* id) {
    const auto draft = editor.currentDraft();
    if (!draft) return QStringLiteral("no draft");
    return json::write(draft->payload().at("doc").at("blocks").at(id).at("attrs"));
}

}  // namespace

TEST(TwoNoteEditors, BothNotesSaveTheirOwnRemindersAndStartNumbers) {
    ScopedManualClock clock;
    WysController firstController, secondController;
    auto first = open(kFirst, firstController);
    ASSERT_EQ(first->bodyNodes().size(), 3u);
    auto second = open(kSecond, secondController);
    ASSERT_EQ(second->bodyNodes().size(), 3u);

    first->setParagraphText("p", "first, edited after the second note opened");
    second->setParagraphText("p", "second, edited");

    EXPECT_EQ(attrs(*first, "t"), R"({"checked":false,"indent":0,"dueDateMs":1700000000000,"reminderMinutesBefore":10})");
    EXPECT_EQ(attrs(*first, "o"), R"({"list_type":"ordered","number":1,"indent":0,"start_number":4})");
    EXPECT_EQ(attrs(*second, "t"), R"({"checked":true,"indent":0,"dueDateMs":1800000000000})");
    EXPECT_EQ(attrs(*second, "o"), R"({"list_type":"ordered","number":1,"indent":0,"start_number":9})");

    // Closing the second note changes nothing for the first.
    second.reset();
    EXPECT_EQ(attrs(*first, "t"), R"({"checked":false,"indent":0,"dueDateMs":1700000000000,"reminderMinutesBefore":10})");
}
