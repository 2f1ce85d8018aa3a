#pragma once

// The export panel: the format, its options, margins and colours for the notes the opener
// hands in; Export asks where the output goes, writes pending note saves, and runs the export
// in the progress dialog, whose result the panel closes with. A thin view over
// ExportPanelState.

#include "utils/app_api.h"

#include <QFrame>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "export/service/export_service.h"
#include "widgets/dialogs/export_panel_state.h"
#include "widgets/dialogs/export_progress_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace skerrow {

class AppSettings;
class MarginPresetChips;

// The panel's controls, for its view and for tests.
struct SKERROW_APP_API ExportPanelControls {
    std::array<QToolButton*, 5> chips{};  // in ExportPanelState::chipFormats() order
    QLabel* summary = nullptr;
    QWidget* colorRow = nullptr;
    std::array<QToolButton*, 2> colorMode{};  // standard, as editor
    QWidget* pdf = nullptr;
    std::array<QToolButton*, 2> render{};  // image, vector
    QLabel* renderHint = nullptr;
    QComboBox* pdfPaper = nullptr;
    std::array<QToolButton*, 2> pdfOrientation{};
    MarginPresetChips* pdfMargins = nullptr;
    QCheckBox* showHeader = nullptr;
    QCheckBox* headerOnFirstPage = nullptr;
    QCheckBox* pdfMetadata = nullptr;
    QCheckBox* pageBreak = nullptr;
    QWidget* word = nullptr;
    QComboBox* wordPaper = nullptr;
    std::array<QToolButton*, 2> wordOrientation{};
    MarginPresetChips* wordMargins = nullptr;
    QCheckBox* wordMetadata = nullptr;
    QCheckBox* mapHeadings = nullptr;
    QWidget* html = nullptr;
    std::array<QToolButton*, 2> htmlMode{};  // single file, folder
    QCheckBox* embedFonts = nullptr;
    QCheckBox* htmlMetadata = nullptr;
    QWidget* markdown = nullptr;
    QComboBox* imageStrategy = nullptr;
    QLabel* imageHint = nullptr;
    QCheckBox* frontmatter = nullptr;
    QCheckBox* wikilinks = nullptr;
    QWidget* package = nullptr;
    QCheckBox* includeAttachments = nullptr;
    QCheckBox* zip = nullptr;
    QLabel* passwordNotice = nullptr;
    QCheckBox* leaveOut = nullptr;
    QLabel* error = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* exportButton = nullptr;
    QToolButton* close = nullptr;
};

class SKERROW_APP_API ExportPanelDialog : public QFrame {
    Q_OBJECT
public:
    // What the opener lends the panel for its run.
    struct Hooks {
        ExportContextBuilder loaders;  // the five note loaders; the rest the panel fills
        std::function<QCoro::Task<void>()> flushNotes;  // pending note saves written
        std::shared_ptr<ExportService> service;
        ExportProgressDialog::FolderOpener openFolder;  // empty: the system's file manager
    };

    ExportPanelDialog(ExportPanelInputs inputs, const AppSettings& settings, Hooks hooks, QWidget* parent = nullptr);
    ~ExportPanelDialog() override;

    // Opens the panel over host and completes when it closes: the progress dialog's result
    // after an export, nothing after Cancel or the close button.
    static QCoro::Task<std::optional<ExportResult>> open(QWidget* host, ExportPanelInputs inputs,
                                                         const AppSettings& settings, Hooks hooks);

    ExportPanelState& state() { return state_; }
    const ExportPanelControls& controls() const { return *c_; }
    // The save question, the flush, the context and the progress dialog.
    QCoro::Task<void> startExport();
    std::optional<ExportResult> answer() const { return answer_; }
    QSize sizeHint() const override;  // 500 wide

signals:
    void closedWith();  // the panel closed; answer() holds its result

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void retranslate();
    void refresh();
    void closePanel();
    QCoro::Task<std::optional<QString>> pickSavePath();

    ExportPanelState state_;
    Hooks hooks_;
    std::unique_ptr<ExportPanelControls> c_;
    std::optional<ExportResult> answer_;
    bool refreshing_ = false;
    QList<std::pair<QWidget*, std::function<QString()>>> texts_;  // label, its text now
};

}  // namespace skerrow
