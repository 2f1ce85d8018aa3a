// The template library on real folders: front matter fields, the locale and flat layouts, the
// shipped templates, the chosen and the vault's folders, what is skipped and why (links, pipes,
// oversized, undecodable, unclosed front matter), and the picker's search, categories and names.

#include "core/template_library.h"
#include "config/s.h"
#include "platform/app_paths.h"
#include "settle.h"
#include "utils/clock.h"
#include "widgets/toolbox/tabs/templates_tab.h"
#include "widgets/toolbox/tabs/template_picker_dialog.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <map>
#include <sys/stat.h>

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

void link(const QDir& root, const QString& rel, const QString& target) {
    QDir().mkpath(QFileInfo(root.filePath(rel)).absolutePath());
    ASSERT_TRUE(QFile::link(target, root.filePath(rel))) << rel.toStdString();
}

std::map<QString, TemplateSkip::Reason> skipsByName(const QList<TemplateSkip>& skipped) {
    std::map<QString, TemplateSkip::Reason> out;
    for (const TemplateSkip& s : skipped) out[QFileInfo(s.path).fileName()] = s.reason;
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

// A folder as a damaged disk or a planted file leaves it: only plain files inside are read, and
// each one left out is named with its reason.
TEST(TemplateLibrary, ReadsOnlyPlainFilesInsideItsFolderAndSaysWhatItSkipped) {
    QTemporaryDir tmp, outside;
    const QDir root(tmp.path()), away(outside.path());
    write(away, "secret.md", "---\ntitle: Secret\n---\nprivate");
    write(away, "snips/s.md", "outside snippet");
    write(root, "full/good.md", "---\ntitle: Good\n---\nok");
    const QByteArray head("---\ntitle: Limit\n---\n");
    write(root, "full/limit.md", head + QByteArray(TemplateLibrary::kMaxTemplateBytes - head.size(), 'x'));
    write(root, "full/huge.md", QByteArray(TemplateLibrary::kMaxTemplateBytes + 1, 'x'));
    write(root, "full/unclosed.md", "---\ntitle: Unclosed\nbody without its closing line");
    write(root, "full/latin1.md", QByteArray("caf\xe9"));
    write(root, "full/nul.md", QByteArray("a\0b", 3));
    write(root, "full/.hidden.md", "editor swap file");
    link(root, "full/secret-link.md", away.filePath("secret.md"));
    link(root, "full/inner-link.md", root.filePath("full/good.md"));
    link(root, "full/dangling.md", away.filePath("gone.md"));
    link(root, "snippet", away.filePath("snips"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.filePath("full/pipe.md")).constData(), 0600), 0);
    ASSERT_EQ(QFileInfo(root.filePath("full/limit.md")).size(), TemplateLibrary::kMaxTemplateBytes);

    TemplateLibrary lib;
    ScopedLocalization language(QStringLiteral("en"));
    ASSERT_TRUE(lib.loadFromFolder(root.path()));
    EXPECT_EQ(titles(lib.fullTemplates()), QStringList({"Good", "Limit"}));
    EXPECT_TRUE(lib.snippetTemplates().isEmpty());
    using R = TemplateSkip::Reason;
    const std::map<QString, R> expected{{"huge.md", R::tooLarge},       {"unclosed.md", R::unclosedFrontMatter},
                                        {"latin1.md", R::notText},      {"nul.md", R::notText},
                                        {"secret-link.md", R::link},    {"inner-link.md", R::link},
                                        {"dangling.md", R::link},       {"snippet", R::link},
                                        {"pipe.md", R::notRegular}};
    EXPECT_EQ(skipsByName(lib.skipped()), expected);
    for (const TemplateItem& t : lib.fullTemplates()) EXPECT_FALSE(t.content.contains(QStringLiteral("private")));
    EXPECT_EQ(TemplateLibrary::skipReasonText(R::unclosedFrontMatter), QStringLiteral("its front matter has no closing \"---\" line"));
    {
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_EQ(TemplateLibrary::skipReasonText(R::tooLarge), QStringLiteral("超过 1 MiB"));
    }

    // A locale folder that is a link is not entered either.
    QTemporaryDir localeRoot;
    link(QDir(localeRoot.path()), "en", away.path());
    ASSERT_TRUE(lib.loadFromFolder(localeRoot.path()));
    EXPECT_TRUE(lib.fullTemplates().isEmpty());
    EXPECT_EQ(skipsByName(lib.skipped()), (std::map<QString, R>{{"en", R::link}}));
}

