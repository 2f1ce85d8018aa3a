#include "core/sticker/material_library_service.h"

#include "held_write.h"
#include "image_compare.h"
#include "material_library_rig.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "settle.h"
#include "test_support.h"
#include "utils/encoding.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace skerrow;
using test::run;

TEST(MaterialLibraryService, InitPreparesTheFoldersOnceAndLeavesNoProbeBehind) {
    test::TempDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    CredentialStore store(QStringLiteral("skerrow-notes-test-") + uuidV4());
    MaterialLibraryService library(store);
    EXPECT_TRUE(run(library.init()));
    EXPECT_TRUE(library.isEnabled());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("material_library/blobs"))).isDir());
    EXPECT_EQ(library.indexFile(), dir.file(QStringLiteral("material_library/.index.json.enc")));
    EXPECT_EQ(run(store.read(QStringLiteral("material_library_probe_v1"))), std::nullopt);

    // A second call gives the first result without doing anything.
    ASSERT_TRUE(QDir(dir.file(QStringLiteral("material_library"))).removeRecursively());
    EXPECT_TRUE(run(library.init()));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("material_library"))));
    AppPaths::setAppDataDirOverride({});
}

TEST(MaterialLibraryService, TheCredentialStoreIsProbedOnlyByTheFirstInit) {
    test::TempDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    const QString service = QStringLiteral("skerrow-notes-test-") + uuidV4();
    QStringList touched;
    CredentialStore::setAccessHook([&](CredentialStore::Operation, const QString& s, const QString& key) {
        if (s == service) touched << key;
    });
    CredentialStore store(service);
    MaterialLibraryService library(store);
    EXPECT_TRUE(touched.isEmpty()) << "made without touching the store";
    EXPECT_FALSE(library.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("material_library"))));

    EXPECT_TRUE(run(library.init()));
    EXPECT_EQ(touched, QStringList(3, QStringLiteral("material_library_probe_v1")));  // write, read back, remove
    EXPECT_TRUE(run(library.init()));
    EXPECT_EQ(touched.size(), 3) << "probed once per process";
    CredentialStore::setAccessHook({});
    AppPaths::setAppDataDirOverride({});
}

namespace {

// Holds the worker pool to one busy thread until release(): a call started meanwhile waits on
// its worker for certain (a fast worker could otherwise end before the call awaits it).
class HeldWorkers {
public:
    HeldWorkers() : threads_(pool()->maxThreadCount()) {
        pool()->setMaxThreadCount(1);
        pool()->start([gate = gate_] { gate->acquire(); });
    }
    ~HeldWorkers() {
        release();
        pool()->setMaxThreadCount(threads_);
    }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;
    void release() {
        if (std::exchange(held_, false)) gate_->release();
    }

private:
    static QThreadPool* pool() { return QThreadPool::globalInstance(); }
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    int threads_;
    bool held_ = true;
};

// A library of the test's own, not initialised, holding no picture.
struct OwnLibrary : test::MaterialLibraryRig {
    // A new service over the same folder and key: the next session.
    void reopen() {
        library = std::make_unique<MaterialLibraryService>(*store);
        EXPECT_TRUE(run(library->init()));
    }
    // Puts it in use, holding one picture: its key fetched and its index cached.
    void stock() {
        EXPECT_TRUE(run(library->init()));
        kept = run(library->addPng(test::pngBytes(Qt::red))).second.value_or(MaterialLibraryItem()).resourceId;
        EXPECT_FALSE(kept.isEmpty());
    }
    using test::MaterialLibraryRig::library;
    using test::MaterialLibraryRig::store;
    QString kept;  // the picture stored, if any
};

struct StockedLibrary : OwnLibrary {
    StockedLibrary() { stock(); }
};

bool failedAnswer(bool done) { return !done; }
bool failedAnswer(const QList<MaterialLibraryItem>& items) { return items.isEmpty(); }
bool failedAnswer(const StickerPack& pack) { return pack.items.isEmpty(); }
bool failedAnswer(const AddPngResult& added) { return added.first == QStringLiteral("write_failed") && !added.second; }
template <typename T>
bool failedAnswer(const std::optional<T>& answer) {
    return !answer;
}

// Whether the call ended with its failed or empty answer.
template <typename T>
QCoro::Task<bool> endsFailed(QCoro::Task<T> call) {
    co_return failedAnswer(co_await std::move(call));
}

}  // namespace

