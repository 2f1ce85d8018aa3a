#include "main/vault_open_report.h"

#include "config/s.h"

namespace skerrow {

namespace {
// A longer list helps nobody in a dialog; the count says the rest.
constexpr int kListedNotes = 200;
}  // namespace

std::optional<DialogService::Notice> openReportNotice(const EncryptedRepo::OpenReport& report) {
    QStringList paragraphs;
    if (!report.indexRestoredFrom.isEmpty()) {
        paragraphs << localized(QStringLiteral("The note index was damaged or missing and was restored from its snapshot "
                                               "\"%1\". Changes saved after that snapshot may be missing from the list."),
                                QStringLiteral("笔记索引已损坏或缺失，已从快照“%1”恢复。该快照之后保存的修改可能不在列表中。"))
                          .arg(report.indexRestoredFrom);
        if (!report.damagedIndexKeptAs.isEmpty())
            paragraphs << localized(QStringLiteral("The damaged index was kept as \"%1\"."),
                                    QStringLiteral("损坏的索引已保留为“%1”。"))
                              .arg(report.damagedIndexKeptAs);
    }
    if (!report.indexJournalKeptAs.isEmpty())
        paragraphs << localized(QStringLiteral("The journal of the note index's latest changes did not read to its end. "
                                               "The changes before the damage were kept; the file was kept aside as "
                                               "\".keyguard/%1\" for what follows it."),
                                QStringLiteral("笔记索引最近修改的日志未能完整读取。损坏之前的修改已保留；该文件已另存为"
                                               "“.keyguard/%1”，其中包含之后的内容。"))
                          .arg(report.indexJournalKeptAs);
    if (report.mkJsonRestored) {
        QString text = localized(QStringLiteral("The vault key file (mk.json) did not match its sealed copy and was put back "
                                                "from it."),
                                 QStringLiteral("库密钥文件（mk.json）与其封存副本不一致，已从封存副本恢复。"));
        if (!report.replacedMkJsonKeptAs.isEmpty())
            text += QLatin1Char(' ') + localized(QStringLiteral("The replaced file was kept as \"%1\"."),
                                                 QStringLiteral("被替换的文件已保留为“%1”。"))
                                           .arg(report.replacedMkJsonKeptAs);
        paragraphs << text;
    }
    if (report.emptyIndexStarted)
        paragraphs << localized(QStringLiteral("The vault was started with an empty note index."),
                                QStringLiteral("笔记库已以空的笔记索引启动。"));
    QStringList details;
    if (!report.notesNotRecovered.isEmpty()) {
        const int count = int(report.notesNotRecovered.size());
        paragraphs << localized(QStringLiteral("%1 note files have no record in the index. Their keys were kept there, so "
                                               "they cannot be opened; the files stay in the vault folder, unchanged:"),
                                QStringLiteral("%1 个笔记文件在索引中没有记录。它们的密钥保存在索引中，因此无法打开；"
                                               "这些文件原样保留在笔记库文件夹中："))
                          .arg(count);
        details = report.notesNotRecovered.mid(0, kListedNotes);
        if (count > kListedNotes)
            details << localized(QStringLiteral("… and %1 more"), QStringLiteral("……以及另外 %1 个")).arg(count - kListedNotes);
    }
    if (paragraphs.isEmpty()) return std::nullopt;
    return DialogService::Notice{localized(QStringLiteral("The vault was repaired while opening"),
                                           QStringLiteral("打开时已修复笔记库")),
                                 paragraphs.join(QStringLiteral("\n\n")), details};
}

DialogService::Question emptyIndexQuestion(int noteFiles) {
    return DialogService::Question{
        .title = localized(QStringLiteral("Note index missing"), QStringLiteral("笔记索引缺失")),
        .text = localized(QStringLiteral("The note index and all its snapshots are missing, but the folder holds %1 note "
                                         "files. Their keys were kept in the index, so they cannot be opened without it.\n\n"
                                         "Start the vault with an empty index? The note files stay in the folder, unchanged. "
                                         "If you have a backup of the index, choose Don't open and put it back first."),
                          QStringLiteral("笔记索引及其全部快照均已丢失，但文件夹中有 %1 个笔记文件。它们的密钥保存在索引中，"
                                         "没有索引就无法打开。\n\n要以空索引启动笔记库吗？笔记文件将原样保留在文件夹中。"
                                         "如果你有索引的备份，请选择“不打开”并先将其恢复。"))
                    .arg(noteFiles),
        .confirm = localized(QStringLiteral("Start with an empty index"), QStringLiteral("以空索引启动")),
        .cancel = localized(QStringLiteral("Don't open"), QStringLiteral("不打开")),
        .dismissible = false};
}

}  // namespace skerrow
