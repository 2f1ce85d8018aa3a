#pragma once

// The style dialog's colour pickers over the fixed catalogues: a grouped picker for the paper
// colour and a plain one for the line and font colours, both in the dialog's own colours. Each
// reports the chosen "#RRGGBB" text once, or nothing when closed without a choice.

#include "models/color_catalogues.h"
#include "utils/app_api.h"

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <functional>

class QToolButton;

namespace skerrow {

class ModalOverlay;

struct SKERROW_APP_API ColorGroup {
    QString key;
    QString title;  // emoji, a space, the label
    QList<PaperColorOption> rows;
    bool dark() const { return title.contains(QStringLiteral("🌙")); }
};

// The paper catalogue by group in display order, catalogue order within a group, empty groups left out.
SKERROW_APP_API QList<ColorGroup> paperColorPickerGroups();
// The paper catalogue's name for the colour, or "Custom" / "自定义".
SKERROW_APP_API QString paperColorDisplayName(const QString& hex);
// White-like colours (luminance above 0.9) get a faint border so that they stay visible.
SKERROW_APP_API bool swatchNeedsFaintBorder(const QColor& color);
// The check mark over a selected swatch: dark on light colours (luminance above 0.5).
SKERROW_APP_API QColor swatchCheckColor(const QColor& color, bool plainPicker);
SKERROW_APP_API bool sameColorText(const QString& a, const QString& b);

// One swatch of a picker: a circle in a cell, its name as tip and accessible name.
class SKERROW_APP_API CatalogueSwatch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { grouped, groupedDark, plain };
    CatalogueSwatch(const PaperColorOption& row, bool selected, Look look, const QColor& foreground,
                    QWidget* parent = nullptr);
    QString colorText() const { return color_; }
    bool isSelected() const { return selected_; }

signals:
    void picked(const QString& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString color_;
    bool selected_;
    Look look_;
    QColor foreground_;
};

// The grouped paper colour picker's panel.
class SKERROW_APP_API PaperColorPicker : public QFrame {
    Q_OBJECT
public:
    PaperColorPicker(const QString& current, const QColor& foreground, QWidget* parent = nullptr);
    QList<CatalogueSwatch*> swatches() const { return swatches_; }
    QToolButton* closeButton() const { return close_; }

signals:
    void chosen(const QString& color);
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor paper_, foreground_;
    QList<CatalogueSwatch*> swatches_;
    QToolButton* close_ = nullptr;
};

// The plain picker's panel (line or font colours).
class SKERROW_APP_API SimpleColorPicker : public QFrame {
    Q_OBJECT
public:
    SimpleColorPicker(const QString& current, const QColor& foreground, const QColor& paper, ColorCatalogue which,
                      QWidget* parent = nullptr);
    QList<CatalogueSwatch*> swatches() const { return swatches_; }
    static QString titleFor(ColorCatalogue which);

signals:
    void chosen(const QString& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor paper_;
    QList<CatalogueSwatch*> swatches_;
};

// Opened over host's window; onChosen runs once with the choice, never when closed without one.
SKERROW_APP_API ModalOverlay* showCategorizedPaperColorPicker(QWidget* host, const QString& current,
                                                              const QColor& foreground,
                                                              std::function<void(const QString&)> onChosen);
SKERROW_APP_API ModalOverlay* pickColorSimple(QWidget* host, const QString& current, const QColor& foreground,
                                              const QColor& paper, ColorCatalogue which,
                                              std::function<void(const QString&)> onChosen);

}  // namespace skerrow