// Each call, left by its service while it waits, ends with its failed or empty answer without
// touching the service; the same call under a service that stays gives its real answer. A change
// whose index write was under way when the service went has landed, and says so.
TEST(MaterialLibraryService, ACallWhoseServiceWentWhileItWaitedEndsWithoutTouchingIt) {
    enum class Index { cached, forgotten, damaged };
    enum class Waits { onWorker, onBlobWrite, onIndexWrite };
    using Start = std::function<QCoro::Task<bool>(MaterialLibraryService&, const QString& kept)>;
    const QByteArray blue = test::pngBytes(Qt::blue);
    const Start list = [](MaterialLibraryService& l, const QString&) { return endsFailed(l.listItems()); };
    const Start add = [&blue](MaterialLibraryService& l, const QString&) { return endsFailed(l.addPng(blue)); };
    const Start remove = [](MaterialLibraryService& l, const QString& id) { return endsFailed(l.removeItem(id)); };
    const struct {
        const char* name;
        Index index;
        Waits waits;
        Start start;
        int storedIfLanded = -1;  // the items the index holds after a change that landed
    } cases[] = {
        {"list, reading the index", Index::forgotten, Waits::onWorker, list},
        {"picture, decrypting it", Index::forgotten, Waits::onWorker,
         [](MaterialLibraryService& l, const QString& id) { return endsFailed(l.readBytes(id)); }},
        {"hash, reading the index", Index::forgotten, Waits::onWorker,
         [](MaterialLibraryService& l, const QString& id) { return endsFailed(l.sha256ForResourceId(id)); }},
        {"pack, reading the index", Index::forgotten, Waits::onWorker,
         [](MaterialLibraryService& l, const QString&) { return endsFailed(l.currentPack()); }},
        {"add, checking the picture", Index::cached, Waits::onWorker, add},
        {"add, writing the picture", Index::cached, Waits::onBlobWrite, add},
        {"add, writing the index", Index::cached, Waits::onIndexWrite, add, 2},
        {"remove, reading the index", Index::forgotten, Waits::onWorker, remove},
        {"remove, rebuilding a damaged index", Index::damaged, Waits::onWorker, remove},
        {"remove, encrypting the index", Index::cached, Waits::onWorker, remove},
        {"remove, writing the index", Index::cached, Waits::onIndexWrite, remove, 0},
    };
    for (const auto& c : cases)
        for (const bool gone : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (gone ? ", service gone" : ", service kept"));
            StockedLibrary rig;
            if (c.index == Index::forgotten) rig.library->dispose();
            if (c.index == Index::damaged) test::writeFile(rig.library->indexFile(), "damaged");  // no frame
            test::HeldWrite write;
            std::optional<HeldWorkers> workers;
            if (c.waits == Waits::onWorker)
                workers.emplace();
            else
                write.arm(c.waits == Waits::onBlobWrite ? QStringLiteral("/blobs/") : QStringLiteral(".index.json"));
            QCoro::Task<bool> call = c.start(*rig.library, rig.kept);
            if (c.waits != Waits::onWorker) {
                ASSERT_TRUE(write.waitHeld());
            }
            ASSERT_FALSE(call.isReady()) << "the call waits";
            if (gone) rig.library.reset();
            workers.reset();
            write.release();
            ASSERT_TRUE(test::settle([&] { return call.isReady(); }));
            const bool landed = c.storedIfLanded >= 0;
            EXPECT_EQ(run(std::move(call)), gone && !landed);
            if (!gone || !landed) continue;
            // What it said is what the next session finds.
            rig.reopen();
            EXPECT_EQ(run(rig.library->listItems()).size(), c.storedIfLanded);
        }
}

// A change queued behind another goes on once the first ends; when the service went as the
// first ended, the queued one ends without touching the queue it waited in.
TEST(MaterialLibraryService, AChangeQueuedBehindAnotherEndsWhenItsServiceWentAsTheQueuePassedToIt) {
    StockedLibrary rig;
    test::HeldWrite write;
    write.arm(QStringLiteral("/blobs/"));
    std::optional<AddPngResult> added;
    const auto addThenGo = [](QCoro::Task<AddPngResult> adding, std::optional<AddPngResult>& added,
                              std::unique_ptr<MaterialLibraryService>& library) -> QCoro::Task<void> {
        added = co_await std::move(adding);
        library.reset();
    };
    QCoro::Task<void> adding = addThenGo(rig.library->addPng(test::pngBytes(Qt::blue)), added, rig.library);
    ASSERT_TRUE(write.waitHeld());
    QCoro::Task<bool> removing = rig.library->removeItem(rig.kept);  // queued behind the add
    ASSERT_FALSE(removing.isReady());
    write.release();
    ASSERT_TRUE(test::settle([&] { return removing.isReady(); }));
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->first) << "the add ran under a live service";
    EXPECT_FALSE(rig.library);
    EXPECT_FALSE(run(std::move(removing)));
}

// Changes still queued when the service goes end with their failed answers; the one that held
// the queue ends as the others do once its write comes back.
TEST(MaterialLibraryService, ChangesStillQueuedWhenTheServiceGoesEnd) {
    StockedLibrary rig;
    test::HeldWrite write;
    write.arm(QStringLiteral("/blobs/"));
    QCoro::Task<AddPngResult> first = rig.library->addPng(test::pngBytes(Qt::blue));
    ASSERT_TRUE(write.waitHeld());
    QCoro::Task<bool> removing = rig.library->removeItem(rig.kept);  // in the queue at once
    QCoro::Task<AddPngResult> adding = rig.library->addPng(test::pngBytes(Qt::green));
    ASSERT_FALSE(removing.isReady());
    ASSERT_FALSE(adding.isReady());
    rig.library.reset();
    ASSERT_TRUE(test::settle([&] { return removing.isReady() && adding.isReady(); }));
    EXPECT_FALSE(run(std::move(removing)));
    EXPECT_EQ(run(std::move(adding)).first, QStringLiteral("write_failed"));
    write.release();
    ASSERT_TRUE(test::settle([&] { return first.isReady(); }));
    EXPECT_EQ(run(std::move(first)).first, QStringLiteral("write_failed"));
    // Nothing of the three landed: the next session lists the one stocked item.
    rig.reopen();
    EXPECT_EQ(run(rig.library->listItems()).size(), 1);
}

