#pragma once

// The toolbox's style tab: the note's paper, text, page layout, header and decorations, edited
// at the note, kind or global scope. Top to bottom: the scope choice, the bar of five segments
// (Ctrl+1..5), a one-line summary and the current segment. The tab only shows its
// PageStyleModel; every edit leaves as one PageStyleWrite through the write callback.

#include "core/editor/blocks/note_header_footer.h"
#include "models/page_style_model.h"
#include "utils/app_api.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace skerrow {

// What the tab is built with: the model's inputs and where its edits go.
struct PageTabInputs {
    PageStyleModel::Inputs model;
    // The settings' paper colour (the header previews).
    QString settingsPaperColorHex;
    std::function<void(const PageStyleWrite&)> write;
    std::function<void(const QString& styleId)> headerStyleChanged;
    std::function<void(bool)> dropCapChanged;
    // The presets segment's questions (a preset's name, a deletion to confirm).
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString hint)> askName;
    std::function<QCoro::Task<bool>(QString title, QString text, QString confirm, QString cancel)> confirm;
};

class SKERROW_APP_API PageTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSegments = 5;
    static constexpr int kLabelMinWidth = 88;  // a segment shows its label from this width
    static constexpr int kFadeMs = 200;        // the cross-fade between two segments

    using Inputs = PageTabInputs;

    explicit PageTab(Inputs inputs, QWidget* parent = nullptr);

    // New inputs after the pane stored a write (or the note changed elsewhere).
    void setInputs(Inputs inputs);
    const PageStyleModel& model() const { return model_; }
    int segment() const { return model_.segment(); }
    void selectSegment(int segment);
    QToolButton* scopeButton(StyleScope scope) const;
    QToolButton* segmentButton(int index) const { return segments_[index]; }
    QWidget* content() const { return content_; }
    QLabel* summary() const { return summary_; }

    // Colours from the paper being edited.
    QColor paper() const;
    QColor foreground() const;
    QColor accent() const;

    // What the segments call: the edit's write goes out, then the tab shows the model again
    // (rebuild false keeps the segment's widgets, for a slider being dragged).
    void commit(const PageStyleWrite& write, bool rebuild = true);
    void commitHeaderStyle(HeaderStyle style);
    void commitDropCap(bool on);
    PageStyleModel& editableModel() { return model_; }
    const Inputs& inputs() const { return in_; }
    // Rebuilds the frame and the current segment from the model.
    void refresh();

signals:
    void segmentChanged(int segment);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFrame();
    void refreshFrame();
    void refreshSegmentLabels();
    QWidget* buildSegment(int segment);

    Inputs in_;
    PageStyleModel model_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* scopeRow_ = nullptr;
    QLabel* scopeHint_ = nullptr;
    QToolButton* scopes_[3] = {};
    QWidget* bar_ = nullptr;
    QToolButton* segments_[kSegments] = {};
    QLabel* summary_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> content_;
    // The segment last built (-1: none yet): a change of segment cross-fades.
    int shownSegment_ = -1;
    // New inputs came while hidden: shown again when the tab shows.
    bool stale_ = false;
};

// The segments' contents, each built afresh from the tab's model.
namespace page_tab {
QWidget* buildPresetsSegment(PageTab& tab);
QWidget* buildHeaderSegment(PageTab& tab);
QWidget* buildPaperSegment(PageTab& tab);
QWidget* buildPageLayoutSection(PageTab& tab);
QWidget* buildTextSegment(PageTab& tab);
QWidget* buildDecorationSegment(PageTab& tab);

// Shared pieces.
QLabel* sectionTitle(PageTab& tab, const QString& text);
// The marker beside an overridden field, with its clear button; nothing when none.
QWidget* overrideMarker(PageTab& tab, PageStyleField field, const QString& clearKey);
// Eight quick colour circles and a "more" circle that opens the picker over the catalogue.
enum class SwatchKind { paper, line, font };
QWidget* swatchRow(PageTab& tab, SwatchKind kind);
}  // namespace page_tab

}  // namespace skerrow
