// The template library on real folders: front matter fields, the locale and flat layouts, the
// shipped templates, and the picker's search, categories and names.

#include "config/s.h"
#include "widgets/toolbox/template_library.h"
#include "widgets/toolbox/template_picker_dialog.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

void write(const QDir& root, const QString& rel, const QByteArray& text) {
    const QString path = root.filePath(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QStringList titles(const QList<TemplateItem>& list) {
    QStringList out;
    for (const TemplateItem& t : list) out << t.title;
    return out;
}

TemplateItem item(const QString& title, QStringList tags = {}, std::optional<QString> category = std::nullopt,
                  std::optional<QString> summary = std::nullopt) {
    return TemplateItem{std::nullopt, title, title, std::move(tags), QString(), TemplateType::full, std::nullopt,
                        std::nullopt, std::move(summary), std::move(category), {}, std::nullopt};
}

}  // namespace

TEST(TemplateLibrary, FrontMatterFields) {
    struct Case {
        const char* text;
        std::optional<QString> title;
        QStringList tags;
        std::optional<NoteKind> kind;
    };
    const Case cases[] = {
        {"--- \ntitle: Trailing blank\n---\nbody", QStringLiteral("Trailing blank"), {}, std::nullopt},
        {" ---\ntitle: Leading blank\n---\n", std::nullopt, {}, std::nullopt},
        {"---\ntitle: No close\nbody", std::nullopt, {}, std::nullopt},
        {"---\ntitle:\n---\n", QString(), {}, std::nullopt},
        {"---\ntags: [a, \"b\", a, ]\n---\n", std::nullopt, {"a", "b"}, std::nullopt},
        {"---\ntags: plain\n- x\n- y\n---\n", std::nullopt, {"x", "y"}, std::nullopt},
        {"---\ntitle: T\n- ignored\n---\n", QStringLiteral("T"), {}, std::nullopt},
        {"---\ntags:\n# a comment\n- kept\n---\n", std::nullopt, {"kept"}, std::nullopt},
        {"---\ntitle: \"Quoted\"\n---\n", QStringLiteral("Quoted"), {}, std::nullopt},
        {"---\ntitle: \"Mixed'\n---\n", QStringLiteral("\"Mixed'"), {}, std::nullopt},
        {"---\ntitle: \"\n---\n", QStringLiteral("\""), {}, std::nullopt},
        {"---\nkind: diary\n---\n", std::nullopt, {}, NoteKind::journal},
        {"---\nkind: whatever\n---\n", std::nullopt, {}, NoteKind::note},
        {"\xEF\xBB\xBF---\r\ntitle: Marked\r\n---\r\n", QStringLiteral("Marked"), {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const TemplateFrontFields fm = TemplateLibrary::parseFrontFields(QString::fromUtf8(c.text));
        EXPECT_EQ(fm.title, c.title) << c.text;
        EXPECT_EQ(fm.tags, c.tags) << c.text;
        EXPECT_EQ(fm.kind, c.kind) << c.text;
    }
}

TEST(TemplateLibrary, ReadsTheLocaleFolderElseTheFlatOnes) {
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    write(root, "en/work/b.MD", "---\ntitle: Zebra\ncategory: work\n---\nz");
    write(root, "en/a.md", "---\ntitle: apple\n---\na");
    write(root, "en/notes.txt", "not a template");
    write(root, "en/work/snippets/skip.md", "inside a snippets folder");
    write(root, "en/snippets/deep/s.md", "---\ntitle: Snip\n---\nsnippet");
    write(root, "en/bad.md", QByteArray("\xff\xfe\xfd"));
    write(root, "en/huge.md", "---\ntitle: Huge\n---\n" + QByteArray(TemplateLibrary::kMaxTemplateBytes, 'x'));
    write(root, "full/flat.md", "flat");
    TemplateLibrary lib;
    {
        ScopedLocalization language(QStringLiteral("en"));
        ASSERT_TRUE(lib.loadFromFolder(root.path()));
        EXPECT_EQ(titles(lib.fullTemplates()), QStringList({"apple", "Zebra"}));
        EXPECT_EQ(titles(lib.snippetTemplates()), QStringList({"Snip"}));
        EXPECT_EQ(lib.fullTemplates()[1].category, QStringLiteral("work"));
        EXPECT_EQ(lib.fullTemplates()[0].content, QStringLiteral("---\ntitle: apple\n---\na"));
    }
    {
        // Chinese without a "zh" folder: the flat folders, even though "en" exists.
        ScopedLocalization language(QStringLiteral("zh"));
        lib.reload();
        EXPECT_EQ(titles(lib.fullTemplates()), QStringList({"flat"}));
        EXPECT_TRUE(lib.snippetTemplates().isEmpty());
    }
    EXPECT_FALSE(lib.loadFromFolder(root.filePath("missing")));
    EXPECT_EQ(lib.rootDir(), root.path());
}

TEST(TemplateLibrary, ShipsItsTemplatesOnceAndNeverOverwrites) {
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    write(root, "en/work/meeting-notes.md", "mine");
    TemplateLibrary::installShipped(root.path());
    QFile mine(root.filePath("en/work/meeting-notes.md"));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("en/snippets/checklist.md")));
    EXPECT_TRUE(QFileInfo::exists(root.filePath("zh/life/blank-note.md")));
    TemplateLibrary lib;
    ScopedLocalization language(QStringLiteral("zh"));
    ASSERT_TRUE(lib.loadFromFolder(root.path()));
    EXPECT_GE(lib.fullTemplates().size(), 4);
    EXPECT_GE(lib.snippetTemplates().size(), 2);

    QTemporaryDir other;
    write(QDir(other.path()), "zh/snippets/own.md", "own");
    TemplateLibrary::installShipped(other.path());
    EXPECT_FALSE(QFileInfo::exists(QDir(other.path()).filePath("en/life/blank-note.md")));
}

TEST(TemplatePicker, SearchesTitlesTagsKeywordsAndSubtitlesAndFiltersByCategory) {
    EXPECT_TRUE(TemplatePickerDialog::matchesSearch(item("Meeting notes"), "MEET"));
    EXPECT_TRUE(TemplatePickerDialog::matchesSearch(item("Plan", {"meetings"}), " meet "));
    EXPECT_FALSE(TemplatePickerDialog::matchesSearch(item("Plan", {}, std::nullopt, QStringLiteral("for meetings")), "meet"));
    EXPECT_TRUE(TemplatePickerDialog::matchesSearch(item("Plan"), "  "));
    EXPECT_TRUE(TemplatePickerDialog::inCategory(item("Trip", {}, QStringLiteral("travel")), "all"));
    EXPECT_FALSE(TemplatePickerDialog::inCategory(item("Trip", {}, QStringLiteral("travel")), "life"));
    EXPECT_TRUE(TemplatePickerDialog::inCategory(item("Day", {}, QStringLiteral("life")), "life"));
}

TEST(TemplatePicker, ShowsTheLibraryNamedInTheUsersLanguageAndHandsBackTheChoice) {
    QTemporaryDir tmp;
    TemplateLibrary::installShipped(tmp.path());
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        TemplateLibrary lib;
        ASSERT_TRUE(lib.loadFromFolder(tmp.path()));
        TemplatePickerDialog picker(lib, Qt::white, Qt::black);
        EXPECT_EQ(picker.windowTitle(), zh ? QStringLiteral("模板库") : QStringLiteral("Template Library"));
        EXPECT_EQ(picker.searchField()->placeholderText(),
                  zh ? QStringLiteral("搜索模板名称/标签…") : QStringLiteral("Search template name/tags..."));
        EXPECT_EQ(picker.tabs()->tabText(1), zh ? QStringLiteral("片段模板") : QStringLiteral("Snippets"));
        for (QWidget* w : picker.findChildren<QWidget*>()) {
            if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)) && !w->objectName().isEmpty()) {
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
            }
        }
        EXPECT_EQ(picker.shown().size(), lib.fullTemplates().size());
        picker.setCategory(QStringLiteral("work"));
        for (const TemplateItem& t : picker.shown()) EXPECT_EQ(t.category, QStringLiteral("work"));
        EXPECT_EQ(picker.shown().size(), 2);
        picker.setCategory(QStringLiteral("all"));
        picker.searchField()->setText(zh ? QStringLiteral("会议") : QStringLiteral("meeting"));
        ASSERT_EQ(picker.shown().size(), 1);
        picker.tabs()->setCurrentIndex(1);
        picker.searchField()->clear();
        EXPECT_EQ(picker.shown().size(), lib.snippetTemplates().size());
        picker.searchField()->setText(QStringLiteral("no such template"));
        auto* empty = picker.findChild<QLabel*>(QStringLiteral("templateEmpty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_TRUE(empty->text().startsWith(zh ? QStringLiteral("没有找到模板") : QStringLiteral("No templates found")));
        picker.searchField()->clear();
        picker.show();
        picker.choose(0);
        EXPECT_FALSE(picker.isVisible());
        ASSERT_TRUE(picker.chosen());
        EXPECT_EQ(picker.chosen()->type, TemplateType::snippet);
    }
}
