#pragma once

// The text of the error a call throws, for tests that compare it whole.

#include "utils/errors.h"

#include <QString>
#include <functional>

namespace skerrow::test {

// The thrown error's text, or "(no failure)" when the call returns.
inline QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QStringLiteral("(no failure)");
}

}  // namespace skerrow::test
