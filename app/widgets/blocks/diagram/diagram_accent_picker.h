#pragma once

// The accent colour and layout picker of the "custom" diagram theme: twelve swatches, a hex
// field and four layout sliders in a panel beside the block. It is an entry of the editor's
// overlay host; a press outside the panel closes it and still reaches what lies below. It stays
// open across choices and closes with its owner (the block's surface): callbacks never run once
// the owner is gone.

#include "utils/app_api.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <optional>

#include "widgets/blocks/diagram/diagram_fullscreen_types.h"

class QLabel;
class QLineEdit;
class QSlider;

namespace skerrow::kit {
class OverlayHost;
}

namespace skerrow::rich {

// The twelve accent presets, in order; the first is the accent assumed when none is set.
SKERROW_APP_API const QStringList& diagramAccentPresets();
// Trimmed, "#" put in front, upper case; "#RRGGBB" as it is, "#RGB" doubled; none otherwise.
SKERROW_APP_API std::optional<QString> normalizeAccentHex(const QString& text);
// Whether a layout slider applies to a diagram kind (every slider for an empty kind).
SKERROW_APP_API bool layoutSliderApplies(const QString& key, const QString& kind);

// A round 28 px swatch of a preset; the checked one ringed in ink with a check mark. Focusable,
// named after its colour.
class SKERROW_APP_API DiagramAccentSwatch : public QAbstractButton {
    Q_OBJECT
public:
    DiagramAccentSwatch(const QString& hex, QColor ink, QWidget* parent = nullptr);
    const QString& hex() const { return hex_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString hex_;
    QColor ink_;
};

class SKERROW_APP_API DiagramAccentPicker : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 230;
    static constexpr int kCountedHeight = 370;
    static constexpr int kMargin = 8;

    struct Colors {
        QColor background;  // the note's paper; the palette's base when invalid
        QColor ink;         // text on it; the palette's text when invalid
    };
    // Opens beside owner (its top-right corner, 230 left and 32 down). overlay: the host to
    // enter; null looks for the editor's above owner, else the panel sits in owner's window.
    static DiagramAccentPicker* open(QWidget* owner, DiagramAccentRequest request,
                                     DiagramSurfaceHooks::AccentCallbacks callbacks, Colors colors = {},
                                     kit::OverlayHost* overlay = nullptr);
    // The panel's top-left in its host for a wished corner.
    static QPoint panelPosition(const QPoint& wished, const QSize& host);

    ~DiagramAccentPicker() override;

    void close();
    QString currentAccent() const { return current_; }
    const QList<QAbstractButton*>& swatches() const { return swatches_; }
    QLineEdit* hexField() const { return hex_; }
    QAbstractButton* submitButton() const { return submit_; }
    QLabel* errorLabel() const { return error_; }
    QSlider* slider(const QString& key) const;
    QLabel* valueLabel(const QString& key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DiagramAccentPicker(QWidget* owner, DiagramAccentRequest request, DiagramSurfaceHooks::AccentCallbacks callbacks,
                        Colors colors, QWidget* parent);
    void setCurrent(const QString& hex);
    void submitHex();
    QPoint wishedPosition(QWidget* host) const;

    QPointer<QWidget> owner_;
    kit::OverlayHost* overlay_ = nullptr;
    DiagramSurfaceHooks::AccentCallbacks callbacks_;
    QString kind_;
    QString current_;
    QColor ink_, background_;
    QList<QAbstractButton*> swatches_;
    QLineEdit* hex_ = nullptr;
    QAbstractButton* submit_ = nullptr;
    QLabel* error_ = nullptr;
    QList<QSlider*> sliders_;
    QList<QLabel*> values_;
    bool closing_ = false;
};

}  // namespace skerrow::rich
