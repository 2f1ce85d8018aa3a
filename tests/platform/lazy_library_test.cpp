// Libraries loaded on first use: a library or a name that is not there is an error that says
// which, and the program's tables load from the names the build found.
#include "platform/lazy_library.h"
#include "platform/libcmark.h"
#include "platform/libcrypto.h"
#include "platform/libgumbo.h"
#include "utils/errors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace skerrow;

TEST(LazyLibrary, AMissingLibraryOrNameIsAnErrorThatNamesIt) {
    struct Case {
        const char* label;
        QString file;
        std::vector<const char*> names;
        QStringList said;     // every one in the message
        QStringList notSaid;  // none of these
    };
    // The C library is loaded by every process; its names are stable.
    const QString libc = QStringLiteral("libc.so.6");
    const std::vector<Case> cases = {
        {"no such library", QStringLiteral("libskerrow-no-such-library.so.9"), {"strlen"},
         {QStringLiteral("libskerrow-no-such-library.so.9"), QStringLiteral("could not be loaded")}, {}},
        {"one name missing", libc, {"strlen", "skerrow_no_such_function", "memcpy"},
         {libc, QStringLiteral("skerrow_no_such_function")}, {QStringLiteral("strlen"), QStringLiteral("memcpy")}},
        {"two names missing", libc, {"skerrow_missing_one", "strlen", "skerrow_missing_two"},
         {QStringLiteral("skerrow_missing_one, skerrow_missing_two")}, {QStringLiteral("strlen")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            loadLibrarySymbols(c.file, c.names);
            ADD_FAILURE() << "loaded";
        } catch (const StateError& e) {
            for (const QString& s : c.said) EXPECT_TRUE(e.message().contains(s)) << qPrintable(e.message());
            for (const QString& s : c.notSaid) EXPECT_FALSE(e.message().contains(s)) << qPrintable(e.message());
        }
    }
}

TEST(LazyLibrary, NamesResolveInOrderToTheLibrarysOwnAddresses) {
    const char* names[] = {"memcpy", "strlen", "memcmp"};
    const std::vector<void*> at = loadLibrarySymbols(QStringLiteral("libc.so.6"), names);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(reinterpret_cast<decltype(&strlen)>(at[1])("four"), 4u);
    EXPECT_EQ(reinterpret_cast<decltype(&memcmp)>(at[2])("ab", "ac", 2) < 0, true);
}

TEST(LazyLibrary, TheProgramsTablesLoadFromTheLibrariesTheBuildNamed) {
    // Each table's first use loads its library; a name the installed library lacks would throw.
    const GumboOutput* parsed =
        libgumbo().gumbo_parse_with_options(libgumbo().kGumboDefaultOptions, "<p id=x>a</p>", 13);
    ASSERT_NE(parsed, nullptr);
    libgumbo().gumbo_destroy_output(libgumbo().kGumboDefaultOptions, const_cast<GumboOutput*>(parsed));

    libcmarkExtensions().cmark_gfm_core_extensions_ensure_registered();
    EXPECT_NE(libcmark().cmark_find_syntax_extension("table"), nullptr);

    unsigned char bytes[16] = {};
    EXPECT_EQ(libcrypto().RAND_bytes(bytes, sizeof bytes), 1);
}
