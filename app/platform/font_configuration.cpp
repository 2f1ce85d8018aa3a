#include "platform/font_configuration.h"

#include "platform/lazy_library.h"
#include "utils/errors.h"
#include "utils/log.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace skerrow {

namespace {

// The colour emoji face is named after every family asked for, so it comes before faces that
// are merely installed: an outline emoji face (fonts-symbola, which the vector PDF needs) then
// only fills glyphs no listed face has, instead of drawing the screen's emoji in outline.
constexpr const char* kEmojiRule =
    "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\"><fontconfig>"
    "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\"><string>Noto Color Emoji</string>"
    "</edit></match></fontconfig>";

}  // namespace

QFuture<void> startReadingFontConfiguration() {
#if defined(Q_OS_LINUX)
    return QtConcurrent::run(QThreadPool::globalInstance(), [] {
        try {
            // The library Qt's font database itself uses (already mapped by Qt's GUI library);
            // Qt later finds the configuration made current here.
            static constexpr const char* kNames[] = {"FcInitLoadConfigAndFonts", "FcConfigParseAndLoadFromMemory",
                                                     "FcConfigSetCurrent", "FcConfigDestroy"};
            const std::vector<void*> found = loadLibrarySymbols(QStringLiteral("libfontconfig.so.1"), kNames);
            const auto load = reinterpret_cast<void* (*)()>(found[0]);
            const auto parse = reinterpret_cast<int (*)(void*, const unsigned char*, int)>(found[1]);
            const auto setCurrent = reinterpret_cast<int (*)(void*)>(found[2]);
            const auto destroy = reinterpret_cast<void (*)(void*)>(found[3]);
            void* config = load();
            if (!config) {
                log::info(QStringLiteral("fonts"), QStringLiteral("the font configuration could not be read"));
                return;
            }
            if (!parse(config, reinterpret_cast<const unsigned char*>(kEmojiRule), 1))
                log::info(QStringLiteral("fonts"), QStringLiteral("the emoji font rule was not taken"));
            if (!setCurrent(config)) log::info(QStringLiteral("fonts"), QStringLiteral("the font configuration was not applied"));
            destroy(config);  // the current configuration holds its own reference
        } catch (const AppError& e) {
            log::swallowed(QStringLiteral("fonts"), QStringLiteral("reading the font configuration"), e);
        }
    });
#else
    return {};
#endif
}

}  // namespace skerrow
