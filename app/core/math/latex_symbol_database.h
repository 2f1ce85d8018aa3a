#pragma once

// The constant catalogue of insertable formula pieces: LaTeX symbols and templates ("·" marks a
// place to fill) and Unicode characters, in 23 categories, in a fixed table order.

#include <QString>
#include <QStringList>
#include <vector>

namespace skerrow::math {

struct SymbolEntry {
    QString id;
    QString display;  // what a chip shows
    QString latex;    // what it inserts (the characters themselves for Unicode entries)
    QString category;
    QStringList keywords;
    bool isTemplate = false;
    bool isUnicode() const { return category.startsWith(QLatin1String("unicode_")); }
};

struct SymbolCategory {
    QString id;
    QString nameEn;
    QString nameZh;
    // The name in the current language.
    QString name() const;
};

class LatexSymbolDatabase {
public:
    // A fresh list of the 23 categories, in order, on every call.
    static std::vector<SymbolCategory> categories();
    // The entries of one category in table order; empty for an unknown id.
    static std::vector<SymbolEntry> getByCategory(const QString& id);
    // The whole table in order.
    static const std::vector<SymbolEntry>& all();
    // Every entry, of any category, whose display, LaTeX, id or a keyword holds the query,
    // ignoring case; table order.
    static std::vector<SymbolEntry> search(const QString& query);
};

}  // namespace skerrow::math
