#pragma once

#include "utils/app_api.h"

#include <QFont>
#include <QLabel>
#include <QMargins>

#include <optional>

namespace skerrow {

// A label whose text is one unwrapped run of plain text measures it once for both of its size
// hints. The toolkit's label lays its text out three times for them (at three widths, which give
// one size when nothing wraps), a full shaping each: on the first screen that was some 20 of its
// 37 text layouts before the first paint. The hints are the toolkit's to the pixel; rich text,
// wrapped text, pictures and a buddy's shortcut keep the toolkit's own measuring.
class SKERROW_APP_API LineLabel : public QLabel {
    Q_OBJECT
public:
    explicit LineLabel(QWidget* parent = nullptr);
    explicit LineLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    struct Measure {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        QMargins contents;
        QSize minimum;
        QSize size;
        bool operator==(const Measure& other) const;
    };
    bool measuredHere() const;
    QSize measure() const;

    mutable std::optional<Measure> last_;
};

}  // namespace skerrow
