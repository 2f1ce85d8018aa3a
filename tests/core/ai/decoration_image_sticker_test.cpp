#include "ai_standin.h"
#include "config/s.h"
#include "core/ai/ai_service.h"
#include "core/ai/decoration/image_sticker_generator.h"
#include "core/sticker/material_library_service.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "test_support.h"
#include "utils/encoding.h"
#include "utils/log.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace skerrow;
using test::AiStandIn;
using test::run;

namespace {

AiConfig cloud(const QString& baseUrl, const QString& key = QStringLiteral("sk-test-key")) {
    AiConfig c;
    c.providerType = AiProviderType::openaiCompatible;
    c.baseUrl = baseUrl;
    c.apiKey = key;
    c.model = QStringLiteral("stand-in");
    c.enabled = true;
    return c;
}

QByteArray png(QColor colour) {
    QImage image(12, 12, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray imagesBody(const QList<QByteArray>& entries) {
    QJsonArray data;
    for (const QByteArray& e : entries) data.append(QJsonObject{{"b64_json", QString::fromLatin1(e)}});
    return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

// A library in its own folder and keyring entry, and the AI service on the stand-in.
class ImageStickers : public ::testing::Test {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(data.path());
        ASSERT_TRUE(run(library.init()));
        run(AiService::instance().init(cloud(standIn.v1())));
        ASSERT_TRUE(AiService::instance().isConfigured());
    }
    void TearDown() override {
        run(AiService::instance().init(AiConfig{}));
        AppPaths::setAppDataDirOverride({});
    }
    QStringList names() {
        QStringList out;
        for (const MaterialLibraryItem& i : run(library.listItems())) out << i.displayName;
        out.sort();
        return out;
    }

    test::TempDir data;
    CredentialStore store{QStringLiteral("skerrow-notes-test-") + uuidV4()};
    MaterialLibraryService library{store};
    AiStandIn standIn;
    ImageStickerGenerator generator{AiService::instance(), library};
};

}  // namespace

TEST(ImageStickerRules, ValidateTable) {
    AiService& ai = AiService::instance();
    run(ai.init(cloud(QStringLiteral("http://127.0.0.1:9/v1"))));
    struct Case {
        int count;
        QString text;
        std::optional<QString> token;
    };
    const QList<Case> cases = {
        {4, QStringLiteral("   "), QStringLiteral("prompt_empty")},
        {4, QString(2001, QLatin1Char('a')), QStringLiteral("prompt_too_long")},
        {4, QStringLiteral("  ") + QString(2000, QLatin1Char('a')) + QStringLiteral("  "), std::nullopt},
        {5, QStringLiteral("cat"), QStringLiteral("bad_count")},
        {10, QStringLiteral("cat"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ImageStickerGenerator::validate(c.count, c.text, ai), c.token) << c.text.size();
    AiConfig local;
    local.providerType = AiProviderType::ollama;
    local.model = QStringLiteral("m");
    local.enabled = true;
    run(ai.init(local));
    ASSERT_TRUE(ai.isConfigured());
    EXPECT_EQ(ImageStickerGenerator::validate(4, QStringLiteral("cat"), ai), QStringLiteral("not_cloud"));
    run(ai.init(AiConfig{}));
    EXPECT_EQ(ImageStickerGenerator::validate(4, QStringLiteral("cat"), ai), QStringLiteral("no_provider"));
}

TEST(ImageStickerRules, PromptNormalisationTable) {
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("different moods of my cat"), QStringLiteral("one my cat")},
        {QStringLiteral("  不同表情的小狗  "), QStringLiteral("一只小狗")},
        {QStringLiteral("几只猫和多个气球"), QStringLiteral("一只猫和一个气球")},
        {QStringLiteral("several   happy\tfrogs"), QStringLiteral("happy frogs")},
        {QStringLiteral("a different hat"), QStringLiteral("a hat")},
        {QStringLiteral("Different moods of x"), QStringLiteral("Different moods of x")},  // case-sensitive
        {QStringLiteral(" 各种 "), QStringLiteral("各种")},  // reduced to nothing: as typed, trimmed
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ImageStickerGenerator::normalizeForSingleSubject(in), out) << in.toStdString();
    EXPECT_EQ(ImageStickerGenerator::composePrompt(QStringLiteral("different moods of my cat")),
              QStringLiteral("A single isolated sticker depicting: one my cat. Centered on a fully transparent background, one "
                             "subject only, cute cartoon illustration, clean vector lines, no text, no border."));
    EXPECT_EQ(ImageStickerGenerator::endpointFor(QStringLiteral("https://h/v1/")), QStringLiteral("https://h/v1/images/generations"));
    EXPECT_EQ(ImageStickerGenerator::endpointFor(QStringLiteral("https://h/v1")), QStringLiteral("https://h/v1/images/generations"));
    EXPECT_EQ(ImageStickerGenerator::endpointFor(QStringLiteral("https://h/v1//")), QStringLiteral("https://h/v1//images/generations"));
    EXPECT_EQ(ImageStickerGenerator::shortNameFromPrompt(QStringLiteral("  my orange cat wearing glasses")), QStringLiteral("my orange ca"));
}

TEST_F(ImageStickers, FourImagesLandInTheLibraryNamedByTheDescription) {
    const ImageStickerResult r = run(generator.generate(4, QStringLiteral("my orange cat wearing glasses")));
    EXPECT_TRUE(r.isFullSuccess());
    EXPECT_EQ(r.successCount, 4);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("AI: my orange ca 1"), QStringLiteral("AI: my orange ca 2"),
                                    QStringLiteral("AI: my orange ca 3"), QStringLiteral("AI: my orange ca 4")}));
    const QList<AiStandIn::Request> seen = standIn.requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].path.endsWith(QLatin1String("/v1/images/generations")));
    EXPECT_EQ(seen[0].header(QStringLiteral("Authorization")), QStringLiteral("Bearer sk-test-key"));
    // The body's keys in the protocol's order.
    EXPECT_TRUE(seen[0].body.startsWith(R"({"model":"gpt-image-1","prompt":"A single isolated sticker depicting: my orange cat wearing glasses.)"))
        << seen[0].body.toStdString();
    const QJsonObject body = seen[0].json();
    EXPECT_EQ(body.value("n").toInt(), 4);
    EXPECT_EQ(body.value("size").toString(), QStringLiteral("1024x1024"));
    EXPECT_EQ(body.value("background").toString(), QStringLiteral("transparent"));
    EXPECT_EQ(body.value("output_format").toString(), QStringLiteral("png"));
    EXPECT_EQ(body.value("quality").toString(), QStringLiteral("low"));
}

