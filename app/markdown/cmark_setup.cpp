#include "markdown/cmark_setup.h"

#include "platform/libcmark.h"

#include <mutex>

namespace skerrow::markdown {

void ensureCmarkExtensionsRegistered() {
    static std::once_flag registered;
    std::call_once(registered, [] { libcmarkExtensions().cmark_gfm_core_extensions_ensure_registered(); });
}

}  // namespace skerrow::markdown
