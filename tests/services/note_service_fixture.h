#pragma once

// Set-up shared by the note service tests: a manual clock, a vault copy opened
// in a vault session, a private application data folder, and helpers to
// build editor documents and entries.

#include "config/settings_service.h"
#include "enc_store_fixture.h"
#include "platform/app_paths.h"
#include "qstring_printer.h"
#include "services/notes/file_service.h"
#include "services/notes/note_creation_service.h"
#include "services/notes/note_service.h"
#include "services/process/signal_service.h"
#include "services/session/note_history_hooks.h"
#include "settle.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "vault_session_support.h"

#include <QDir>
#include <memory>

namespace skerrow::test {

// The editor's document map: one paragraph per text.
inline json::Object docMap(const QStringList& texts) {
    json::Array root;
    json::Object blocks;
    int n = 0;
    for (const QString& text : texts) {
        const QString id = QStringLiteral("b%1").arg(n++);
        json::Object content;
        content["text"] = json::str(text);
        content["spans"] = json::Array();
        json::Object block;
        block["id"] = json::str(id);
        block["type"] = "paragraph";
        block["content"] = std::move(content);
        block["attrs"] = json::Object();
        root.emplace_back(json::str(id));
        blocks[json::str(id)] = std::move(block);
    }
    json::Object map;
    map["root"] = std::move(root);
    map["blocks"] = std::move(blocks);
    return map;
}

// The texts of a primary document's blocks in root order.
inline QStringList textsOf(const json::Object& doc) {
    QStringList out;
    const json::Object& body = doc.at("doc").as_object();
    const json::Object& blocks = body.at("blocks").as_object();
    for (const auto& id : body.at("root").as_array())
        out << json::getString(blocks.at(id.as_string()).as_object().at("content").as_object(), "text");
    return out;
}

class NoteServiceTest : public StoreTest {
protected:
    void SetUp() override {
        AppPaths::setAppDataDirOverride(tmp_.file("appdata"));
        vault_ = freshVaultCopy();
        session_ = std::make_unique<TestVaultSession>(vault_, kVaultPassword, VaultSession::DerivedIndexStart::off);
        repo_ = (*session_)->storeShared();
        SignalService::instance().resetForTesting();
    }
    void TearDown() override {
        // A write's checkpoint snapshot runs on after the write; let it end inside the test.
        EXPECT_TRUE(settle([] { return checkpointsInFlight() == 0; }));
        closeSession();
        SignalService::instance().resetForTesting();
        AppPaths::setAppDataDirOverride({});
    }
    void closeSession() {
        repo_.reset();
        session_.reset();
    }

    NoteService& notes() const { return (*session_)->noteService(); }

    std::shared_ptr<NoteEntry> newNote(const QString& title = QStringLiteral("Note")) {
        const IndexRecord r = run(repo_->create("note", {}, title));
        return std::make_shared<NoteEntry>(QDir(vault_).filePath("notes/" + r.id + ".md.enc"),
                                           NoteMeta(title, false, NoteKind::note, r.created, {}), QString());
    }
    json::Object onDisk(const QString& id, std::optional<QString> np = std::nullopt) {
        return *run(repo_->readPrimaryJson(id, np));
    }
    void setSettings(const QString& appJson) {
        QDir().mkpath(tmp_.file("appdata"));
        writeFile(SettingsService::filePath(), ("{\"app\":" + appJson + "}").toUtf8());
    }

    ScopedManualClock clock_{QDateTime::currentMSecsSinceEpoch()};
    QString vault_;
    std::unique_ptr<TestVaultSession> session_;
    std::shared_ptr<EncryptedRepo> repo_;
};

}  // namespace skerrow::test
