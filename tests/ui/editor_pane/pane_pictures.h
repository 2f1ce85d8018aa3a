#pragma once

// Pictures for the pane's tests: PNG bytes of one colour, and dialogs whose file picker answers
// with the files a test sets.

#include "quiet_dialogs.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <optional>

namespace skerrow::test {

class PickingDialogs final : public QuietDialogs {
public:
    std::optional<QStringList> files;
    QCoro::Task<std::optional<QStringList>> pickFiles(QWidget*, bool, bool) override { co_return files; }
};

inline QByteArray pngBytes(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

}  // namespace skerrow::test
