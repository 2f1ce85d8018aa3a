#pragma once

// The content hash of history snapshots: equal for documents that differ only in what a
// user would not call a change (key order, time stamps, schema numbers, empty values,
// floating-point noise past the sixth decimal).

#include "utils/json.h"

#include <QString>

namespace skerrow {

class CanonicalSerializer {
public:
    // "sha256:" and the 64 lower-case hexadecimal digits of the SHA-256 of the canonical form's
    // compact JSON text (UTF-8).
    static QString computeHash(const json::Object& content);

    // The canonical form's JSON text, as hashed (tests and diagnostics).
    static QString canonicalText(const json::Object& content);

private:
    // The canonical form's compact text into out (a string or a hash).
    template <typename Out>
    static void writeCanonical(Out& out, const json::Object& object);
    template <typename Out>
    static void writeCanonicalValue(Out& out, const json::Value& value);
    static double normalizeDouble(double value);
    static bool isDefaultValue(const json::Value& value);
    static bool isTimestampField(std::string_view key);
    static bool isSchemaMetadataField(std::string_view key);
};

}  // namespace skerrow
