#pragma once

// The main window's answers to calls from its sub-windows ("ping",
// "decrypt_note", "encrypt_note", "primary_json_exists", "read_primary_json",
// "write_primary_json", "resolve_note_id", "open_link", "navigate_to_note").
// A thin adapter: the vault side goes to the note catalogue of the session the
// main window was handed; opening links and notes is the home page's, which
// installs the two actions.

#include "platform/window_host.h"
#include "utils/json.h"

#include <QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace skerrow {

class NoteCatalogue;
class VaultSession;

class MainWindowCalls {
public:
    struct Actions {
        // A link text: "att://..." attachment of the caller's note, "http..." outside browser,
        // else a wiki-link title; with the window that asked.
        std::function<void(const QString& url, WindowHost::WindowId caller)> openLink;
        // Opens the note with that id in a tab.
        std::function<void(const QString& noteId)> navigateToNote;
    };

    // The main window's vault session now (none: no vault is open). Asked at each call, since
    // the window opens, locks and switches vaults while its sub-windows stay.
    using SessionSource = std::function<std::shared_ptr<VaultSession>()>;

    explicit MainWindowCalls(SessionSource session, Actions actions = {});

    // The handler to register for the main window.
    QCoro::Task<json::Value> handle(QString method, json::Value args, WindowHost::WindowId caller);
    // Registers handle() as window 0's handler on the host.
    void install(WindowHost& host = WindowHost::instance());

    // The front-matter Markdown of a primary document (no body); "has_np: true" also when
    // the index record says the note has a password.
    static QString frontMatter(const json::Object& doc, bool recordHasNotePassword = false);

private:
    // The catalogue of the window's session while it is the open one; else StateError (locked).
    NoteCatalogue& notes() const;
    QCoro::Task<json::Value> decryptNote(json::Object args);
    QCoro::Task<json::Value> writePrimaryJson(json::Object args);

    SessionSource session_;
    Actions actions_;
};

}  // namespace skerrow
