#include "widgets/blocks/asset_caption_builders.h"

#include "core/editor/blocks/block_kinds.h"
#include "models/document/resource_urls.h"
#include "utils/color_utils.h"
#include "utils/errors.h"
#include "utils/log.h"
#include "widgets/blocks/block_icons.h"

#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace skerrow::rich {

namespace {

constexpr double kIconBox = 30;  // icon 18 with 6 of padding each side
constexpr double kCardPadX = 10;
constexpr double kCardPadY = 6;

bool isParagraphView(const kit::ViewModel& vm) {
    return vm.node && vm.node->kind() == kit::NodeKind::paragraph && dynamic_cast<const kit::TextViewModel*>(&vm);
}

QFont sizeFont(const QString& family) {
    QFont f(family);
    f.setPixelSize(12);
    return f;
}

// Opens through the host; a failure is logged, never shown.
QCoro::Task<void> runOpen(std::function<QCoro::Task<void>(QString, QString, QVariant)> hook, AssetCardData d) {
    try {
        // Stored notes hold the bare id; the host opens attachment addresses.
        const QString url = d.resourceId.contains(QLatin1String("://")) ? d.resourceId : doc::attachmentUrl(d.resourceId);
        auto open = hook(url, d.displayName, QVariant(d.mime));
        co_await std::move(open);
    } catch (const std::exception& e) {
        log::error(QStringLiteral("Asset"), QStringLiteral("open failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

QColor blendOver(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)), float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

}  // namespace

QString formatAttachmentSize(std::optional<qint64> bytes) {
    if (!bytes || *bytes < 0) return {};
    const double n = double(*bytes);
    if (*bytes >= 1073741824) return QString::number(n / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
    if (*bytes >= 1048576) return QString::number(n / 1048576.0, 'f', 2) + QStringLiteral(" MB");
    if (*bytes >= 1024) return QString::number(n / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(*bytes) + QStringLiteral(" B");
}

AssetCardData AssetCardData::read(const kit::Node& node) {
    AssetCardData d;
    d.resourceId = metaText(node, key::resourceId);
    d.displayName = metaText(node, QStringLiteral("display_name"));
    if (d.displayName.isEmpty() && node.text()) {
        d.displayName = node.text()->text();
        if (d.displayName == QString(QChar(0x200B))) d.displayName.clear();
    }
    d.mime = metaText(node, key::mime).trimmed();
    auto size = metaNumber(node, key::sizeBytes);
    if (!size) size = metaNumber(node, QStringLiteral("size"));
    if (size && *size >= 0) d.sizeBytes = qint64(std::trunc(*size));
    return d;
}

AssetCardComponent::AssetCardComponent(const kit::TextViewModel& vm, AssetCardData data, NoteBlockEnvironmentPtr env,
                                       double margin, QRectF inset)
    : kit::TextComponent(vm), data_(std::move(data)), env_(std::move(env)), margin_(margin), inset_(inset),
      sizeText_(formatAttachmentSize(data_.sizeBytes)) {}

QRectF AssetCardComponent::cardRect() const {
    return QRectF(inset_.left(), margin_, size().width() - inset_.left() - inset_.width(), size().height() - 2 * margin_);
}

QRectF AssetCardComponent::iconRect() const {
    const QRectF card = cardRect();
    return QRectF(card.left() + kCardPadX, card.top() + kCardPadY, kIconBox, kIconBox);
}

QRectF AssetCardComponent::openRect() const {
    if (data_.resourceId.isEmpty()) return {};
    const QRectF card = cardRect();
    return QRectF(card.right() - kCardPadX - kIconBox, card.top() + kCardPadY, kIconBox, kIconBox);
}

void AssetCardComponent::open() const {
    if (data_.resourceId.isEmpty() || !env_->hooks.onOpenAttachment) return;
    // After the press has been handled, so the card's own tap finishes before the attachment opens.
    auto hook = env_->hooks.onOpenAttachment;
    const AssetCardData d = data_;
    QTimer::singleShot(0, [hook, d] {
        runOpen(hook, d);
    });
}

bool AssetCardComponent::handlePress(const QPointF& local) {
    if (data_.resourceId.isEmpty()) return false;
    if (!iconRect().contains(local) && !openRect().contains(local)) return false;
    open();
    return true;
}

void AssetCardComponent::paint(QPainter& painter, const kit::PaintContext& context) const {
    const QColor c = env_->ink;
    const QRectF card = cardRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(path, blendOver(withOpacity(c, 0.06), env_->paper));
    painter.setPen(QPen(withOpacity(c, 0.16), 1));
    painter.drawPath(path);
    const QColor soft = withOpacity(c, 0.72);
    paintBlockIcon(painter, iconForFilename(data_.displayName), iconRect().adjusted(6, 6, -6, -6), soft);
    double right = card.right() - kCardPadX;
    if (const QRectF o = openRect(); !o.isEmpty()) {
        paintBlockIcon(painter, BlockIcon::openInNew, o.adjusted(6, 6, -6, -6), soft);
        right = o.left() - 6;
    }
    if (!sizeText_.isEmpty()) {
        const QFont f = sizeFont(style().textStyle.fontFamily);
        painter.setFont(f);
        painter.setPen(soft);
        const double w = QFontMetricsF(f).horizontalAdvance(sizeText_);
        painter.drawText(QRectF(right - w, card.top() + kCardPadY, w, kIconBox), Qt::AlignRight | Qt::AlignVCenter, sizeText_);
    }
    painter.restore();
    kit::TextComponent::paint(painter, context);
}

std::unique_ptr<kit::BlockComponent> AssetBlockComponentBuilder::createComponent(const kit::BuildContext&,
                                                                                kit::ViewModel& vm) {
    if (!isParagraphView(vm) || !AssetBlockMeta::marks(*vm.node)) return nullptr;
    auto& text = static_cast<kit::TextViewModel&>(vm);
    AssetCardData data = AssetCardData::read(*vm.node);
    const double margin = env_->cardMargin();
    kit::Padding& p = text.style.padding;
    const QRectF inset(p.l(), 0, p.r(), 0);
    double right = kCardPadX;
    if (const QString size = formatAttachmentSize(data.sizeBytes); !size.isEmpty())
        right += QFontMetricsF(sizeFont(text.style.textStyle.fontFamily)).horizontalAdvance(size) + 8;
    if (!data.resourceId.isEmpty()) right += kIconBox + 6;
    p.left = p.l() + kCardPadX + kIconBox + 8;
    p.right = p.r() + right;
    // The text line sits level with the icons' middle.
    const double line = QFontMetricsF(text.style.textStyle.font()).height() * text.style.textStyle.lineHeight;
    const double centre = std::max(0.0, (kIconBox - line) / 2);
    p.top = margin + kCardPadY + centre;
    p.bottom = kCardPadY + centre + margin;
    text.style.minHeight = 2 * margin + 2 * kCardPadY + kIconBox;
    if (env_->lined) text.style.heightStep = env_->ruleUnit();
    return std::make_unique<AssetCardComponent>(text, std::move(data), env_, margin, inset);
}

// ---- captions ----

QColor captionInk(const QColor& paper) { return withOpacity(QVgetHighContrastInkColor(paper), 0.65); }

std::unique_ptr<kit::BlockComponent> ImageCaptionComponentBuilder::createComponent(const kit::BuildContext&,
                                                                                  kit::ViewModel& vm) {
    if (!isParagraphView(vm) || !ImageCaptionMeta::marks(*vm.node)) return nullptr;
    auto& text = static_cast<kit::TextViewModel&>(vm);
    kit::TextStyle& s = text.style.textStyle;
    s.color = captionInk(env_->paper);
    s.fontPixelSize = env_->fontSize * 0.85;
    s.italic = true;
    if (!env_->fontFamily.isEmpty()) s.fontFamily = env_->fontFamily;
    kit::Padding& p = text.style.padding;
    p.left = p.l() + 16;
    p.right = p.r() + 16;
    p.top = 4.0;
    p.bottom = 8.0;
    return std::make_unique<kit::TextComponent>(text);
}

}  // namespace skerrow::rich
