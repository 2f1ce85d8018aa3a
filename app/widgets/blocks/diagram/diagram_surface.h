#pragma once

// One diagram block on screen. Preview shows the picture; split shows the code beside a live
// picture; edit the code alone, both under a toolbar. Editing starts from a copy of the code
// (Escape goes back to it) and ends by a press outside the block or the focus moving into the
// document, which write the code to the node once; typing writes nothing. Renders go through
// the window's render service; only the answer to the newest request is shown. The options
// (theme, accent, layout, render width) are the block's own from when it was made, changed
// only by its controls, each change stored through the editor at once.

#include "utils/app_api.h"
#include "core/diagram/diagram_render_result.h"
#include "utils/json.h"
#include "widgets/blocks/block_clean_menu.h"
#include "widgets/blocks/diagram/diagram_builder.h"
#include "widgets/blocks/diagram/diagram_code_field.h"
#include "widgets/blocks/diagram/diagram_editor_callbacks.h"

#include <QImage>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QLabel>
#include <QToolButton>

class QPlainTextEdit;

namespace skerrow {
class EdgeResizeHandle;
class FullscreenToggleButton;
}

namespace skerrow::rich {

class DiagramPictureView;

enum class DiagramViewState : quint8 { preview, split, edit };

// The code field's widget, kept by the surface: the highlighting Mermaid field, unwrapped.
SKERROW_APP_API DiagramCodeField* makeDiagramCodeField(QWidget* parent);

class SKERROW_APP_API DiagramSurface : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 6;
    static constexpr int kToolbarHeight = 34;
    static constexpr int kGrip = 6;
    static constexpr int kDivider = 6;
    static constexpr int kDebounceMs = 800;

    DiagramSurface(QString nodeId, DiagramBlockValues values, QWidget* parent = nullptr);
    ~DiagramSurface() override;

    // Every build: the environment, the callbacks and the node's current values. Only the
    // code is taken from later values, and only in preview.
    void setInputs(NoteBlockEnvironmentPtr env, DiagramEditorCallbacks callbacks, const DiagramBlockValues& values);
    void setSelectedInDocument(bool selected);

    const QString& nodeId() const { return nodeId_; }
    const kit::Composer* composer() const { return env_ ? env_->composer : nullptr; }
    DiagramViewState viewState() const { return state_; }
    void switchState(DiagramViewState next, bool revertOnEscape = false);
    // Writes code not yet written (later, while an input method composes).
    void commitCode();
    void manualRender();
    QString codeText() const;  // the field's text, U+200B removed
    QPlainTextEdit* codeField() const { return code_; }
    bool codeDirty() const { return codeDirty_; }
    bool renderPending() const { return renderPending_; }
    bool isRendering() const { return rendering_; }
    int renderGeneration() const { return generation_; }
    const std::optional<diagram::DiagramRenderResult>& result() const { return result_; }
    const std::optional<diagram::DiagramRenderResult>& lastGoodResult() const { return lastGood_; }
    double codeFontSize() const { return codeFontSize_; }
    double previewScale() const { return previewScale_; }
    std::optional<double> diagramWidth() const { return diagramWidth_; }
    std::optional<double> manualEditorHeight() const { return manualHeight_; }
    double splitRatio() const { return splitRatio_; }
    bool hovering() const { return hovering_; }
    bool selectedInDocument() const { return selected_; }
    bool errorExpanded() const { return errorExpanded_; }

    // Options (their own file).
    const QString& theme() const { return theme_; }
    const std::optional<QString>& accentColor() const { return accent_; }
    const DiagramLayoutValues& layoutValues() const { return layout_; }
    std::optional<int> renderWidth() const { return renderWidth_; }
    json::Object renderOptions() const;
    std::optional<QVariantMap> currentLayoutMap() const;
    void chooseTheme(const QString& id);
    void applyAccentColor(const QString& hex);
    void applyLayoutValue(const QString& key, int value);
    // -1: Auto; -2: the custom width question.
    void chooseRenderWidth(int value);
    QCoro::Task<void> askCustomWidth();
    // A custom width as typed: a whole number from 400 to 4000, else none.
    static std::optional<int> parseCustomWidth(const QString& text);
    QCoro::Task<void> showThemeMenu();
    QCoro::Task<void> showWidthMenu();
    static QString themeLabel(const QString& id);
    static QString themeDescription(const QString& id);
    void applyTemplate(const QString& code);
    void openTemplatePicker();
    void openAccentPicker();
    QCoro::Task<void> openFullscreen();
    // Applies a fullscreen editor's answer: code, then theme with accent and layout, then
    // render width, each only when changed; then one render.
    void applyFullscreenResult(const DiagramFullscreenResult& result, const QString& codeSent);
    QWidget* themeChip() const { return themeChip_; }
    QWidget* widthChip() const { return widthChip_; }
    QWidget* templateButton() const { return templateButton_; }

