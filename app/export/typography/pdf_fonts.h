#pragma once

// The faces the vector PDF writer sets text in. Families come from the system's font database;
// a family that is not installed takes a stand-by (the Latin face, else the CJK face, else the
// database's default sans), never a failure. Every face carries the fallback list from
// which missing glyphs are taken (Latin, CJK, outline emoji), each only when installed.

#include <QFont>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

#include "export/theme/export_theme.h"

namespace skerrow {

struct PdfFontSet {
    QStringList bodyFamilies;  // chosen family first, then the fallbacks
    QStringList headingFamilies;
    QStringList codeFamilies;
    QStringList fallbacks;

    // A face of the set at a size in points.
    static QFont face(const QStringList& families, double pointSize, bool bold = false, bool italic = false);
};

class PdfFontService {
public:
    // One per process; safe to call from the writer's worker thread.
    static PdfFontService& instance();

    // The set of a theme, built once per theme id.
    PdfFontSet fontsForTheme(const ExportTheme& theme);
    // A set from families, consulting `installed` instead of the database (tests pass a list).
    static PdfFontSet buildFontSet(const QString& body, const QString& heading, const QString& mono,
                                   const QStringList& installed);

    // For each radical and compatibility code point the first CJK face draws with the glyph of
    // a unified ideograph, that ideograph; built once.
    QHash<char32_t, char32_t> ideographEquivalents();

    static const QStringList& cjkFamilies();  // the CJK faces tried in order
    static const QStringList& latinFamilies();
    static const QStringList& emojiFamilies();

private:
    QMutex mutex_;
    QHash<QString, PdfFontSet> byTheme_;
    std::optional<QHash<char32_t, char32_t>> equivalents_;
};

}  // namespace skerrow
