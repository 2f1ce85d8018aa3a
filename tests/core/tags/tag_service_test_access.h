#pragma once

// Shared set-up of the tag service tests: a fresh service bound to a real vault
// folder, events collected as they are delivered.

#include "core/tags/tag_domain.h"
#include "core/tags/tag_service_v2.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>

namespace skerrow::test {

class TagServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        service().resetForTesting();
        connection = QObject::connect(&service().events(), &TagEvents::updates,
                                      [this](const TagUpdateEvent& e) { events.push_back(e); });
    }
    void TearDown() override {
        QObject::disconnect(connection);
        run(service().flushWrites());
        service().resetForTesting();
    }
    TagServiceV2& service() { return service_; }

    void load() { run(service().loadForVault(vault.path())); }
    // Lets queued events reach the listeners and background saves finish.
    void settle() {
        run(service().flushWrites());
        QCoreApplication::processEvents();
    }
    QByteArray doc(const QString& key) { return readFile(vault.file(key + QStringLiteral(".json"))); }
    bool exists(const QString& name) { return QFileInfo::exists(vault.file(name)); }

    TempDir vault;
    TagServiceV2 service_;
    QList<TagUpdateEvent> events;
    QMetaObject::Connection connection;
};

}  // namespace skerrow::test
