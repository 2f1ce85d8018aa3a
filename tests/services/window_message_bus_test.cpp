#include "services/process/window_message_bus.h"

#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "settle.h"
#include "test_support.h"
#include "utils/errors.h"
#include "utils/json.h"

#include <gtest/gtest.h>

using namespace skerrow;
using namespace skerrow::test;

namespace {

class WindowMessageBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp_.file("appdata"));
        bus().resetForTesting();
        bus().subscribe([this](const WindowMessage& m) { received_ << m.type + QLatin1Char('@') + QString::number(m.fromWindowId); });
    }
    void TearDown() override {
        bus().resetForTesting();
        AppPaths::setAppDataDirOverride({});
    }
    static WindowMessageBus& bus() { return WindowMessageBus::instance(); }
    void send(const QString& type, qint64 from, json::Object data = {}) {
        run(bus().broadcast(WindowMessage(type, std::move(data), from)));
    }
    // One poll, then the queued deliveries.
    void pollNow() {
        run(bus().poll());
        drain(20);
    }
    json::Array fileList() { return json::parseUtf8(readFile(WindowMessageBus::filePath())).as_array(); }
    void writeList(const json::Array& list) { writeFile(WindowMessageBus::filePath(), json::writeUtf8(list)); }
    static json::Object messageAt(const QString& type, qint64 timestamp, qint64 from) {
        return WindowMessage(type, {}, timestamp, from).toJson();
    }

    TempDir tmp_;
    ScopedManualClock clock_;
    QStringList received_;
};

}  // namespace

TEST_F(WindowMessageBusTest, MessagesKeepTheirFormAndOrder) {
    json::Object data;
    data["note_id"] = "n1";
    const WindowMessage m(QStringLiteral("note_updated"), data, 3);
    EXPECT_EQ(m.timestamp, clock_->nowMs());
    EXPECT_EQ(json::write(m.toJson()),
              QStringLiteral(R"({"type":"note_updated","data":{"note_id":"n1"},"timestamp":%1,"from_window_id":3})")
                  .arg(clock_->nowMs()));
    const WindowMessage back = WindowMessage::fromJson(m.toJson());
    EXPECT_EQ(back.type, "note_updated");
    EXPECT_EQ(back.fromWindowId, 3);
    for (const char* bad : {R"({"type":1,"data":{},"timestamp":1,"from_window_id":0})",
                            R"({"type":"x","data":[],"timestamp":1,"from_window_id":0})",
                            R"({"type":"x","data":{},"timestamp":1.5,"from_window_id":0})",
                            R"({"type":"x","data":{},"timestamp":1})"})
        EXPECT_THROW(WindowMessage::fromJson(json::parse(QString::fromLatin1(bad))), AppError) << bad;
}

TEST_F(WindowMessageBusTest, ListenersGetLaterMessagesOnlyInFileOrderTheirOwnIncluded) {
    send(QStringLiteral("before"), 2);
    clock_->advance(5);
    bus().startListening();
    clock_->advance(5);
    send(QStringLiteral("settings_changed"), 0);
    clock_->advance(1);
    send(QStringLiteral("note_updated"), 3);
    EXPECT_TRUE(received_.isEmpty());  // nothing before the next poll
    clock_->advance(WindowMessageBus::kPollMs);
    ASSERT_TRUE(settle([&] { return received_.size() == 2; }));
    EXPECT_EQ(received_, (QStringList{"settings_changed@0", "note_updated@3"}));
    // Polling again delivers nothing twice.
    clock_->advance(3 * WindowMessageBus::kPollMs);
    drain(30);
    EXPECT_EQ(received_.size(), 2);
    EXPECT_TRUE(bus().isListening());
}

TEST_F(WindowMessageBusTest, AMessageWrittenLaterAtTheSameMillisecondIsStillDelivered) {
    bus().startListening();
    clock_->advance(10);
    const qint64 t = clock_->nowMs();
    writeList({messageAt(QStringLiteral("a"), t, 1)});
    pollNow();
    EXPECT_EQ(received_, QStringList{"a@1"});
    // Another window appends a message with the same timestamp after that poll.
    writeList({messageAt(QStringLiteral("a"), t, 1), messageAt(QStringLiteral("b"), t, 2)});
    pollNow();
    EXPECT_EQ(received_, (QStringList{"a@1", "b@2"}));
    // Even an identical second message counts as its own.
    writeList({messageAt(QStringLiteral("a"), t, 1), messageAt(QStringLiteral("b"), t, 2), messageAt(QStringLiteral("b"), t, 2)});
    pollNow();
    pollNow();
    EXPECT_EQ(received_, (QStringList{"a@1", "b@2", "b@2"}));
}

