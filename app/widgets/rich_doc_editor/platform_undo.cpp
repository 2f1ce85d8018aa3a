#include "widgets/rich_doc_editor/platform_undo.h"

#include "widgets/rich_doc_editor/rich_doc_editor.h"

#include <QApplication>
#include <QWidget>

namespace skerrow::rich {

namespace {

// The editor a widget belongs to (the nearest one around it), or null.
RichDocEditor* editorOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* editor = qobject_cast<RichDocEditor*>(w)) return editor;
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
    RichDocEditor* gaining = editorOf(now);
    if (gaining && gaining->isMounted()) of(gaining)->setClient(gaining);
    // The client lost the keyboard to something that is not itself: no client there any more.
    // An editor losing focus while another is the client leaves that client alone.
    RichDocEditor* losing = editorOf(old);
    if (!losing || losing == gaining) return;
    if (PlatformUndoBridge* bridge = find(losing); bridge && bridge->client() == losing) bridge->clearClient();
}

void PlatformUndoBridge::setClient(RichDocEditor* editor) {
    if (client_ == editor) {
        if (editor) publish(editor->undoState());
        return;
    }
    if (clientState_) disconnect(clientState_);
    client_ = editor;
    if (editor) {
        // A client destroyed while it holds the bridge: nothing to undo any more.
        clientState_ = connect(editor, &QObject::destroyed, this, [this] {
            client_ = nullptr;
            publish({});
            emit clientChanged();
        });
    }
    publish(editor ? editor->undoState() : WysUndoState{});
    emit clientChanged();
}

void PlatformUndoBridge::clearClient() { setClient(nullptr); }

void PlatformUndoBridge::syncState(RichDocEditor* from, WysUndoState state) {
    if (from && from == client_) publish(state);
}

bool PlatformUndoBridge::run(UndoDirection direction) {
    RichDocEditor* editor = client_;
    if (!editor) return false;
    editor->handlePlatformUndo(direction);
    return true;
}

void PlatformUndoBridge::publish(WysUndoState state) {
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state.canUndo, state.canRedo);
}

}  // namespace skerrow::rich
