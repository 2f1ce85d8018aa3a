#include "fuzz_support.h"

#include "config/s.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "services/session/vault_session.h"
#include "utils/encoding.h"
#include "utils/json.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skerrow::fuzz {

namespace {

namespace fs = std::filesystem;

fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::abort();
    }
}

QTemporaryDir& baseDir() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/skerrow-fuzz-XXXXXX"));
    return dir;
}

QString workPath() { return baseDir().filePath(QStringLiteral("work")); }

// libFuzzer's timeout alarm arrives without SA_RESTART, so any system call may answer EINTR;
// the library's own copy gives up on it. Every call here is retried instead.
template <typename F>
auto retried(F&& call) {
    for (;;) {
        auto r = call();
        if (r >= 0 || errno != EINTR) return r;
    }
}

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code copyFile(const std::string& from, const std::string& to, mode_t mode) {
    const int in = retried([&] { return ::open(from.c_str(), O_RDONLY | O_CLOEXEC); });
    if (in < 0) return lastError();
    const int out = retried([&] { return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777); });
    if (out < 0) {
        const std::error_code ec = lastError();
        ::close(in);
        return ec;
    }
    std::error_code ec;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = retried([&] { return ::read(in, buffer, sizeof buffer); });
        if (n < 0) ec = lastError();
        if (n <= 0) break;
        for (ssize_t done = 0; done < n && !ec;) {
            const ssize_t w = retried([&] { return ::write(out, buffer + done, size_t(n - done)); });
            if (w < 0) {
                ec = lastError();
            } else {
                done += w;
            }
        }
        if (ec) break;
    }
    ::close(in);
    if (::close(out) != 0 && !ec && errno != EINTR) ec = lastError();  // EINTR on close: the file is closed
    return ec;
}

// A copy of the tree at from (which must not exist at to): folders, files and links as links.
std::error_code copyTree(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (retried([&] { return ::lstat(from.c_str(), &st); }) != 0) return lastError();
    if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(size_t(st.st_size) + 1);
        const ssize_t n = retried([&] { return ::readlink(from.c_str(), target.data(), target.size()); });
        if (n < 0) return lastError();
        if (retried([&] { return ::symlink(std::string(target.data(), size_t(n)).c_str(), to.c_str()); }) != 0)
            return lastError();
        return {};
    }
    if (S_ISREG(st.st_mode)) return copyFile(from.string(), to.string(), st.st_mode);
    if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_supported);
    if (retried([&] { return ::mkdir(to.c_str(), st.st_mode & 07777); }) != 0) return lastError();
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) return ec;
    for (const fs::path& entry : entries)
        if ((ec = copyTree(entry, to / entry.filename()))) return ec;
    return {};
}

// Removes the tree, however often a call is interrupted; false when it stays.
bool removeTree(const fs::path& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::error_code ec;
        fs::remove_all(path, ec);
        struct stat st {};
        if (retried([&] { return ::lstat(path.c_str(), &st); }) != 0 && errno == ENOENT) return true;
        if (ec && ec != std::errc::interrupted) return false;
    }
    return false;
}

QCoro::Task<std::optional<QString>> answer(std::optional<QString> password, QString) { co_return password; }

bool boundedValue(const json::Value& v) {
    if (v.is_object()) {
        for (const auto& member : v.get_object()) {
            if (member.key() == "iter") {
                const std::optional<double> n = json::numberValue(member.value());
                if (n && *n > double(kMaxAnsweredIterations)) return false;
            }
            if (!boundedValue(member.value())) return false;
        }
    } else if (v.is_array()) {
        for (const json::Value& item : v.get_array())
            if (!boundedValue(item)) return false;
    }
    return true;
}

