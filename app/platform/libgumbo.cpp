#include "platform/libgumbo.h"

namespace skerrow {

const LibGumbo& libgumbo() {
#ifdef SKERROW_LIBGUMBO_FILE
    static const LibGumbo table =
        SKERROW_LAZY_LOAD(LibGumbo, SKERROW_LIBGUMBO_FUNCTIONS, QStringLiteral(SKERROW_LIBGUMBO_FILE));
#else
    static const LibGumbo table = SKERROW_LAZY_LINKED(LibGumbo, SKERROW_LIBGUMBO_FUNCTIONS);
#endif
    return table;
}

}  // namespace skerrow
