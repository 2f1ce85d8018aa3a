#pragma once
// The Agent API over a fresh vault: its server on a free loopback port and its controller, every
// permission but the named ones granted. A test gives the controller its note store and doors and
// registers them.

#include "../services/note_service_fixture.h"

#include "services/agent_api/controller/agent_api_controller.h"
#include "core/ai/agent_api/agent_api_server.h"
#include "services/session/vault_session.h"

#include <gtest/gtest.h>

#include <memory>

namespace skerrow::test {

class AgentApiTest : public NoteServiceTest {
protected:
    // Call through ASSERT_NO_FATAL_FAILURE: a server that did not start leaves no controller.
    void startServer(const QString& token, bool allowDelete = true) {
        settings_.aiAgentApiConsentGiven = true;
        settings_.aiAgentApiAllowRead = true;
        settings_.aiAgentApiAllowCreate = true;
        settings_.aiAgentApiAllowModify = true;
        settings_.aiAgentApiAllowDelete = allowDelete;
        AgentApiConfig config;
        config.port = 0;
        config.token = token;
        server_.start(config);
        ASSERT_TRUE(server_.isRunning());
        AgentApiController::Host host;
        host.getSettings = [this] { return settings_; };
        controller_ = std::make_unique<AgentApiController>(server_, host, vault_);
    }
    void TearDown() override {
        controller_.reset();
        server_.stop();
        NoteServiceTest::TearDown();
    }
    VaultSession& session() const { return **session_; }

    AppSettings settings_;
    AgentApiServer server_;
    std::unique_ptr<AgentApiController> controller_;
    QStringList reloaded_;
};

}  // namespace skerrow::test
