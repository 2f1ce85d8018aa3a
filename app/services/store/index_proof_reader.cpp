#include "services/store/index_proof_reader.h"

#include "models/note_id.h"
#include "utils/string_pool.h"
#include "services/store/enc_store_internal.h"
#include "services/store/index_record.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/log.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

namespace skerrow::encstore {

namespace {

namespace bj = boost::json;

// One reading of "items": a repeated member is read again from the start, and only the last
// one counts, as in the parsed tree, where the last of a repeated key is kept.
struct ItemsReading {
    QList<IndexRecord> records;  // kept only when asked
    qint64 newest = 0;
    std::exception_ptr error;  // the first record that did not read
};

// The parser's events, checked as they come. Depth counts the open arrays and objects: the
// index object is depth 1, its "items" list depth 2; an element of that list is built alone
// in the value stack, read as a record and freed.
class ProofHandler {
public:
    static constexpr std::size_t max_object_size = bj::object::max_size();
    static constexpr std::size_t max_array_size = bj::array::max_size();
    static constexpr std::size_t max_key_size = bj::string::max_size();
    static constexpr std::size_t max_string_size = bj::string::max_size();

    ProofHandler(const QString& what, bool keep) : what_(what), keep_(keep) {}

    bool topIsObject = false;
    std::optional<qint64> saved;
    ItemsReading items;

    bool on_document_begin(bj::error_code&) { return true; }
    bool on_document_end(bj::error_code&) { return true; }

    bool on_object_begin(bj::error_code&) {
        if (depth_ == 0) topIsObject = true;
        else beginContainer(false);
        ++depth_;
        return true;
    }
    bool on_object_end(std::size_t n, bj::error_code&) {
        --depth_;
        if (building_ > 0) {
            st_.push_object(n);
            endContainer();
        }
        return true;
    }
    bool on_array_begin(bj::error_code&) {
        if (depth_ != 0) beginContainer(true);
        ++depth_;
        return true;
    }
    bool on_array_end(std::size_t n, bj::error_code&) {
        --depth_;
        if (building_ > 0) {
            st_.push_array(n);
            endContainer();
        } else if (inItems_ && depth_ == 1) {
            inItems_ = false;
        }
        return true;
    }

    bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
        if (building_ > 0) st_.push_chars(s);
        else if (depth_ == 1) key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
        if (building_ > 0) {
            st_.push_key(s);
        } else if (depth_ == 1) {
            key_.append(s.data(), s.size());
            member_.swap(key_);
            key_.clear();
        }
        return true;
    }

    bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
        if (building_ > 0) st_.push_chars(s);
        // A string element of "items" is refused when it ends; its parts need no keeping.
        return true;
    }
    bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
        if (building_ > 0) {
            st_.push_string(s);
        } else if (elementStarts()) {
            st_.reset();
            st_.push_string(s);
            readElement();
        } else if (depth_ == 1) {
            memberScalar(false, 0);
        }
        return true;
    }

    bool on_number_part(bj::string_view s, bj::error_code&) {
        number_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) {
        number_.clear();
        return scalar([&] { st_.push_int64(i); }, true, i);
    }
    bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) {
        number_.clear();
        return scalar([&] { st_.push_uint64(u); });
    }
    bool on_double(double d, bj::string_view s, bj::error_code&) {
        d = fractionFromDigits(number_, std::string_view(s.data(), s.size()), d);
        // As the whole-text parse: NaN anywhere refuses the text.
        if (std::isnan(d)) throw FormatError(QStringLiteral("Invalid JSON: number out of range"));
        return scalar([&] { st_.push_double(d); });
    }
    bool on_bool(bool b, bj::error_code&) {
        return scalar([&] { st_.push_bool(b); });
    }
    bool on_null(bj::error_code&) {
        if (building_ == 0 && !elementStarts() && depth_ == 1 && member_ == "items") {
            items = {};  // a null list holds no records
            return true;
        }
        return scalar([&] { st_.push_null(); });
    }
    bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
    bool on_comment(bj::string_view, bj::error_code&) { return true; }

