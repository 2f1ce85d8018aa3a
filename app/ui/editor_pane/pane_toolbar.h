#pragma once

// The pane's binding of the formatting toolbar: each control to the pane's format dispatch,
// undo and redo of the current mode, the format brush, and the menus; the toolbar's enabled
// and active states follow the rich editor's undo and formatting notifiers in rich mode and
// the source field's undo in source mode.

#include "ui/editor_pane/pane_format_brush.h"
#include "ui/editor_pane/pane_format_dispatch.h"
#include "utils/app_api.h"
#include "widgets/toolbar/mini_md_toolbar.h"

#include <QObject>
#include <QPointer>

class QPlainTextEdit;

namespace skerrow {

namespace rich {
class WysController;
struct WysActiveFormatting;
}

class SKERROW_APP_API PaneToolbar : public QObject {
    Q_OBJECT
public:
    struct Host {
        std::function<bool()> isWysiwyg;
        std::function<QPointer<rich::WysController>()> controller;
        std::function<QPlainTextEdit*()> sourceField;
        std::function<void()> forceFocus;
        std::function<void()> showHistory;
        std::function<void()> hideToolbar;
        // The editing mode (true: Markdown source) and, in source mode, the preview.
        std::function<void(bool source)> setSourceMode;
        std::function<void()> togglePreview;
        std::function<bool()> aiShown;
        std::function<bool()> aiHighlighted;
        // The ✦ button: the pane's AI popover under it.
        std::function<void(QWidget* button)> aiPopover;
        // Applies a source-field edit (text and selection) and reports it to the owner.
        std::function<void(const MdFieldEdit&)> applySource;
        std::function<void(const QString&)> status;
    };

    PaneToolbar(PaneFormatDispatch& dispatch, Host host, QWidget* parent);

    MiniMdToolbar* widget() const { return toolbar_; }
    PaneFormatBrush& brush() { return brush_; }
    // A new controller (a note switch): its notifiers drive the toolbar from now on.
    void watch(rich::WysController* controller);
    void watchSource(QPlainTextEdit* source);
    // Reads the mode, the brush and the switches again.
    void refresh();
    void formatPainterTap();
    // The rich editor's painter was disarmed.
    void painterDisarmed();

private:
    void onFormatting(const rich::WysActiveFormatting& f);
    void onMore(const QString& value);

    PaneFormatDispatch& dispatch_;
    Host host_;
    PaneFormatBrush brush_;
    MiniMdToolbar* toolbar_;
    QMetaObject::Connection undoConnection_, formattingConnection_, sourceUndo_, sourceRedo_;
};

}  // namespace skerrow
