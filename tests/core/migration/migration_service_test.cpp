#include "core/migration/migration_service.h"
#include "test_support.h"
#include "utils/errors.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace skerrow;

namespace {

// A vault of fixed notes over a real notes folder.
class FixedVault final : public MigrationVault {
public:
    Notes listed;
    QSet<QString> heldPasswords;

    QCoro::Task<Notes> notes() override { co_return listed; }
    bool holdsNotePassword(const QString& noteId) const override { return heldPasswords.contains(noteId); }
};

class MigrationServiceTest : public ::testing::Test {
protected:
    MigrationService service_;
    test::TempDir notesDir_;
};

}  // namespace

TEST_F(MigrationServiceTest, WithoutAVaultTheStatusIsAStateError) {
    EXPECT_THROW(test::run(service_.getStatus()), StateError);
}

TEST_F(MigrationServiceTest, CountsNotesByFileAndNotePassword) {
    auto vault = std::make_shared<FixedVault>();
    vault->listed.notesDir = notesDir_.path();
    // "done" and "doneNp" have their file; only the others need migrating, and of those
    // with a note password only "held" can be migrated in this session.
    vault->listed.notes = {{"done", false}, {"doneNp", true}, {"plain", false}, {"held", true}, {"locked", true}};
    vault->heldPasswords = {"held", "doneNp"};
    test::writeFile(notesDir_.file("done.json.enc"), "x");
    test::writeFile(notesDir_.file("doneNp.json.enc"), "x");
    test::writeFile(notesDir_.file("locked.json"), "x");  // not the current file name
    service_.setVault(vault);

    const MigrationStatus s = test::run(service_.getStatus());
    EXPECT_EQ(s.total, 5);
    EXPECT_EQ(s.alreadyMigrated, 2);
    EXPECT_EQ(s.needsMigration, 3);
    EXPECT_EQ(s.npUnlocked, 1);
    EXPECT_EQ(s.requiresNp, 1);
}
