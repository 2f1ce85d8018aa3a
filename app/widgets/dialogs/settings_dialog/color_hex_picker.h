#pragma once

// The accent colour's custom picker: sixteen preset circles and a hex field. It answers the
// chosen colour as "#" and six upper-case hex digits, or none when closed without Apply.

#include "utils/app_api.h"

#include <QColor>
#include <QFrame>
#include <QString>
#include <array>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

namespace skerrow {

class SKERROW_APP_API ColorHexPicker : public QFrame {
    Q_OBJECT
public:
    struct Preset {
        const char* hex;
        const char* en;
        const char* zh;
    };
    static const std::array<Preset, 16>& presets();
    // A typed text trimmed, upper-cased and given its "#" when it reads as six hex digits; else none.
    static std::optional<QString> acceptTyped(const QString& typed);
    // The colour of a hex text: six digits opaque, eight as alpha first; anything else grey.
    static QColor colorOf(const QString& hex);

    explicit ColorHexPicker(const QString& initial, QWidget* parent = nullptr);
    // The value Apply would answer: the initial text upper-cased, then each accepted choice.
    QString current() const { return current_; }
    QLineEdit* field() const { return field_; }

signals:
    void applied(QString hex);
    void cancelled();

private:
    void setCurrent(const QString& hex, bool intoField);
    void refreshChips();

    QString current_;
    QLineEdit* field_ = nullptr;
    QLabel* preview_ = nullptr;
    QList<QWidget*> chips_;
};

// Shows the picker over host's window; the chosen text, or none when cancelled or dismissed.
SKERROW_APP_API QCoro::Task<std::optional<QString>> pickColorHex(QWidget* host, QString initial);

}  // namespace skerrow
