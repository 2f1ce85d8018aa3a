// The note schema check over any JSON object: it never raises, every finding names a code,
// a path and a message, a result is valid exactly when it has no error finding, and the
// same document gives the same findings twice.

#include "fuzz_support.h"

#include "core/validation/v2_schema_validator.h"
#include "utils/json.h"

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

void writeSeeds(const QString& folder) {
    const QByteArray seeds[] = {
        R"({"format":"qvnote.primary","schema_version":2,"note_id":"0f8fad5b-d9cb-469f-a165-70867728950e",
            "meta":{"title":"t","created_at":1,"updated_at":2,"decorations":[{"id":"d","kind":"tape","resource_id":"r",
            "anchor":{"rel":"free"},"transform":{"scale":1},"extras":{"bg_color":"#fff","sha256":"AB","render":"x"}}],
            "style_override":{"favorite_pack_ids":[" ",1]}},
            "doc":{"payload_kind":"blocks_v2_primary","root":["a","z",3],"blocks":{"a":{"id":"a","type":"paragraph",
            "content":{"text":"x\u2062\ud83d\ude00","spans":[{"kind":"bold","start":2,"end":1},{"start":1.5,"end":9}]}}}},
            "security":{"secondary_lock":{"required":1,"cache_policy":"x"}},"resources":{"items":{"r":{"kind":"pdf"}}},
            "refs":{"declared":{"k":{"ref_id":"j","target":{"note_id":5},"mode":"m"}}},
            "tags":{"assignments":[{"tag_id":"","confidence":"0.5"}],"policy":{"dynamic_enabled":0}}})",
        R"({"meta":null,"doc":[],"tags":1,"refs":[],"resources":"","security":0})",
        R"({"schema_version":2.0,"meta":{"created_at":18446744073709551615,"updated_at":-1}})",
    };
    for (const QByteArray& s : seeds) writeSeed(folder, s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    json::Value value;
    if (!tolerant([&] { value = json::parseUtf8(bytesOf(data, size)); })) return 0;
    if (!value.is_object()) return 0;
    const ValidationResult first = V2SchemaValidator::instance().validate(value.get_object());
    const ValidationResult second = V2SchemaValidator::instance().validate(value.get_object());
    check(first.errors.size() == second.errors.size(), "the same document gives the same findings");
    bool anyError = false;
    for (size_t i = 0; i < first.errors.size(); ++i) {
        const ValidationError& e = first.errors[i];
        check(!e.code.isEmpty() && !e.path.isEmpty() && !e.message.isEmpty(), "a finding names a code, path and message");
        check(e.toString() == second.errors[i].toString(), "the same document gives the same findings");
        anyError = anyError || e.severity == ValidationSeverity::error;
    }
    check(first.isValid() == !anyError, "valid exactly when no finding is an error");
    check(first.errorsOnly().size() == size_t(first.errorMessages().size()), "one message per error finding");
    return 0;
}
