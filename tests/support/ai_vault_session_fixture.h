#pragma once

// A real vault session with the AI side's door over it, and what a test reads back: the notes the
// session announced, the derived index's hits and the index records.

#include "config/s.h"
#include "core/derived/derived_service.h"
#include "l10n/app_localizations.h"
#include "services/session/knowledge_vault_session.h"
#include "services/session/note_catalogue.h"
#include "services/session/vault_session.h"
#include "utils/errors.h"
#include "vault_session_support.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace skerrow::test {

class AiVaultSessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        S::setCurrent(std::make_unique<AppLocalizationsEn>());
        ASSERT_TRUE(dir.isValid());
        session = std::make_unique<TestVaultSession>(dir.filePath(QStringLiteral("vault")), QStringLiteral("vault pw"));
        vault = std::make_shared<SessionKnowledgeVault>(session->shared());
        listener = (*session)->subscribeNoteChanged([this](const NoteChange& c) { heard << c.noteId; });
    }
    void TearDown() override {
        (*session)->unsubscribeNoteChanged(listener);
        vault.reset();
        session.reset();
        S::setCurrent(nullptr);
    }
    QStringList found(const QString& word) const {
        QStringList ids;
        for (const SearchResult& r : (*session)->derived().searchNotes(word)) ids << r.noteId;
        return ids;
    }
    std::optional<IndexRecord> record(const QString& id) const { return (*session)->notes().record(id); }

    QTemporaryDir dir;
    std::unique_ptr<TestVaultSession> session;
    std::shared_ptr<AiVault> vault;
    int listener = 0;
    QStringList heard;  // the ids of the notes the session announced, in order

    // The code of the error the call throws; a failure when it throws none.
    static ErrorCode codeOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const AppError& e) {
            return e.code();
        }
        ADD_FAILURE() << "no error";
        return ErrorCode::internal;
    }
};

}  // namespace skerrow::test
