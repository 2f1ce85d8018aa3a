// Inputs that the fuzz targets under fuzz/ found to break a reader of the vault
// folder, each kept here in its smallest form.

#include "enc_store_fixture.h"

#include "services/store/index_record.h"
#include "utils/errors.h"
#include "utils/json.h"

namespace skerrow::test {
namespace {

crypto::SecretKey vaultKey(const QString& vault) {
    const json::Object mk = json::parseObject(QString::fromUtf8(readFile(vault + QStringLiteral("/mk.json"))));
    return crypto::deriveMkSync(kVaultPassword, crypto::MkKdfParams::fromJson(mk));
}

// A number beyond the range of a double used to read as infinity, which no JSON text can
// hold: an index record carrying one in a wrap loaded, and every later save of the index failed.
TEST(StoreParsersRegression, JsonNumbersBeyondTheRangeOfADoubleReadAsTheLargestDouble) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"1e400", "1.7976931348623157e+308"},
        {"-1e400", "-1.7976931348623157e+308"},
        {"[1,2,{\"y\":[1e309]}]", "[1,2,{\"y\":[1.7976931348623157e+308]}]"},
        {"[1.7976931348623157e308,1e-400]", "[1.7976931348623157e+308,0.0]"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::writeUtf8(json::parseUtf8(c.text)), QByteArray(c.written)) << c.text;

    // A zero with a huge exponent read as NaN: refused, as nothing can tell what it stood for.
    for (const char* text : {"0e310", R"({"wraps":{"x":{"y":[-0.0e999]}}})"})
        EXPECT_THROW(json::parseUtf8(QByteArray(text)), FormatError) << text;
}

TEST(StoreParsersRegression, AnIndexRecordHoldingAHugeNumberIsSavedAgain) {
    ScopedLocalization loc(QStringLiteral("en"));
    TempDir tmp;
    const QString vault = tmp.file(QStringLiteral("vault"));
    copyTree(preparedVault(), vault);
    const QByteArray index =
        R"({"version":1,"items":[{"id":"n9","title":"t","created":0,"updated":2,"wraps":{"x":{"y":[1e320]}}}]})";
    writeFile(vault + QStringLiteral("/index.json.enc"),
              crypto::encryptBytesWithDek(vaultKey(vault), index).toUtf8());

    auto repo = openVault(vault);
    ASSERT_EQ(repo->records().size(), 1);
    EXPECT_EQ(repo->records().first().id, QStringLiteral("n9"));
    EXPECT_NO_THROW(run(repo->saveIndex()));
    const json::Object saved = decryptIndex(vault).at("items").as_array().at(0).as_object();
    EXPECT_EQ(json::writeUtf8(saved.at("wraps")), QByteArray(R"({"x":{"y":[1.7976931348623157e+308]}})"));
}

}  // namespace
}  // namespace skerrow::test
