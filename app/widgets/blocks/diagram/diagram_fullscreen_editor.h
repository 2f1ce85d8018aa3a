#pragma once

// The fullscreen diagram editor: a modal dialog over the whole window with the code on the
// left (line numbers, the caret's line band), its own preview on the right and a toolbar with
// the block's options (template, theme and accent, render width) and a render button. It works
// on copies and writes nothing: when it closes (the exit button, or Escape, also from the code
// field, which has the focus when it opens) it answers the values, changed or not, and the block
// applies them. Ctrl+Tab and Ctrl+Shift+Tab leave the code field.

#include "utils/app_api.h"

#include <QDialog>
#include <QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/diagram/diagram_render_result.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "widgets/blocks/diagram/diagram_fullscreen_types.h"

class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;

namespace skerrow::diagram {
class DiagramRenderService;
struct DiagramTemplate;
}  // namespace skerrow::diagram

namespace skerrow::rich {

class DiagramCodeField;

// The label of a diagram theme in the current language; the id itself for an unknown one.
SKERROW_APP_API QString diagramThemeLabel(const QString& id);

class SKERROW_APP_API DiagramFullscreenEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDividerWidth = 6;
    static constexpr int kMinPane = 200;
    static constexpr qint64 kRenderDebounceMs = 800;
    static constexpr int kThemeMenuWidth = 200;
    static constexpr int kWidthMenuWidth = 150;

    // Opens over host's window and answers when it closes (none when it was closed otherwise
    // than by its exit button or Escape). service: the window's render service (the process's
    // shared one when null).
    static QCoro::Task<std::optional<DiagramFullscreenResult>> run(QWidget* host, DiagramFullscreenInput input,
                                                                   diagram::DiagramRenderService* service = nullptr);

    DiagramFullscreenEditor(DiagramFullscreenInput input, diagram::DiagramRenderService& service, QWidget* parent);
    ~DiagramFullscreenEditor() override;

    // The current values: the field's text and the chosen options, the layout as received.
    DiagramFullscreenResult buildResult() const;
    // The render options of the current choices, as the block builds them.
    json::Object renderOptions() const;
    // Closes with buildResult().
    void finish();

    // Choices as the toolbar makes them.
    void chooseTheme(const QString& id);
    void chooseAccent(const QString& hex);
    // -1 Auto, -2 the custom width dialog, else a width.
    void chooseRenderWidth(int value);
    void applyTemplate(const diagram::DiagramTemplate& t);
    void manualRender();

    // The code pane's width for a body width and ratio: clamp(A x ratio, 200, A - 200) with
    // A = width - 6 when A is at least 400, else 200.
    static int codePaneWidthFor(int bodyWidth, double ratio);
    double splitRatio() const { return splitRatio_; }
    void dragDivider(int dx);
    int codePaneWidth() const;

    DiagramCodeField* codeField() const { return code_; }
    QToolButton* templateButton() const { return templateButton_; }
    QToolButton* themeChip() const { return themeChip_; }
    QToolButton* accentEditButton() const { return accentEdit_; }
    QToolButton* widthChip() const { return widthChip_; }
    QToolButton* renderButton() const { return renderButton_; }
    QAbstractButton* exitButton() const { return exit_; }
    QAbstractButton* hintBar() const { return hint_; }
    QLabel* errorStrip() const { return errorStrip_; }
    QWidget* divider() const { return divider_; }
    bool isRendering() const { return rendering_; }
    bool isRenderPending() const { return renderPending_; }
    const std::optional<diagram::DiagramRenderResult>& currentResult() const { return result_; }
    const std::optional<diagram::DiagramRenderResult>& lastGoodResult() const { return lastGood_; }
    // The menu or dialog opened last (for the keyboard and for tests); null when none is open.
    QWidget* openPopup() const { return popup_; }

Q_SIGNALS:
    void rendered();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> triggerRender(QString code);
    void startRender(const QString& code);
    QCoro::Task<void> askCustomWidth();
    void openAccentDialog();
    void showThemeMenu();
    void showWidthMenu();
    void showTemplatePicker();
    void onChanged();
    void layoutBody();
    void refreshChrome();
    void refreshPreview();
    void fitToWindow();
    QPoint menuPosition(QWidget* anchor, int menuWidth) const;
    QString cleanCode() const;

    DiagramFullscreenInput input_;
    diagram::DiagramRenderService& service_;
    QColor paper_, ink_;
    bool dark_ = false;
    QString theme_;
    std::optional<QString> accent_;
    std::optional<int> renderWidth_;
    std::optional<diagram::DiagramRenderResult> result_;
    std::optional<diagram::DiagramRenderResult> lastGood_;
    bool rendering_ = false;
    bool renderPending_ = false;
    int generation_ = 0;
    double splitRatio_ = 0.5;
    Timer debounce_;

    DiagramCodeField* code_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* codePane_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* preview_ = nullptr;
    QToolButton* templateButton_ = nullptr;
    QToolButton* themeChip_ = nullptr;
    QToolButton* accentEdit_ = nullptr;
    QToolButton* widthChip_ = nullptr;
    QToolButton* renderButton_ = nullptr;
    QAbstractButton* exit_ = nullptr;
    QAbstractButton* hint_ = nullptr;
    QLabel* errorStrip_ = nullptr;
    QPointer<QWidget> popup_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace skerrow::rich
