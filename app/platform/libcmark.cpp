#include "platform/libcmark.h"

namespace skerrow {

const LibCmark& libcmark() {
#ifdef SKERROW_LIBCMARK_FILE
    static const LibCmark table =
        SKERROW_LAZY_LOAD(LibCmark, SKERROW_LIBCMARK_FUNCTIONS, QStringLiteral(SKERROW_LIBCMARK_FILE));
#else
    static const LibCmark table = SKERROW_LAZY_LINKED(LibCmark, SKERROW_LIBCMARK_FUNCTIONS);
#endif
    return table;
}

const LibCmarkExtensions& libcmarkExtensions() {
#ifdef SKERROW_LIBCMARK_EXTENSIONS_FILE
    static const LibCmarkExtensions table = SKERROW_LAZY_LOAD(LibCmarkExtensions, SKERROW_LIBCMARK_EXTENSIONS_FUNCTIONS,
                                                              QStringLiteral(SKERROW_LIBCMARK_EXTENSIONS_FILE));
#else
    static const LibCmarkExtensions table =
        SKERROW_LAZY_LINKED(LibCmarkExtensions, SKERROW_LIBCMARK_EXTENSIONS_FUNCTIONS);
#endif
    return table;
}

}  // namespace skerrow
