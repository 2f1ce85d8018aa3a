#include "core/sync/sync_activity_text.h"

#include "config/s.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QRegularExpression>

namespace skerrow {

namespace {

const AppLocalizations& l10n() { return S::currentOrEnglish(); }

// A note's file or a conflict copy of one; the id is what the vault's records know.
const QRegularExpression& notePath() {
    static const QRegularExpression re(
        QStringLiteral(R"((?:conflicts/)?notes[/_]([A-Za-z0-9][A-Za-z0-9-]*)\.(?:json|md)(?:\.\d+)?(?:\.enc)?)"));
    return re;
}

QString quotedTitle(const QString& id, const NoteTitleLookup& titleOf) {
    const std::optional<QString> title = titleOf ? titleOf(id) : std::nullopt;
    if (!title) return l10n().sync_act_unknown_note();
    const QString t = title->trimmed();
    return t.isEmpty() ? l10n().sync_act_untitled() : t;
}

// What a path names: the note's title, the tags, else the file's name.
// The vault's tag files ("tag_graph_v2.json", "tag_styles_v2.json", ...).
bool isTagFile(const QString& path) {
    const QString name = path.trimmed().mid(path.trimmed().lastIndexOf(u'/') + 1);
    return path.trimmed().startsWith(QLatin1String("tags/")) || name.startsWith(QLatin1String("tag_")) ||
           name.startsWith(QLatin1String("tags_"));
}

QString subject(const QString& path, const NoteTitleLookup& titleOf) {
    const QString p = path.trimmed();
    if (const std::optional<QString> id = noteIdOfSyncPath(p)) return quotedTitle(*id, titleOf);
    if (isTagFile(p)) return l10n().sync_act_tags_file();
    return p.mid(p.lastIndexOf(u'/') + 1);
}

// Each note path in a line of no known form becomes “title”.
QString withTitles(QString line, const NoteTitleLookup& titleOf) {
    QString out;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = notePath().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += line.mid(from, m.capturedStart() - from);
        out += QStringLiteral("“") + quotedTitle(m.captured(1), titleOf) + QStringLiteral("”");
        from = m.capturedEnd();
    }
    out += line.mid(from);
    return out;
}

using Say = std::function<QString(const QRegularExpressionMatch&, const NoteTitleLookup&)>;
struct Form {
    QRegularExpression pattern;
    Say say;
};

// The forms of the round's lines, English and Chinese, most particular first.
const QList<Form>& forms() {
    static const QList<Form> all = [] {
        const auto re = [](const char* text) { return QRegularExpression(QString::fromUtf8(text)); };
        const auto title = [](const QRegularExpressionMatch& m, const NoteTitleLookup& t, int n = 1) {
            return subject(m.captured(n), t);
        };
        QList<Form> f;
        f.push_back({re(R"(^↓ (.+?) \((?:conflict: downloaded remote version|冲突：已下载远端版本)\)$)"),
                     [=](auto& m, auto& t) { return l10n().sync_act_conflict_took_remote(title(m, t)); }});
        f.push_back({re(R"(^🔀 (.+?) \((?:block-level merge succeeded|块级合并成功)\)$)"),
                     [=](auto& m, auto& t) { return l10n().sync_act_merged(title(m, t)); }});
        f.push_back({re(R"(^🔀 .+? \((?:tag merge|标签合并))"), [](auto&, auto&) { return l10n().sync_act_tags_merged(); }});
        f.push_back({re(R"(^🔀 .+? \((?:style merge succeeded|样式合并成功)\)$)"),
                     [](auto&, auto&) { return l10n().sync_act_styles_merged(); }});
        f.push_back({re(R"(^\[BlockMerge\] (.+?)(?::|：) ?(\d+) (?:block\(s\) taken|个块采用))"),
                     [=](auto& m, auto& t) { return l10n().sync_act_merged_newer(title(m, t), m.captured(2).toLongLong()); }});
        f.push_back({re(R"(^⚠ (?:Conflict: local copy saved to|冲突：本地已留副本) (.+)$)"),
                     [=](auto& m, auto& t) { return l10n().sync_act_conflict_kept(title(m, t)); }});
        f.push_back({re(R"(^⚠ (.+?)(?:: the server's copy could not be read \((.+)\); it was kept aside|：服务器上的副本无法读取（(.+)），已另存))"),
                     [=](auto& m, auto& t) {
                         const QString why = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
                         return l10n().sync_act_unreadable(title(m, t), why);
                     }});
        f.push_back({re(R"(^⚠ (.+?) (?:could not be downloaded and was skipped|无法下载，已跳过))"),
                     [=](auto& m, auto& t) { return l10n().sync_act_download_skipped(title(m, t)); }});
        f.push_back({re(R"(^⚠ (.+?)(?:: remote file not found, skipped|: 远端文件不存在，已跳过)$)"),
                     [=](auto& m, auto& t) { return l10n().sync_act_missing_on_server(title(m, t)); }});
        f.push_back({re(R"(^🗑 (?:Local file moved to trash|本地已移入回收站) (.+)$)"),
                     [=](auto& m, auto& t) { return l10n().sync_act_trashed(title(m, t)); }});
        f.push_back({re(R"(^🗑 (?:Remote file deleted|远端已删除) (.+)$)"),
                     [=](auto& m, auto& t) { return l10n().sync_act_remote_deleted(title(m, t)); }});
        f.push_back({re(R"(^↑ (.+)$)"), [=](auto& m, auto& t) {
                         return isTagFile(m.captured(1)) ? l10n().sync_act_tags_sent() : l10n().sync_act_uploaded(title(m, t));
                     }});
        f.push_back({re(R"(^↓ (.+)$)"), [=](auto& m, auto& t) {
                         return isTagFile(m.captured(1)) ? l10n().sync_act_tags_received() : l10n().sync_act_downloaded(title(m, t));
                     }});
        f.push_back({re(R"(^(?:Remote delete failed|远端删除失败) (.+?): (.+)$)"),
                     [=](auto& m, auto& t) { return l10n().sync_act_remote_delete_failed(title(m, t), m.captured(2)); }});
        f.push_back({re(R"(^\[Sync\] (?:Remote index\.json does not exist|远端 index\.json 不存在))"),
                     [](auto&, auto&) { return l10n().sync_act_index_missing(); }});
        f.push_back({re(R"(^\[Sync\] (?:Remote index\.json written \(directory scan recovery\)|已写入远端 index\.json（目录扫描恢复）))"),
                     [](auto&, auto&) { return l10n().sync_act_index_rebuilt(); }});
        f.push_back({re(R"(^\[VaultMeta\] (?:Remote vault_meta\.enc updated|远端 vault_meta\.enc 已更新) \((\d+))"),
                     [](auto& m, auto&) { return l10n().sync_act_meta_remote(m.captured(1).toLongLong()); }});
        f.push_back({re(R"(^\[VaultMeta\] (?:Local index updated via mergeIndexBack|本地索引已通过 mergeIndexBack 更新) \((\d+))"),
                     [](auto& m, auto&) { return l10n().sync_act_meta_local(m.captured(1).toLongLong()); }});
        // The key file missing on the server (the answer 404): uploaded after the round.
        f.push_back({re(R"(^\[Keyguard\] Pre-sync mk\.json check skipped: (?:.*mk\.json => 404\b|(?:Remote file not found|远端文件不存在): \S*mk\.json$))"),
                     [](auto&, auto&) { return l10n().sync_act_key_not_on_server(); }});
        f.push_back({re(R"(^\[Keyguard\] Pre-sync mk\.json check skipped: (.+)$)"),
                     [](auto& m, auto& t) { return l10n().sync_act_key_check_failed(withTitles(m.captured(1), t)); }});
        f.push_back({re(R"(^\[Keyguard\] Cloud mk\.json changed)"), [](auto&, auto&) { return l10n().sync_act_key_changed(); }});
        f.push_back({re(R"(^(?:Bootstrap complete|首轮引导完成))"), [](auto&, auto&) { return l10n().sync_act_bootstrap_complete(); }});
        f.push_back({re(R"(^(?:Sync complete \(|同步完成))"), [](auto&, auto&) { return l10n().sync_act_complete(); }});
        return f;
    }();
    return all;
}

}  // namespace

std::optional<QString> noteIdOfSyncPath(const QString& path) {
    const QRegularExpressionMatch m = notePath().match(path.trimmed(), 0, QRegularExpression::NormalMatch,
                                                       QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch() || m.capturedEnd() != path.trimmed().size()) return std::nullopt;
    return m.captured(1);
}

QString presentSyncActivity(const SyncActivityEntry& entry, const NoteTitleLookup& titleOf) {
    const QString line = entry.msg.trimmed();
    for (const Form& form : forms()) {
        const QRegularExpressionMatch m = form.pattern.match(line);
        if (m.hasMatch()) return form.say(m, titleOf);
    }
    // A diagnostic line's tag means nothing to the user; its words and its notes do.
    static const QRegularExpression tag(QStringLiteral(R"(^\[[^\]]{1,40}\]\s*)"));
    QString rest = line;
    rest.remove(tag);
    return withTitles(rest, titleOf);
}

}  // namespace skerrow