// The settings' folder is the root while it exists; else (or unset) the default folder with the
// shipped templates. The vault's folder is read beside it, made when absent, never through a link.
TEST(TemplateLibrary, TheChosenFolderElseTheDefaultAndTheVaultsOwnFolderBesideIt) {
    QTemporaryDir appData, chosen, vault, elsewhere;
    AppPaths::setAppDataDirOverride(appData.path());
    ScopedLocalization language(QStringLiteral("en"));
    write(QDir(chosen.path()), "full/mine.md", "---\ntitle: Mine\n---\nmine");
    TemplateLibrary lib;
    lib.initPersistentTemplateDir(chosen.path());
    lib.reload();
    EXPECT_EQ(lib.rootDir(), chosen.path());
    EXPECT_FALSE(lib.usesDefaultRoot());
    EXPECT_EQ(titles(lib.fullTemplates()), QStringList({"Mine"}));

    const QString vaultDir = TemplateLibrary::prepareVaultTemplateDir(vault.path());
    ASSERT_EQ(vaultDir, QDir(vault.path()).filePath("templates"));
    EXPECT_TRUE(QFileInfo(QDir(vaultDir).filePath("full")).isDir());
    EXPECT_TRUE(QFileInfo(QDir(vaultDir).filePath("snippet")).isDir());
    write(QDir(vaultDir), "full/vault-plan.md", "---\ntitle: Vault Plan\n---\nplan");
    write(QDir(vaultDir), "snippet/sign.md", "---\ntitle: Sign-off\n---\n-- me");
    lib.setVaultTemplateDir(vaultDir);
    lib.reload();
    EXPECT_EQ(titles(lib.fullTemplates()), QStringList({"Mine", "Vault Plan"}));
    EXPECT_EQ(lib.fullTemplates()[0].source, TemplateSource::library);
    EXPECT_EQ(lib.fullTemplates()[1].source, TemplateSource::vault);
    ASSERT_EQ(lib.snippetTemplates().size(), 1);
    EXPECT_EQ(lib.snippetTemplates()[0].source, TemplateSource::vault);

    // The chosen folder is gone: the default one with the shipped templates stands in.
    const QString gone = QDir(chosen.path()).filePath("gone");
    lib.initPersistentTemplateDir(gone);
    lib.reload();
    EXPECT_TRUE(lib.usesDefaultRoot());
    EXPECT_EQ(lib.missingChosenDir(), gone);
    EXPECT_TRUE(titles(lib.fullTemplates()).contains(QStringLiteral("Meeting Notes")));
    EXPECT_TRUE(titles(lib.fullTemplates()).contains(QStringLiteral("Vault Plan")));
    lib.initPersistentTemplateDir(std::nullopt);
    EXPECT_TRUE(lib.missingChosenDir().isEmpty());

    // A vault whose "templates" is a planted link: nothing is read or made through it.
    QTemporaryDir planted;
    write(QDir(elsewhere.path()), "full/outside.md", "---\ntitle: Outside\n---\nx");
    link(QDir(planted.path()), "templates", elsewhere.path());
    EXPECT_TRUE(TemplateLibrary::prepareVaultTemplateDir(planted.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(elsewhere.path()).filePath("snippet")));
    lib.setVaultTemplateDir(QDir(planted.path()).filePath("templates"));
    lib.reload();
    EXPECT_FALSE(titles(lib.fullTemplates()).contains(QStringLiteral("Outside")));
    EXPECT_EQ(skipsByName(lib.skipped()).count(QStringLiteral("templates")), 1u);
    AppPaths::setAppDataDirOverride(QString());
}

