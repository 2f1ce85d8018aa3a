#include "widgets/common/block_questions.h"

#include "config/s.h"

#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace skerrow {

namespace {

QHash<int, QString>& chooserFolders() {
    static QHash<int, QString> folders;
    return folders;
}

}  // namespace

ConfirmQuestion openLocalFileQuestion(const QString& path) {
    ConfirmQuestion q;
    q.title = localizedOrEnglish(QStringLiteral("Open File"), QStringLiteral("打开文件"));
    q.text = localizedOrEnglish(QStringLiteral("Open this file with the application your system chooses?\n%1"),
                                QStringLiteral("用系统选择的应用打开此文件？\n%1"))
                 .arg(path);
    q.confirm = localizedOrEnglish(QStringLiteral("Open"), QStringLiteral("打开"));
    q.cancel = localizedOrEnglish(QStringLiteral("Cancel"), QStringLiteral("取消"));
    return q;
}

QString chooserFolder(ChooserFolder kind) {
    const QString last = chooserFolders().value(static_cast<int>(kind));
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void rememberChooserFolder(ChooserFolder kind, const QString& chosenPath) {
    if (chosenPath.isEmpty()) return;
    const QFileInfo info(chosenPath);
    chooserFolders().insert(static_cast<int>(kind), info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

}  // namespace skerrow
