#include "services/store/index_record.h"

#include "services/store/index_proof_reader.h"
#include "test_support.h"
#include "utils/errors.h"

#include <cmath>
#include <functional>

namespace skerrow {
namespace {

json::Object obj(const char* text) { return json::parseObject(QString::fromUtf8(text)); }

TEST(IndexRecordTest, WritesMembersInStoredOrderAndLeavesOutUnsetOnes) {
    IndexRecord r;
    r.id = QStringLiteral("n1");
    r.kind = QStringLiteral("task");
    r.title = QStringLiteral("Plan");
    r.aliases = {QStringLiteral("p")};
    r.tags = {QStringLiteral("a"), QStringLiteral("b")};
    r.pinned = true;
    r.setNpHint(QStringLiteral("pet"));
    r.created = 10;
    r.updated = 20;
    r.wraps = obj(R"({"mk":{"ct":"c","nonce":"n","mac":"m"},"np":{"ct":"c2","nonce":"n2","mac":"m2","salt":"s","iter":200000}})");
    r.setDueDateMs(30);
    r.setReminderMinutesBefore(15);
    r.setRemindAtMs(40);
    r.setRemindFiredMs(41);
    r.setRecurringPattern(QStringLiteral("weekly"));
    r.setRecurringEndMs(50);
    r.setRecurringDays(QStringLiteral("1,3"));
    r.setTaskStatus(QStringLiteral("open"));
    r.setTaskPriority(QStringLiteral("high"));
    r.setTitleUpdatedMs(60);
    // has_np follows the "np" wrap even though the flag is false.
    EXPECT_EQ(json::write(r.toJson()),
              QStringLiteral(R"({"id":"n1","kind":"task","title":"Plan","aliases":["p"],"tags":["a","b"],"pinned":true,)"
                             R"("hidden":false,"has_np":true,"np_hint":"pet","created":10,"updated":20,)"
                             R"("wraps":{"mk":{"ct":"c","nonce":"n","mac":"m"},"np":{"ct":"c2","nonce":"n2","mac":"m2","salt":"s","iter":200000}},)"
                             R"("trashed":false,"due_date":30,"reminder_minutes":15,"remind_at":40,"remind_fired":41,)"
                             R"("recurring_pattern":"weekly","recurring_end":50,"recurring_days":"1,3","task_status":"open",)"
                             R"("task_priority":"high","title_updated":60})"));

    IndexRecord minimal;
    minimal.id = QStringLiteral("n2");
    minimal.title = QStringLiteral("T");
    minimal.setNpHint(QString());  // an empty hint is not written
    EXPECT_EQ(json::write(minimal.toJson()),
              QStringLiteral(R"({"id":"n2","kind":"note","title":"T","tags":[],"pinned":false,"hidden":false,)"
                             R"("has_np":false,"created":0,"updated":0,"wraps":{},"trashed":false})"));
}

TEST(IndexRecordTest, RoundTripsEveryField) {
    const json::Object full = obj(
        R"({"id":"n1","kind":"meeting","title":"M","aliases":["x"],"tags":["t"],"pinned":true,"hidden":true,)"
        R"("has_np":true,"np_hint":"h","created":1,"updated":2,"wraps":{"mk":{"ct":"a","nonce":"b","mac":"c"},)"
        R"("np":{"ct":"d","nonce":"e","mac":"f","salt":"g","iter":200000}},"trashed":true,"due_date":3,)"
        R"("reminder_minutes":4,"remind_at":5,"remind_fired":6,"recurring_pattern":"daily","recurring_end":7,)"
        R"("recurring_days":"mon","task_status":"completed","task_priority":"urgent","title_updated":8})");
    EXPECT_EQ(json::write(IndexRecord::fromJson(full).toJson()), json::write(full));
}

TEST(IndexRecordTest, TextFormMatchesTheObjectForm) {
    IndexRecord r = IndexRecord::fromJson(obj(
        R"({"id":"n1","title":"q\"b\\s/\u0001\b\t\n\f\r\u001f\u007f é 笔记 😀","aliases":["a\nb"],"tags":[],"created":-5,)"
        R"("updated":9007199254740993,"wraps":{"mk":{"ct":"c","nonce":"n","mac":"m"},"x":{"d":1.0,"e":[null,true]}},"task_status":""})"));
    r.setNpHint(QString(QChar(0)) + QStringLiteral("hint"));
    std::string text;
    r.appendJson(text);
    EXPECT_EQ(QString::fromStdString(text), json::write(r.toJson()));
    EXPECT_EQ(json::write(IndexRecord::fromJson(json::parseObject(QString::fromStdString(text))).toJson()), json::write(r.toJson()));

