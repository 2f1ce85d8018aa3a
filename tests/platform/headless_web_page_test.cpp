// The hidden web page over the real engine: what its scripts may reach, a call that never
// answers, a page process that dies, and ending with a call pending.

#include "platform/headless_web_page.h"

#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>
#include <signal.h>

#include "utils/errors.h"
#include "utils/wait_for.h"

namespace skerrow {
namespace {

const QUrl kPage(QStringLiteral("qrc:/web/math.html"));
const QString kReady = QStringLiteral("typeof skerrowReady === 'function' && skerrowReady()");

struct Outcome {
    bool done = false;
    QVariant value;
    QString error;
};

QCoro::Task<void> callInto(HeadlessWebPage& page, QString script, qint64 limitMs, std::shared_ptr<Outcome> out) {
    try {
        out->value = co_await page.call(std::move(script), limitMs);
    } catch (const AppError& e) {
        out->error = e.message();
    }
    out->done = true;
}

TEST(HeadlessWebPageTest, ScriptsReachOnlyTheProgramsResources) {
    HeadlessWebPage page(kPage, kReady);
    const QString probe = QStringLiteral(R"((function () {
        function get(u) {
            try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();
                  return x.responseText.length > 0 ? 'read' : 'empty'; }
            catch (e) { return 'blocked'; }
        }
        var storage;
        try { storage = window.localStorage ? 'storage' : 'no storage'; } catch (e) { storage = 'no storage'; }
        return [get('qrc:/web/math.html'), get('file:///etc/hostname'), get('https://example.com/'),
                get('http://127.0.0.1:9/'), storage, String(document.execCommand('paste'))];
    })())");
    const QStringList got = waitForTask(page.call(probe, 60'000)).toStringList();
    EXPECT_EQ(got, (QStringList{QStringLiteral("read"), QStringLiteral("blocked"), QStringLiteral("blocked"),
                                QStringLiteral("blocked"), QStringLiteral("no storage"), QStringLiteral("false")}));
}

TEST(HeadlessWebPageTest, RequestsMayReachOnlyResourcesAndInlineData) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {{"qrc:/web/math.html", true}, {"QRC:/web/x.js", true}, {"data:image/svg+xml;base64,PHN2Zy8+", true},
                 {"file:///etc/passwd", false}, {"https://example.com/", false}, {"http://127.0.0.1:9/", false},
                 {"blob:qrc:/0b1c", false}, {"ws://localhost/", false}, {"ftp://host/x", false}, {"chrome://gpu", false},
                 {"/etc/passwd", false}};
    for (const auto& c : cases)
        EXPECT_EQ(HeadlessWebPage::allowsRequest(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST(HeadlessWebPageTest, ACallThatNeverAnswersFailsAndTheNextOneGetsANewPage) {
    HeadlessWebPage page(kPage, kReady);
    EXPECT_EQ(waitForTask(page.call(QStringLiteral("1 + 1"), 60'000)).toInt(), 2);
    EXPECT_THROW(waitForTask(page.call(QStringLiteral("while (true) {}"), 1'500)), StateError);
    EXPECT_EQ(waitForTask(page.call(QStringLiteral("2 + 2"), 60'000)).toInt(), 4);
    EXPECT_EQ(page.pagesStarted(), 2);
}

TEST(HeadlessWebPageTest, APageWhoseProcessDiesFailsItsCallsAndStartsAgain) {
    HeadlessWebPage page(kPage, kReady);
    EXPECT_EQ(waitForTask(page.call(QStringLiteral("1"), 60'000)).toInt(), 1);
    const qint64 pid = page.renderProcessId();
    ASSERT_GT(pid, 0);
    QSignalSpy ended(&page, &HeadlessWebPage::processEnded);
    auto out = std::make_shared<Outcome>();
    callInto(page, QStringLiteral("while (true) {}"), 10 * 60'000, out);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(ended.wait(60'000));
    EXPECT_TRUE(out->done);
    EXPECT_FALSE(out->error.isEmpty());
    EXPECT_FALSE(page.isRunning());
    EXPECT_EQ(waitForTask(page.call(QStringLiteral("3"), 60'000)).toInt(), 3);
    EXPECT_EQ(page.pagesStarted(), 2);
}

TEST(HeadlessWebPageTest, EndingWithACallPendingEndsTheCall) {
    auto page = std::make_unique<HeadlessWebPage>(kPage, kReady);
    EXPECT_EQ(waitForTask(page->call(QStringLiteral("1"), 60'000)).toInt(), 1);
    auto running = std::make_shared<Outcome>();
    auto waiting = std::make_shared<Outcome>();
    callInto(*page, QStringLiteral("while (true) {}"), 10 * 60'000, running);
    callInto(*page, QStringLiteral("5"), 10 * 60'000, waiting);
    page.reset();
    EXPECT_TRUE(running->done);
    EXPECT_TRUE(waiting->done);
    EXPECT_FALSE(running->error.isEmpty());
    EXPECT_FALSE(waiting->error.isEmpty());
}

}  // namespace
}  // namespace skerrow
