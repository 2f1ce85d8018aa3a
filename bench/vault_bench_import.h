#pragma once

// vault_bench --import, --make-markdown and --typing (see vault_bench_import.cpp), and
// --make-notes (vault_bench_make_notes.cpp).

#include <QStringList>

namespace skerrow::bench {

// Each runs with the program's arguments and returns the process exit code.
int runImport(const QStringList& args);
int runMakeMarkdown(const QStringList& args);
int runTyping(const QStringList& args);
// --make-notes SPEC.json (vault_bench_make_notes.cpp).
int runMakeNotes(const QStringList& args);
// --save-bytes: the bytes one note's save writes (vault_bench_save_bytes.cpp).
int runSaveBytes(const QStringList& args);

}  // namespace skerrow::bench