// The picker's folder buttons ask the owner; the default button shows only away from the default,
// and the skipped files are named in the user's language.
TEST(TemplatePicker, ItsFolderButtonsAskTheOwnerAndItNamesTheSkippedFiles) {
    QTemporaryDir tmp;
    write(QDir(tmp.path()), "full/ok.md", "---\ntitle: Ok\n---\nok");
    write(QDir(tmp.path()), "full/broken.md", "---\ntitle: Broken\n");
    for (const char* locale : {"en", "zh"}) {
        ScopedLocalization language(QString::fromLatin1(locale));
        const bool zh = QLatin1String(locale) == QLatin1String("zh");
        TemplateLibrary lib;
        ASSERT_TRUE(lib.loadFromFolder(tmp.path()));
        TemplatePickerDialog picker(lib, Qt::white, Qt::black);
        picker.show();
        int asked = 0, backToDefault = 0;
        QObject::connect(&picker, &TemplatePickerDialog::chooseFolderRequested, [&] { ++asked; });
        QObject::connect(&picker, &TemplatePickerDialog::defaultFolderRequested, [&] { ++backToDefault; });
        EXPECT_EQ(picker.folderButton()->accessibleName(), zh ? QStringLiteral("选择模板文件夹") : QStringLiteral("Choose Template Folder"));
        EXPECT_EQ(picker.defaultFolderButton()->accessibleName(),
                  zh ? QStringLiteral("使用默认模板文件夹") : QStringLiteral("Use the Default Template Folder"));
        EXPECT_TRUE(picker.defaultFolderButton()->isVisible());
        picker.folderButton()->click();
        picker.defaultFolderButton()->click();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(backToDefault, 1);
        EXPECT_TRUE(picker.skippedLabel()->isVisible());
        EXPECT_TRUE(picker.skippedLabel()->text().startsWith(zh ? QStringLiteral("已跳过 1 个文件") : QStringLiteral("1 file skipped")));
        EXPECT_TRUE(picker.skippedLabel()->toolTip().startsWith(QStringLiteral("broken.md: ")));
        ASSERT_EQ(picker.shown().size(), 1);
    }
}

TEST(TemplateLibrary, ScansOnAWorkerAndScansAgainForARequestMadeMeanwhile) {
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    write(root, "full/a.md", "a");
    TemplateLibrary lib;
    ASSERT_TRUE(lib.loadFromFolder(root.path()));
    QSignalSpy scans(&lib, &TemplateLibrary::scanned);
    write(root, "full/b.md", "b");
    auto first = lib.reloadInBackground();
    // The call came back before the scan: the lists are the old ones until it ends.
    EXPECT_TRUE(lib.scanning());
    EXPECT_EQ(titles(lib.fullTemplates()), QStringList({"a"}));
    write(root, "full/c.md", "c");
    auto second = lib.reloadInBackground();
    ASSERT_TRUE(test::settle([&] { return !lib.scanning(); }));
    // The second request, made during the first scan, got a scan of its own after it.
    EXPECT_EQ(scans.count(), 2);
    EXPECT_EQ(titles(lib.fullTemplates()), QStringList({"a", "b", "c"}));
}

TEST(TemplateLibrary, AScanOutdatedByANewRootIsDropped) {
    QTemporaryDir one, two;
    write(QDir(one.path()), "full/old.md", "old");
    write(QDir(two.path()), "full/new.md", "new");
    TemplateLibrary lib;
    ASSERT_TRUE(lib.loadFromFolder(one.path()));
    auto reading = lib.reloadInBackground();
    ASSERT_TRUE(lib.loadFromFolder(two.path()));  // read here and now, while the worker reads one
    ASSERT_TRUE(test::settle([&] { return !lib.scanning(); }));
    EXPECT_EQ(titles(lib.fullTemplates()), QStringList({"new"}));
}