TEST_F(ImageStickers, TheLogHoldsThePromptsLengthNotTheDescription) {
    log::Capture captured;
    run(generator.generate(4, QStringLiteral("my secret birthday plan")));
    EXPECT_TRUE(captured.contains(QStringLiteral("finalPrompt: ")));
    EXPECT_FALSE(captured.contains(QStringLiteral("secret birthday")));
    EXPECT_FALSE(captured.contains(QStringLiteral("sk-test-key")));
}

TEST_F(ImageStickers, StatusesGiveTheirTokens) {
    struct Case {
        int status;
        QByteArray body;
        QString token;
    };
    const QList<Case> cases = {
        {401, R"({"error":{"message":"bad key"}})", QStringLiteral("invalid_key")},
        {403, R"({"error":{"message":"Your Organization must be VERIFIED to use this model"}})", QStringLiteral("unverified")},
        {403, R"({"error":{"message":"forbidden"}})", QStringLiteral("invalid_key")},
        {404, R"({"error":{"message":"nope"}})", QStringLiteral("endpoint_unsupported")},
        {400, R"({"error":{"message":"Unknown Endpoint /images"}})", QStringLiteral("endpoint_unsupported")},
        {400, R"({"error":{"message":"bad size"}})", QStringLiteral("server_error")},
        {429, R"({"error":{"message":"slow down"}})", QStringLiteral("quota")},
        {500, R"({"error":{"message":"oops"}})", QStringLiteral("server_error")},
        {200, R"({"data":[]})", QStringLiteral("invalid_response")},
        {200, R"(not json)", QStringLiteral("invalid_response")},
    };
    for (const Case& c : cases) {
        standIn.queue(AiStandIn::answer(c.status, c.body));
        const ImageStickerResult r = run(generator.generate(4, QStringLiteral("frog")));
        EXPECT_EQ(r.error, c.token) << c.status << " " << c.body.toStdString();
        EXPECT_EQ(r.successCount, 0);
    }
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(ImageStickers, PartialAnswersKeepEachEntrysNumber) {
    standIn.queue(AiStandIn::answer(200, imagesBody({png(Qt::red).toBase64(), "", "!!not base64!!", png(Qt::blue).toBase64()})));
    const ImageStickerResult r = run(generator.generate(4, QStringLiteral("frog")));
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.successCount, 2);
    EXPECT_FALSE(r.isFullSuccess());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("AI: frog 1"), QStringLiteral("AI: frog 4")}));
}

TEST_F(ImageStickers, AFullLibraryCountsNothing) {
    for (int i = 0; i < MaterialLibraryService::kMaxItems; ++i)
        ASSERT_FALSE(run(library.addPng(png(QColor::fromRgb(i, 255 - i, 7)))).first.has_value());
    const ImageStickerResult r = run(generator.generate(4, QStringLiteral("frog")));
    EXPECT_EQ(r.successCount, 0);
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(run(library.listItems()).size(), MaterialLibraryService::kMaxItems);
}

TEST_F(ImageStickers, ANoAnswerTimesOutAsNetwork) {
    standIn.queue(QJsonObject{{"silent", true}});
    generator.setTimeoutMsForTest(300);
    const ImageStickerResult r = run(generator.generate(4, QStringLiteral("frog")));
    EXPECT_EQ(r.error, QStringLiteral("network"));
}

TEST_F(ImageStickers, CancelEndsTheRequestAtOnce) {
    standIn.queue(QJsonObject{{"silent", true}});
    auto token = std::make_shared<ImageStickerCancelToken>();
    auto running = generator.generate(4, QStringLiteral("frog"), token);
    ASSERT_TRUE(standIn.waitForRequests(1));
    token->cancel();
    const ImageStickerResult r = run(std::move(running));
    EXPECT_EQ(r.error, QStringLiteral("cancelled"));
    EXPECT_TRUE(names().isEmpty());
    // A token cancelled before the request never lets it run.
    auto early = std::make_shared<ImageStickerCancelToken>();
    early->cancel();
    EXPECT_EQ(run(generator.generate(4, QStringLiteral("frog"), early)).error, QStringLiteral("cancelled"));
}

TEST_F(ImageStickers, AnAnswerOverTheBoundIsRefusedUnread) {
    // A head, then more than 64 MiB of body.
    QList<QByteArray> chunks{QByteArray(R"({"data":[{"b64_json":")")};
    const QByteArray block(8 << 20, 'A');
    for (int i = 0; i < 9; ++i) chunks << block;
    standIn.queue(AiStandIn::chunked(200, chunks));
    const ImageStickerResult r = run(generator.generate(4, QStringLiteral("frog")));
    EXPECT_EQ(r.error, QStringLiteral("invalid_response"));
}
