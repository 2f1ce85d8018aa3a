// The user interface's precompiled headers and the test frameworks, for its tests.
#include "pch_ui.h"

#include <QTest>
#include <gtest/gtest.h>