TEST(TemplateLibrary, WatchesItsFoldersAndScansOnce300MsAfterTheLastEvent) {
    ScopedManualClock clock;
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    write(root, "full/a.md", "a");
    TemplateLibrary lib;
    ASSERT_TRUE(lib.loadFromFolder(root.path()));
    EXPECT_TRUE(lib.watchedFolders().contains(QDir(root.filePath("full")).absolutePath()));
    EXPECT_TRUE(lib.watchedFolders().contains(root.absolutePath()));
    QSignalSpy scans(&lib, &TemplateLibrary::scanned);
    write(root, "full/b.md", "b");
    // The folder's event arrives (real time), then waits on the clock.
    ASSERT_TRUE(test::settle([&] { return clock->pendingTimers() > 0; }, 5000));
    test::drain(50);
    EXPECT_EQ(scans.count(), 0);
    clock->advance(200);
    lib.folderChanged();  // another event: the wait starts again
    clock->advance(299);
    EXPECT_FALSE(lib.scanning());
    clock->advance(1);
    EXPECT_TRUE(lib.scanning());
    // A change while the scan runs is not lost: it makes one more scan after this one.
    write(root, "full/c.md", "c");
    lib.folderChanged();
    clock->advance(300);
    ASSERT_TRUE(test::settle([&] { return !lib.scanning(); }));
    test::drain(50);
    // Events of the last write may still come: they end in one more scan of the same lists.
    clock->advance(300);
    ASSERT_TRUE(test::settle([&] { return !lib.scanning(); }));
    EXPECT_GE(scans.count(), 2);
    EXPECT_EQ(titles(lib.fullTemplates()), QStringList({"a", "b", "c"}));
}

namespace {

TemplateItem item(const QString& title, std::optional<QString> category, QStringList tags = {},
                  std::optional<QString> summary = std::nullopt) {
    TemplateItem t;
    t.title = title;
    t.category = std::move(category);
    t.tags = std::move(tags);
    t.summary = std::move(summary);
    t.type = TemplateType::full;
    return t;
}

}  // namespace

TEST(TemplatesTab, FiltersByTextAndCategoryPurely) {
    const QList<TemplateItem> all = {item("Meeting notes", QStringLiteral("work")),
                                     item("Standup", QStringLiteral("work"), {"meetings"}),
                                     item("Diary", QStringLiteral("life"), {}, QStringLiteral("for meetings")),
                                     item("Trip", QStringLiteral("travel")), item("Loose", std::nullopt)};
    const std::pair<QString, QStringList> searches[] = {
        {"MEET", {"Meeting notes", "Standup"}},  // title and tag, not the summary
        {"   ", {"Meeting notes", "Standup", "Diary", "Trip", "Loose"}},
        {"zzz", {}}};
    for (const auto& [q, expected] : searches)
        EXPECT_EQ(titles(TemplatesTab::applyFilter(all, q)), expected) << q.toStdString();
    const std::pair<QString, QStringList> categories[] = {
        {"all", {"Meeting notes", "Standup", "Diary", "Trip", "Loose"}},
        {"", {"Meeting notes", "Standup", "Diary", "Trip", "Loose"}},
        {"work", {"Meeting notes", "Standup"}},
        {"study", {}},
        {"Work", {}}};  // exact key
    for (const auto& [key, expected] : categories)
        EXPECT_EQ(titles(TemplatesTab::applyCategory(all, key)), expected) << key.toStdString();
    const std::pair<QString, QString> paragraphs[] = {{"## Yesterday\r\n\r\n## Today", "Yesterday"},
                                                      {"  plain text\nsecond line\n\nnext", "plain text\nsecond line"},
                                                      {"###", ""},
                                                      {"#tag word", "tag word"}};
    for (const auto& [content, expected] : paragraphs) EXPECT_EQ(TemplatesTab::firstParagraph(content), expected);
}

