#pragma once

// A partial editor and page style: a note kind's theme or a note's own style.
// Every field is optional; an unset field inherits from the layer below.

#include "utils/json.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace skerrow {

// Fields to unset in NoteStyleOverride::copyWith.
struct NoteStyleOverrideClear {
    bool fontFamily = false;
    bool fontSize = false;
    bool lineHeight = false;
    bool fontColorHex = false;
    bool paperColorHex = false;
    bool paperStyle = false;
    bool lined = false;
    bool lineColorHex = false;
    bool lineStyle = false;
    bool ligature = false;
    bool textAlign = false;
    bool firstLineIndent = false;
};

struct NoteStyleOverride {
    // Declaration order is the order of toJson, toCanonicalString and isEmpty.
    std::optional<QString> fontFamily;
    std::optional<double> fontSize;    // 8..72
    std::optional<double> lineHeight;  // factor of the font size, 1..3
    std::optional<QString> fontColorHex;
    std::optional<QString> paperColorHex;
    std::optional<QString> paperStyle;
    std::optional<bool> lined;
    std::optional<QString> lineColorHex;
    std::optional<QString> lineStyle;
    std::optional<bool> ligature;
    std::optional<QString> textAlign;
    std::optional<bool> firstLineIndent;
    std::optional<bool> showDecorations;
    std::optional<QString> decorationDensity;  // "unlimited", "normal" or "minimal"
    std::optional<QStringList> favoritePackIds;
    std::optional<QString> pageSizeMode;     // "adaptive" or "fixed"
    std::optional<QString> pagePaperPreset;  // "A4", "Letter", "Legal", "A5" or "Custom"
    std::optional<QString> pageOrientation;  // "portrait" or "landscape"
    std::optional<double> pageMarginTopMm;   // 0..100
    std::optional<double> pageMarginRightMm;
    std::optional<double> pageMarginBottomMm;
    std::optional<double> pageMarginLeftMm;
    std::optional<double> pageWidthMm;  // 10..2000
    std::optional<double> pageHeightMm;

    // Nothing for nothing or an empty object. Numbers are clamped; colours and
    // enumerated texts that fail their test stay unset. A non-text under a strict
    // text key, or a non-number under a number key, is a TypeError; the remaining
    // keys are lenient and simply stay unset on a wrong type.
    static std::optional<NoteStyleOverride> fromJson(const json::Object* json);
    static std::optional<NoteStyleOverride> fromJson(const json::Object& json) { return fromJson(&json); }

    // One member per set field, snake_case keys in declaration order;
    // "favorite_pack_ids" only when the list is not empty.
    json::Object toJson() const;
    // True when no field is set (an empty pack list counts as unset).
    bool isEmpty() const;
    // The 24 fields joined with "|", unset ones as empty text; used to notice style changes.
    QString toCanonicalString() const;
    NoteStyleOverride copyWith(const NoteStyleOverrideClear& clear) const;

    // The override holding only the chosen values that differ from their bases
    // (numbers by 0.01 or more); nothing when none differs. An unset chosen field
    // stays unset.
    static std::optional<NoteStyleOverride> diff(const NoteStyleOverride& chosen, const NoteStyleOverride& base);

    friend bool operator==(const NoteStyleOverride&, const NoteStyleOverride&) = default;
};

// Shortest text that reads back to the same double, with at least one digit after
// the point ("16.0", "1.5").
QString canonicalNumber(double value);

}  // namespace skerrow
