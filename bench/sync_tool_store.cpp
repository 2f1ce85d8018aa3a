// The store command of sync_tool: one operation of a sync store, on a WebDAV server or a shared
// folder, as a sync round would call it.
//   store (--webdav URL --user U --password-file F [--pin SHA256] | --folder DIR) ACTION ...
//     ls VAULT [FOLDER]                     names in the vault's folder ("name/" for folders)
//     get VAULT PATH LOCAL                  downloads a file of the vault to LOCAL
//     put VAULT PATH LOCAL                  uploads LOCAL as a file of the vault
//     rm VAULT PATH                         deletes a file of the vault (a missing one is fine)
//     index VAULT                           "etag<TAB><tag or ->" then the stored index text
//     index VAULT --write FILE [--if-match TAG]   writes the index, guarded by the tag if given
// --pin trusts a server certificate the system does not, only when its SHA-256 is that one.

#include "bench_password.h"
#include "core/sync/local_folder_sync_adapter.h"
#include "core/sync/webdav_client.h"
#include "core/sync/webdav_sync_adapter.h"
#include "utils/errors.h"
#include "utils/wait_for.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <cstdio>
#include <memory>

namespace skerrow::synctool {

namespace {

constexpr qint64 kMaxIndexBytes = 64LL * 1024 * 1024;

struct StoreBad {
    QString message;
};

void line(const QString& text) { std::printf("%s\n", text.toUtf8().constData()); }

QString vaultId(const QString& id) {
    if (id.isEmpty() || id == u'.' || id == QLatin1String("..") || id.contains(u'/') || id.contains(u'\\'))
        throw StoreBad{QStringLiteral("not a vault id: ") + id};
    return id;
}

QString relativePath(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\'))
        throw StoreBad{QStringLiteral("not a vault-relative path: ") + path};
    for (const QString& seg : path.split(u'/'))
        if (seg.isEmpty() || seg == u'.' || seg == QLatin1String(".."))
            throw StoreBad{QStringLiteral("not a vault-relative path: ") + path};
    return path;
}

int storeAction(const QStringList& args) {
    static const QStringList valued = {"--webdav", "--user",  "--password-file", "--pin",
                                       "--folder", "--write", "--if-match"};
    QMap<QString, QString> o;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (valued.contains(args[i])) {
            if (i + 1 >= args.size()) throw StoreBad{args[i] + QStringLiteral(" needs a value")};
            o.insert(args[i], args[i + 1]);
            ++i;
        } else if (args[i].startsWith(QLatin1String("--"))) {
            throw StoreBad{QStringLiteral("unknown argument ") + args[i]};
        } else {
            positional << args[i];
        }
    }
    if (o.contains("--webdav") == o.contains("--folder"))
        throw StoreBad{QStringLiteral("give --webdav URL or --folder DIR")};

    std::unique_ptr<SyncClient> store;
    if (o.contains("--webdav")) {
        const QString url = o.value("--webdav");
        const QString scheme = QUrl(url).scheme().toLower();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || QUrl(url).host().isEmpty())
            throw StoreBad{QStringLiteral("not an http or https address: ") + url};
        if (!o.contains("--user") || !o.contains("--password-file"))
            throw StoreBad{QStringLiteral("--webdav needs --user and --password-file")};
        QString problem;
        const auto password = bench::readPasswordFile(o.value("--password-file"), problem);
        if (!password) throw StoreBad{problem};
        auto client =
            std::make_shared<WebDavClient>(url, o.value("--user"), *password, o.contains("--pin"), o.value("--pin"));
        store = std::make_unique<WebDavSyncAdapter>(client);
    } else {
        if (o.contains("--user") || o.contains("--password-file") || o.contains("--pin"))
            throw StoreBad{QStringLiteral("--user, --password-file and --pin go with --webdav")};
        if (!QFileInfo(o.value("--folder")).isDir())
            throw StoreBad{QStringLiteral("not a folder: ") + o.value("--folder")};
        store = std::make_unique<LocalFolderSyncAdapter>(o.value("--folder"));
    }

    const QString action = positional.value(0);
    auto need = [&](qsizetype count, const char* shape) {
        if (positional.size() != count + 1) throw StoreBad{QStringLiteral("usage: store ... ") + QLatin1String(shape)};
    };
    if (action != QLatin1String("index") && (o.contains("--write") || o.contains("--if-match")))
        throw StoreBad{QStringLiteral("--write and --if-match go with index")};
    if (action == QLatin1String("ls")) {
        if (positional.size() != 2 && positional.size() != 3)
            throw StoreBad{QStringLiteral("usage: store ... ls VAULT [FOLDER]")};
        const QString folder = positional.size() == 3 ? relativePath(positional[2]) : QString();
        for (const QString& name : waitForTask(store->listRemoteFiles(vaultId(positional[1]), folder))) line(name);
        return 0;
    }
    if (action == QLatin1String("get")) {
        need(3, "get VAULT PATH LOCAL");
        waitForTask(store->downloadFile(vaultId(positional[1]), relativePath(positional[2]), positional[3]));
        return 0;
    }
    if (action == QLatin1String("put")) {
        need(3, "put VAULT PATH LOCAL");
        if (!QFileInfo(positional[3]).isFile()) throw StoreBad{QStringLiteral("not a file: ") + positional[3]};
        waitForTask(store->uploadFile(vaultId(positional[1]), relativePath(positional[2]), positional[3]));
        return 0;
    }
    if (action == QLatin1String("rm")) {
        need(2, "rm VAULT PATH");
        waitForTask(store->deleteRemoteFile(vaultId(positional[1]), relativePath(positional[2])));
        return 0;
    }
    if (action == QLatin1String("index")) {
        need(1, "index VAULT [--write FILE [--if-match TAG]]");
        const QString vault = vaultId(positional[1]);
        if (o.contains("--write")) {
            QFile f(o.value("--write"));
            if (!f.open(QIODevice::ReadOnly)) throw StoreBad{QStringLiteral("cannot read ") + o.value("--write")};
            if (f.size() > kMaxIndexBytes) throw StoreBad{QStringLiteral("the index is larger than 64 MB")};
            std::optional<QString> tag;
            if (o.contains("--if-match")) tag = o.value("--if-match");
            waitForTask(store->writeIndexJson(vault, QString::fromUtf8(f.readAll()), tag));
            return 0;
        }
        if (o.contains("--if-match")) throw StoreBad{QStringLiteral("--if-match goes with --write")};
        const RemoteIndexRead read = waitForTask(store->readIndexJsonWithMeta(vault));
        if (!read.text) {
            line(QStringLiteral("index: none"));
            return 0;
        }
        line(QStringLiteral("etag\t") + read.etag.value_or(QStringLiteral("-")));
        std::fputs(read.text->toUtf8().constData(), stdout);
        if (!read.text->endsWith(u'\n')) std::fputs("\n", stdout);
        return 0;
    }
    throw StoreBad{action.isEmpty() ? QStringLiteral("store needs an action: ls, get, put, rm or index")
                                    : QStringLiteral("unknown store action ") + action};
}

}  // namespace

int runStore(const QStringList& args) {
    try {
        return storeAction(args);
    } catch (const StoreBad& e) {
        std::fprintf(stderr, "sync_tool: %s\n", e.message.toUtf8().constData());
        return 2;
    }
}

}  // namespace skerrow::synctool
