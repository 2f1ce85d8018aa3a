#pragma once

// Paper presets of printing and export layouts.

#include <QLocale>
#include <QSizeF>
#include <QString>
#include <array>

namespace skerrow {

class PaperSize {
public:
    enum Value { a4, letter, legal, a5 };

    constexpr PaperSize(Value value = a4) : value_(value) {}
    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }

    static const std::array<PaperSize, 4>& values();

    // Portrait width and height in points (1/72 inch).
    QSizeF size() const;
    QSizeF landscapeSize() const;
    // "A4", "Letter", ...: also the preset ids of "page_paper_preset" besides "Custom".
    QString label() const;
    QString description() const;  // "210×297mm", "8.5×11\"", ...
    QString name() const;          // "a4", "letter", "legal", "a5"

    // The member whose name equals the id in lower case; otherwise the fallback
    // (so "Custom" gives the fallback).
    static PaperSize fromPresetId(const QString& presetId, PaperSize fallback = a4);
    // Letter for the United States and Canada, A4 elsewhere and without a country.
    static PaperSize getDefaultForLocale(const QLocale& locale);
    // The same for a locale tag such as "en_US", "fr-CA" or "en".
    static PaperSize getDefaultForLocale(const QString& localeTag);

private:
    Value value_;
};

}  // namespace skerrow
