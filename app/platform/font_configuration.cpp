#include "platform/font_configuration.h"

#include "platform/lazy_library.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QThreadPool>

namespace skerrow {

void startReadingFontConfiguration() {
#if defined(Q_OS_LINUX)
    QThreadPool::globalInstance()->start([] {
        try {
            // The library Qt's font database itself uses (already mapped by Qt's GUI library);
            // a second initialisation from Qt later finds the configuration made here.
            static constexpr const char* kNames[] = {"FcInit"};
            const std::vector<void*> found = loadLibrarySymbols(QStringLiteral("libfontconfig.so.1"), kNames);
            const auto init = reinterpret_cast<int (*)()>(found.front());
            if (!init()) log::info(QStringLiteral("fonts"), QStringLiteral("the font configuration could not be read"));
        } catch (const AppError& e) {
            log::swallowed(QStringLiteral("fonts"), QStringLiteral("reading the font configuration"), e);
        }
    });
#endif
}

}  // namespace skerrow
