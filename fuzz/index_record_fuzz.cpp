// One index record, or a whole index object, read by IndexRecord::fromJson; a
// record that reads must be written (both ways the store writes it) and read
// back the same.

#include "fuzz_support.h"

#include "utils/json.h"

#include <cmath>
#include <string>

using namespace skerrow;
using namespace skerrow::fuzz;

namespace {

void writeSeeds(const QString& folder) {
    const QByteArray plain = crypto::decryptBytesWithDek(
        prepared().masterKey, textOf(fileBytes(prepared().path + QStringLiteral("/index.json.enc"))));
    writeSeed(folder, plain);
    const json::Object index = json::parseObject(textOf(plain));
    for (const json::Value& item : index.at("items").as_array()) writeSeed(folder, json::writeUtf8(item));
    writeSeed(folder, QByteArrayLiteral(R"({"id":"n1","title":"t","created":1.5,"updated":2,"tags":[1,null,true,2.5],)"
                                        R"("aliases":[{"a":1}],"np_hint":"","has_np":1,"wraps":{"x":{"y":[1e300]}},)"
                                        R"("recurring_pattern":"weekly","reminder_minutes":15.9,"title_updated":9})"));
}

// Equal, except that doubles may differ in their last bit: the JSON parser of Boost 1.81 is
// not correctly rounded (it may read "2.1e301" one unit off), which a writer cannot undo.
bool sameJson(const json::Value& a, const json::Value& b) {
    if (a.is_double() && b.is_double()) {
        const double x = a.get_double(), y = b.get_double();
        return x == y || std::nextafter(x, y) == y;
    }
    if (a.kind() != b.kind()) return false;
    if (a.is_object()) {
        const json::Object &p = a.get_object(), &q = b.get_object();
        if (p.size() != q.size()) return false;
        for (auto i = p.begin(), j = q.begin(); i != p.end(); ++i, ++j)
            if (i->key() != j->key() || !sameJson(i->value(), j->value())) return false;
        return true;
    }
    if (a.is_array()) {
        const json::Array &p = a.get_array(), &q = b.get_array();
        if (p.size() != q.size()) return false;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (!sameJson(p[i], q[i])) return false;
        return true;
    }
    return a == b;
}

void roundTrip(const json::Object& o) {
    IndexRecord r;
    if (!tolerant([&] { r = IndexRecord::fromJson(o); })) return;
    // The two writers agree.
    const json::Object built = r.toJson();
    std::string text;
    r.appendJson(text);
    check(json::writeUtf8(built) == QByteArray::fromStdString(text), "appendJson writes the text toJson gives");
    // Written and read again, the record is stable.
    const IndexRecord again = IndexRecord::fromJson(json::parseObject(QString::fromStdString(text)));
    check(sameJson(again.toJson(), built), "record reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    initialise(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    json::Object o;
    if (!tolerant([&] { o = json::parseObject(textOf(bytesOf(data, size))); })) return 0;
    roundTrip(o);
    const json::Array* items = nullptr;
    tolerant([&] { items = json::optArray(o, "items"); });
    if (items)
        for (const json::Value& item : *items)
            if (item.is_object()) roundTrip(item.get_object());
    return 0;
}
