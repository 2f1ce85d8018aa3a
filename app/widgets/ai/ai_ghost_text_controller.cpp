#include "widgets/ai/ai_ghost_text_controller.h"

#include "widgets/editor_kit/layers.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace skerrow {

QString AiGhostTextController::shownLine(const QString& text) {
    QString line = text.section(u'\n', 0, 0);
    if (line.size() > kMaxShownChars) line = line.left(kMaxShownChars) + QStringLiteral("...");
    return line;
}

void AiGhostTextController::show(QPoint anchor, const QFont& style, const QColor& color, const QString& requestId,
                                 std::function<void(const QString&)> onAccept, int room, kit::OverlayHost& overlay,
                                 const QString& text) {
    dismiss();
    onAccept_ = std::move(onAccept);
    text_ = text;
    requestId_ = requestId;
    color_ = color;
    room_ = std::clamp(room, kMinRoom, kMaxRoom);
    overlay_ = &overlay;
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("ai_ghost_text"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    label->setAutoFillBackground(false);
    QFont f = style;
    f.setItalic(true);
    f.setUnderline(false);
    f.setStrikeOut(false);
    label->setFont(f);
    QColor c = color;
    c.setAlphaF(0.38f);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(c.name(QColor::HexArgb)));
    label_ = label;
    QWidget* host = overlay.host();
    const QPoint at = host ? host->mapFromGlobal(anchor) : anchor;
    overlay.insert(label, [at] { return at; });
    refresh();
    shown_ = true;
}

void AiGhostTextController::refresh() {
    if (!label_) return;
    const QFontMetrics fm(label_->font());
    label_->setText(fm.elidedText(shownLine(text_), Qt::ElideRight, room_));
    label_->resize(std::min(room_, fm.horizontalAdvance(label_->text()) + 2), fm.height());
}

void AiGhostTextController::updateText(const QString& text) {
    if (!shown_) return;
    text_ = text;
    ++repaints_;
    refresh();
}

void AiGhostTextController::accept() {
    if (!shown_) return;
    const QString text = text_;
    std::function<void(const QString&)> callback = onAccept_;
    dismiss();
    if (!text.isEmpty() && callback) callback(text);
}

void AiGhostTextController::dismiss() {
    if (label_) {
        if (overlay_) overlay_->remove(label_);
        label_->hide();
        label_->deleteLater();
    }
    label_.clear();
    overlay_ = nullptr;
    onAccept_ = nullptr;
    text_.clear();
    requestId_.clear();
    shown_ = false;
}

}  // namespace skerrow