namespace {

// The operations asked of one credential store from now on, in order.
class StoreCalls {
public:
    using Call = std::pair<CredentialStore::Operation, QString>;
    explicit StoreCalls(const QString& service) {
        CredentialStore::setAccessHook(
            [calls = calls_, service](CredentialStore::Operation op, const QString& s, const QString& key) {
                if (s == service) calls->append({op, key});
            });
    }
    ~StoreCalls() { CredentialStore::setAccessHook({}); }
    StoreCalls(const StoreCalls&) = delete;
    StoreCalls& operator=(const StoreCalls&) = delete;
    // The store answers through the event loop, so the call that asked waits on it until the
    // loop turns again.
    bool waitAsked(const Call& call) const {
        return test::settle([&] { return calls_->contains(call); });
    }
    int count(const Call& call) const { return int(calls_->count(call)); }

private:
    std::shared_ptr<QList<Call>> calls_ = std::make_shared<QList<Call>>();
};

}  // namespace

// A call left by its service while the library's cipher waits on the credential store (the
// probe of init, the first fetch of the key) ends with its failed answer without touching
// either, and writes no key it had not begun to write: the service gone, nothing says whether
// the library holds files under an older one. The next session finds the library as it was.
TEST(MaterialLibraryService, ACallWhoseServiceWentWhileTheCredentialStoreWasAskedEndsWithoutAKey) {
    using Op = CredentialStore::Operation;
    const QString probe = QStringLiteral("material_library_probe_v1");
    const QString kek = QStringLiteral("material_library_kek_v1");
    enum class Library { fresh, initialised, stocked, stockedKeyMissing };
    using Start = std::function<QCoro::Task<bool>(MaterialLibraryService&)>;
    const QByteArray blue = test::pngBytes(Qt::blue);
    const Start init = [](MaterialLibraryService& l) { return endsFailed(l.init()); };
    const Start add = [&blue](MaterialLibraryService& l) { return endsFailed(l.addPng(blue)); };
    const Start list = [](MaterialLibraryService& l) { return endsFailed(l.listItems()); };
    const struct {
        const char* name;
        Library library;
        Start start;
        StoreCalls::Call waitsOn;
        int keyWritesWhenGone;  // the one already under way, at most
        bool failsWhenKept = false;
    } cases[] = {
        {"init, writing the probe", Library::fresh, init, {Op::write, probe}, 0},
        {"init, reading the probe back", Library::fresh, init, {Op::read, probe}, 0},
        {"init, removing the probe", Library::fresh, init, {Op::remove, probe}, 0},
        {"first add, reading the key", Library::initialised, add, {Op::read, kek}, 0},
        {"first add, writing a new key", Library::initialised, add, {Op::write, kek}, 1},
        {"list, reading the key", Library::stocked, list, {Op::read, kek}, 0},
        {"list, the key missing beside the files", Library::stockedKeyMissing, list, {Op::read, kek}, 0, true},
    };
    for (const auto& c : cases)
        for (const bool gone : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (gone ? ", service gone" : ", service kept"));
            OwnLibrary rig;
            if (c.library >= Library::stocked) rig.stock();
            std::optional<QString> savedKey;
            if (c.library == Library::stockedKeyMissing) {
                savedKey = run(rig.store->read(kek));
                ASSERT_TRUE(savedKey);
                run(rig.store->remove(kek));
            }
            if (c.library == Library::initialised) {
                ASSERT_TRUE(run(rig.library->init()));
            }
            if (c.library >= Library::stocked) rig.reopen();  // its key not fetched yet
            const StoreCalls calls(rig.store->serviceName());
            QCoro::Task<bool> call = c.start(*rig.library);
            ASSERT_TRUE(calls.waitAsked(c.waitsOn));
            ASSERT_FALSE(call.isReady()) << "the call waits on the store";
            if (gone) rig.library.reset();
            ASSERT_TRUE(test::settle([&] { return call.isReady(); }));
            EXPECT_EQ(run(std::move(call)), gone || c.failsWhenKept);
            if (gone) {
                EXPECT_EQ(calls.count({Op::write, kek}), c.keyWritesWhenGone);
            }

            // The next session opens the library, reads what it held and adds to it.
            if (savedKey) run(rig.store->write(kek, *savedKey));
            rig.reopen();
            if (!rig.kept.isEmpty()) {
                EXPECT_EQ(run(rig.library->readBytes(rig.kept)), test::pngBytes(Qt::red));
            }
            const AddPngResult added = run(rig.library->addPng(test::pngBytes(Qt::green)));
            EXPECT_FALSE(added.first);
            EXPECT_TRUE(added.second);
        }
}
