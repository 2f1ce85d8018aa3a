#include "widgets/rich_doc_editor/platform_undo.h"

#include <QApplication>
#include <QWidget>

namespace skerrow::rich {

namespace {

// The editor a widget belongs to (the nearest one around it), or null.
QWidget* editorOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (dynamic_cast<UndoClient*>(w)) return w;
    return nullptr;
}

}  // namespace

PlatformUndoBridge::PlatformUndoBridge(QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("platformUndoBridge"));
}

PlatformUndoBridge* PlatformUndoBridge::find(const QWidget* widget) {
    if (!widget) return nullptr;
    const QWidget* window = widget->window();
    return window ? window->findChild<PlatformUndoBridge*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

PlatformUndoBridge* PlatformUndoBridge::of(QWidget* widget) {
    if (!widget) return nullptr;
    if (PlatformUndoBridge* bridge = find(widget)) return bridge;
    return new PlatformUndoBridge(widget->window());
}

void PlatformUndoBridge::watchFocus() {
    static bool watching = false;
    if (watching || !qApp) return;
    watching = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &PlatformUndoBridge::onFocusChanged);
}

void PlatformUndoBridge::onFocusChanged(QWidget* old, QWidget* now) {
    QWidget* gaining = editorOf(now);
    if (gaining && dynamic_cast<UndoClient*>(gaining)->isMounted()) of(gaining)->setClient(gaining);
    // The client lost the keyboard to something that is not itself: no client there any more.
    // An editor losing focus while another is the client leaves that client alone.
    QWidget* losing = editorOf(old);
    if (!losing || losing == gaining) return;
    if (PlatformUndoBridge* bridge = find(losing); bridge && bridge->client() == losing) bridge->clearClient();
}

void PlatformUndoBridge::setClient(QWidget* editor) {
    UndoClient* client = dynamic_cast<UndoClient*>(editor);
    if (!client) editor = nullptr;
    if (clientWidget_ == editor) {
        if (client) publish(client->undoState());
        return;
    }
    if (clientState_) disconnect(clientState_);
    clientWidget_ = editor;
    client_ = client;
    if (editor) {
        // A client destroyed while it holds the bridge: nothing to undo any more.
        clientState_ = connect(editor, &QObject::destroyed, this, [this] {
            clientWidget_ = nullptr;
            client_ = nullptr;
            publish({});
            emit clientChanged();
        });
    }
    publish(client ? client->undoState() : WysUndoState{});
    emit clientChanged();
}

void PlatformUndoBridge::clearClient() { setClient(nullptr); }

void PlatformUndoBridge::syncState(const QWidget* from, WysUndoState state) {
    if (from && from == clientWidget_) publish(state);
}

bool PlatformUndoBridge::run(UndoDirection direction) {
    if (!clientWidget_ || !client_) return false;
    client_->handlePlatformUndo(direction);
    return true;
}

void PlatformUndoBridge::publish(WysUndoState state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state.canUndo, state.canRedo);
}

}  // namespace skerrow::rich
