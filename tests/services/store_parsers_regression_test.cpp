// Inputs that the fuzz targets under fuzz/ found to break a reader of the vault
// folder, each kept here in its smallest form.

#include "enc_store_fixture.h"

#include "services/index_record.h"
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
TEST(StoreParsersRegression, JsonNumbersBeyondTheRangeOfADoubleAreRefused) {
    const char* const refused[] = {
        "1e400",
        "-1e400",
        "[1,2,1e309]",
        R"({"id":"n9","title":"t","created":0,"updated":2,"wraps":{"x":{"y":[1e320]}}})",
    };
    for (const char* text : refused)
        EXPECT_THROW(json::parseUtf8(QByteArray(text)), FormatError) << text;

    // The largest double and underflow to zero stay readable, and are written back as read.
    EXPECT_EQ(json::writeUtf8(json::parseUtf8("[1.7976931348623157e308,1e-400]")),
              QByteArray("[1.7976931348623157e+308,0.0]"));
}

TEST(StoreParsersRegression, AnIndexThatOpensCanAlwaysBeSavedAgain) {
    ScopedLocalization loc(QStringLiteral("en"));
    TempDir tmp;
    const QString vault = tmp.file(QStringLiteral("vault"));
    copyTree(preparedVault(), vault);
    const QByteArray index =
        R"({"version":1,"items":[{"id":"n9","title":"t","created":0,"updated":2,"wraps":{"x":{"y":[1e320]}}}]})";
    writeFile(vault + QStringLiteral("/index.json.enc"),
              crypto::encryptBytesWithDek(vaultKey(vault), index).toUtf8());

    auto repo = makeRepo();
    try {
        run(repo->init(vault));
    } catch (const AppError&) {
        return;  // refused as unreadable: nothing was loaded that could not be written back
    }
    for (const IndexRecord& r : repo->records()) EXPECT_NE(r.id, QStringLiteral("n9"));
    EXPECT_NO_THROW(run(repo->saveIndex()));
}

}  // namespace
}  // namespace skerrow::test
