#include "widgets/rich_doc_editor/editor_toast.h"

#include "utils/clock.h"

#include <QAccessible>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace skerrow::rich {

namespace {

const char* const kName = "editorToast";

std::function<void(const QString&)>& observer() {
    static std::function<void(const QString&)> o;
    return o;
}

// Where the theme has no icon: a glyph common fonts carry.
QString glyphFor(const QString& iconName) {
    if (iconName == QLatin1String("edit-copy")) return QStringLiteral("\u2750");
    if (iconName == QLatin1String("edit-cut")) return QStringLiteral("\u2702");
    if (iconName.startsWith(QLatin1String("dialog-error")) || iconName.startsWith(QLatin1String("dialog-warning")))
        return QStringLiteral("\u26A0");
    if (iconName.contains(QLatin1String("download")) || iconName == QLatin1String("go-down")) return QStringLiteral("\u2193");
    // The block moves' edges: an arrow against a bar.
    if (iconName == QLatin1String("go-top")) return QStringLiteral("\u2912");
    if (iconName == QLatin1String("go-bottom")) return QStringLiteral("\u2913");
    return QStringLiteral("\u2139");
}

QString rgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

class Toast : public QWidget {
public:
    explicit Toast(QWidget* host) : QWidget(host) {
        setObjectName(QString::fromLatin1(kName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        icon_ = new QLabel(this);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("editorToastText"));
        row->addWidget(icon_);
        row->addWidget(text_);
        shadow_ = new QGraphicsDropShadowEffect(this);
        shadow_->setOffset(0, 2);
        shadow_->setBlurRadius(12);
        setGraphicsEffect(shadow_);
    }
    void present(const QString& message, const QString& iconName, const QColor& paper, qint64 durationMs) {
        const QColor ink = EditorToast::inkFor(paper);
        setStyleSheet(QStringLiteral("#editorToast { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                     "QLabel { color: %3; background: transparent; font-size: 13px; }")
                          .arg(rgba(paper, 0.98), rgba(ink, 0.12), ink.name()));
        shadow_->setColor(QColor(ink.red(), ink.green(), ink.blue(), int(255 * 0.15)));
        const QIcon icon = iconName.isEmpty() ? QIcon() : QIcon::fromTheme(iconName);
        if (!icon.isNull()) {
            icon_->setPixmap(icon.pixmap(15, 15));
        } else {
            icon_->setPixmap({});
            icon_->setText(glyphFor(iconName));
            icon_->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(rgba(ink, 0.85)));
        }
        text_->setText(message);
        setAccessibleName(message);
        text_->setAccessibleName(message);
        adjustSize();
        const QWidget* p = parentWidget();
        move((p->width() - width()) / 2, int(p->height() * 0.4));
        raise();
        QWidget::show();
        QAccessibleEvent shown(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
        hide_.start(durationMs > 0 ? durationMs : EditorToast::kShowMs, [self = QPointer<Toast>(this)] {
            if (self) self->hide();
        });
    }
    void dismiss() {
        hide_.stop();
        hide();
    }
    QString message() const { return text_->text(); }

private:
    QLabel* icon_;
    QLabel* text_;
    QGraphicsDropShadowEffect* shadow_;
    Timer hide_;
};

Toast* toastOf(const QWidget* host) {
    return host ? host->findChild<Toast*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

QColor EditorToast::inkFor(const QColor& paper) {
    const double l = 0.2126 * paper.redF() + 0.7152 * paper.greenF() + 0.0722 * paper.blueF();
    return l > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void EditorToast::show(QWidget* host, const QString& message, const QString& iconName, std::optional<QColor> paper,
                       qint64 durationMs) {
    if (!host || host->width() <= 0 || host->height() <= 0) return;
    Toast* toast = toastOf(host);
    if (!toast) toast = new Toast(host);
    const QColor page = paper && paper->isValid() ? *paper : host->palette().color(QPalette::Base);
    toast->present(message, iconName, page, durationMs);
    if (observer()) observer()(message);
}

void EditorToast::hide(QWidget* host) {
    if (Toast* toast = toastOf(host)) toast->dismiss();
}

QString EditorToast::current(const QWidget* host) {
    const Toast* toast = toastOf(host);
    return toast && !toast->isHidden() ? toast->message() : QString();
}

void EditorToast::setObserver(std::function<void(const QString&)> o) { observer() = std::move(o); }

}  // namespace skerrow::rich
