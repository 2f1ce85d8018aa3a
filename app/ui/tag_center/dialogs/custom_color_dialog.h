#pragma once

// Picks a tag colour: one of the semantic colours (answered at once), one of
// twelve preset colours (put into the field), or any "#RRGGBB" typed.

#include "utils/app_api.h"
#include "core/tags/tag_style.h"

#include <QDialog>
#include <QList>
#include <optional>
#include <variant>

class QLineEdit;
class QPushButton;
class QLabel;
class QFrame;

namespace skerrow {

class ColorSwatch;

class SKERROW_APP_API CustomColorDialog : public QDialog {
    Q_OBJECT
public:
    using Result = std::variant<SemanticColor, QString>;
    static const QStringList& presetHexes();

    CustomColorDialog(std::optional<QString> initialHex, std::optional<SemanticColor> initialSemantic,
                      Brightness brightness, QWidget* parent = nullptr);

    // A semantic colour, the field's text as typed, or none when cancelled.
    const std::optional<Result>& result() const { return result_; }

    // "#" and six hexadecimal digits.
    static bool isValidHex(const QString& text);

    QLineEdit* hexField() const { return field_; }
    QPushButton* confirmButton() const { return confirm_; }
    QLabel* errorLabel() const { return error_; }
    const QList<ColorSwatch*>& semanticSwatches() const { return semantic_; }
    const QList<ColorSwatch*>& presetSwatches() const { return presets_; }
    QColor previewColor() const { return preview_; }

private:
    void refresh();
    void submit();

    std::optional<SemanticColor> initialSemantic_;
    std::optional<Result> result_;
    QLineEdit* field_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QLabel* error_ = nullptr;
    QFrame* previewBox_ = nullptr;
    QColor preview_;
    QList<ColorSwatch*> semantic_;
    QList<ColorSwatch*> presets_;
};

}  // namespace skerrow
