#pragma once

// "Compress Image?": the picture's size now and after compression at the chosen quality, a
// slider of 10..100 in steps of 10, "Remember my choice", "Keep Original" and "Compress". The
// preview compresses on a worker; the latest slider position's result is the one shown and
// taken. It only answers: the caller stores the picture and any setting.

#include "utils/app_api.h"

#include <QByteArray>
#include <QFrame>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace skerrow {

// A compression's outcome: the bytes (compressed, or the input) and their size.
struct CompressionPreview {
    QByteArray bytes;
    qint64 size = 0;
};
// Compresses at a quality; the caller hands in the compression service.
using ImageCompressor = std::function<QCoro::Task<CompressionPreview>(QByteArray bytes, int quality)>;

// "512 B", "1.5 KB", "3.00 MB".
SKERROW_APP_API QString formatCompressionSize(qint64 bytes);
// The saving as a whole percentage ("0" for an empty input).
SKERROW_APP_API QString compressionSavingText(qint64 original, qint64 compressed);

struct ImageCompressionDialogResult {
    QByteArray bytes;
    bool rememberChoice = false;
    bool compressed = false;
    int quality = 80;
};

class SKERROW_APP_API ImageCompressionDialog : public QFrame {
    Q_OBJECT
public:
    ImageCompressionDialog(ImageCompressor compressor, int initialQuality, QString fileName, QByteArray imageBytes,
                           QWidget* parent = nullptr);
    ~ImageCompressionDialog() override;

    int quality() const { return quality_; }
    bool compressing() const { return compressing_; }
    QString compressedText() const;
    QString savingText() const;

signals:
    void finished(ImageCompressionDialogResult result);
    // A preview compression ended (tests wait on it).
    void previewReady();

private:
    void updatePreview();
    void refresh();

    ImageCompressor compressor_;
    QByteArray imageBytes_;
    int quality_ = 80;
    bool compressing_ = false;
    std::optional<CompressionPreview> result_;
    int generation_ = 0;
    QLabel* compressedValue_ = nullptr;
    QLabel* saving_ = nullptr;
    QLabel* qualityValue_ = nullptr;
    QSlider* slider_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QPushButton* compress_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Modal over host; a click beside it does not close it. None when it closed by other means
// than its two buttons (Escape).
SKERROW_APP_API QCoro::Task<std::optional<ImageCompressionDialogResult>>
showImageCompressionDialog(QWidget* host, ImageCompressor compressor, int initialQuality, QString fileName,
                           QByteArray imageBytes);

}  // namespace skerrow
