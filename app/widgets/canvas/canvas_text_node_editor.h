#pragma once

// The in-place editor of a text card: a borderless multi-line field filling the
// card's content box, text centred, every keystroke reported at once through the
// render context's text-changed callback. There is no commit or cancel: editing
// ends when the board stops naming this node as the one being edited.

#include "core/canvas/canvas_context.h"
#include "utils/app_api.h"

#include <QTextEdit>

namespace skerrow {

class SKERROW_APP_API CanvasTextNodeEditor : public QTextEdit {
public:
    CanvasTextNodeEditor(const QString& nodeId, const QString& text, const CanvasContext& context, const QColor& ink,
                         QWidget* parent = nullptr);

    // The node's text after a change made elsewhere (an undo, for instance).
    void updateFromNode(const QString& nodeText);
    // Editing switched on: keyboard focus after the current event has been handled.
    void setEditing(bool editing);
    const QString& nodeId() const { return nodeId_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void centreVertically();
    void applyBlockFormat();

    QString nodeId_;
    QString lastNodeText_;
    std::function<void(const QString&, const QString&)> onTextChanged_;
    bool editing_ = false;
    bool applying_ = false;
};

}  // namespace skerrow