TEST_F(WindowMessageBusTest, MessagesAtTheStartMillisecondBelongToThePast) {
    const qint64 t = clock_->nowMs();
    writeList({messageAt(QStringLiteral("old"), t, 1)});
    bus().startListening();
    writeList({messageAt(QStringLiteral("old"), t, 1), messageAt(QStringLiteral("new"), t, 2)});
    pollNow();
    EXPECT_EQ(received_, QStringList{"new@2"});
}

TEST_F(WindowMessageBusTest, AnUnreadableFileIsRetriedNotSkipped) {
    bus().startListening();
    clock_->advance(10);
    writeFile(WindowMessageBus::filePath(), QByteArrayLiteral("[{\"type\":"));  // cut short
    pollNow();
    EXPECT_TRUE(received_.isEmpty());
    clock_->advance(10);
    writeList({messageAt(QStringLiteral("late"), clock_->nowMs() - 5, 1)});
    pollNow();
    EXPECT_EQ(received_, QStringList{"late@1"});
}

TEST_F(WindowMessageBusTest, MalformedElementsAreSkippedAndTheRestDelivered) {
    bus().startListening();
    clock_->advance(10);
    json::Array list{messageAt(QStringLiteral("a"), clock_->nowMs(), 1)};
    list.emplace_back(json::parse(QStringLiteral(R"({"type":"broken"})")));
    list.emplace_back(messageAt(QStringLiteral("b"), clock_->nowMs(), 2));
    writeList(list);
    pollNow();
    EXPECT_EQ(received_, (QStringList{"a@1", "b@2"}));
    // The next broadcast drops the broken element.
    send(QStringLiteral("c"), 0);
    EXPECT_EQ(fileList().size(), 3u);
}

TEST_F(WindowMessageBusTest, BlankFileIsEmptyAndBroadcastTrimsMessagesOlderThanFiveMinutes) {
    writeFile(WindowMessageBus::filePath(), QByteArrayLiteral("  \n"));
    bus().startListening();
    pollNow();
    EXPECT_TRUE(received_.isEmpty());
    const qint64 now = clock_->nowMs();
    send(QStringLiteral("first"), 0);
    ASSERT_EQ(fileList().size(), 1u);

    writeList({messageAt(QStringLiteral("too_old"), now - WindowMessageBus::kMaxAgeMs - 1, 1),
               messageAt(QStringLiteral("just_five_minutes"), now - WindowMessageBus::kMaxAgeMs, 1)});
    send(QStringLiteral("newest"), 0);
    QStringList types;
    for (const json::Value& v : fileList()) types << json::getString(v.as_object(), "type");
    EXPECT_EQ(types, (QStringList{"just_five_minutes", "newest"}));
}

TEST_F(WindowMessageBusTest, ConcurrentBroadcastsLoseNothing) {
    std::vector<QCoro::Task<void>> sends;
    for (int i = 0; i < 24; ++i)
        sends.push_back(bus().broadcast(WindowMessage(QStringLiteral("m%1").arg(i), {}, i % 4)));
    for (auto& s : sends) run(std::move(s));
    QStringList types;
    for (const json::Value& v : fileList()) types << json::getString(v.as_object(), "type");
    EXPECT_EQ(types.size(), 24);
    for (int i = 0; i < 24; ++i) EXPECT_TRUE(types.contains(QStringLiteral("m%1").arg(i)));
}

TEST_F(WindowMessageBusTest, ListeningIsCountedPerWindow) {
    bus().startListening();
    bus().startListening();
    bus().stopListening();
    EXPECT_TRUE(bus().isListening());
    bus().stopListening();
    EXPECT_FALSE(bus().isListening());
    bus().stopListening();  // one too many does no harm
    EXPECT_FALSE(bus().isListening());
}
