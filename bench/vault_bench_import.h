#pragma once

// vault_bench --import, --make-markdown and --typing (see vault_bench_import.cpp).

#include <QStringList>

namespace skerrow::bench {

// Each runs with the program's arguments and returns the process exit code.
int runImport(const QStringList& args);
int runMakeMarkdown(const QStringList& args);
int runTyping(const QStringList& args);

}  // namespace skerrow::bench
