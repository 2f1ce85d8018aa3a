#pragma once

// "Print Preview" / "打印预览": the note's pages as they will print, with the paper, orientation
// and margin controls (each change paginates again), a strip of pages painted at the screen's
// pixel ratio as they scroll into view, the page count, and Print / Cancel. The dialog knows no
// printing library: Print hands the settings and pages to its owner.

#include "export/models/page_margins.h"
#include "export/print/print_pagination.h"
#include "export/print_settings.h"
#include "utils/app_api.h"

#include <QFrame>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabBar;
class QToolButton;

namespace skerrow {

class MarginPresetChips;
class ModalOverlay;

enum class PrintOutcome { printed, cancelled, failed };

class SKERROW_APP_API PrintPreviewDialog : public QFrame {
    Q_OBJECT
public:
    using Paginate = std::function<print::PrintPagination(const PrintSettings&)>;
    using Print = std::function<PrintOutcome(const PrintSettings&, const print::PrintPagination&)>;
    struct Config {
        PageMargins margins;   // the note's, in millimetres
        QString orientation;   // "landscape" selects landscape
        QString paperPreset;   // a paper preset id; unknown: the locale's default
        QString title;
        Paginate paginate;     // none yet: the dialog waits (setPaginate)
        Print print;
    };
    explicit PrintPreviewDialog(Config config, QWidget* parent = nullptr);
    ~PrintPreviewDialog() override;
    // Shows the dialog in a modal overlay over host's window.
    static PrintPreviewDialog* show(QWidget* host, Config config);
    // The initial settings from the note's margins, orientation and paper.
    static PrintSettings initialSettings(const PageMargins& margins, const QString& orientation, const QString& paperPreset);

    // The content is ready (or changed): paginates with the current settings.
    void setPaginate(Paginate paginate);
    const PrintSettings& settings() const { return settings_; }
    int pageCount() const { return pagination_ ? pagination_->pageCount() : 0; }
    const print::PrintPagination* pagination() const { return pagination_ ? &*pagination_ : nullptr; }
    int currentPage() const { return current_; }
    QString pageText() const;
    // How many page pictures are held (only those that came into view).
    int cachedPictures() const { return int(pictures_.size()); }

    // The controls' actions.
    void choosePaper(PaperSize paper);
    void chooseOrientation(PrintOrientation orientation);
    void chooseMargins(const PageMargins& margins);
    void print();
    void close();

    QComboBox* paperCombo() const { return paper_; }
    QPushButton* orientationButton(PrintOrientation o) const;
    MarginPresetChips* marginChips() const { return chips_; }
    QPushButton* printButton() const { return printButton_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* pageLabel() const { return pageLabel_; }

    // Below 600 wide windows the preview and the settings are two tabs.
    bool tabbed() const { return tabbed_; }
    QTabBar* tabBar() const { return tabs_; }
    QWidget* settingsPanel() const { return panel_; }

signals:
    void paginated(int pages);
    void closed(bool printed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class PageStrip;
    void arrange();
    void changeSettings(const PrintSettings& next);
    void repaginate();
    void refresh();
    QImage pagePicture(int page, double scale, double pixelRatio);

    Config config_;
    PrintSettings settings_;
    std::optional<print::PrintPagination> pagination_;
    QHash<int, QImage> pictures_;
    int current_ = 0;
    bool printing_ = false;
    bool pending_ = false;
    bool done_ = false;
    QComboBox* paper_ = nullptr;
    QPushButton* portrait_ = nullptr;
    QPushButton* landscape_ = nullptr;
    MarginPresetChips* chips_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PageStrip* strip_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QWidget* previewArea_ = nullptr;
    QWidget* panel_ = nullptr;
    bool tabbed_ = false;
};

}  // namespace skerrow
