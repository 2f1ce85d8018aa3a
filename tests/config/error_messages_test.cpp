#include "config/error_messages.h"

#include "config/s.h"
#include "error_code_printer.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace skerrow;

namespace {

struct CodeText {
    ErrorCode code;
    const char16_t* english;
    const char16_t* chinese;
};

// The codes whose words are the same whatever the operation was.
const CodeText kTexts[] = {
    {ErrorCode::locked, u"Vault not unlocked", u"笔记库未解锁"},
    {ErrorCode::wrongPassword, u"Password incorrect or cancelled", u"口令错误或已取消"},
    {ErrorCode::notePasswordRequired, u"Note password required", u"需要笔记密码"},
    {ErrorCode::wrongNotePassword, u"Incorrect note password. Please try again.", u"笔记密码不正确，请重试。"},
    {ErrorCode::timeout, u"The operation timed out", u"操作超时"},
};

TEST(ErrorMessages, CodesWithTheirOwnWordsIgnoreTheDetailInBothLanguages) {
    for (const CodeText& c : kTexts) {
        SCOPED_TRACE(errorCodeName(c.code));
        const StateError error(c.code, QStringLiteral("developer detail"));
        {
            ScopedLocalization en(QStringLiteral("en"));
            EXPECT_EQ(userMessage(error), QString::fromUtf16(c.english));
        }
        ScopedLocalization zh(QStringLiteral("zh"));
        EXPECT_EQ(userMessage(error), QString::fromUtf16(c.chinese));
    }
}

TEST(ErrorMessages, DamageAndFileErrorsNameWhatFailedAndTheRestShowTheirMessage) {
    ScopedLocalization zh(QStringLiteral("zh"));
    EXPECT_EQ(userMessage(FormatError(QStringLiteral("index.json.enc"))), QStringLiteral("数据已损坏：index.json.enc"));
    EXPECT_EQ(userMessage(IoError(QStringLiteral("disk full"))), QStringLiteral("无法读取或写入文件：disk full"));
    EXPECT_EQ(userMessage(StateError(ErrorCode::notFound, QStringLiteral("附件不存在: a.png"))),
              QStringLiteral("附件不存在: a.png"));
    EXPECT_EQ(userMessage(ArgumentError(QStringLiteral("Invalid note id: x"))), QStringLiteral("Invalid note id: x"));
    EXPECT_EQ(userMessage(std::runtime_error("plain")), QStringLiteral("plain"));
}

TEST(ErrorMessages, EachErrorKindStartsWithTheCodeItUsuallyMeans) {
    EXPECT_EQ(AppError(QStringLiteral("x")).code(), ErrorCode::internal);
    EXPECT_EQ(StateError(QStringLiteral("x")).code(), ErrorCode::internal);
    EXPECT_EQ(ArgumentError(QStringLiteral("x")).code(), ErrorCode::invalidArgument);
    EXPECT_EQ(FormatError(QStringLiteral("x")).code(), ErrorCode::damaged);
    EXPECT_EQ(AuthenticationError(QStringLiteral("x")).code(), ErrorCode::damaged);
    EXPECT_EQ(IoError(QStringLiteral("x")).code(), ErrorCode::io);
    EXPECT_EQ(errorCode(std::runtime_error("x")), ErrorCode::internal);
    EXPECT_STREQ(errorCodeName(ErrorCode::wrongNotePassword), "wrongNotePassword");
}

}  // namespace
