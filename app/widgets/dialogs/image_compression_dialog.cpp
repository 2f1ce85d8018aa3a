#include "widgets/dialogs/image_compression_dialog.h"

#include "config/s.h"
#include "widgets/common/modal_overlay.h"
#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/dialog_service.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace skerrow {

namespace {

QString pair(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

// A size card: caption, value in bold, and the saving line under it.
QFrame* sizeCard(const QString& caption, QLabel*& value, QLabel** saving, const QString& colour, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("sizeCard"));
    card->setStyleSheet(QStringLiteral("#sizeCard { border: 1px solid %1; border-radius: 8px; }").arg(colour));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 8);
    auto* label = new QLabel(caption, card);
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    col->addWidget(label, 0, Qt::AlignHCenter);
    value = new QLabel(card);
    QFont bold = value->font();
    bold.setWeight(QFont::Bold);
    value->setFont(bold);
    value->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    col->addWidget(value, 0, Qt::AlignHCenter);
    if (saving) {
        *saving = new QLabel(card);
        (*saving)->setStyleSheet(QStringLiteral("color: #2E7D32;"));
        col->addWidget(*saving, 0, Qt::AlignHCenter);
    }
    return card;
}

}  // namespace

QString formatCompressionSize(qint64 n) {
    if (n < 1024) return QStringLiteral("%1 B").arg(n);
    if (n < 1048576) return QStringLiteral("%1 KB").arg(double(n) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(n) / 1048576, 0, 'f', 2);
}

QString compressionSavingText(qint64 original, qint64 compressed) {
    if (original == 0) return QStringLiteral("0");
    return QString::number(std::lround(double(original - compressed) / double(original) * 100));
}

ImageCompressionDialog::ImageCompressionDialog(ImageCompressor compressor, int initialQuality, QString fileName,
                                               QByteArray imageBytes, QWidget* parent)
    : QFrame(parent), compressor_(std::move(compressor)), imageBytes_(std::move(imageBytes)), quality_(std::clamp(initialQuality, 10, 100)) {
    setProperty("card", true);
    setObjectName(QStringLiteral("dialogPanel"));
    setAutoFillBackground(true);
    setMaximumWidth(408);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    auto* title = dialog_parts::titleLabel(QStringLiteral("🗜 ") + pair("Compress Image?", "压缩图片？"), this);
    title->setObjectName(QStringLiteral("compressionTitle"));
    title->setAccessibleName(pair("Compress Image?", "压缩图片？"));
    outer->addWidget(title);
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("compressionFile"));
    name->setText(QFontMetrics(name->font()).elidedText(fileName, Qt::ElideRight, 360));
    name->setAccessibleName(fileName);
    name->setStyleSheet(QStringLiteral("color: palette(mid);"));
    outer->addWidget(name);

    auto* cards = new QHBoxLayout;
    QLabel* originalValue = nullptr;
    cards->addWidget(sizeCard(pair("Original", "原始大小"), originalValue, nullptr, QStringLiteral("palette(mid)"), this), 1);
    originalValue->setObjectName(QStringLiteral("compressionOriginal"));
    originalValue->setText(formatCompressionSize(imageBytes_.size()));
    originalValue->setAccessibleName(pair("Original", "原始大小") + QStringLiteral(": ") + originalValue->text());
    auto* arrow = new QLabel(QStringLiteral("→"), this);
    cards->addWidget(arrow);
    cards->addWidget(sizeCard(pair("Compressed", "压缩后"), compressedValue_, &saving_, QStringLiteral("palette(highlight)"), this), 1);
    compressedValue_->setObjectName(QStringLiteral("compressionResult"));
    outer->addLayout(cards);

    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel(pair("Quality", "质量"), this));
    qualityRow->addStretch(1);
    qualityValue_ = new QLabel(this);
    QFont bold = qualityValue_->font();
    bold.setWeight(QFont::Bold);
    qualityValue_->setFont(bold);
    qualityRow->addWidget(qualityValue_);
    outer->addLayout(qualityRow);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("compressionQuality"));
    slider_->setAccessibleName(pair("Quality", "质量"));
    slider_->setRange(10, 100);
    slider_->setSingleStep(10);
    slider_->setPageStep(10);
    slider_->setTickInterval(10);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setValue(quality_);
    outer->addWidget(slider_);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(pair("Smaller file", "更小文件"), this));
    ends->addStretch(1);
    ends->addWidget(new QLabel(pair("Better quality", "更好画质"), this));
    outer->addLayout(ends);
    remember_ = new QCheckBox(pair("Remember my choice", "记住我的选择"), this);
    remember_->setObjectName(QStringLiteral("compressionRemember"));
    outer->addWidget(remember_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* keep = dialog_parts::button(pair("Keep Original", "保持原图"), false, this);
    keep->setObjectName(QStringLiteral("compressionKeep"));
    row->addWidget(keep);
    compress_ = dialog_parts::button(pair("Compress", "压缩"), true, this);
    compress_->setObjectName(QStringLiteral("compressionCompress"));
    row->addWidget(compress_);
    outer->addLayout(row);

    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        // Steps of ten, the way the slider's ticks read.
        const int stepped = std::clamp(int(std::lround(v / 10.0)) * 10, 10, 100);
        if (stepped != v) {
            slider_->setValue(stepped);
            return;
        }
        quality_ = stepped;
        refresh();
        if (!slider_->isSliderDown()) updatePreview();  // keys move it in one go
    });
    connect(slider_, &QSlider::sliderReleased, this, &ImageCompressionDialog::updatePreview);
    connect(keep, &QPushButton::clicked, this, [this] {
        emit finished({imageBytes_, remember_->isChecked(), false, quality_});
    });
    connect(compress_, &QPushButton::clicked, this, [this] {
        if (compressing_) return;
        emit finished({result_ ? result_->bytes : imageBytes_, remember_->isChecked(), true, quality_});
    });
    setFocusProxy(slider_);
    refresh();
    updatePreview();
}

