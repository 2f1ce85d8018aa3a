// The engine's precompiled headers and the test framework, for the engine's tests.
#include "pch_engine.h"

#include <gtest/gtest.h>
