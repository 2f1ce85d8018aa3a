// The symbol table's categories, searches and keywords, and the command suggestions.

#include "core/math/latex_autocomplete.h"
#include "core/math/latex_symbol_database.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <set>

using namespace skerrow::math;

namespace {

QStringList commands(const std::vector<AutocompleteEntry>& list) {
    QStringList out;
    for (const AutocompleteEntry& e : list) out << e.command;
    return out;
}

QStringList ids(const std::vector<SymbolEntry>& list) {
    QStringList out;
    for (const SymbolEntry& e : list) out << e.id;
    return out;
}

}  // namespace

TEST(LatexAutocomplete, PrefixesAsATable) {
    struct Case {
        QString prefix;
        QStringList expected;
    };
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral("al"), {QStringLiteral("\\alpha"), QStringLiteral("\\aleph")}},
        {QStringLiteral("AL"), {QStringLiteral("\\alpha"), QStringLiteral("\\aleph")}},
        {QStringLiteral("le"),
         {QStringLiteral("\\le"), QStringLiteral("\\leq"), QStringLiteral("\\leftarrow"), QStringLiteral("\\leftrightarrow"),
          QStringLiteral("\\Leftarrow"), QStringLiteral("\\Leftrightarrow"), QStringLiteral("\\left")}},
        {QStringLiteral("in"), {QStringLiteral("\\int"), QStringLiteral("\\in"), QStringLiteral("\\inf"), QStringLiteral("\\infty")}},
        {QStringLiteral("zz"), {}},
        {QStringLiteral("\\al"), {}},  // the backslash is not part of the prefix
    };
    for (const Case& c : cases) EXPECT_EQ(commands(LatexAutocompleteService::suggest(c.prefix)), c.expected) << c.prefix.toStdString();
}

TEST(LatexAutocomplete, TableHoldsEveryCommandOnceWithItsInsertText) {
    const auto& all = LatexAutocompleteService::all();
    EXPECT_EQ(all.size(), 177u);
    std::set<QString> seen;
    for (const AutocompleteEntry& e : all) {
        EXPECT_TRUE(e.command.startsWith(u'\\')) << e.command.toStdString();
        EXPECT_TRUE(seen.insert(e.command).second) << e.command.toStdString();
        EXPECT_FALSE(e.preview.isEmpty()) << e.command.toStdString();
        EXPECT_FALSE(e.description.isEmpty()) << e.command.toStdString();
        EXPECT_TRUE(e.insertText.startsWith(e.command)) << e.command.toStdString();
    }
    auto entry = [&all](const QString& command) {
        for (const AutocompleteEntry& e : all)
            if (e.command == command) return e;
        return AutocompleteEntry{};
    };
    EXPECT_EQ(entry(QStringLiteral("\\frac")).insertText, QStringLiteral("\\frac{·}{·}"));
    EXPECT_EQ(entry(QStringLiteral("\\begin")).insertText, QStringLiteral("\\begin{·} · \\end{·}"));
    EXPECT_EQ(entry(QStringLiteral("\\sin")).preview, QStringLiteral("sin"));
    EXPECT_EQ(entry(QStringLiteral("\\qquad")).preview, QStringLiteral("    "));
    EXPECT_EQ(entry(QStringLiteral("\\alpha")).insertText, QStringLiteral("\\alpha"));
}

TEST(LatexSymbolDatabase, CategoriesAndTheirEntries) {
    auto cats = LatexSymbolDatabase::categories();
    ASSERT_EQ(cats.size(), 23u);
    EXPECT_EQ(cats.front().id, QStringLiteral("basic"));
    EXPECT_EQ(cats.back().id, QStringLiteral("templates"));
    cats.clear();  // a fresh list every call
    EXPECT_EQ(LatexSymbolDatabase::categories().size(), 23u);

    int latex = 0, unicode = 0;
    for (const SymbolCategory& c : LatexSymbolDatabase::categories()) {
        const auto entries = LatexSymbolDatabase::getByCategory(c.id);
        EXPECT_FALSE(entries.empty()) << c.id.toStdString();
        (c.id.startsWith(QLatin1String("unicode_")) ? unicode : latex) += int(entries.size());
    }
    EXPECT_EQ(latex, 202);
    EXPECT_EQ(unicode, 195);
    EXPECT_EQ(LatexSymbolDatabase::getByCategory(QStringLiteral("templates")).size(), 16u);
    EXPECT_TRUE(LatexSymbolDatabase::getByCategory(QStringLiteral("nope")).empty());
}

// Every entry can be found by words a user would type; the templates and Unicode names keep
// their first keyword.
TEST(LatexSymbolDatabase, KeywordsFindEntriesByName) {
    for (const SymbolEntry& e : LatexSymbolDatabase::all()) {
        EXPECT_GE(e.keywords.size(), 1) << e.id.toStdString();
        EXPECT_LE(e.keywords.size(), 6) << e.id.toStdString();
        for (const QString& k : e.keywords) EXPECT_EQ(k, k.toLower()) << e.id.toStdString();
        EXPECT_EQ(e.isTemplate, e.category == QLatin1String("templates")) << e.id.toStdString();
    }
    struct Case {
        QString query;
        QString mustFind;
    };
    const Case cases[] = {
        {QStringLiteral("fraction"), QStringLiteral("frac")},     {QStringLiteral("summation"), QStringLiteral("sum")},
        {QStringLiteral("Divide"), QStringLiteral("frac")},       {QStringLiteral("integral"), QStringLiteral("int")},
        {QStringLiteral("union"), QStringLiteral("cup")},         {QStringLiteral("real numbers"), QStringLiteral("mathbb_R")},
        {QStringLiteral("gradient"), QStringLiteral("nabla")},    {QStringLiteral("absolute"), QStringLiteral("abs")},
        {QStringLiteral("currency"), QStringLiteral("u_euro")},   {QStringLiteral("∑"), QStringLiteral("sum")},
        {QStringLiteral("\\varphi"), QStringLiteral("phi")},      {QStringLiteral("normal distribution"), QStringLiteral("tpl_gauss")},
        {QStringLiteral("matrix"), QStringLiteral("mxn")},        {QStringLiteral("determinant"), QStringLiteral("det")},
    };
    for (const Case& c : cases) EXPECT_TRUE(ids(LatexSymbolDatabase::search(c.query)).contains(c.mustFind)) << c.query.toStdString();
    // Case is ignored and Unicode entries are searched too.
    const QStringList upper = ids(LatexSymbolDatabase::search(QStringLiteral("ARROW")));
    EXPECT_EQ(upper, ids(LatexSymbolDatabase::search(QStringLiteral("arrow"))));
    EXPECT_TRUE(upper.contains(QStringLiteral("u_larrow")));
    EXPECT_TRUE(upper.contains(QStringLiteral("to")));
    EXPECT_TRUE(LatexSymbolDatabase::search(QStringLiteral("zzqq")).empty());
}
