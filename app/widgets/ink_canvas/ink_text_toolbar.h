#pragma once

// The open text box's inline toolbar: font family (opening the font panel), size stepper,
// bold, italic and the three alignments. Each control hands the changed box to the state
// as the new draft; nothing is stored before the box is committed. Its buttons never take the
// keyboard, so typing goes on in the box. The font panel lists the font catalogue with a
// search field; in it Return picks the first font listed and Escape closes only the panel.

#include "core/ink_canvas/ink_canvas_state.h"
#include "utils/app_api.h"

#include <QFrame>
#include <memory>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

class SKERROW_APP_API InkTextFontPanel : public QFrame {
    Q_OBJECT
public:
    InkTextFontPanel(std::shared_ptr<InkCanvasState> state, QColor paper, QColor accent, QWidget* parent);
    QLineEdit* search() const { return search_; }
    void refill();

signals:
    void picked();
    void closeRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pick(const std::optional<QString>& family);

    std::shared_ptr<InkCanvasState> state_;
    // What Return picks: the first row listed (none while nothing matches).
    std::optional<std::optional<QString>> first_;
    QColor accent_;
    QLineEdit* search_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

class SKERROW_APP_API InkTextToolbar : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 36;

    InkTextToolbar(std::shared_ptr<InkCanvasState> state, QColor paper, QColor accent, QWidget* surface);
    ~InkTextToolbar() override;
    // Follows the draft: its values and its place over the surface.
    void sync();
    InkTextFontPanel* fontPanel() const { return panel_; }
    void toggleFontPanel();

private:
    std::shared_ptr<InkCanvasState> state_;
    QColor paper_, accent_;
    QToolButton* font_ = nullptr;
    QToolButton* size_ = nullptr;
    QToolButton* bold_ = nullptr;
    QToolButton* italic_ = nullptr;
    QToolButton* align_[3] = {nullptr, nullptr, nullptr};
    InkTextFontPanel* panel_ = nullptr;
};

}  // namespace skerrow