ImageCompressionDialog::~ImageCompressionDialog() { *alive_ = false; }

QString ImageCompressionDialog::compressedText() const { return compressedValue_->text(); }
QString ImageCompressionDialog::savingText() const { return saving_->text(); }

void ImageCompressionDialog::refresh() {
    qualityValue_->setText(QString::number(quality_) + QLatin1Char('%'));
    compress_->setEnabled(!compressing_);
    if (compressing_) {
        compressedValue_->setText(QStringLiteral("..."));
        saving_->clear();
    } else {
        const qint64 o = imageBytes_.size();
        const qint64 c = result_ ? result_->size : o;
        compressedValue_->setText(formatCompressionSize(c));
        saving_->setText(QStringLiteral("-") + compressionSavingText(o, c) + QLatin1Char('%'));
    }
    compressedValue_->setAccessibleName(pair("Compressed", "压缩后") + QStringLiteral(": ") + compressedValue_->text() +
                                        (saving_->text().isEmpty() ? QString() : QStringLiteral(" ") + saving_->text()));
}

void ImageCompressionDialog::updatePreview() {
    const int generation = ++generation_;
    compressing_ = true;
    refresh();
    if (!compressor_) {
        result_ = CompressionPreview{imageBytes_, imageBytes_.size()};
        compressing_ = false;
        refresh();
        return;
    }
    [](ImageCompressionDialog* self, std::weak_ptr<bool> alive, ImageCompressor compressor, QByteArray bytes,
       int quality, int generation) -> QCoro::Task<void> {
        CompressionPreview r = co_await compressor(std::move(bytes), quality);
        if (alive.expired()) co_return;
        // Only the latest slider position's result counts.
        if (generation != self->generation_) co_return;
        self->result_ = std::move(r);
        self->compressing_ = false;
        self->refresh();
        emit self->previewReady();
    }(this, alive_, compressor_, imageBytes_, quality_, generation);
}

QCoro::Task<std::optional<ImageCompressionDialogResult>> showImageCompressionDialog(QWidget* host,
                                                                                    ImageCompressor compressor,
                                                                                    int initialQuality, QString fileName,
                                                                                    QByteArray imageBytes) {
    auto* dialog =
        new ImageCompressionDialog(std::move(compressor), initialQuality, std::move(fileName), std::move(imageBytes));
    auto answer = std::make_shared<std::optional<ImageCompressionDialogResult>>();
    QObject::connect(dialog, &ImageCompressionDialog::finished, dialog, [dialog, answer](ImageCompressionDialogResult r) {
        *answer = std::move(r);
        if (ModalOverlay* overlay = ModalOverlay::of(dialog)) overlay->dismiss();
    });
    co_await DialogService::showPanel(host, dialog, false, true);
    co_return *answer;
}

}  // namespace skerrow
