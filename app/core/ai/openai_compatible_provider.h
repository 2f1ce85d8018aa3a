#pragma once

// The client moved to providers/; this name stays for the code that still includes it.
#include "core/ai/providers/openai_compatible_provider.h"