PreparedVault makePrepared() {
    PreparedVault p;
    p.path = baseDir().filePath(QStringLiteral("prepared"));
    QDir().mkpath(p.path);
    // A fixed salt and one iteration: the master key is the same in every run, so
    // corpus entries holding ciphertext under it stay meaningful.
    putFile(p.path + QStringLiteral("/mk.json"),
            QByteArrayLiteral(R"({"salt":"c2tlcnJvdy1mdXp6LXNhbHQ=","iter":1,"kdf":"pbkdf2-hmac-sha256"})"));
    auto store = makeStore(kPassword);
    run(store->init(p.path));

    const IndexRecord first = run(store->create(QStringLiteral("note"), {QStringLiteral("fuzz")},
                                                QStringLiteral("First note")));
    const IndexRecord plain = run(store->create(QStringLiteral("note"), {}, QStringLiteral("Plain"),
                                                QStringLiteral("# A markdown body\n\nwith text")));
    const IndexRecord locked = run(store->create(QStringLiteral("task"), {QStringLiteral("a"), QStringLiteral("b")},
                                                 QStringLiteral("Locked")));
    run(store->setNotePassword(locked.id, QStringLiteral("note password"), QStringLiteral("the hint")));
    p.noteIds = {first.id, plain.id, locked.id};

    p.attachmentName = QStringLiteral("picture.png");
    run(store->saveAttachment(QByteArrayLiteral("\x89PNG\r\n\x1a\nnot really an image"), first.id, p.attachmentName));
    run(store->saveAttachment(QByteArrayLiteral("\x89PNG\r\n\x1a\nnot really an image"), first.id,
                              QStringLiteral("copy.png")));
    run(store->writeVaultBlob(QStringLiteral("derived_index"), QByteArrayLiteral(R"({"terms":{"note":[1]}})")));
    p.decorationBytes = QByteArrayLiteral("\x89PNG\r\n\x1a\ndecoration");
    p.decorationHash = sha256Hex(p.decorationBytes);
    run(store->writeDecorationBlob(p.decorationHash, p.decorationBytes));
    run(store->saveIndex());  // the second save leaves a snapshot of the first
    run(store->flushResourceRegistry());

    p.masterKey = *store->masterKey();
    p.vaultDek = *store->vaultDek();
    store.reset();
    settle();
    return p;
}

}  // namespace

void initialise(int* argc, char*** argv, void (*writeSeeds)(const QString& folder), QtApp kind) {
    static QCoreApplication* app =
        kind == QtApp::gui ? new QGuiApplication(*argc, *argv) : new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
    if (!qEnvironmentVariableIsSet("SKERROW_FUZZ_VERBOSE")) qInstallMessageHandler(quietMessages);
    S::load(QLocale(QLocale::English));
    // Never the user's own entries, should a keyring be reachable.
    CredentialStore::instance().setServiceName(QStringLiteral("skerrow-notes-fuzz"));
    if (!baseDir().isValid()) fail("cannot create the work folder");
    prepared();

    const QString seeds = qEnvironmentVariable("SKERROW_FUZZ_SEEDS");
    if (!seeds.isEmpty()) {
        QDir().mkpath(seeds);
        writeSeeds(seeds);
        settle();
        std::exit(0);
    }
}

QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString textOf(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

void writeSeed(const QString& folder, const QByteArray& bytes) {
    putFile(folder + QLatin1Char('/') + sha256Hex(bytes).left(16), bytes);
}

void writeSeed(const QString& folder, char selector, const QByteArray& bytes) {
    writeSeed(folder, QByteArray(1, selector) + bytes);
}

void putFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) fail("cannot write a file");
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void removePath(const QString& path) { removeTree(fsPath(path)); }

bool iterationsBounded(const QByteArray& text) {
    try {
        return boundedValue(json::parseUtf8(text));
    } catch (const AppError&) {
        return true;
    }
}

const PreparedVault& prepared() {
    static const PreparedVault p = makePrepared();
    return p;
}

QString freshVault() {
    const QString work = workPath();
    for (int attempt = 0;; ++attempt) {
        if (!removeTree(fsPath(work))) fail("cannot empty the work folder");
        const std::error_code ec = copyTree(fsPath(prepared().path), fsPath(work));
        if (!ec) return work;
        // A folder listing cut short by a signal starts the copy again.
        if (ec != std::errc::interrupted || attempt >= 100)
            fail(("cannot copy the prepared vault: " + ec.message()).c_str());
    }
}

QByteArray zipOf(const Parts& parts) {
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate)) fail("cannot create a ZIP in memory");
    for (const auto& [name, bytes] : parts) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, 0)) continue;  // a name QuaZip refuses
        f.write(bytes);
        f.close();
    }
    zip.close();
    return out;
}

