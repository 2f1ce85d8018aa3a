#include "utils/damaged_file.h"
#include "test_support.h"
#include "utils/clock.h"
#include "utils/errors.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

using namespace skerrow;

TEST(DamagedFileTest, SetAsideNeverReplacesAnEarlierKeptCopy) {
    test::TempDir dir;
    ScopedManualClock clock;
    const QString path = dir.file(QStringLiteral("state.json"));
    const QString stamp = clock->now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QStringList names;
    for (const QByteArray& bytes : {QByteArray("one"), QByteArray("two"), QByteArray("three")}) {
        test::writeFile(path, bytes);
        const QString kept = fileio::setAsideDamaged(path);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(test::readFile(kept), bytes);
        names << QFileInfo(kept).fileName();
    }
    const QString base = QStringLiteral("state.json.damaged-") + stamp;
    EXPECT_EQ(names, QStringList({base, base + QStringLiteral("-1"), base + QStringLiteral("-2")}));
}

TEST(DamagedFileTest, MissingFileIsAnError) {
    test::TempDir dir;
    EXPECT_THROW(fileio::setAsideDamaged(dir.file(QStringLiteral("absent.json"))), IoError);
}
