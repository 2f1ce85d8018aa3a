#pragma once

// The window's undo and redo: one bridge per top-level window, whose client is the rich
// editor that has the keyboard there. Focus entering an editor makes it the client (its undo
// state becomes the bridge's); focus leaving the client for anything else clears the client,
// while an editor losing focus that is not the client changes nothing. The bridge holds the
// client weakly, so an editor that is gone is never run. The window's undo and redo commands
// (the command palette's Undo and Redo) run the client's undo and redo.

#include "utils/app_api.h"
#include "widgets/rich_doc_editor/snapshot_history.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace skerrow::rich {

enum class UndoDirection : quint8 { undo, redo };

// What the bridge runs: an editor widget that can have the keyboard (the rich editor is one),
// so the bridge needs no editor of its own to know.
class SKERROW_APP_API UndoClient {
public:
    virtual bool isMounted() const = 0;
    virtual WysUndoState undoState() const = 0;
    virtual void handlePlatformUndo(UndoDirection direction) = 0;

protected:
    ~UndoClient() = default;
};

class SKERROW_APP_API PlatformUndoBridge : public QObject {
    Q_OBJECT
public:
    // The bridge of the widget's top-level window, made on first use (a child of the window).
    static PlatformUndoBridge* of(QWidget* widget);
    // The bridge of a window if one was made, else null.
    static PlatformUndoBridge* find(const QWidget* widget);
    // Watches the application's focus changes (once; every editor calls it when it starts).
    static void watchFocus();

    // The client editor's widget, or null.
    QWidget* client() const { return clientWidget_; }
    WysUndoState state() const { return state_; }
    bool canUndo() const { return state_.canUndo; }
    bool canRedo() const { return state_.canRedo; }

    // A widget that is no UndoClient counts as none.
    void setClient(QWidget* editor);
    void clearClient();
    // The undo state the client published (ignored from any other editor).
    void syncState(const QWidget* from, WysUndoState state);

    // The window's commands: the client's undo or redo; false with no client.
    bool undo() { return run(UndoDirection::undo); }
    bool redo() { return run(UndoDirection::redo); }
    bool run(UndoDirection direction);

signals:
    void stateChanged(bool canUndo, bool canRedo);
    void clientChanged();

private:
    explicit PlatformUndoBridge(QWidget* window);
    void publish(WysUndoState state);
    static void onFocusChanged(QWidget* old, QWidget* now);

    QPointer<QWidget> clientWidget_;
    UndoClient* client_ = nullptr;  // clientWidget_ as a client, valid while it is set
    QMetaObject::Connection clientState_;
    WysUndoState state_;
};

}  // namespace skerrow::rich
