#pragma once

// System libraries loaded on their first use instead of at the program's start. Every library a
// program links is mapped and relocated before its first window can paint; the cryptography,
// Markdown and HTML libraries are first needed well after it.
//
// Each library is a table of function (or data) pointers filled from the library, one line per
// name:
//     #define SKERROW_FOO_FUNCTIONS(X) X(foo_open) X(foo_close)
//     struct LibFoo { SKERROW_FOO_FUNCTIONS(SKERROW_LAZY_MEMBER) };
// and its accessor loads and fills it once (platform/libcrypto.cpp). Where the build names no file to
// load (a platform without lazily loaded libraries), the program links the library and the table
// holds its own addresses.

#include <QString>

#include <span>
#include <vector>

#define SKERROW_LAZY_MEMBER(name) decltype(&::name) name = nullptr;

// A table of type `Table` filled from `fileName` (a QString), an expression for a static local.
#define SKERROW_LAZY_LOAD(Table, FUNCTIONS, fileName)                                                  \
    [] {                                                                                               \
        static constexpr const char* kNames[] = {FUNCTIONS(SKERROW_LAZY_NAME)};                        \
        const std::vector<void*> addresses = ::skerrow::loadLibrarySymbols(fileName, kNames);          \
        Table table;                                                                                   \
        std::size_t index = 0;                                                                         \
        FUNCTIONS(SKERROW_LAZY_FILL)                                                                   \
        return table;                                                                                  \
    }()
// The same table from the program's own link, where nothing loads lazily.
#define SKERROW_LAZY_LINKED(Table, FUNCTIONS)                                                          \
    [] {                                                                                               \
        Table table;                                                                                   \
        FUNCTIONS(SKERROW_LAZY_DIRECT)                                                                 \
        return table;                                                                                  \
    }()

#define SKERROW_LAZY_NAME(name) #name,
// Function and object pointers share one representation on every platform that loads lazily.
#define SKERROW_LAZY_FILL(name) table.name = reinterpret_cast<decltype(table.name)>(addresses[index++]);
#define SKERROW_LAZY_DIRECT(name) table.name = &::name;

namespace skerrow {

// Loads `fileName` (the name the system's loader knows, e.g. "libcrypto.so.3") and resolves
// every name, in order. Throws StateError naming the library and what is missing; nothing is
// kept of a failed load, so a later call tries again. The library stays loaded.
std::vector<void*> loadLibrarySymbols(const QString& fileName, std::span<const char* const> names);

}  // namespace skerrow
