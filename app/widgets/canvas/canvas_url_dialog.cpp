#include "widgets/canvas/canvas_url_dialog.h"

#include "config/s.h"

namespace skerrow {

namespace {

CanvasTextQuestion urlQuestion() {
    CanvasTextQuestion q;
    q.objectName = QStringLiteral("canvasUrlDialog");
    q.windowTitle = localizedOrEnglish(QStringLiteral("Add Web Embed"), QString::fromUtf8("添加网页嵌入"));
    q.placeholder = QStringLiteral("https://example.com");
    q.fieldObjectName = QStringLiteral("canvasUrl");
    q.fieldAccessibleName = localizedOrEnglish(QStringLiteral("Web address"), QString::fromUtf8("网址"));
    q.acceptLabel = localizedOrEnglish(QStringLiteral("OK"), QString::fromUtf8("确定"));
    return q;
}

}  // namespace

CanvasUrlDialog::CanvasUrlDialog(const QColor& paper, const QColor& ink, QWidget* parent)
    : CanvasTextQuestionDialog(paper, ink, urlQuestion(), parent) {}

std::optional<QString> CanvasUrlDialog::ask(const QColor& paper, const QColor& ink, QWidget* parent) {
    CanvasUrlDialog dialog(paper, ink, parent);
    dialog.exec();
    return dialog.answer();
}

QString CanvasUrlDialog::invalidUrlMessage() { return localizedOrEnglish(QStringLiteral("Invalid URL"), QString::fromUtf8("无效的网址")); }

}  // namespace skerrow
