// The activity list's words for the lines a round reports: what happened to which note, by its
// title, in the interface language, whichever language the line was written in.
#include "core/sync/sync_activity_text.h"

#include "config/s.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace skerrow;

namespace {

const QString kHarbour = QStringLiteral("0f3c2a9e-1b4d-4c6e-9a7b-5d8e2f1a3c4b");
const QString kLedger = QStringLiteral("7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
const QString kGone = QStringLiteral("99999999-aaaa-4bbb-8ccc-dddddddddddd");

std::optional<QString> titleOf(const QString& id) {
    if (id == kHarbour) return QStringLiteral("Harbour plan");
    if (id == kLedger) return QString();  // a note without a title
    return std::nullopt;
}

QString shown(const QString& line) {
    SyncActivityEntry e;
    e.msg = line;
    return presentSyncActivity(e, titleOf);
}

}  // namespace

TEST(SyncActivityText, RoundLinesSayWhatHappenedToWhichNote) {
    ScopedLocalization english(QStringLiteral("en"));
    const QString note = QStringLiteral("notes/") + kHarbour + QStringLiteral(".json.enc");
    const struct {
        QString line;
        QString shown;
    } cases[] = {
        {QStringLiteral("↑ ") + note, QStringLiteral("Sent “Harbour plan” to the server")},
        {QStringLiteral("↓ notes/") + kLedger + QStringLiteral(".json.enc"), QStringLiteral("Received “Untitled” from the server")},
        {QStringLiteral("↓ ") + note + QStringLiteral(" (conflict: downloaded remote version)"),
         QStringLiteral("“Harbour plan” now holds the server's version; yours is kept as a conflict copy")},
        {QStringLiteral("🔀 ") + note + QStringLiteral(" (block-level merge succeeded)"),
         QStringLiteral("Merged the changes from both devices into “Harbour plan”")},
        {QStringLiteral("[BlockMerge] ") + note + QStringLiteral(": 2 block(s) taken from the newer version; the replaced version is in the note's history"),
         QStringLiteral("“Harbour plan”: 2 blocks were changed on both devices; the newer version was kept and the other is in the note's history")},
        {QStringLiteral("🔀 tags/tag_graph.json (tag merge: 1 added, 0 auto, 0 LWW)"), QStringLiteral("Merged the tags from both devices")},
        {QStringLiteral("↑ tag_styles_v2.json"), QStringLiteral("Sent the tags to the server")},
        {QStringLiteral("↓ tag_graph_v2.json"), QStringLiteral("Received the tags from the server")},
        {QStringLiteral("↑ assets/photo.png"), QStringLiteral("Sent “photo.png” to the server")},
        // The shared folder's store says "not found" in its own words.
        {QStringLiteral("[Keyguard] Pre-sync mk.json check skipped: Remote file not found: 3f9c0d12ab/mk.json"),
         QStringLiteral("The server has no key file for this vault yet; this device uploads it after the round")},
        {QStringLiteral("⚠ Conflict: local copy saved to conflicts/notes_") + kHarbour + QStringLiteral(".json.1767225600000.enc"),
         QStringLiteral("“Harbour plan” was changed on both devices: your version is kept as a conflict copy")},
        {QStringLiteral("⚠ ") + note + QStringLiteral(": the server's copy could not be read (empty); it was kept aside in .sync/quarantine and your copy stays"),
         QStringLiteral("The server's copy of “Harbour plan” could not be read (empty); your copy stays and the server's is kept aside")},
        {QStringLiteral("🗑 Local file moved to trash notes/") + kGone + QStringLiteral(".json.enc"),
         QStringLiteral("“a note no longer in this vault” was deleted on another device and moved to the sync trash")},
        {QStringLiteral("🗑 Remote file deleted ") + note, QStringLiteral("Removed “Harbour plan” from the server, as it was deleted on this device")},
        {QStringLiteral("Remote delete failed ") + note + QStringLiteral(": DELETE => 500"),
         QStringLiteral("“Harbour plan” could not be removed from the server: DELETE => 500")},
        {QStringLiteral("[Sync] Remote index.json does not exist, falling back to directory scan"),
         QStringLiteral("The server has no file list for this vault yet; its files were listed one by one")},
        {QStringLiteral("[VaultMeta] Remote vault_meta.enc updated (2 entries)"), QStringLiteral("Updated the note list on the server (2 notes)")},
        {QStringLiteral("[VaultMeta] Local index updated via mergeIndexBack (1 entry)"), QStringLiteral("Updated the details of 1 note from the server")},
        {QStringLiteral("[Keyguard] Pre-sync mk.json check skipped: GET 3f9c0d12ab/mk.json => 404"),
         QStringLiteral("The server has no key file for this vault yet; this device uploads it after the round")},
        {QStringLiteral("[Keyguard] Pre-sync mk.json check skipped: network error (connection refused)"),
         QStringLiteral("The vault's key file on the server could not be checked (network error (connection refused)); the round went on")},
        {QStringLiteral("Sync complete (hash-aware three-way merge / ETag)"), QStringLiteral("Sync complete")},
        {QStringLiteral("Bootstrap complete: pulled history from remote (pull-only)"),
         QStringLiteral("First sync complete: this device now holds the vault's notes")},
        // Lines of no known form keep their words, lose their tag and name notes by title.
        {QStringLiteral("[Sync] ") + note + QStringLiteral(": PUT => 503; trying again (2 of 3)"),
         QStringLiteral("“Harbour plan”: PUT => 503; trying again (2 of 3)")},
        {QStringLiteral("Another device is syncing, delaying this round"), QStringLiteral("Another device is syncing, delaying this round")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(shown(c.line), c.shown);
    }
}

// A log written while the program spoke Chinese reads in English, and one written in English
// reads in Chinese.
TEST(SyncActivityText, EitherLanguagesLinesReadInTheInterfaceLanguage) {
    const QString note = QStringLiteral("notes/") + kHarbour + QStringLiteral(".json.enc");
    {
        ScopedLocalization english(QStringLiteral("en"));
        EXPECT_EQ(shown(QStringLiteral("🗑 远端已删除 ") + note), QStringLiteral("Removed “Harbour plan” from the server, as it was deleted on this device"));
        EXPECT_EQ(shown(QStringLiteral("[VaultMeta] 远端 vault_meta.enc 已更新 (3 条)")), QStringLiteral("Updated the note list on the server (3 notes)"));
        EXPECT_EQ(shown(QStringLiteral("同步完成（按哈希的三向合并，带版本标签校验）")), QStringLiteral("Sync complete"));
    }
    ScopedLocalization chinese(QStringLiteral("zh"));
    EXPECT_EQ(shown(QStringLiteral("↑ ") + note), QStringLiteral("已将“Harbour plan”上传到服务器"));
    EXPECT_EQ(shown(QStringLiteral("⚠ Conflict: local copy saved to conflicts/notes_") + kHarbour + QStringLiteral(".json.5.enc")),
              QStringLiteral("“Harbour plan”在两台设备上都有修改：你的版本已另存为冲突副本"));
    EXPECT_EQ(shown(QStringLiteral("[Keyguard] Pre-sync mk.json check skipped: GET v/mk.json => 404")),
              QStringLiteral("服务器上还没有此库的密钥文件，本设备会在本轮之后上传"));
}

TEST(SyncActivityText, OnlyNotePathsNameANote) {
    EXPECT_EQ(noteIdOfSyncPath(QStringLiteral("notes/") + kHarbour + QStringLiteral(".json.enc")), kHarbour);
    EXPECT_EQ(noteIdOfSyncPath(QStringLiteral("notes/") + kHarbour + QStringLiteral(".md.enc")), kHarbour);
    EXPECT_EQ(noteIdOfSyncPath(QStringLiteral("conflicts/notes_") + kHarbour + QStringLiteral(".json.17.enc")), kHarbour);
    EXPECT_EQ(noteIdOfSyncPath(QStringLiteral("assets/photo.png")), std::nullopt);
    EXPECT_EQ(noteIdOfSyncPath(QStringLiteral("notes/") + kHarbour + QStringLiteral(".json.enc/extra")), std::nullopt);
}
