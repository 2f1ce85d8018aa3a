#include "widgets/canvas/canvas_ai_dialogs.h"

#include "config/s.h"
#include "utils/color_utils.h"
#include "widgets/canvas/canvas_icons.h"

#include <QPainter>

namespace skerrow {

namespace {

QString tr2(const char* en, const char* zh) { return localizedOrEnglish(QString::fromUtf8(en), QString::fromUtf8(zh)); }

CanvasTextQuestion topicQuestion() {
    CanvasTextQuestion q;
    q.objectName = QStringLiteral("canvasAiTopicDialog");
    q.windowTitle = q.heading = tr2("AI Generate", "AI 生成");
    q.sparkle = true;
    q.placeholder = tr2("Enter a topic, e.g.: Machine Learning, Project Management...", "输入主题，如：机器学习、项目管理...");
    q.fieldObjectName = QStringLiteral("canvasAiTopic");
    q.fieldAccessibleName = tr2("Topic", "主题");
    q.acceptLabel = tr2("Generate", "生成");
    q.fieldMinimumWidth = 320;
    return q;
}

}  // namespace

CanvasAiTopicDialog::CanvasAiTopicDialog(const QColor& paper, const QColor& ink, QWidget* parent)
    : CanvasTextQuestionDialog(paper, ink, topicQuestion(), parent) {}

std::optional<QString> CanvasAiTopicDialog::ask(const QColor& paper, const QColor& ink, QWidget* parent) {
    CanvasAiTopicDialog dialog(paper, ink, parent);
    dialog.exec();
    return dialog.answer();
}

CanvasAiProgressCard::CanvasAiProgressCard(const QColor& paper, const QColor& ink, QWidget* board)
    : QWidget(board), paper_(paper), ink_(ink), text_(tr2("AI is generating...", "AI 正在生成...")) {
    setObjectName(QStringLiteral("canvasAiProgress"));
    setAccessibleName(text_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int textWidth = fontMetrics().horizontalAdvance(text_);
    setFixedSize(textWidth + 72, 48);
    spin_.setInterval(50);
    connect(&spin_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
    spin_.start();
    place();
    show();
    raise();
}

void CanvasAiProgressCard::place() {
    if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

void CanvasAiProgressCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    // A raised card: a soft edge under the paper.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(Qt::black, 0.12));
    p.drawRoundedRect(r.translated(0, 2), 10, 10);
    p.setBrush(paper_);
    p.setPen(QPen(withOpacity(ink_, 0.12), 1));
    p.drawRoundedRect(r, 10, 10);
    const QRectF ring(r.left() + 16, r.center().y() - 9, 18, 18);
    p.setPen(QPen(withOpacity(ink_, 0.15), 2.5));
    p.drawEllipse(ring);
    p.setPen(QPen(withOpacity(ink_, 0.75), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, -angle_ * 16, 100 * 16);
    p.setPen(ink_);
    p.drawText(QRectF(ring.right() + 12, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

QString canvasAiFailedMessage() {
    return tr2("AI generation failed. Please check your AI service settings.", "AI 生成失败，请检查 AI 服务配置");
}

}  // namespace skerrow