Parts partsOf(const QByteArray& framed) {
    Parts parts;
    for (const QByteArray& piece : framed.split('\0')) {
        const qsizetype nl = piece.indexOf('\n');
        const QByteArray name = nl < 0 ? piece : piece.left(nl);
        if (name.isEmpty()) continue;
        parts.emplace_back(QString::fromUtf8(name), nl < 0 ? QByteArray() : piece.mid(nl + 1));
    }
    return parts;
}

QByteArray framed(const Parts& parts) {
    QByteArray out;
    for (const auto& [name, bytes] : parts) {
        if (bytes.contains('\0')) continue;
        if (!out.isEmpty()) out += '\0';
        out += name.toUtf8() + '\n' + bytes;
    }
    return out;
}

std::shared_ptr<VaultSession> openSession(const QString& vault) {
    static QTemporaryDir appData;
    if (!appData.isValid()) fail("cannot create the application data folder");
    AppPaths::setAppDataDirOverride(appData.path());
    VaultSession::Options options;
    options.vaultPath = vault;
    options.passwordPrompt = [](QString prompt) { return answer(kPassword, prompt); };
    options.derivedIndex = VaultSession::DerivedIndexStart::awaited;
    std::shared_ptr<VaultSession> session = run(VaultSession::open(std::move(options)));
    if (!session || !session->isOpen()) fail("the prepared vault does not open in a session");
    return session;
}

void closeSession(std::shared_ptr<VaultSession>& session) {
    if (session && session->isOpen()) run(session->close());
    session.reset();
    settle();
}

std::shared_ptr<EncryptedRepo> makeStore(std::optional<QString> password) {
    return std::make_shared<EncryptedRepo>([password](QString prompt) { return answer(password, prompt); },
                                           EncryptedRepo::fileAtomicWrite());
}

QByteArray treeDigest(const QString& root) {
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString line = QDir(root).relativeFilePath(it.filePath()) + QLatin1Char(' ') +
                       QString::number(info.lastModified().toMSecsSinceEpoch());
        if (info.isFile() && !info.isSymLink())
            line += QLatin1Char(' ') + QString::fromLatin1(
                                           QCryptographicHash::hash(fileBytes(it.filePath()), QCryptographicHash::Sha256).toHex());
        lines.push_back(line);
    }
    lines.sort();
    return QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256);
}

bool open(EncryptedRepo& store, const QString& vault) {
    return tolerant([&] { run(store.init(vault)); });
}

void settle() {
    // Waits for the pool's work without waitForDone(), which would end its threads: starting
    // new ones for every input costs more than the input itself.
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int quiet = 0; quiet < 3;) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Outside a running event loop, objects handed to deleteLater() wait for this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (pool->activeThreadCount() == 0) {
            ++quiet;
        } else {
            quiet = 0;
            QThread::yieldCurrentThread();
        }
    }
}

void readEverything(EncryptedRepo& store) {
    tolerant([&] { run(store.list()); });
    tolerant([&] { run(store.listTrash()); });
    const QList<IndexRecord> records = store.records();
    for (qsizetype i = 0; i < records.size() && i < 8; ++i) {
        const QString& id = records[i].id;
        tolerant([&] { run(store.readPrimaryJson(id)); });
        tolerant([&] { run(store.readPlain(id)); });
        tolerant([&] { store.getNpHint(id); });
        for (const QString& name : store.listAttachmentNames(id))
            tolerant([&] { run(store.readAttachment(id, name)); });
    }
    tolerant([&] { store.readVaultBlob(QStringLiteral("derived_index")); });
    tolerant([&] { store.readDecorationBlob(prepared().decorationHash); });
}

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

void fail(const char* what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
}

void checkSame(const QString& expected, const QString& actual, const char* what) {
    if (expected == actual) return;
    auto shown = [](const QString& text) {
        QString out;
        for (QChar c : text) {
            if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
            else if (c.unicode() < 0x20) out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else out += c;
        }
        return out.toUtf8();
    };
    std::fprintf(stderr, "expected: %s\nactual:   %s\n", shown(expected).constData(), shown(actual).constData());
    fail(what);
}

}  // namespace skerrow::fuzz
