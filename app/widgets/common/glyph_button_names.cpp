#include "widgets/common/glyph_button_names.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QToolButton>

namespace skerrow {

namespace {

const char* const kMadeName = "_skerrow_glyph_name";  // the name this code set last

bool privateUse(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

QString withoutPrivateUse(QStringView text) {
    QString out;
    for (char32_t c : text.toUcs4())
        if (!privateUse(c)) out += QString::fromUcs4(&c, 1);
    return out.simplified();
}

QString plain(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText().simplified()
                                     : text.simplified();
}

// The button's words with the mnemonic marks gone ("&&" stays one "&").
QString face(const QAbstractButton* b) {
    QString t = b->text();
    t.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t;
}

QString madeName(const QAbstractButton* b) {
    QString base = withoutPrivateUse(plain(b->toolTip()));
    if (base.isEmpty())
        if (const auto* tool = qobject_cast<const QToolButton*>(b); tool && tool->defaultAction())
            base = withoutPrivateUse(tool->defaultAction()->text().remove(QLatin1Char('&')));
    const QString rest = withoutPrivateUse(face(b));
    if (base.isEmpty()) return rest;
    if (!rest.isEmpty() && !base.contains(rest)) base += QLatin1Char(' ') + rest;
    return base;
}

class Watcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type t = event->type();
        // A tooltip set while the button is being made comes before the name its code sets:
        // the name is made when it shows, and follows tooltip changes from then on.
        if (t == QEvent::Show || t == QEvent::Polish || (t == QEvent::ToolTipChange && watched->isWidgetType() &&
                                                         static_cast<QWidget*>(watched)->isVisible()))
            if (auto* b = qobject_cast<QAbstractButton*>(watched)) nameGlyphButton(b);
        return false;
    }
};

}  // namespace

bool holdsPrivateUse(QStringView text) {
    for (char32_t c : text.toUcs4())
        if (privateUse(c)) return true;
    return false;
}

void nameGlyphButton(QAbstractButton* b) {
    if (!b) return;
    const QString own = b->accessibleName();
    const bool ours = !own.isEmpty() && b->property(kMadeName).toString() == own;
    if (!own.trimmed().isEmpty() && !ours && !holdsPrivateUse(own)) return;
    const QString words = face(b);
    if (!words.trimmed().isEmpty() && !holdsPrivateUse(words)) {
        // Its words became plain ones: the name made earlier goes.
        if (ours) {
            b->setAccessibleName(QString());
            b->setProperty(kMadeName, QVariant());
        }
        return;
    }
    const QString name = madeName(b);
    if (name == own) return;
    b->setProperty(kMadeName, name);
    b->setAccessibleName(name);
}

void installGlyphButtonNames() {
    static QPointer<Watcher> watcher;  // gone with its application
    if (watcher || !qApp) return;
    watcher = new Watcher(qApp);
    qApp->installEventFilter(watcher);
}

}  // namespace skerrow
