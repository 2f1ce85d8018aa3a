#pragma once

// The HTML parser's functions the program calls, loaded on the first call
// (platform/lazy_library.h).

#include "platform/lazy_library.h"

#include <gumbo.h>

#define SKERROW_LIBGUMBO_FUNCTIONS(X)                                                                  \
    X(kGumboDefaultOptions)                                                                            \
    X(gumbo_parse_with_options)                                                                        \
    X(gumbo_destroy_output)                                                                            \
    X(gumbo_get_attribute)

namespace skerrow {

struct LibGumbo {
    SKERROW_LIBGUMBO_FUNCTIONS(SKERROW_LAZY_MEMBER)
};

// Loads the library on the first call (any thread); StateError when it cannot be loaded.
const LibGumbo& libgumbo();

}  // namespace skerrow
