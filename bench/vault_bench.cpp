// vault_bench: creates a vault with generated notes through the store, opens it
// again, reads every note back and compares, and prints the timings as one
// JSON object (milliseconds). It leaves the vault in place, so it doubles as a
// tool for making large test vaults.
//
//   vault_bench --vault DIR --notes N --password-file FILE [--note-password-every K]
//               [--attachments M] [--change-password-file FILE2]
//
// FILE holds the vault password on its first line and the note password on its
// second (needed when K > 0; without it the first-display timing below is
// skipped). Every K-th note gets the note password.
//
// Timings: "create" (new vault, N notes written, note passwords set), "kdf" (one
// bare derivation of the master key), "unlock" (opening the vault again),
// "index_update" (one metadata update with N records), "read_all" (every note
// read and decrypted, locked ones with their note password).
//
// With M > 0 every note also gets M generated attachments (PNG images, texts and
// binary files; every fourth note repeats its first attachment under another
// name, which is stored as an alias), and one more note, locked with the note
// password, gets 20 images. Further timings: "attachments_write" (every
// attachment saved), "attachments_read" (every attachment read back and
// compared, locked notes with their note password) and
// "np_attachments_first_display" (the 20 images of the locked note read at
// once, as its first display does, with no key of that note derived yet).
//
// With FILE2 (the new vault password on its first line), after that the master
// password is changed to the new one and a recovery key is set up; the vault is
// then opened with the new password and everything is read back and compared,
// the recovery key must give the master key and the old password must no
// longer open the vault. Further timings: "change_password", "setup_recovery",
// "unlock_after_change" and "read_all_after_change" (notes, attachments and the
// locked note's images).

#include "bench_password.h"
#include "config/s.h"
#include "core/recovery_key.h"
#include "models/primary_note_document.h"
#include "services/store/crypto_core.h"
#include "services/store/enc_store.h"
#include "utils/encoding.h"
#include "utils/errors.h"
#include "utils/json.h"
#include "utils/wait_for.h"
#include "vault_bench_check.h"
#include "vault_bench_upkeep.h"
#include "vault_bench_import.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace skerrow;

