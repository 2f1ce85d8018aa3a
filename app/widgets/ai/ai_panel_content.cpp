#include "widgets/ai/ai_panel_content.h"

#include "config/s.h"

#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace skerrow {

AiPanelShimmer::AiPanelShimmer(QColor ink, std::vector<double> widths, QWidget* parent)
    : QWidget(parent), ink_(ink), widths_(std::move(widths)) {
    setObjectName(QStringLiteral("ai_panel_shimmer"));
    setAccessibleName(localizedOrEnglish(QStringLiteral("Writing..."), QStringLiteral("正在生成…")));
}

QSize AiPanelShimmer::sizeHint() const { return {200, int(widths_.size()) * 20 + 8}; }

void AiPanelShimmer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.startPeriodic(60, [this] {
        phase_ = (phase_ + 1) % 40;
        update();
    });
}

void AiPanelShimmer::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void AiPanelShimmer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor base = ink_;
    base.setAlphaF(0.10f);
    QColor light = ink_;
    light.setAlphaF(0.22f);
    const double band = width() * (phase_ / 40.0 * 1.6 - 0.3);
    QLinearGradient g(band - 60, 0, band + 60, 0);
    g.setColorAt(0, base);
    g.setColorAt(0.5, light);
    g.setColorAt(1, base);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    int y = 6;
    for (double w : widths_) {
        p.drawRoundedRect(QRectF(4, y, (width() - 8) * w, 12), 4, 4);
        y += 20;
    }
}

AiPanelContent::AiPanelContent(QColor ink, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ai_panel_content"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    answer_ = new QPlainTextEdit(this);
    answer_->setObjectName(QStringLiteral("ai_suggestion_answer"));
    answer_->setAccessibleName(localizedOrEnglish(QStringLiteral("AI answer"), QStringLiteral("AI 回答")));
    answer_->setReadOnly(true);
    answer_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // Tab leaves the answer for the buttons instead of typing a tab into it.
    answer_->setTabChangesFocus(true);
    answer_->setFrameShape(QFrame::NoFrame);
    box->addWidget(answer_);
    bars_ = new AiPanelShimmer(ink, {0.9, 0.7, 0.5}, answer_->viewport());
    bars_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bars_->hide();
    answer_->viewport()->installEventFilter(this);
}

bool AiPanelContent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == answer_->viewport() && event->type() == QEvent::Resize)
        bars_->setGeometry(answer_->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

void AiPanelContent::reset(const QString& text, bool waiting) {
    setEditing(false);
    answer_->setPlainText(text);
    setWaiting(waiting && text.isEmpty());
}

void AiPanelContent::setWaiting(bool waiting) {
    bars_->setGeometry(answer_->viewport()->rect());
    bars_->setVisible(waiting);
}

void AiPanelContent::append(const QString& piece) {
    if (!bars_->isHidden()) bars_->hide();
    QScrollBar* bar = answer_->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextCursor end(answer_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
    if (atEnd) bar->setValue(bar->maximum());
}

void AiPanelContent::setEditing(bool editing) {
    editing_ = editing;
    answer_->setReadOnly(!editing);
    answer_->setTextInteractionFlags(editing ? Qt::TextEditorInteraction
                                             : Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    answer_->setFrameShape(editing ? QFrame::StyledPanel : QFrame::NoFrame);
    answer_->setAccessibleName(editing
                                   ? localizedOrEnglish(QStringLiteral("Edit the answer"), QStringLiteral("编辑回答"))
                                   : localizedOrEnglish(QStringLiteral("AI answer"), QStringLiteral("AI 回答")));
    if (editing) {
        answer_->setFocus(Qt::OtherFocusReason);
        answer_->moveCursor(QTextCursor::End);
    }
}

QString AiPanelContent::text() const { return answer_->toPlainText(); }

}  // namespace skerrow
