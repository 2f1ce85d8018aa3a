#include "platform/libcrypto.h"

namespace skerrow {

const LibCrypto& libcrypto() {
    static const LibCrypto table = [] {
#ifdef SKERROW_LIBCRYPTO_FILE
        LibCrypto loaded =
            SKERROW_LAZY_LOAD(LibCrypto, SKERROW_LIBCRYPTO_FUNCTIONS, QStringLiteral(SKERROW_LIBCRYPTO_FILE));
#else
        LibCrypto loaded = SKERROW_LAZY_LINKED(LibCrypto, SKERROW_LIBCRYPTO_FUNCTIONS);
#endif
        // The library's own clean-up at process exit frees every thread's state while a worker
        // thread that is still exiting frees its own: a double free. Without the exit hook each
        // thread releases its state when it ends, and the process end takes the rest.
        loaded.OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        return loaded;
    }();
    return table;
}

}  // namespace skerrow