    IndexRecord minimal;
    minimal.id = QStringLiteral("m");
    std::string minimalText;
    minimal.appendJson(minimalText);
    EXPECT_EQ(QString::fromStdString(minimalText), json::write(minimal.toJson()));
}

// Each text, plain or not, written into the save's text as the object form writes it.
TEST(IndexRecordTest, EveryKindOfTextWritesAsTheObjectForm) {
    const QString texts[] = {
        QString(), QStringLiteral("plain-ASCII 123"), QStringLiteral("a/b") + QChar(0x7f), QStringLiteral("ends \""),
        QStringLiteral("\\"), QStringLiteral("tab\there"), QString(QChar(0x1f)), QStringLiteral("é"),
        QStringLiteral("笔记"), QStringLiteral("😀"), QStringLiteral("x") + QChar(0xd800),
    };
    for (const QString& t : texts) {
        IndexRecord r;
        r.id = t;
        r.title = t;
        r.tags = {t, QStringLiteral("plain")};
        std::string text;
        r.appendJson(text);
        EXPECT_EQ(text, json::writeUtf8(r.toJson()).toStdString()) << t.toStdString();
    }
}

// The wraps are held as text: changes go through to what is read and written, copies made
// before a change keep what they had, and the member questions agree with the object.
TEST(IndexRecordTest, WrapsHeldAsTextChangeLikeAnObject) {
    IndexRecord r = IndexRecord::fromJson(obj(
        R"({"id":"n1","title":"T","created":1,"updated":2,"wraps":{"mk":{"ct":"a","nonce":"b","mac":"c"},"x":{"v":1.5}}})"));
    const IndexRecord before = r;
    EXPECT_TRUE(r.hasWrap("mk"));
    EXPECT_FALSE(r.hasWrap("np"));
    EXPECT_TRUE(r.hasWrap("x"));
    EXPECT_FALSE(r.hasWrap("y"));
    ASSERT_TRUE(r.wrap("mk"));
    EXPECT_EQ(json::getString(*r.wrap("mk"), "ct"), QStringLiteral("a"));

    r.wraps["np"] = obj(R"({"ct":"d","nonce":"e","mac":"f","salt":"g","iter":200000})");
    r.wraps.emplace("mk", obj(R"({"ct":"other"})"));  // kept: one is there
    r.wraps.erase("x");
    EXPECT_TRUE(r.hasWrap("np"));
    EXPECT_FALSE(r.hasWrap("x"));
    EXPECT_EQ(json::getString(*r.wrap("mk"), "ct"), QStringLiteral("a"));
    EXPECT_EQ(json::getInt(*r.wrap("np"), "iter"), 200000);
    EXPECT_FALSE(before.hasWrap("np"));
    EXPECT_TRUE(before.hasWrap("x"));
    EXPECT_NE(before, r);

    std::string text;
    r.appendJson(text);
    EXPECT_EQ(QString::fromStdString(text), json::write(r.toJson()));
    EXPECT_NE(text.find(R"("wraps":{"mk":{"ct":"a","nonce":"b","mac":"c"},"np":{"ct":"d")"), std::string::npos);

    // The same members in another order are the same wraps; another value is not.
    IndexRecord reordered = r;
    reordered.wraps = obj(R"({"np":{"ct":"d","nonce":"e","mac":"f","salt":"g","iter":200000},"mk":{"ct":"a","nonce":"b","mac":"c"}})");
    EXPECT_EQ(reordered, r);
    reordered.wraps["mk"] = obj(R"({"ct":"z","nonce":"b","mac":"c"})");
    EXPECT_NE(reordered, r);

    r.wraps.erase("mk");
    r.wraps.erase("np");
    EXPECT_TRUE(r.wraps.empty());
    EXPECT_FALSE(r.wrap("mk"));
    text.clear();
    r.appendJson(text);
    EXPECT_NE(text.find(R"("wraps":{})"), std::string::npos);
}

// A note's usual wraps (one "mk" of Base64 texts) are kept as their bytes: every form of wraps,
// those kept as bytes and those that only look like them, reads and writes back as stored,
// and changes made to a kept one go through.
TEST(IndexRecordTest, WrapsKeptAsBytesReadAndWriteAsStored) {
    const QByteArray ct = QByteArray::fromHex("00ff10203040506070808f9fafbfcfdfeffe0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e").toBase64();
    const QByteArray nonce = QByteArrayLiteral("abcdefghijkl").toBase64();
    const QByteArray mac = QByteArray(16, '\xfb').toBase64();  // "+/" in its Base64
    const auto mk = [&](const QByteArray& c, const QByteArray& n, const QByteArray& m) {
        return R"({"mk":{"ct":")" + c + R"(","nonce":")" + n + R"(","mac":")" + m + R"("}})";
    };
    const QByteArray forms[] = {
        mk(ct, nonce, mac),                                         // kept as bytes
        mk("", nonce, mac),                                         // an empty part
        mk(ct.chopped(2), nonce, mac),                              // Base64 without its padding
        mk(QByteArray(ct).replace('A', '-'), nonce, mac),           // not Base64
        mk(ct, nonce, "AB=="),                                      // Base64 whose bytes give back "AA=="
        mk(QByteArray(400, 'A'), nonce, mac),                       // a part past 255 bytes
        R"({"mk":{"nonce":")" + nonce + R"(","ct":")" + ct + R"(","mac":")" + mac + R"("}})",  // another order
        R"({"mk":{"ct":")" + ct + R"(","nonce":")" + nonce + R"(","mac":")" + mac + R"(","v":2}})",
        R"({"mk":{"ct":")" + ct + R"(","nonce":")" + nonce + R"(","mac":1}})",
        R"({"mk":{"ct":")" + ct + R"(","nonce":")" + nonce + R"(","mac":")" + mac + R"("},"np":{"ct":"d"}})",
        R"({"np":{"ct":")" + ct + R"(","nonce":")" + nonce + R"(","mac":")" + mac + R"("}})",
    };
    for (const QByteArray& wraps : forms) {
        SCOPED_TRACE(wraps.toStdString());
        const QByteArray stored = R"({"id":"n1","title":"T","created":1,"updated":2,"wraps":)" + wraps + "}";
        const IndexRecord r = IndexRecord::fromJson(json::parseObject(QString::fromUtf8(stored)));
        EXPECT_EQ(r.wraps.text(), wraps);
        EXPECT_EQ(json::writeUtf8(r.wraps.get()), wraps);
        std::string text;
        r.appendJson(text);
        EXPECT_NE(text.find(R"("wraps":)" + wraps.toStdString() + ","), std::string::npos);
        EXPECT_EQ(QString::fromStdString(text), json::write(r.toJson()));
        EXPECT_EQ(IndexRecord::fromJson(json::parseObject(QString::fromStdString(text))), r);
        EXPECT_EQ(r.hasWrap("mk"), wraps.contains(R"("mk")"));
        EXPECT_EQ(r.hasWrap("np"), wraps.contains(R"("np")"));
    }

    IndexRecord r = IndexRecord::fromJson(json::parseObject(
        QString::fromUtf8(R"({"id":"n1","title":"T","created":1,"updated":2,"wraps":)" + forms[0] + "}")));
    ASSERT_TRUE(r.wrap("mk"));
    EXPECT_EQ(json::getString(*r.wrap("mk"), "mac"), QString::fromLatin1(mac));
    const IndexRecord before = r;
    r.wraps["np"] = obj(R"({"ct":"d","nonce":"e","mac":"f","salt":"g","iter":200000})");
    EXPECT_EQ(r.wraps.text(), forms[0].chopped(1) + R"(,"np":{"ct":"d","nonce":"e","mac":"f","salt":"g","iter":200000}})");
    EXPECT_NE(r, before);
    r.wraps.erase("np");
    EXPECT_EQ(r, before);
    EXPECT_EQ(r.wraps.text(), forms[0]);
    r.wraps["mk"] = obj(R"({"ct":"z","nonce":"b","mac":"c"})");
    EXPECT_EQ(r.wraps.text(), QByteArray(R"({"mk":{"ct":"z","nonce":"b","mac":"c"}})"));
    EXPECT_EQ(before.wraps.text(), forms[0]);
}

// Fractions in the wraps: both writers give the same digits, and the number read from the
// kept text is the one set. The first ones are fractions the general parse reads one step off.
TEST(IndexRecordTest, FractionsInWrapsWriteAlikeBothWays) {
    const double values[] = {995.2592401220713, 2002.5705918286678, 1.3927926388013963e-143, 5.409760742964738e+124,
                             -2.128409656321987e-239, 1.2222222222222221e61, 0.1, -0.0, 1e300, 1.5};
    for (const double v : values) {
        SCOPED_TRACE(v);
        json::Object inner;
        inner["v"] = v;
        inner["list"] = json::Array{v, 2, "t"};
        json::Object wraps;
        wraps["x"] = inner;
        IndexRecord r;
        r.id = QStringLiteral("n1");
        r.wraps = wraps;
        std::string text;
        r.appendJson(text);
        EXPECT_EQ(text, json::write(r.toJson()).toStdString());
        ASSERT_TRUE(r.wrap("x"));
        EXPECT_EQ(r.wrap("x")->at("v").as_double(), v);
        EXPECT_EQ(std::signbit(r.wrap("x")->at("v").as_double()), std::signbit(v));
        // Read back from what was written, the record writes the same again.
        const IndexRecord again = IndexRecord::fromJson(json::parseObject(QString::fromStdString(text)));
        std::string againText;
        again.appendJson(againText);
        EXPECT_EQ(againText, json::write(again.toJson()).toStdString());
        // Read as the store reads its index, the number is the one written.
        QList<IndexRecord> stored;
        encstore::readIndexRecordsStreaming(QByteArray::fromStdString("{\"items\":[" + text + "]}"), QStringLiteral("test"), &stored);
        ASSERT_EQ(stored.size(), 1);
        ASSERT_TRUE(stored.front().wrap("x"));
        EXPECT_EQ(stored.front().wrap("x")->at("v").as_double(), v);
        std::string storedText;
        stored.front().appendJson(storedText);
        EXPECT_EQ(storedText, text);
    }
}

TEST(IndexRecordTest, ReadsOlderRecordsTolerantly) {
    const IndexRecord old = IndexRecord::fromJson(obj(R"({"id":"a","title":"t","created":1.5,"updated":2.9})"));
    EXPECT_EQ(old.kind, QStringLiteral("note"));
    EXPECT_TRUE(old.aliases.isEmpty());
    EXPECT_TRUE(old.tags.isEmpty());
    EXPECT_TRUE(old.wraps.empty());
    EXPECT_EQ(old.created, 1);
    EXPECT_EQ(old.updated, 2);

    const IndexRecord odd = IndexRecord::fromJson(
        obj(R"({"id":"a","kind":null,"title":"t","tags":[1,"x",2.5,true],"aliases":null,"pinned":"true",)"
            R"("hidden":1,"trashed":true,"has_np":false,"wraps":{"np":{"ct":"c","nonce":"n","mac":"m"}},)"
            R"("created":1,"updated":2,"due_date":3.7,"np_hint":null})"));
    EXPECT_EQ(odd.kind, QStringLiteral("note"));
    EXPECT_EQ(odd.tags, (QStringList{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("2.5"), QStringLiteral("true")}));
    EXPECT_FALSE(odd.pinned);  // only the literal true counts
    EXPECT_FALSE(odd.hidden);
    EXPECT_TRUE(odd.trashed);
    EXPECT_TRUE(odd.hasNp);  // the "np" wrap wins over "has_np": false
    EXPECT_EQ(odd.dueDateMs(), 3);
    EXPECT_FALSE(odd.npHint().has_value());
}

// The fields few records set share one box: a record that sets one and unsets it again, or
// that sets one to the same value as another record, reads, compares and writes like one that
// never set it (or like that other record), to the byte.
TEST(IndexRecordTest, FieldsFewRecordsSetBehaveAloneThoughKeptTogether) {
    const json::Object plain = obj(R"({"id":"a","title":"t","created":1,"updated":2})");
    const IndexRecord never = IndexRecord::fromJson(plain);
    struct Case {
        const char* name;
        std::function<void(IndexRecord&)> set;
        std::function<void(IndexRecord&)> unset;
        const char* member;
    };
    const Case cases[] = {
        {"hint", [](IndexRecord& r) { r.setNpHint(QStringLiteral("h")); }, [](IndexRecord& r) { r.setNpHint(std::nullopt); }, R"("np_hint":"h")"},
        {"due", [](IndexRecord& r) { r.setDueDateMs(0); }, [](IndexRecord& r) { r.setDueDateMs(std::nullopt); }, R"("due_date":0)"},
        {"lead", [](IndexRecord& r) { r.setReminderMinutesBefore(5); }, [](IndexRecord& r) { r.setReminderMinutesBefore(std::nullopt); }, R"("reminder_minutes":5)"},
        {"remind", [](IndexRecord& r) { r.setRemindAtMs(-1); }, [](IndexRecord& r) { r.setRemindAtMs(std::nullopt); }, R"("remind_at":-1)"},
        {"fired", [](IndexRecord& r) { r.setRemindFiredMs(7); }, [](IndexRecord& r) { r.setRemindFiredMs(std::nullopt); }, R"("remind_fired":7)"},
        {"pattern", [](IndexRecord& r) { r.setRecurringPattern(QString()); }, [](IndexRecord& r) { r.setRecurringPattern(std::nullopt); }, R"("recurring_pattern":"")"},
        {"end", [](IndexRecord& r) { r.setRecurringEndMs(9); }, [](IndexRecord& r) { r.setRecurringEndMs(std::nullopt); }, R"("recurring_end":9)"},
        {"days", [](IndexRecord& r) { r.setRecurringDays(QStringLiteral("1")); }, [](IndexRecord& r) { r.setRecurringDays(std::nullopt); }, R"("recurring_days":"1")"},
        {"status", [](IndexRecord& r) { r.setTaskStatus(QStringLiteral("open")); }, [](IndexRecord& r) { r.setTaskStatus(std::nullopt); }, R"("task_status":"open")"},
        {"priority", [](IndexRecord& r) { r.setTaskPriority(QStringLiteral("low")); }, [](IndexRecord& r) { r.setTaskPriority(std::nullopt); }, R"("task_priority":"low")"},
        {"retitled", [](IndexRecord& r) { r.setTitleUpdatedMs(3); }, [](IndexRecord& r) { r.setTitleUpdatedMs(std::nullopt); }, R"("title_updated":3)"},
    };
    std::string neverText;
    never.appendJson(neverText);
    for (const Case& c : cases) {
        IndexRecord r = IndexRecord::fromJson(plain);
        c.set(r);
        EXPECT_NE(r, never) << c.name;
        std::string setText;
        r.appendJson(setText);
        EXPECT_NE(setText.find(c.member), std::string::npos) << c.name << ' ' << setText;
        // Read back, the set field alone is set, and the record is the one written.
        const IndexRecord back = IndexRecord::fromJson(json::parseObject(QString::fromStdString(setText)));
        EXPECT_EQ(back, r) << c.name;
        std::string backText;
        back.appendJson(backText);
        EXPECT_EQ(backText, setText) << c.name;
        // A copy keeps the value when the original lets it go.
        const IndexRecord copy = r;
        c.unset(r);
        EXPECT_EQ(r, never) << c.name;
        EXPECT_NE(copy, never) << c.name;
        std::string unsetText;
        r.appendJson(unsetText);
        EXPECT_EQ(unsetText, neverText) << c.name;
        EXPECT_EQ(json::write(r.toJson()), json::write(never.toJson())) << c.name;
    }
    // Two fields set, one unset: the other stays, and only it is written.
    IndexRecord two = IndexRecord::fromJson(plain);
    two.setDueDateMs(4);
    two.setTaskStatus(QStringLiteral("completed"));
    two.setDueDateMs(std::nullopt);
    EXPECT_FALSE(two.dueDateMs());
    EXPECT_EQ(two.taskStatus(), QStringLiteral("completed"));
    EXPECT_EQ(json::write(two.toJson()),
              QStringLiteral(R"({"id":"a","kind":"note","title":"t","tags":[],"pinned":false,"hidden":false,)"
                             R"("has_np":false,"created":1,"updated":2,"wraps":{},"trashed":false,"task_status":"completed"})"));
}

TEST(IndexRecordTest, RefusesMembersOfTheWrongType) {
    const char* cases[] = {
        R"({"title":"t","created":1,"updated":2})",                                   // no id
        R"({"id":"a","title":5,"created":1,"updated":2})",                            // title a number
        R"({"id":"a","title":"t","created":"1","updated":2})",                        // created a text
        R"({"id":"a","title":"t","created":1})",                                      // no updated
        R"({"id":"a","title":"t","created":1,"updated":2,"np_hint":3})",              // hint a number
        R"({"id":"a","title":"t","created":1,"updated":2,"task_status":false})",      // status a boolean
        R"({"id":"a","title":"t","created":1,"updated":2,"wraps":{"mk":"x"}})",       // wrap not an object
        R"({"id":"a","title":"t","created":1,"updated":2,"wraps":[]})",               // wraps a list
        R"({"id":"a","title":"t","created":1,"updated":2,"due_date":"soon"})",        // due date a text
        R"({"id":"a","kind":3,"title":"t","created":1,"updated":2})",                 // kind a number
    };
    for (const char* c : cases) EXPECT_THROW(IndexRecord::fromJson(obj(c)), TypeError) << c;
}

}  // namespace
}  // namespace skerrow