TEST(TemplatesTab, StartsOnStudyAndTheCategoriesLeaveTheSnippetsAlone) {
    ScopedLocalization language(QStringLiteral("en"));
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    write(root, "full/a.md", "---\ntitle: Alpha\ncategory: study\n---\na");
    write(root, "full/b.md", "---\ntitle: Beta\ncategory: travel\n---\nb");
    write(root, "snippet/s.md", "---\ntitle: Snip\ncategory: work\n---\ns");
    TemplateLibrary library;
    ASSERT_TRUE(library.loadFromFolder(tmp.path()));
    TemplatesTab::Inputs in;
    in.library = [&] { return &library; };
    TemplatesTab tab(std::move(in));
    tab.show();
    EXPECT_EQ(tab.category(), QStringLiteral("study"));
    EXPECT_EQ(titles(tab.shown()), QStringList({"Alpha"}));
    tab.categoryChip(QStringLiteral("all"))->click();
    EXPECT_EQ(titles(tab.shown()), QStringList({"Alpha", "Beta"}));
    tab.categoryChip(QStringLiteral("work"))->click();
    EXPECT_TRUE(tab.shown().isEmpty());
    tab.typeButton(TemplateType::snippet)->click();
    EXPECT_FALSE(tab.categoryRow()->isVisible());
    EXPECT_EQ(titles(tab.shown()), QStringList({"Snip"}));  // the category does not narrow snippets
    tab.typeButton(TemplateType::full)->click();
    EXPECT_TRUE(tab.categoryRow()->isVisible());
}

namespace {

QCoro::Task<void> awaitReload(TemplateLibrary& library, bool& ended) {
    co_await library.reloadInBackground();
    ended = true;
}

}  // namespace

// The vault session's library goes with it, even while its worker reads or a folder event
// waits: the waiters end, and the scan and the wait that come back after touch nothing.
TEST(TemplateLibrary, GoingWhileItReadsEndsItsWaitersAndWhatComesBackTouchesNothing) {
    ScopedManualClock clock;
    QTemporaryDir tmp;
    write(QDir(tmp.path()), "full/a.md", "a");
    auto lib = std::make_unique<TemplateLibrary>();
    ASSERT_TRUE(lib->loadFromFolder(tmp.path()));
    // The pool's one thread is held, so the scan is surely still out when the library goes
    // (a quick worker could finish before the reload's first wait and end the scan at once).
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->waitForDone();
    pool->setMaxThreadCount(1);
    QSemaphore hold;
    pool->start([&hold] { hold.acquire(); });
    bool ended = false;
    auto waiting = awaitReload(*lib, ended);
    EXPECT_TRUE(lib->scanning());
    lib->folderChanged();
    EXPECT_GT(clock->pendingTimers(), 0);
    lib.reset();
    EXPECT_TRUE(ended);
    hold.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    test::drain(20);
    clock->advance(TemplateLibrary::kWatchDebounceMs);
    test::drain(20);
}

// The tab lists the library it is handed at each listing (a pane's changes when its vault's
// session goes), follows that one's scans, and lists nothing, with no folder, without one.
TEST(TemplatesTab, ListsTheLibraryHandedNowAndNothingWithoutOne) {
    ScopedLocalization language(QStringLiteral("en"));
    QTemporaryDir one, two;
    write(QDir(one.path()), "full/a.md", "---\ntitle: Alpha\ncategory: study\n---\na");
    write(QDir(two.path()), "full/b.md", "---\ntitle: Beta\ncategory: study\n---\nb");
    auto first = std::make_unique<TemplateLibrary>();
    auto second = std::make_unique<TemplateLibrary>();
    ASSERT_TRUE(first->loadFromFolder(one.path()));
    ASSERT_TRUE(second->loadFromFolder(two.path()));
    TemplateLibrary* handed = first.get();
    TemplatesTab::Inputs in;
    in.library = [&] { return handed; };
    TemplatesTab tab(std::move(in));
    EXPECT_EQ(titles(tab.shown()), QStringList({"Alpha"}));
    handed = second.get();
    tab.reload();
    EXPECT_EQ(titles(tab.shown()), QStringList({"Beta"}));
    EXPECT_EQ(tab.rootLabel()->text(), QDir::toNativeSeparators(two.path()));
    // A scan of the library now handed lists at once.
    write(QDir(two.path()), "full/c.md", "---\ntitle: Gamma\ncategory: study\n---\nc");
    second->reload();
    EXPECT_EQ(titles(tab.shown()), QStringList({"Beta", "Gamma"}));
    handed = nullptr;
    second.reset();
    tab.reload();
    EXPECT_TRUE(tab.shown().isEmpty());
    EXPECT_EQ(tab.rootLabel()->text(), QStringLiteral("Not Set"));
    EXPECT_TRUE(tab.emptyLabel()->isVisibleTo(&tab));
}
