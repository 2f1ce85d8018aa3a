#include "widgets/rich_doc_editor/editor_toast.h"

#include "utils/clock.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace skerrow::rich {

namespace {

const char* const kName = "editorToast";

class Toast : public QWidget {
public:
    explicit Toast(QWidget* host) : QWidget(host) {
        setObjectName(QString::fromLatin1(kName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 6, 12, 6);
        icon_ = new QLabel(this);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("editorToastText"));
        row->addWidget(icon_);
        row->addWidget(text_);
    }
    void present(const QString& message, const QString& iconName) {
        const QPalette host = parentWidget()->palette();
        QPalette pal = palette();
        pal.setColor(QPalette::Window, host.color(QPalette::Base));
        pal.setColor(QPalette::WindowText, host.color(QPalette::Text));
        setPalette(pal);
        const QIcon icon = QIcon::fromTheme(iconName);
        icon_->setVisible(!icon.isNull());
        if (!icon.isNull()) icon_->setPixmap(icon.pixmap(16, 16));
        text_->setText(message);
        setAccessibleName(message);
        text_->setAccessibleName(message);
        adjustSize();
        const QWidget* p = parentWidget();
        move((p->width() - width()) / 2, std::max(0, p->height() - height() - 24));
        raise();
        QWidget::show();
        QAccessibleEvent shown(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
        hide_.start(EditorToast::kShowMs, [self = QPointer<Toast>(this)] {
            if (self) self->hide();
        });
    }
    QString message() const { return isVisible() || !isHidden() ? text_->text() : QString(); }

private:
    QLabel* icon_;
    QLabel* text_;
    Timer hide_;
};

}  // namespace

void EditorToast::show(QWidget* host, const QString& message, const QString& iconName) {
    if (!host) return;
    auto* toast = host->findChild<Toast*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
    if (!toast) toast = new Toast(host);
    toast->present(message, iconName);
}

QString EditorToast::current(const QWidget* host) {
    if (!host) return {};
    const auto* toast = host->findChild<Toast*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
    return toast && !toast->isHidden() ? toast->message() : QString();
}

}  // namespace skerrow::rich
