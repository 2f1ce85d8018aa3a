#include "core/sticker/material_library_service.h"

#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/encoding.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace skerrow;
using test::run;

TEST(MaterialLibraryService, InitPreparesTheFoldersOnceAndLeavesNoProbeBehind) {
    test::TempDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    CredentialStore store(QStringLiteral("skerrow-notes-test-") + uuidV4());
    MaterialLibraryService library(store);
    EXPECT_TRUE(run(library.init()));
    EXPECT_TRUE(library.isEnabled());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("material_library/blobs"))).isDir());
    EXPECT_EQ(library.indexFile(), dir.file(QStringLiteral("material_library/.index.json.enc")));
    EXPECT_EQ(run(store.read(QStringLiteral("material_library_probe_v1"))), std::nullopt);

    // A second call gives the first result without doing anything.
    ASSERT_TRUE(QDir(dir.file(QStringLiteral("material_library"))).removeRecursively());
    EXPECT_TRUE(run(library.init()));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("material_library"))));
    AppPaths::setAppDataDirOverride({});
}

TEST(MaterialLibraryService, TheCredentialStoreIsProbedOnlyByTheFirstInit) {
    test::TempDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    const QString service = QStringLiteral("skerrow-notes-test-") + uuidV4();
    QStringList touched;
    CredentialStore::setAccessHook([&](CredentialStore::Operation, const QString& s, const QString& key) {
        if (s == service) touched << key;
    });
    CredentialStore store(service);
    MaterialLibraryService library(store);
    EXPECT_TRUE(touched.isEmpty()) << "made without touching the store";
    EXPECT_FALSE(library.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("material_library"))));

    EXPECT_TRUE(run(library.init()));
    EXPECT_EQ(touched, QStringList(3, QStringLiteral("material_library_probe_v1")));  // write, read back, remove
    EXPECT_TRUE(run(library.init()));
    EXPECT_EQ(touched.size(), 3) << "probed once per process";
    CredentialStore::setAccessHook({});
    AppPaths::setAppDataDirOverride({});
}