    // Chrome (its own file).
    QCoro::Task<void> showContextMenu(QPoint globalPos);
    BlockCleanMenu* openMenu() const { return menu_; }
    std::vector<BlockMenuItem> menuItems() const;
    QCoro::Task<void> runMenuAction(QString id);
    QWidget* errorCard() const { return card_; }
    bool cardIsGuidance() const { return cardIsGuidance_; }
    QWidget* pendingBar() const { return pendingBar_; }
    QWidget* errorBar() const { return errorBar_; }
    QWidget* toolbar() const { return toolbar_; }
    EdgeResizeHandle* widthHandle() const { return widthHandle_; }
    QWidget* heightGrip() const { return heightGrip_; }
    QWidget* splitDivider() const { return divider_; }
    DiagramPictureView* pictureView() const { return picture_; }
    FullscreenToggleButton* fullscreenButton() const { return fullscreen_; }
    QRectF previewPictureRect() const;  // where the preview draws the picture
    QRectF previewPictureRectFor(int width) const;
    bool showsPicture() const { return !lastGoodImage_.isNull(); }
    QSizeF pictureSize() const;  // the picture's logical size; empty without one

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

    // The card choice: the guidance card when the first error names a missing or broken
    // renderer.
    static bool isBackendInitFailure(const QString& message);
    static double editorHeightFor(int lineCount);

signals:
    void rendered();
    void heightChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<void> triggerRender(QString code);
    void onCodeEdited();
    void afterFrame(std::function<void()> work);
    void checkRenderKey();
    QString renderKey() const;
    void relayout();
    void refreshChrome();
    void retranslate();
    void buildToolbar();
    void updateToolbar();
    void updateBars();
    void updateCard();
    void updateAccessibleName();
    double editorHeight() const;
    int codeLineCount() const;
    QColor ink() const;
    QColor paper() const;
    void startWidthDrag(QMouseEvent* event);
    void persistRenderWidth(std::optional<int> width);
    void storeTheme();
    void rerender();
    bool ownsWidget(QWidget* w) const;
    void endEditingFromOutside();
    QImage shownImage() const;

    QString nodeId_;
    DiagramBlockValues values_;
    NoteBlockEnvironmentPtr env_;
    DiagramEditorCallbacks callbacks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    DiagramViewState state_ = DiagramViewState::preview;
    DiagramCodeField* code_ = nullptr;
    QWidget* gutter_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QToolButton* templateButton_ = nullptr;
    QToolButton* themeChip_ = nullptr;
    QToolButton* accentEdit_ = nullptr;
    QToolButton* widthChip_ = nullptr;
    QToolButton* helpButton_ = nullptr;
    QToolButton* renderButton_ = nullptr;
    QToolButton* viewToggle_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* pendingBar_ = nullptr;
    QWidget* errorBar_ = nullptr;
    QLabel* pendingText_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* card_ = nullptr;
    QString cardKey_;  // what the card shown says, with its expansion
    bool cardIsGuidance_ = false;
    QWidget* heightGrip_ = nullptr;
    QWidget* divider_ = nullptr;
    DiagramPictureView* picture_ = nullptr;
    EdgeResizeHandle* widthHandle_ = nullptr;
    FullscreenToggleButton* fullscreen_ = nullptr;
    QPointer<BlockCleanMenu> menu_;

    std::optional<diagram::DiagramRenderResult> result_;
    std::optional<diagram::DiagramRenderResult> lastGood_;
    QImage lastGoodImage_;
    bool rendering_ = false;
    bool hovering_ = false;
    bool resizing_ = false;
    bool selected_ = false;
    bool errorExpanded_ = false;
    double previewScale_ = 1.0;
    bool codeDirty_ = false;
    bool renderPending_ = false;
    bool settingText_ = false;
    std::optional<double> dragStartX_;
    std::optional<double> dragStartWidth_;
    std::optional<double> heightDragY_;
    std::optional<double> heightDragStart_;
    std::optional<double> dividerDragX_;
    QString codeBeforeEdit_;
    std::optional<double> manualHeight_;
    std::optional<double> diagramWidth_;
    double codeFontSize_ = 13;
    QString renderKey_;
    QString theme_;
    std::optional<QString> accent_;
    DiagramLayoutValues layout_;
    std::optional<int> renderWidth_;
    double splitRatio_ = 0.5;
    int generation_ = 0;
    std::optional<QPoint> pendingMenuPosition_;
    std::optional<quint64> debounce_;
};

}  // namespace skerrow::rich
