#pragma once

// The page-margin picker of page settings, print preview and export: one chip per
// preset, optionally a Custom chip with a four-side editor of millimetre fields,
// and hints when the margins match no preset or differ from the editor's. It holds
// no margins of its own: the owner passes them in and gets every change back.

#include "export/models/page_margins.h"
#include "utils/app_api.h"
#include "export/models/print_margin.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace skerrow {

// Two millimetre values closer than this count as equal.
inline constexpr double kMarginToleranceMm = 0.05;

// A millimetre field: label above, a text field with the suffix "mm"; typing,
// Enter, focus loss and the mouse wheel (1 mm, 5 mm with Shift) change the value.
class SKERROW_APP_API MmField : public QWidget {
    Q_OBJECT
public:
    MmField(QString label, double value, QWidget* parent = nullptr);

    double value() const { return value_; }
    // A new value from the owner; ignored while the field has focus.
    void setValue(double mm);
    QLineEdit* edit() const { return edit_; }

    // The typed text as millimetres ("12,5" is 12.5), clamped to 0..50; nothing when it
    // does not parse.
    static std::optional<double> parseMm(const QString& text);

signals:
    void changed(double mm);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEdited(const QString& text);
    void commit();

    double value_;
    QLineEdit* edit_;
};

class SKERROW_APP_API MarginPresetChips : public QWidget {
    Q_OBJECT
public:
    struct Config {
        PageMargins margins;
        std::function<void(const PageMargins&)> onChanged;
        bool allowCustom = false;
        bool linked = true;
        std::function<void(bool)> onLinkedChanged;  // absent: the link button is disabled
        std::optional<PageMargins> reference;       // the editor's margins (diff hint)
        std::optional<QColor> ink, accent;
    };

    explicit MarginPresetChips(Config config, QWidget* parent = nullptr);

    // The owner's new state; the widget rebuilds itself.
    void setMargins(const PageMargins& margins);
    void setLinked(bool linked);
    void setReference(std::optional<PageMargins> reference);

    bool customMode() const { return customMode_; }
    // The selected chip: a preset, "custom", or nothing.
    std::optional<PrintMargin> selectedPreset() const;
    bool customSelected() const;
    bool editorShown() const;
    QString offPresetText() const;  // empty when hidden
    QString diffText() const;       // empty when hidden

    // Actions (what the chips and links do).
    void pickPreset(PrintMargin preset);
    void pickCustom();
    void resetToReference();
    void toggleLinked();
    void setSide(std::optional<double> top, std::optional<double> right, std::optional<double> bottom,
                 std::optional<double> left);
    MmField* field(const QString& side) const;

    static std::optional<PrintMargin> matchPreset(const PageMargins& margins);
    static std::optional<PrintMargin> matchPresetMm(double mm);
    static bool marginsApproxEqual(const PageMargins& a, const PageMargins& b);
    // "20.0/15.0/20.0/15.0 mm".
    static QString sidesText(const PageMargins& margins);

private:
    void rebuild();
    void report(const PageMargins& margins);

    Config config_;
    bool customMode_;
};

}  // namespace skerrow
