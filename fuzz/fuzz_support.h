#pragma once

// Shared harness of the fuzz targets: a Qt application object, quiet logs, a
// credential-store name of its own, a prepared vault copied afresh for every
// input, and the seeds each target writes when asked to.
//
// Only errors the code raises on purpose (AppError and its kinds) are an
// acceptable answer to hostile input; any other exception escapes the target
// and ends the run as a crash, as a sanitizer report does.

#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace skerrow {
class VaultSession;
}

namespace skerrow::fuzz {

inline const QString kPassword = QStringLiteral("fuzz vault password");
// Key derivation is not what is fuzzed: the prepared vault derives with one
// iteration, and a prompt is answered only while no parameter asks for more
// than this many (a count beyond it is refused or slow, which its unit tests cover).
inline constexpr qint64 kMaxAnsweredIterations = 1000;

// The Qt application a target runs in: painting text needs a GUI application (on the
// offscreen platform scripts/fuzz.sh sets); everything else runs in a core one.
enum class QtApp { core, gui };

// Once per process, from LLVMFuzzerInitialize. When SKERROW_FUZZ_SEEDS names a
// folder, writeSeeds(folder) runs and the process ends.
void initialise(int* argc, char*** argv, void (*writeSeeds)(const QString& folder), QtApp app = QtApp::core);

QByteArray bytesOf(const uint8_t* data, size_t size);
// The bytes as text (malformed UTF-8 becomes U+FFFD).
QString textOf(const QByteArray& bytes);

// Writes one seed file (named after its content's hash) into the folder.
void writeSeed(const QString& folder, const QByteArray& bytes);
// A seed that starts with a selector byte.
void writeSeed(const QString& folder, char selector, const QByteArray& bytes);

// Creates the file's folder and replaces the file with the bytes (not atomically: test set-up).
void putFile(const QString& path, const QByteArray& bytes);
QByteArray fileBytes(const QString& path);  // empty when missing
void removePath(const QString& path);       // a file, link or folder tree; links are not followed
// Every entry below root with its bytes and modification time, to tell that nothing was written.
QByteArray treeDigest(const QString& root);

// Whether every "iter" member anywhere in the JSON text is at most kMaxAnsweredIterations
// (true for text that is not JSON: nothing is derived from it).
bool iterationsBounded(const QByteArray& text);

// The prepared vault: password kPassword, one note with a body, one with a note
// password, an attachment, a vault blob, a decoration blob and an index snapshot.
struct PreparedVault {
    QString path;
    crypto::SecretKey masterKey;
    crypto::SecretKey vaultDek;
    QStringList noteIds;
    QString attachmentName;
    QString decorationHash;
    QByteArray decorationBytes;
};
const PreparedVault& prepared();

// Empties the work folder and copies the prepared vault into it; returns the vault path.
QString freshVault();

// A store whose prompt answers with the password, or cancels when there is none.
std::shared_ptr<EncryptedRepo> makeStore(std::optional<QString> password);
// Opens the vault; false when the opening refused it with an AppError.
bool open(EncryptedRepo& store, const QString& vault);
// Lets background work of the last input finish: queued events, worker threads.
void settle();

template <typename T>
T run(QCoro::Task<T>&& task) {
    return waitForTask(std::move(task));
}

// Runs f; an AppError is an acceptable outcome and gives false.
template <typename F>
bool tolerant(F&& f) {
    try {
        std::forward<F>(f)();
        return true;
    } catch (const AppError&) {
        return false;
    }
}

// An archive given as its entries: name and bytes.
using Parts = std::vector<std::pair<QString, QByteArray>>;
// The entries zipped stored, not deflated, so the fuzzer's bytes are the entries' bytes; a name
// the ZIP library refuses is left out.
QByteArray zipOf(const Parts& parts);
// Entries framed as "NAME\nCONTENT" separated by NUL bytes, and back; framed() leaves out entries
// holding a NUL byte (pictures), which the framing cannot carry.
Parts partsOf(const QByteArray& framed);
QByteArray framed(const Parts& parts);

// A vault session on the vault (freshVault()), its prompt answered with kPassword, the derived
// index built before it returns; the application data folder is a private one. Ends the run
// when the vault does not open.
std::shared_ptr<VaultSession> openSession(const QString& vault);
// Closes the session (awaited) and lets its work finish.
void closeSession(std::shared_ptr<VaultSession>& session);

// Reads every note, attachment and blob the opened store lists; errors on the way are AppErrors.
void readEverything(EncryptedRepo& store);

// Equal JSON, except that doubles may differ in their last bit: the JSON parser of Boost 1.81 is
// not correctly rounded (it may read "2.1e301" one unit off), which a writer cannot undo.
bool sameJson(const json::Value& a, const json::Value& b);

// Ends the run with a message when a property does not hold.
[[noreturn]] void fail(const char* what);
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}
// Ends the run, showing both texts, when they differ.
void checkSame(const QString& expected, const QString& actual, const char* what);

}  // namespace skerrow::fuzz
