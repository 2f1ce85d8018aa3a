#include "widgets/dialogs/folder_browser_dialog.h"

#include "config/s.h"

#include <QDir>
#include <QFileInfo>

namespace skerrow {

namespace {

QString failed(const QString& reason) {
    return localized(QStringLiteral("Failed to create directory: "), QStringLiteral("创建目录失败：")) + reason;
}

}  // namespace

FolderCreation createFolderIn(const QString& parent, const QString& name) {
    FolderCreation out;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        out.error = failed(localized(QStringLiteral("the name is empty"), QStringLiteral("名称为空")));
        return out;
    }
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String("..") || trimmed.contains(QLatin1Char('/')) ||
        trimmed.contains(QLatin1Char('\\')) || trimmed.contains(QChar(0))) {
        out.error = failed(localized(QStringLiteral("\"%1\" is not a folder name").arg(trimmed),
                                     QStringLiteral("“%1”不是有效的文件夹名称").arg(trimmed)));
        return out;
    }
    const QDir dir(parent);
    const QString path = QDir::cleanPath(dir.absoluteFilePath(trimmed));
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        out.error = failed(
            localized(QStringLiteral("\"%1\" already exists").arg(trimmed), QStringLiteral("“%1”已存在").arg(trimmed)));
        return out;
    }
    if (!dir.exists()) {
        out.error =
            failed(localized(QStringLiteral("%1 does not exist").arg(parent), QStringLiteral("%1 不存在").arg(parent)));
        return out;
    }
    if (!dir.mkdir(trimmed)) {
        out.error = failed(localized(QStringLiteral("%1 could not be made here").arg(trimmed),
                                     QStringLiteral("无法在此创建 %1").arg(trimmed)));
        return out;
    }
    out.path = path;
    return out;
}

}  // namespace skerrow
