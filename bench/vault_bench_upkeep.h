#pragma once

// vault_bench --backup, --scan, --migrate, --validate and --check-path (see vault_bench_upkeep.cpp).

#include <QStringList>

namespace skerrow::bench {

// Whether the arguments ask for one of these modes.
bool isUpkeepMode(const QStringList& args);
// Runs it; the process exit code (0 done, 1 failed, 2 bad input, 3 wrong password).
int runUpkeep(const QStringList& args);

}  // namespace skerrow::bench
