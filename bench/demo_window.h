#pragma once

// The main window the demos photograph: the app built over a credential store and settings of
// its own, in a shown window of the given size.

#include "config/settings_service.h"
#include "main/home_page.h"
#include "main/notes_app.h"
#include "platform/credential_store.h"
#include "utils/encoding.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QSize>

namespace skerrow {

struct DemoWindow {
    CredentialStore store{QStringLiteral("skerrow-notes-demo-") + uuidV4()};
    SettingsService settings{store};
    NotesApp app{settings};
    QMainWindow window;
    explicit DemoWindow(QSize size) {
        window.resize(size);
        app.build();
        app.setMainWindow(&window);
        window.show();
        QCoreApplication::processEvents();
    }
    HomePage& home() { return *app.homePage(); }
};

}  // namespace skerrow
