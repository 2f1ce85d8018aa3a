#pragma once

// The drawing settings panel (paper style, line style, colour and spacing, reset to the page's
// paper, shape and grid snapping, the drawing size) and the size picker, each in an InkPopover.
// Every choice is sent at once as a change of only its own attributes, merged into the
// drawing's attributes as they are when it arrives.

#include "core/ink_canvas/ink_canvas_state.h"
#include "core/ink_canvas/ink_size_presets.h"
#include "utils/app_api.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;
class QLineEdit;

namespace skerrow {

class InkPopover;

// The note page's paper, which "Reset to page style" copies.
struct InkPagePaper {
    QString style;
    QString lineStyle;
    QString lineColor;
};

class SKERROW_APP_API InkCanvasSettingsPanel : public QWidget {
    Q_OBJECT
public:
    InkCanvasSettingsPanel(std::shared_ptr<InkCanvasState> state, const QColor& paper, InkPagePaper page,
                           QWidget* parent = nullptr);

    enum class View { main, paperStyle, lineStyle, lineColor, lineColorMore, lineSpacing };
    View view() const { return view_; }
    void showView(View view);

signals:
    void sizeRequested();
    void closeRequested();

private:
    QWidget* buildPage(View view);
    void send(const std::optional<InkCanvasAttrsChanges>& changes);

    std::shared_ptr<InkCanvasState> state_;
    QColor paper_;
    QColor ink_;
    InkPagePaper page_;
    View view_ = View::main;
    QWidget* current_ = nullptr;
};

class SKERROW_APP_API InkSizePickerSurface : public QWidget {
    Q_OBJECT
public:
    InkSizePickerSurface(const QColor& paper, double width, double height, QWidget* parent = nullptr);
    const InkSizePicker& picker() const { return picker_; }

signals:
    void finished(QSizeF size);
    void dismissed();

private:
    void rebuild();

    QColor ink_;
    InkSizePicker picker_;
    QWidget* body_ = nullptr;
    QLineEdit* w_ = nullptr;
    QLineEdit* h_ = nullptr;
};

// The settings panel at a global point; its "Drawing size" row closes it and opens the size
// picker there, whose size is sent when it differs from the drawing's.
SKERROW_APP_API InkPopover* showInkCanvasSettingsPopover(QWidget* owner, QPoint globalPos,
                                                         std::shared_ptr<InkCanvasState> state, const QColor& paper,
                                                         InkPagePaper page);
SKERROW_APP_API InkPopover* showInkSizePopover(QWidget* owner, QPoint globalPos, std::shared_ptr<InkCanvasState> state,
                                               const QColor& paper);

}  // namespace skerrow