namespace {

constexpr int kWindow = 256;  // operations in flight at once

struct Options {
    QString vault;
    int notes = 0;
    QString passwordFile;
    int npEvery = 0;
    int attachments = 0;
    QString changePasswordFile;
    QString newPassword;  // read from changePasswordFile
};

constexpr int kFirstDisplayImages = 20;

struct Attachment {
    QString name;
    QString sha256;
    qsizetype size = 0;
};

struct Note {
    QString id;
    QString title;
    QStringList tags;
    bool locked = false;
    QString expectedJson;
    std::vector<Attachment> attachments;
};

const char* const kWords[] = {
    "garden", "ledger", "harbor", "quiet", "copper", "meadow", "signal", "window", "thread", "orchard", "lantern",
    "river", "paper", "engine", "winter", "summit", "pocket", "mirror", "candle", "forest", "marble", "velvet",
    "anchor", "basket", "circle", "dollar", "feather", "gravel", "hollow", "island", "jacket", "kettle", "ladder",
    "morning", "needle", "oyster", "pepper", "rabbit", "saddle", "tunnel", "umbrella", "valley", "walnut", "yellow",
    "zephyr", "notes", "plan", "draft", "review", "budget", "travel", "recipe", "meeting", "reading", "ideas",
};
const char* const kTags[] = {"work", "home", "reading", "travel", "ideas", "todo", "archive", "family"};

QString words(std::mt19937& rng, int count) {
    std::uniform_int_distribution<int> pick(0, int(std::size(kWords)) - 1);
    QStringList out;
    for (int i = 0; i < count; ++i) out.push_back(QString::fromLatin1(kWords[pick(rng)]));
    QString text = out.join(QLatin1Char(' '));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

json::Object block(const QString& id, const char* type, const QString& text, json::Object attrs = {}) {
    json::Object content;
    content.emplace("text", json::str(text));
    content.emplace("spans", json::Array{});
    json::Object b;
    b.emplace("id", json::str(id));
    b.emplace("type", type);
    b.emplace("content", std::move(content));
    b.emplace("attrs", std::move(attrs));
    return b;
}

// A note's title and tags, and its document once its id is known; the same i always gives the same note.
void describe(int i, Note& note) {
    std::mt19937 rng(unsigned(i) * 2654435761u + 17u);
    note.title = QStringLiteral("Note %1: %2").arg(i).arg(words(rng, 3));
    std::uniform_int_distribution<int> tagCount(0, 3);
    std::uniform_int_distribution<int> tagPick(0, int(std::size(kTags)) - 1);
    for (int t = tagCount(rng); t > 0; --t) {
        const QString tag = QString::fromLatin1(kTags[tagPick(rng)]);
        if (!note.tags.contains(tag)) note.tags.push_back(tag);
    }
}

json::Object documentOf(int i, const Note& note) {
    std::mt19937 rng(unsigned(i) * 40503u + 99u);
    json::Object doc = primaryDocumentSkeleton(note.id, note.title, QStringLiteral("note"), 1'700'000'000'000 + i,
                                               QStringLiteral("b0"));
    json::Array root;
    json::Object blocks;
    int n = 0;
    auto add = [&](json::Object b) {
        const QString id = json::getString(b, "id");
        root.emplace_back(json::str(id));
        blocks.emplace(json::str(id), std::move(b));
    };
    auto nextId = [&] { return QStringLiteral("b%1-%2").arg(i).arg(n++); };
    json::Object h1;
    h1.emplace("level", 1);
    add(block(nextId(), "heading", note.title, h1));
    std::uniform_int_distribution<int> sections(1, 3), paragraphs(1, 3), length(15, 70), items(2, 6);
    for (int s = sections(rng); s > 0; --s) {
        json::Object h2;
        h2.emplace("level", 2);
        add(block(nextId(), "heading", words(rng, 4), h2));
        for (int p = paragraphs(rng); p > 0; --p) add(block(nextId(), "paragraph", words(rng, length(rng)) + QLatin1Char('.')));
        // The list kinds the editor writes: bulleted and numbered items ("list_item" by
        // "list_type", "number" always 1) and to-do items, each run nested one level after its first.
        const int listKind = s % 3;
        for (int k = items(rng), first = 1; k > 0; --k, first = 0) {
            json::Object attrs;
            if (listKind == 2) {
                attrs.emplace("indent", first ? 0 : 1);
                attrs.emplace("checked", k % 2 == 0);
                add(block(nextId(), "todo_item", words(rng, 6), attrs));
                continue;
            }
            attrs.emplace("list_type", listKind == 0 ? "unordered" : "ordered");
            attrs.emplace("number", 1);
            attrs.emplace("indent", first ? 0 : 1);
            add(block(nextId(), "list_item", words(rng, 6), attrs));
        }
    }
    json::Object body;
    body.emplace("payload_kind", "blocks_v2_primary");
    body.emplace("root", std::move(root));
    body.emplace("blocks", std::move(blocks));
    doc["doc"] = std::move(body);
    return doc;
}

// A PNG with a gradient and some noise, so that it does not compress to nothing.
QByteArray pngImage(std::mt19937& rng, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    std::uniform_int_distribution<int> noise(0, 40);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgb((x * 255 / side + noise(rng)) % 256, (y * 255 / side) % 256, noise(rng) * 6 % 256));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// Attachment j of note i, and its name; the same pair always gives the same bytes.
QByteArray attachmentOf(int i, int j, int count, QString& name) {
    if (count >= 2 && j == count - 1 && i % 4 == 0) {
        name = QStringLiteral("copy-of-first-%1").arg(j);  // repeated content, stored as an alias
        QString first;
        return attachmentOf(i, 0, count, first);
    }
    std::mt19937 rng(unsigned(i) * 7919u + unsigned(j) * 104729u + 5u);
    switch (j % 3) {
    case 0: {
        std::uniform_int_distribution<int> side(32, 160);
        name = QStringLiteral("image-%1.png").arg(j);
        return pngImage(rng, side(rng));
    }
    case 1: {
        std::uniform_int_distribution<int> length(200, 1500);
        name = QStringLiteral("notes-%1.txt").arg(j);
        return words(rng, length(rng)).toUtf8();
    }
    default: {
        std::uniform_int_distribution<int> size(2048, 32768);
        std::uniform_int_distribution<int> byte(0, 255);
        QByteArray out(size(rng), Qt::Uninitialized);
        for (char& c : out) c = char(byte(rng));
        name = QStringLiteral("files/%1/data.bin").arg(j);  // flattened names of one note collide
        return out;
    }
    }
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

QCoro::Task<void> createOne(std::shared_ptr<EncryptedRepo> repo, Note* note) {
    const IndexRecord r = co_await repo->create(QStringLiteral("note"), note->tags, note->title);
    note->id = r.id;
}

QCoro::Task<void> writeOne(std::shared_ptr<EncryptedRepo> repo, Note* note, int i) {
    const json::Object doc = documentOf(i, *note);
    note->expectedJson = json::write(doc);
    co_await repo->writePrimaryJson(note->id, doc, note->expectedJson);
}

QCoro::Task<void> lockOne(std::shared_ptr<EncryptedRepo> repo, Note* note, QString npPassword) {
    co_await repo->setNotePassword(note->id, npPassword, QStringLiteral("bench"));
}

QCoro::Task<void> saveAttachmentOne(std::shared_ptr<EncryptedRepo> repo, QString noteId, QByteArray bytes, QString name) {
    co_await repo->saveAttachment(bytes, noteId, name);
}

QCoro::Task<void> readAttachmentOne(std::shared_ptr<EncryptedRepo> repo, const Note* note, const Attachment* a,
                                    QString npPassword) {
    std::optional<QString> password;
    if (note->locked) password = npPassword;
    const QByteArray bytes = co_await repo->readAttachment(note->id, a->name, password);
    if (bytes.size() != a->size || sha256Hex(bytes) != a->sha256)
        throw StateError(QStringLiteral("attachment differs on read: ") + note->id + QLatin1Char('/') + a->name);
}

QCoro::Task<void> readOne(std::shared_ptr<EncryptedRepo> repo, Note* note, QString npPassword) {
    std::optional<QString> password;
    if (note->locked) password = npPassword;
    const std::optional<json::Object> doc = co_await repo->readPrimaryJson(note->id, password);
    if (!doc) throw StateError(QStringLiteral("note missing on read: ") + note->id);
    if (json::write(*doc) != note->expectedJson) throw StateError(QStringLiteral("note differs on read: ") + note->id);
}

// Runs make(i) for every index, at most kWindow at a time.
template <typename Make>
QCoro::Task<void> inWindows(const std::vector<int>& indexes, Make make) {
    for (size_t start = 0; start < indexes.size(); start += kWindow) {
        std::vector<QCoro::Task<void>> tasks;
        for (size_t k = start; k < std::min(indexes.size(), start + kWindow); ++k) tasks.push_back(make(indexes[k]));
        for (auto& t : tasks) co_await t;
    }
}

QCoro::Task<json::Object> runBench(Options opt, QString vaultPassword, QString npPassword) {
    std::vector<Note> notes(size_t(opt.notes));
    std::vector<int> all(size_t(opt.notes));
    std::vector<int> locked;
    for (int i = 0; i < opt.notes; ++i) {
        all[size_t(i)] = i;
        describe(i, notes[size_t(i)]);
        if (opt.npEvery > 0 && (i + 1) % opt.npEvery == 0) {
            notes[size_t(i)].locked = true;
            locked.push_back(i);
        }
    }
    auto prompt = [vaultPassword](QString text) { return bench::answerWith(vaultPassword, text); };
    json::Object result;

    QElapsedTimer t;
    t.start();
    auto repo = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
    co_await repo->init(opt.vault);
    auto create = [&](int i) { return createOne(repo, &notes[size_t(i)]); };
    co_await inWindows(all, create);
    auto write = [&](int i) { return writeOne(repo, &notes[size_t(i)], i); };
    co_await inWindows(all, write);
    auto lock = [&](int i) { return lockOne(repo, &notes[size_t(i)], npPassword); };
    co_await inWindows(locked, lock);
    result.emplace("create", msSince(t));

    Note display;  // the locked note whose first display is timed
    const bool withDisplay = opt.attachments > 0 && !npPassword.isEmpty();
    std::vector<int> pairs;  // note i's attachment j is pair i * M + j
    if (opt.attachments > 0) {
        std::vector<QByteArray> pending;  // generated before the clock starts
        for (int i = 0; i < opt.notes; ++i) {
            for (int j = 0; j < opt.attachments; ++j) {
                QString name;
                QByteArray bytes = attachmentOf(i, j, opt.attachments, name);
                notes[size_t(i)].attachments.push_back({name, sha256Hex(bytes), bytes.size()});
                pending.push_back(std::move(bytes));
                pairs.push_back(int(pairs.size()));
            }
        }
        t.restart();
        auto saveAtt = [&](int k) {
            const Note& n = notes[size_t(k / opt.attachments)];
            return saveAttachmentOne(repo, n.id, pending[size_t(k)], n.attachments[size_t(k % opt.attachments)].name);
        };
        co_await inWindows(pairs, saveAtt);
        result.emplace("attachments_write", msSince(t));
        pending.clear();

        if (withDisplay) {
            display.title = QStringLiteral("Screenshots");
            display.locked = true;
            co_await createOne(repo, &display);
            std::mt19937 rng(4242u);
            std::uniform_int_distribution<int> side(96, 256);
            for (int k = 0; k < kFirstDisplayImages; ++k) {
                const QByteArray bytes = pngImage(rng, side(rng));
                const QString name = QStringLiteral("screenshot-%1.png").arg(k);
                display.attachments.push_back({name, sha256Hex(bytes), bytes.size()});
                co_await saveAttachmentOne(repo, display.id, bytes, name);
            }
            co_await lockOne(repo, &display, npPassword);
        }
    }
    co_await repo->flushResourceRegistry();
    const crypto::MkKdfParams params = *repo->kdfParams();
    repo.reset();  // closed: every operation above has finished

    t.restart();
    const crypto::SecretKey key = co_await crypto::deriveMk(vaultPassword, params);
    result.emplace("kdf", msSince(t));

    t.restart();
    repo = std::make_shared<EncryptedRepo>(prompt, EncryptedRepo::fileAtomicWrite());
    co_await repo->init(opt.vault);
    result.emplace("unlock", msSince(t));
    if (!repo->masterKey()->equals(key)) throw StateError(QStringLiteral("unlocked with another key"));
    if (repo->records().size() != opt.notes + (withDisplay ? 1 : 0))
        throw StateError(QStringLiteral("index holds another number of notes"));

    if (opt.notes > 0) {
        const QString first = notes.front().id;
        auto rename = [](IndexRecord& r) { r.title += QStringLiteral(" (edited)"); };
        t.restart();
        co_await repo->updateIndexMeta(first, rename);
        result.emplace("index_update", msSince(t));
    } else {
        result.emplace("index_update", 0.0);
    }

    t.restart();
    auto read = [&](int i) { return readOne(repo, &notes[size_t(i)], npPassword); };
    co_await inWindows(all, read);
    result.emplace("read_all", msSince(t));

    if (opt.attachments > 0) {
        t.restart();
        auto readAtt = [&](int k) {
            const Note& n = notes[size_t(k / opt.attachments)];
            return readAttachmentOne(repo, &n, &n.attachments[size_t(k % opt.attachments)], npPassword);
        };
        co_await inWindows(pairs, readAtt);
        result.emplace("attachments_read", msSince(t));
    }
    if (withDisplay) {
        std::vector<int> shots;
        for (int k = 0; k < kFirstDisplayImages; ++k) shots.push_back(k);
        t.restart();
        auto show = [&](int k) { return readAttachmentOne(repo, &display, &display.attachments[size_t(k)], npPassword); };
        co_await inWindows(shots, show);
        result.emplace("np_attachments_first_display", msSince(t));
    }
    co_await repo->flushResourceRegistry();  // the reads' registry updates

    if (!opt.newPassword.isEmpty()) {
        t.restart();
        co_await repo->changeMasterPassword(vaultPassword, opt.newPassword);
        result.emplace("change_password", msSince(t));
        t.restart();
        const QString recoveryKey = co_await repo->setupRecoveryKey();
        result.emplace("setup_recovery", msSince(t));
        if (!RecoveryKey::isValid(recoveryKey))
            throw StateError(QStringLiteral("the recovery key text does not decode"));
        repo.reset();

        const QString newPassword = opt.newPassword;
        auto newPrompt = [newPassword](QString text) { return bench::answerWith(newPassword, text); };
        t.restart();
        repo = std::make_shared<EncryptedRepo>(newPrompt, EncryptedRepo::fileAtomicWrite());
        co_await repo->init(opt.vault);
        result.emplace("unlock_after_change", msSince(t));
        if (repo->records().size() != opt.notes + (withDisplay ? 1 : 0))
            throw StateError(QStringLiteral("index holds another number of notes after the password change"));

        t.restart();
        co_await inWindows(all, read);
        auto readAttAgain = [&](int k) {
            const Note& n = notes[size_t(k / opt.attachments)];
            return readAttachmentOne(repo, &n, &n.attachments[size_t(k % opt.attachments)], npPassword);
        };
        if (opt.attachments > 0) co_await inWindows(pairs, readAttAgain);
        std::vector<int> shots;
        if (withDisplay)
            for (int k = 0; k < kFirstDisplayImages; ++k) shots.push_back(k);
        auto showAgain = [&](int k) {
            return readAttachmentOne(repo, &display, &display.attachments[size_t(k)], npPassword);
        };
        co_await inWindows(shots, showAgain);
        result.emplace("read_all_after_change", msSince(t));

        const std::optional<crypto::SecretKey> recovered = co_await repo->unwrapMkWithRecoveryKey(recoveryKey);
        if (!recovered || !recovered->equals(*repo->masterKey()))
            throw StateError(QStringLiteral("the recovery key does not give the master key"));
        const bool oldStillOpens = co_await EncryptedRepo::verifyPasswordForVault(opt.vault, vaultPassword);
        if (oldStillOpens) throw StateError(QStringLiteral("the old password still opens the vault"));
        co_await repo->flushResourceRegistry();
    }
    co_return result;
}

[[noreturn]] void usage(const QString& problem) {
    std::fprintf(stderr, "vault_bench: %s\nusage: vault_bench --vault DIR --notes N --password-file FILE "
                         "[--note-password-every K] [--attachments M] [--change-password-file FILE2]\n",
                 problem.toLocal8Bit().constData());
    std::exit(2);
}

Options parse(const QStringList& args) {
    Options opt;
    bool hasNotes = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (i + 1 >= args.size()) usage(QStringLiteral("missing value for ") + a);
        const QString v = args[++i];
        bool ok = true;
        if (a == QLatin1String("--vault")) {
            opt.vault = v;
        } else if (a == QLatin1String("--notes")) {
            opt.notes = v.toInt(&ok);
            hasNotes = true;
        } else if (a == QLatin1String("--password-file")) {
            opt.passwordFile = v;
        } else if (a == QLatin1String("--note-password-every")) {
            opt.npEvery = v.toInt(&ok);
        } else if (a == QLatin1String("--attachments")) {
            opt.attachments = v.toInt(&ok);
        } else if (a == QLatin1String("--change-password-file")) {
            opt.changePasswordFile = v;
        } else {
            usage(QStringLiteral("unknown option ") + a);
        }
        if (!ok) usage(QStringLiteral("not a number: ") + v);
    }
    if (opt.vault.isEmpty() || opt.passwordFile.isEmpty() || !hasNotes) usage(QStringLiteral("missing option"));
    if (opt.notes < 0 || opt.npEvery < 0 || opt.attachments < 0) usage(QStringLiteral("negative count"));
    return opt;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    S::load(QLocale(QLocale::English));
    if (app.arguments().contains(QStringLiteral("--check"))) return bench::runCheck(app.arguments());
    if (bench::isUpkeepMode(app.arguments())) return bench::runUpkeep(app.arguments());
    if (app.arguments().contains(QStringLiteral("--help"))) {
        std::printf("usage: vault_bench --vault DIR --notes N --password-file FILE [--note-password-every K] "
                    "[--attachments M] [--change-password-file FILE2]\n"
                    "       vault_bench --check --vault DIR --password-file FILE\n"
                    "       vault_bench --import DIR --vault VAULT --password-file FILE\n"
                    "       vault_bench --make-markdown DIR --count N [--kb K]\n"
                    "       vault_bench --make-notes SPEC.json --vault DIR --password-file FILE [--agent-markdown FILE.md]\n"
                    "       vault_bench --typing --vault VAULT --password-file FILE [--seconds S] [--kb K]\n"
                    "       vault_bench --save-bytes --vault VAULT --password-file FILE [--saves K] [--whole-index] [--whole-derived]\n"
                    "       vault_bench --backup|--scan|--migrate|--validate|--check-path ... (--backup --help)\n");
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--import"))) return bench::runImport(app.arguments());
    if (app.arguments().contains(QStringLiteral("--make-markdown"))) return bench::runMakeMarkdown(app.arguments());
    if (app.arguments().contains(QStringLiteral("--make-notes"))) return bench::runMakeNotes(app.arguments());
    if (app.arguments().contains(QStringLiteral("--typing"))) return bench::runTyping(app.arguments());
    if (app.arguments().contains(QStringLiteral("--save-bytes"))) return bench::runSaveBytes(app.arguments());
    Options opt = parse(app.arguments());

    QFile file(opt.passwordFile);
    if (!file.open(QIODevice::ReadOnly)) usage(QStringLiteral("cannot read ") + opt.passwordFile);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const QString vaultPassword = lines.value(0).remove(QLatin1Char('\r'));
    const QString npPassword = lines.value(1).remove(QLatin1Char('\r'));
    if (vaultPassword.isEmpty()) usage(QStringLiteral("the password file has no vault password on its first line"));
    if (opt.npEvery > 0 && npPassword.isEmpty())
        usage(QStringLiteral("the password file has no note password on its second line"));
    if (!opt.changePasswordFile.isEmpty()) {
        QFile newFile(opt.changePasswordFile);
        if (!newFile.open(QIODevice::ReadOnly)) usage(QStringLiteral("cannot read ") + opt.changePasswordFile);
        const QStringList newLines = QString::fromUtf8(newFile.readAll()).split(QLatin1Char('\n'));
        opt.newPassword = newLines.value(0).remove(QLatin1Char('\r'));
        if (opt.newPassword.isEmpty())
            usage(QStringLiteral("the new password file has no vault password on its first line"));
    }

    for (const char* name : {"mk.json", "index.json.enc", ".keyguard"}) {
        if (QFileInfo::exists(opt.vault + QLatin1Char('/') + QLatin1String(name))) {
            std::fprintf(stderr, "vault_bench: %s already holds a vault; choose an empty folder\n",
                         opt.vault.toLocal8Bit().constData());
            return 1;
        }
    }

    try {
        const json::Object result = waitForTask(runBench(opt, vaultPassword, npPassword));
        std::printf("%s\n", json::writeUtf8(result).constData());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vault_bench: %s\n", errorText(e).toLocal8Bit().constData());
        return 1;
    }
}
