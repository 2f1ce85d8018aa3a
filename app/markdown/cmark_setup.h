#pragma once

// cmark-gfm registers its extensions in a global list behind an unguarded flag; every parser
// of the program registers through this one call, once, before use.

namespace skerrow::markdown {

void ensureCmarkExtensionsRegistered();

}  // namespace skerrow::markdown
