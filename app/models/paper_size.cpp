#include "models/paper_size.h"

#include <QRegularExpression>

namespace skerrow {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kPointsPerInch = 72.0;

struct PaperInfo {
    const char* name;
    const char* label;
    const char* description;
    double widthPt;
    double heightPt;
};

const PaperInfo kPapers[] = {
    {"a4", "A4", "210×297mm", 210 * kPointsPerMm, 297 * kPointsPerMm},
    {"letter", "Letter", "8.5×11\"", 8.5 * kPointsPerInch, 11 * kPointsPerInch},
    {"legal", "Legal", "8.5×14\"", 8.5 * kPointsPerInch, 14 * kPointsPerInch},
    {"a5", "A5", "148×210mm", 148 * kPointsPerMm, 210 * kPointsPerMm},
};

const PaperInfo& info(PaperSize p) { return kPapers[int(p.value())]; }

PaperSize forCountry(const QString& country) {
    return country == QLatin1String("US") || country == QLatin1String("CA") ? PaperSize::letter : PaperSize::a4;
}

}  // namespace

const std::array<PaperSize, 4>& PaperSize::values() {
    static const std::array<PaperSize, 4> all = {a4, letter, legal, a5};
    return all;
}

QSizeF PaperSize::size() const { return QSizeF(info(*this).widthPt, info(*this).heightPt); }
QSizeF PaperSize::landscapeSize() const { return size().transposed(); }
QString PaperSize::label() const { return QString::fromUtf8(info(*this).label); }
QString PaperSize::description() const { return QString::fromUtf8(info(*this).description); }
QString PaperSize::name() const { return QLatin1String(info(*this).name); }

PaperSize PaperSize::fromPresetId(const QString& presetId, PaperSize fallback) {
    const QString id = presetId.toLower();
    for (PaperSize p : values())
        if (p.name() == id) return p;
    return fallback;
}

PaperSize PaperSize::getDefaultForLocale(const QLocale& locale) {
    if (locale.territory() == QLocale::AnyTerritory) return a4;
    return forCountry(QLocale::territoryToCode(locale.territory()));
}

PaperSize PaperSize::getDefaultForLocale(const QString& localeTag) {
    // language[_-]Script?[_-]REGION...: the region is the part of two letters or three digits.
    // POSIX names may carry an encoding or modifier ("en_US.UTF-8", "de_DE@euro").
    const QString tag = localeTag.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QStringList parts = tag.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if ((part.size() == 2 && part[0].isLetter() && part[1].isLetter()) ||
            (part.size() == 3 && part[0].isDigit()))
            return forCountry(part.toUpper());
    }
    return a4;
}

}  // namespace skerrow
