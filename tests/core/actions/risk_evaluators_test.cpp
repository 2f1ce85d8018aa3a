#include "core/actions/risk_evaluators.h"

#include "qstring_printer.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace skerrow;

// Downloads/ holds a file, a link to the folder beside it and a link to a file inside.
TEST(ResolvePathWithin, InsideOnlyThroughLinksAndClimbs) {
    test::TempDir dir;
    const QString allowed = dir.file(QStringLiteral("Downloads"));
    ASSERT_TRUE(QDir().mkpath(allowed + QStringLiteral("/sub")));
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("secret"))));
    test::writeFile(allowed + QStringLiteral("/a.pdf"), "a");
    test::writeFile(dir.file(QStringLiteral("secret/key.txt")), "k");
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("secret")), allowed + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("secret/key.txt")), allowed + QStringLiteral("/key.txt")));
    ASSERT_TRUE(QFile::link(allowed + QStringLiteral("/a.pdf"), allowed + QStringLiteral("/inner.pdf")));
    const QString root = QFileInfo(allowed).canonicalFilePath();
    const struct {
        QString path;
        std::optional<QString> expected;
    } rows[] = {
        {QStringLiteral("a.pdf"), root + QStringLiteral("/a.pdf")},
        {QStringLiteral("new.docx"), root + QStringLiteral("/new.docx")},
        {QStringLiteral("sub/b.html"), root + QStringLiteral("/sub/b.html")},
        {allowed + QStringLiteral("/sub/b.html"), root + QStringLiteral("/sub/b.html")},
        {QStringLiteral("sub/../a.pdf"), root + QStringLiteral("/a.pdf")},
        {QStringLiteral("inner.pdf"), root + QStringLiteral("/a.pdf")},
        {QStringLiteral("../secret/key.txt"), std::nullopt},
        {QStringLiteral("out/key.txt"), std::nullopt},
        {QStringLiteral("key.txt"), std::nullopt},
        {dir.file(QStringLiteral("secret/key.txt")), std::nullopt},
        {QStringLiteral("/etc/passwd"), std::nullopt},
        {QStringLiteral("missing/x.pdf"), std::nullopt},
        {QStringLiteral(".."), std::nullopt},
        {QStringLiteral("."), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(resolvePathWithin(allowed, row.path), row.expected) << row.path.toStdString();
    EXPECT_EQ(resolvePathWithin(dir.file(QStringLiteral("nowhere")), QStringLiteral("a.pdf")), std::nullopt);
}

// A folder whose name begins with the allowed one's is not inside it.
TEST(ResolvePathWithin, SiblingWithTheSamePrefixIsOutside) {
    test::TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("Downloads"))));
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("Downloads2"))));
    EXPECT_EQ(resolvePathWithin(dir.file(QStringLiteral("Downloads")), QStringLiteral("../Downloads2/a.pdf")), std::nullopt);
}
