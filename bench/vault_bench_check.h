#pragma once

// vault_bench --check (see vault_bench_check.cpp).

#include <QStringList>

namespace skerrow::bench {

// Runs the check with the program's arguments; the process exit code.
int runCheck(const QStringList& args);

}  // namespace skerrow::bench
