#include "services/tabs/kind_styles.h"

#include "config/s.h"
#include "qstring_printer.h"
#include "test_support.h"
#include "utils/atomic_file.h"
#include "utils/json.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

QString readText(const QString& path) { return QString::fromUtf8(fileio::readAll(path)); }

void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

}  // namespace

TEST(KindStyles, RecommendedStylesSetOnlyColoursAndPaperStyle) {
    struct Row {
        NoteKind kind;
        const char* font;
        const char* paper;
        const char* style;
    };
    const Row rows[] = {
        {NoteKind::note, "#2A3420", "#EFF3E8", "blank"},    {NoteKind::task, "#3D2800", "#FFF8F0", "line"},
        {NoteKind::project, "#1A2A5E", "#F4F6FF", "blank"}, {NoteKind::meeting, "#1C2B3A", "#F4F7F9", "blank"},
        {NoteKind::reference, "#222222", "#FAFAFA", "blank"}, {NoteKind::journal, "#3B2A1A", "#FFFBF5", "blank"},
    };
    for (const Row& r : rows) {
        const NoteStyleOverride o = tabs::recommendedKindStyle(r.kind);
        json::Object want;
        want["font_color"] = r.font;
        want["paper_color"] = r.paper;
        want["paper_style"] = r.style;
        EXPECT_EQ(json::write(o.toJson()), json::write(want)) << noteKindName(r.kind).toStdString();
    }
}

TEST(KindStyles, LabelsFollowThePickersOrderInBothLanguages) {
    S::load(QLocale(QStringLiteral("zh")));
    QStringList zh;
    for (NoteKind k : tabs::kindPickerOrder()) zh << noteKindLabel(k);
    S::load(QLocale(QStringLiteral("en")));
    QStringList en;
    for (NoteKind k : tabs::kindPickerOrder()) en << noteKindLabel(k);
    EXPECT_EQ(en, (QStringList{"Note", "Task", "Project", "Meeting", "Reference", "Journal"}));
    EXPECT_EQ(zh, (QStringList{"笔记", "任务", "项目", "会议", "资料", "日志"}));
}

TEST(StyleHints, HintsAreReadOnlyFromAnObjectOfTexts) {
    TempDir vault;
    const QString file = QDir(vault.path()).filePath(QStringLiteral("style_hints.json"));
    struct Case {
        const char* text;
        int hints;
    };
    const Case cases[] = {
        {R"({"a":"#FFFFFF","b":"#000000"})", 2},
        {R"({"a":"#FFFFFF","b":3})", 0},  // one value that is no text spoils the file
        {R"(["#FFFFFF"])", 0},
        {"{not json", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        writeText(file, c.text);
        tabs::StyleHintsStore store;
        store.load(vault.path());
        EXPECT_EQ(store.hints().size(), c.hints) << c.text;
    }
    // A vault without the file after one with hints leaves none in memory.
    writeText(file, R"({"a":"#FFFFFF"})");
    tabs::StyleHintsStore store;
    store.load(vault.path());
    ASSERT_EQ(store.hints().size(), 1);
    TempDir other;
    store.load(other.path());
    EXPECT_TRUE(store.hints().isEmpty());
}

TEST(StyleHints, QuickSavesLandInOrderAndTheFileEndsWithTheLastMap) {
    TempDir vault;
    const QString file = QDir(vault.path()).filePath(QStringLiteral("style_hints.json"));
    tabs::StyleHintsStore store;
    store.load(vault.path());
    for (int i = 0; i < 20; ++i) store.save(QStringLiteral("n%1").arg(i % 3), QStringLiteral("#%1").arg(i, 6, 10, QLatin1Char('0')));
    store.save(QStringLiteral("n0"), std::nullopt);  // removes the hint
    run(store.flush());
    const json::Object stored = json::parseObject(readText(file));
    EXPECT_FALSE(stored.contains("n0"));
    EXPECT_EQ(json::getString(stored, "n1"), QStringLiteral("#000019"));
    EXPECT_EQ(json::getString(stored, "n2"), QStringLiteral("#000017"));
    tabs::StyleHintsStore again;
    again.load(vault.path());
    EXPECT_EQ(again.hints(), store.hints());

    // Without a vault the hint stays in memory only.
    tabs::StyleHintsStore loose;
    loose.save(QStringLiteral("x"), QStringLiteral("#123456"));
    run(loose.flush());
    EXPECT_EQ(loose.hints().value(QStringLiteral("x")), QStringLiteral("#123456"));
}
