// The folder browser: New Folder's names.

#include "widgets/dialogs/folder_browser_dialog.h"
#include "config/s.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

using namespace skerrow;

namespace {

// A name that would land beside or above the listed folder, or nowhere, is refused and makes
// nothing; a plain name makes exactly that folder inside the listed one.
TEST(FolderBrowser, NewFolderTakesOnlyANameInsideTheListedFolder) {
    ScopedLocalization en(QStringLiteral("en"));
    test::TempDir tmp;
    const QString listed = tmp.file(QStringLiteral("listed"));
    ASSERT_TRUE(QDir().mkpath(listed + QStringLiteral("/taken")));
    const struct {
        QString name;
        QString error;  // empty: made
        QString made;   // relative to the listed folder
    } cases[] = {
        {QStringLiteral("  Notes 2027 "), {}, QStringLiteral("Notes 2027")},
        {QStringLiteral("笔记"), {}, QStringLiteral("笔记")},
        {QStringLiteral(".hidden"), {}, QStringLiteral(".hidden")},
        {QStringLiteral(""), QStringLiteral("Failed to create directory: the name is empty"), {}},
        {QStringLiteral("   "), QStringLiteral("Failed to create directory: the name is empty"), {}},
        {QStringLiteral("."), QStringLiteral("Failed to create directory: \".\" is not a folder name"), {}},
        {QStringLiteral(".."), QStringLiteral("Failed to create directory: \"..\" is not a folder name"), {}},
        {QStringLiteral("a/b"), QStringLiteral("Failed to create directory: \"a/b\" is not a folder name"), {}},
        {QStringLiteral("../escape"),
         QStringLiteral("Failed to create directory: \"../escape\" is not a folder name"),
         {}},
        {QStringLiteral("/tmp"), QStringLiteral("Failed to create directory: \"/tmp\" is not a folder name"), {}},
        {QStringLiteral("a\\b"), QStringLiteral("Failed to create directory: \"a\\b\" is not a folder name"), {}},
        {QStringLiteral("taken"), QStringLiteral("Failed to create directory: \"taken\" already exists"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QStringList before = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QStringList listedBefore = QDir(listed).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const FolderCreation made = createFolderIn(listed, c.name);
        EXPECT_EQ(made.error, c.error);
        if (c.error.isEmpty()) {
            ASSERT_TRUE(made.path);
            EXPECT_EQ(*made.path, QDir::cleanPath(listed + QLatin1Char('/') + c.made));
            EXPECT_TRUE(QFileInfo(*made.path).isDir());
        } else {
            EXPECT_FALSE(made.path);
            EXPECT_EQ(QDir(listed).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), listedBefore);
        }
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }
    // In Chinese too.
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(createFolderIn(listed, QStringLiteral("..")).error,
              QStringLiteral("创建目录失败：“..”不是有效的文件夹名称"));
}

}  // namespace
