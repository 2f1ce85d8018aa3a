#include "main/app_entry.h"

#include <gtest/gtest.h>

using namespace skerrow;
using Kind = EntryRoute::Kind;

TEST(AppEntry, ArgumentsChooseTheMainWindowOrASubWindow) {
    const EntryRoute editor = parseEntryArguments(
        {"multi_window", "3", R"({"type":"editor","note_id":"n1","note_path":"/v/notes/n1.json.enc","x":1})"});
    EXPECT_EQ(editor.kind, Kind::editorWindow);
    EXPECT_EQ(editor.windowId, 3);
    EXPECT_EQ(editor.noteId, QStringLiteral("n1"));

    const EntryRoute guide = parseEntryArguments({"multi_window", "4", R"({"type":"user_guide"})"});
    EXPECT_EQ(guide.kind, Kind::guideWindow);
    EXPECT_EQ(guide.windowId, 4);
    EXPECT_FALSE(guide.locale);
    EXPECT_EQ(parseEntryArguments({"multi_window", "4", R"({"type":"user_guide","locale":"zh"})"}).locale,
              QStringLiteral("zh"));

    // Every malformed list starts a main window.
    const QList<QStringList> mains = {
        {},
        {"--verbose"},
        {"multi_window"},
        {"multi_window", "3"},
        {"multi_window", "x", R"({"type":"user_guide"})"},
        {"multi_window", "3", R"([{"type":"user_guide"}])"},
        {"multi_window", "3", "not json"},
        {"multi_window", "3", R"({"type":"settings"})"},
        {"multi_window", "3", R"({"type":"editor","note_id":"n1"})"},
        {"multi_window", "3", R"({"type":"editor","note_id":7,"note_path":"/p"})"},
        {"multi_window", "3", R"({"type":"user_guide","locale":5})"},
        {"Multi_Window", "3", R"({"type":"user_guide"})"},
    };
    for (const QStringList& args : mains) EXPECT_EQ(parseEntryArguments(args).kind, Kind::mainWindow) << args.join(' ').toStdString();
}

TEST(AppEntry, WindowSizeFollowsTheFirstScreen) {
    struct Case {
        std::optional<QSizeF> screen;
        QSizeF want;
    };
    const Case cases[] = {
        {std::nullopt, {1200, 800}},
        {QSizeF(1280, 720), {1088, 612}},
        {QSizeF(1280 / 1.25, 720 / 1.25), {870.4, 489.6}},
        {QSizeF(1280 / 1.5, 720 / 1.5), {1200, 800}},  // 725.3 x 408 is too low: not the minimum, the default
        {QSizeF(2560, 1600), {1200, 800}},
        {QSizeF(800, 600), {680, 510}},  // 0.85 x 800 = 680 is large enough
        {QSizeF(1920, 1080), {1200, 800}},
    };
    for (const Case& c : cases) {
        const QSizeF got = initialWindowSize(c.screen);
        EXPECT_NEAR(got.width(), c.want.width(), 1e-9);
        EXPECT_NEAR(got.height(), c.want.height(), 1e-9);
    }
}

TEST(AppEntry, ProcessAgeIsMeasuredFromTheKernelsStartTime) {
    const double ms = msSinceProcessStart();
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 10 * 60 * 1000);  // this test process started less than ten minutes ago
}
