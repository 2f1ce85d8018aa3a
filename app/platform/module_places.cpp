#include "platform/module_places.h"

#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <dlfcn.h>
#endif

namespace skerrow {

QStringList modulePlaces(const void* anchor, const QString& moduleName, const QString& builtAt) {
    QStringList places;
#if defined(Q_OS_UNIX)
    Dl_info info{};
    if (dladdr(anchor, &info) != 0 && info.dli_fname)
        places << QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/') + moduleName;
#else
    Q_UNUSED(anchor);
    places << moduleName;
#endif
    if (!builtAt.isEmpty()) places << builtAt;
    return places;
}

}  // namespace skerrow
