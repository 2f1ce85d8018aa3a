#pragma once

// The main window's answers to calls from its sub-windows ("ping",
// "decrypt_note", "encrypt_note", "primary_json_exists", "read_primary_json",
// "write_primary_json", "resolve_note_id", "open_link", "navigate_to_note").
// A thin adapter: the vault side goes to the open vault session's note
// catalogue; opening links and notes is the home page's, which installs the
// two actions.

#include "platform/window_host.h"
#include "utils/json.h"

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace skerrow {

class MainWindowCalls {
public:
    struct Actions {
        // A link text: "att://..." attachment of the caller's note, "http..." outside browser,
        // else a wiki-link title; with the window that asked.
        std::function<void(const QString& url, WindowHost::WindowId caller)> openLink;
        // Opens the note with that id in a tab.
        std::function<void(const QString& noteId)> navigateToNote;
    };

    explicit MainWindowCalls(Actions actions = {});

    // The handler to register for the main window.
    QCoro::Task<json::Value> handle(QString method, json::Value args, WindowHost::WindowId caller);
    // Registers handle() as window 0's handler on the host.
    void install(WindowHost& host = WindowHost::instance());

    // The front-matter Markdown of a primary document (no body); "has_np: true" also when
    // the index record says the note has a password.
    static QString frontMatter(const json::Object& doc, bool recordHasNotePassword = false);

private:
    QCoro::Task<json::Value> decryptNote(json::Object args);
    QCoro::Task<json::Value> writePrimaryJson(json::Object args);

    Actions actions_;
};

}  // namespace skerrow
