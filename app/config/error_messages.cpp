#include "config/error_messages.h"

#include "config/s.h"

namespace skerrow {

QString errorCodeText(ErrorCode code) {
    switch (code) {
        case ErrorCode::locked:
            return localized(QStringLiteral("Vault not unlocked"), QStringLiteral("笔记库未解锁"));
        case ErrorCode::wrongPassword:
            return localized(QStringLiteral("Password incorrect or cancelled"), QStringLiteral("口令错误或已取消"));
        case ErrorCode::notePasswordRequired:
            return localized(QStringLiteral("Note password required"), QStringLiteral("需要笔记密码"));
        case ErrorCode::wrongNotePassword:
            return localized(QStringLiteral("Incorrect note password. Please try again."),
                             QStringLiteral("笔记密码不正确，请重试。"));
        case ErrorCode::damaged:
            return localized(QStringLiteral("The data is damaged"), QStringLiteral("数据已损坏"));
        case ErrorCode::conflict:
            return localized(QStringLiteral("The data changed during the operation; nothing was changed"),
                             QStringLiteral("操作期间数据已变化；未做任何修改"));
        case ErrorCode::refusedLink:
            return localized(QStringLiteral("Refused a path that leaves the vault or goes through a link"),
                             QStringLiteral("已拒绝离开笔记库或经过链接的路径"));
        case ErrorCode::io:
            return localized(QStringLiteral("The file could not be read or written"),
                             QStringLiteral("无法读取或写入文件"));
        case ErrorCode::timeout:
            return localized(QStringLiteral("The operation timed out"), QStringLiteral("操作超时"));
        case ErrorCode::unavailable:
            return localized(QStringLiteral("The system service is not available"),
                             QStringLiteral("系统服务不可用"));
        case ErrorCode::notFound:
        case ErrorCode::alreadyExists:
        case ErrorCode::invalidArgument:
        case ErrorCode::internal:
            break;
    }
    return {};
}

QString userMessage(const std::exception& error) {
    const ErrorCode code = errorCode(error);
    const QString text = errorCodeText(code);
    if (text.isEmpty()) return errorText(error);
    if (code == ErrorCode::damaged || code == ErrorCode::io) {
        const QString detail = errorText(error);
        if (!detail.isEmpty()) return text + localized(QStringLiteral(": "), QStringLiteral("：")) + detail;
    }
    return text;
}

}  // namespace skerrow
