#pragma once

// How the note list's keyword search ranks notes (four weights) and which colour marks the
// matched text. The dialog edits working copies and hands them back only on Save; the root
// application state stores them.

#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <array>
#include <functional>

class QLabel;
class QSlider;
class QToolButton;

namespace skerrow {

class ModalOverlay;

struct SKERROW_APP_API HighlightColorOption {
    const char* hex;
    const char* nameEn;
    const char* nameZh;
    QColor color() const;
    QString name() const;  // in the current language
};

struct SKERROW_APP_API SearchWeights4 {
    double title = 5;
    double tag = 3;
    double body = 1;
    double pin = 0.5;
    friend bool operator==(const SearchWeights4&, const SearchWeights4&) = default;
};

// The working copies of the dialog, without any widget.
class SKERROW_APP_API SearchHighlightModel {
public:
    enum class Weight { title, tag, body, pin };
    static const std::array<HighlightColorOption, 8>& palette();
    // The largest value of a weight (8, or 2 for the pin bonus); the step is 0.5 for all.
    static double maxOf(Weight which);

    SearchHighlightModel(QColor highlight, SearchWeights4 weights);

    QColor highlight() const { return highlight_; }
    const SearchWeights4& weights() const { return weights_; }
    double weight(Weight which) const;
    // The palette entry equal to the working colour (as ARGB), or -1.
    int selectedIndex() const;

    void pick(int paletteIndex);
    // Snapped to the step and kept in the weight's range.
    void setWeight(Weight which, double value);
    // The default weights; the colour stays.
    void resetWeights();

private:
    QColor highlight_;
    SearchWeights4 weights_;
};

class SKERROW_APP_API SearchHighlightDialog : public QFrame {
    Q_OBJECT
public:
    using HighlightFn = std::function<void(const QColor&)>;
    using WeightsFn = std::function<void(double title, double tag, double body, double pin)>;

    SearchHighlightDialog(QColor highlight, SearchWeights4 weights, HighlightFn onHighlight, WeightsFn onWeights,
                          QWidget* parent = nullptr);

    // Opens the dialog over host's window: the whole window when it is narrower than 600,
    // else a card of at most 420 x 560 inset by 40 and 24.
    static ModalOverlay* show(QWidget* host, QColor highlight, HighlightFn onHighlight, WeightsFn onWeights,
                              SearchWeights4 weights);

    const SearchHighlightModel& model() const { return model_; }
    QToolButton* chip(int index) const { return chips_[size_t(index)]; }
    QSlider* slider(SearchHighlightModel::Weight which) const { return sliders_[size_t(which)]; }
    QLabel* valueLabel(SearchHighlightModel::Weight which) const { return values_[size_t(which)]; }

    // Save: the highlight callback, then the weights callback, then closing.
    void save();
    void resetWeights();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void close();

    SearchHighlightModel model_;
    HighlightFn onHighlight_;
    WeightsFn onWeights_;
    std::array<QToolButton*, 8> chips_{};
    std::array<QSlider*, 4> sliders_{};
    std::array<QLabel*, 4> values_{};
    std::array<QLabel*, 4> labels_{};
    QLabel* title_ = nullptr;
    QLabel* colorHeading_ = nullptr;
    QLabel* colorLine_ = nullptr;
    QLabel* weightsHeading_ = nullptr;
    QToolButton* close_ = nullptr;
    QToolButton* reset_ = nullptr;
    QToolButton* cancel_ = nullptr;
    QToolButton* save_ = nullptr;
};

}  // namespace skerrow