private:
    bool elementStarts() const { return building_ == 0 && inItems_ && depth_ == 2; }

    void beginContainer(bool isArray) {
        if (building_ > 0) {
            ++building_;
        } else if (elementStarts()) {
            st_.reset();
            building_ = 1;
        } else if (depth_ == 1) {
            if (member_ == "items" && isArray) {
                items = {};
                inItems_ = true;
            } else {
                memberScalar(false, 0);
            }
        }
    }
    void endContainer() {
        if (--building_ == 0) readElement();
    }

    template <typename Push>
    bool scalar(Push push, bool isInt = false, std::int64_t value = 0) {
        if (building_ > 0) {
            push();
        } else if (elementStarts()) {
            st_.reset();
            push();
            readElement();
        } else if (depth_ == 1) {
            memberScalar(isInt, value);
        }
        return true;
    }

    // A member of the index object that is no list of records (a list begins the reading).
    void memberScalar(bool isInt, std::int64_t value) {
        if (member_ == "saved") {
            saved = isInt ? std::optional<qint64>(value) : std::nullopt;
        } else if (member_ == "items") {
            items = {};
            items.error = std::make_exception_ptr(TypeError(QStringLiteral("JSON member \"items\" must be a list")));
        }
    }

    void readElement() {
        bj::value v = st_.release();
        if (items.error) return;  // the whole-text reader stops at the first record that does not read
        try {
            IndexRecord r = IndexRecord::fromJson(json::asObject(v, "items"), tagNames_);
            if (!isSafeNoteId(r.id)) {
                log::error(kLogEncStore, what_ + QStringLiteral(": skipping record with unsafe id: ") + printableNoteId(r.id));
                return;
            }
            items.newest = std::max(items.newest, r.updated);
            if (keep_) items.records.push_back(std::move(r));
        } catch (const AppError&) {
            items.error = std::current_exception();
        }
    }

    const QString& what_;
    const bool keep_;
    StringPool tagNames_;
    bj::value_stack st_;
    int depth_ = 0;
    int building_ = 0;  // open containers of the element being built
    bool inItems_ = false;
    std::string key_;     // the index object's key being read
    std::string member_;  // the index object's member whose value comes next
    std::string number_;  // the digits of a number split over writes
};

[[noreturn]] void invalidJson(const bj::error_code& ec) {
    throw FormatError(QStringLiteral("Invalid JSON: %1").arg(QString::fromStdString(ec.message())));
}

void checkReading(const ProofHandler& h) {
    if (!h.topIsObject) throw TypeError(QStringLiteral("JSON text must be an object"));
    if (h.items.error) std::rethrow_exception(h.items.error);
}

}  // namespace

IndexProofReading readIndexRecordsStreaming(const QByteArray& plain, const QString& what, QList<IndexRecord>* records) {
    bj::basic_parser<ProofHandler> parser(bj::parse_options{}, what, records != nullptr);
    bj::error_code ec;
    const std::size_t used = parser.write_some(false, plain.constData(), std::size_t(plain.size()), ec);
    if (!ec && used < std::size_t(plain.size())) ec = bj::error::extra_data;
    if (ec) invalidJson(ec);
    ProofHandler& h = parser.handler();
    checkReading(h);
    if (records) {
        // Grown one record at a time, the list's spare room was up to half its size (12 MB at 50,000 notes).
        h.items.records.squeeze();
        *records = std::move(h.items.records);
    }
    return {h.saved, h.items.newest};
}

struct IndexRecordStream::State {
    explicit State(QString w) : what(std::move(w)), parser(bj::parse_options{}, what, false) {}
    QString what;
    bj::basic_parser<ProofHandler> parser;
    QByteArray head;  // the first bytes, until a byte order mark can be told
    bool started = false;

    void write(const char* data, std::size_t size, bool more) {
        bj::error_code ec;
        const std::size_t used = parser.write_some(more, data, size, ec);
        if (!ec && used < size) ec = bj::error::extra_data;
        if (ec) invalidJson(ec);
    }
};

IndexRecordStream::IndexRecordStream(QString what) : state_(std::make_unique<State>(std::move(what))) {}

IndexRecordStream::~IndexRecordStream() = default;

void IndexRecordStream::feed(const char* data, qsizetype size) {
    State& s = *state_;
    if (size <= 0) return;
    if (!s.started) {
        // A leading byte order mark is dropped, as the whole text's reader does.
        s.head.append(data, size);
        if (s.head.size() < 3) return;
        s.started = true;
        const qsizetype skip = s.head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        const QByteArray head = std::exchange(s.head, QByteArray());
        s.write(head.constData() + skip, std::size_t(head.size() - skip), true);
        return;
    }
    s.write(data, std::size_t(size), true);
}

IndexProofReading IndexRecordStream::finish() {
    State& s = *state_;
    if (!s.started) {
        s.started = true;
        const qsizetype skip = s.head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        s.write(s.head.constData() + skip, std::size_t(s.head.size() - skip), false);
    } else {
        static const char none = 0;
        s.write(&none, 0, false);
    }
    checkReading(s.parser.handler());
    return {s.parser.handler().saved, s.parser.handler().items.newest};
}

}  // namespace skerrow::encstore
