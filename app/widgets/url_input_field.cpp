#include "widgets/url_input_field.h"

#include "config/s.h"
#include "core/sync/cleartext_address.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <cmath>
#include <QUrl>
#include <QVBoxLayout>

namespace skerrow {

namespace {

QString L(const char* en, const char* zh) { return localized(QString::fromUtf8(en), QString::fromUtf8(zh)); }

}  // namespace

std::pair<QString, QString> UrlInputField::splitUrl(const QString& text) {
    const QString t = text.trimmed();
    const QString lower = t.toLower();
    if (lower.startsWith(QLatin1String("https://"))) return {QStringLiteral("https"), t.mid(8)};
    if (lower.startsWith(QLatin1String("http://"))) return {QStringLiteral("http"), t.mid(7)};
    return {QStringLiteral("https"), t};
}

bool UrlInputField::isValidFullUrl(const QString& url) {
    if (url.isEmpty()) return true;
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid()) return false;
    return !u.scheme().isEmpty() && !u.authority().isEmpty() && !u.host().isEmpty();
}

bool UrlInputField::isLocalhostHost(const QString& hostPath) {
    const QString t = hostPath.trimmed().toLower();
    if (t.isEmpty()) return false;
    // A bare IPv6 loopback, with a port or a path after it or not.
    if (t == QLatin1String("::1") || t.startsWith(QLatin1String("::1/")) || t.startsWith(QLatin1String("::1:"))) return true;
    QString host = t.section(QLatin1Char('/'), 0, 0);
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 2) return false;
        host = host.mid(1, close - 1);
    } else {
        host = host.section(QLatin1Char(':'), 0, 0);
    }
    // The same test as the sync forms' warning: all of 127.0.0.0/8, not 127.0.0.1 alone.
    return isLoopbackHost(host);
}

QString UrlInputField::stripTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

// The scheme reads as part of the address, a shade quieter: the text at 70 % over the field's
// ground (the frame's "mid" grey stood at 1.2:1 against it in both themes).
void UrlInputField::colourPrefix() {
    const QColor text = palette().color(QPalette::WindowText), base = palette().color(QPalette::Window);
    const auto mix = [](int a, int b) { return int(std::lround(a * 0.7 + b * 0.3)); };
    const QColor shade(mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue()));
    prefix_->setStyleSheet(QStringLiteral("color: %1;").arg(shade.name()));
}

void UrlInputField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && prefix_) colourPrefix();
}

UrlInputField::UrlInputField(const QString& label, const QString& initialValue, const QString& hintText, QWidget* parent)
    : QWidget(parent), labelText_(label) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    label_ = new QLabel(label, this);
    col->addWidget(label_);
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("urlInputBox"));
    box->setStyleSheet(QStringLiteral("#urlInputBox { border: 1px solid palette(mid); border-radius: 4px; }"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(0);
    prefix_ = new QLabel(box);
    QFont small = prefix_->font();
    small.setPixelSize(13);
    prefix_->setFont(small);
    colourPrefix();
    row->addWidget(prefix_);
    edit_ = new QLineEdit(box);
    edit_->setFrame(false);
    edit_->setFont(small);
    edit_->setPlaceholderText(hintText);
    edit_->setAccessibleName(label);
    edit_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    row->addWidget(edit_, 1);
    schemeButton_ = new QToolButton(box);
    schemeButton_->setText(QStringLiteral("⇄"));
    schemeButton_->setAutoRaise(true);
    schemeButton_->setToolTip(L("Switch protocol", "切换协议"));
    schemeButton_->setAccessibleName(L("Switch protocol", "切换协议"));
    row->addWidget(schemeButton_);
    col->addWidget(box);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #c62828;"));
    QFont mf = message_->font();
    mf.setPixelSize(12);
    message_->setFont(mf);
    col->addWidget(message_);
    label_->setBuddy(edit_);
    setFocusProxy(edit_);
    load(initialValue);
    // Listening starts after the first load, so that loading reports nothing.
    connect(edit_, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
    connect(schemeButton_, &QToolButton::clicked, this, [this] { showSchemeMenu(); });
    edit_->installEventFilter(this);
}

QString UrlInputField::visibleText() const { return edit_->text(); }

QString UrlInputField::url() const {
    const QString rest = edit_->text();
    if (rest.isEmpty()) return {};
    return scheme_ + QStringLiteral("://") + rest;
}

void UrlInputField::writeVisible(const QString& text) {
    syncing_ = true;
    edit_->setText(text);
    edit_->setCursorPosition(int(text.size()));
    syncing_ = false;
}

void UrlInputField::load(const QString& url) {
    const auto [scheme, rest] = splitUrl(url);
    scheme_ = scheme;
    if (edit_->text() != rest) writeVisible(rest);
    warningArmed_ = false;
    error_.clear();
    refresh();
}

void UrlInputField::setUrl(const QString& url) {
    if (url == this->url()) return;
    load(url);
}

void UrlInputField::onTextChanged() {
    if (syncing_) return;
    const QString text = edit_->text();
    const QString lower = text.toLower();
    if (lower.startsWith(QLatin1String("https://"))) {
        writeVisible(text.mid(8));
        scheme_ = QStringLiteral("https");
        warningArmed_ = false;
    } else if (lower.startsWith(QLatin1String("http://"))) {
        writeVisible(text.mid(7));
        scheme_ = QStringLiteral("http");
        warningArmed_ = !isLocalhostHost(edit_->text());
    } else if (!error_.isEmpty()) {
        error_.clear();
    }
    refresh();
    emitChange();
}

void UrlInputField::onFocusLost() {
    const QString text = edit_->text();
    const QString stripped = stripTrailingSlashes(text);
    if (stripped != text) writeVisible(stripped);
    if (!edit_->text().trimmed().isEmpty())
        error_ = isValidFullUrl(url()) ? QString() : L("Invalid URL format", "URL 格式无效");
    else
        error_.clear();
    refresh();
    emitChange();
}

void UrlInputField::emitChange() { emit urlChanged(url()); }

void UrlInputField::chooseScheme(const QString& scheme) {
    if (scheme == scheme_ || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) return;
    scheme_ = scheme;
    warningArmed_ = scheme == QLatin1String("http") && !isLocalhostHost(edit_->text());
    refresh();
    emitChange();
}

void UrlInputField::showSchemeMenu() {
    QMenu menu(this);
    QAction* https = menu.addAction(QStringLiteral("🔒  ") + L("HTTPS (Secure)", "HTTPS（加密）"));
    QAction* http = menu.addAction(QStringLiteral("🔓  ") + L("HTTP (Insecure)", "HTTP（未加密）"));
    const QPoint at = mapToGlobal(QPoint(width() - 200, edit_->parentWidget()->geometry().bottom() - 8));
    QAction* chosen = menu.exec(at);
    if (chosen == https) chooseScheme(QStringLiteral("https"));
    if (chosen == http) chooseScheme(QStringLiteral("http"));
}

void UrlInputField::setSchemeWarningShown(bool shown) {
    schemeWarningShown_ = shown;
    refresh();
}

bool UrlInputField::showsWarning() const {
    return schemeWarningShown_ && error_.isEmpty() && scheme_ == QLatin1String("http") && warningArmed_ && !isLocalhostHost(edit_->text());
}

QString UrlInputField::message() const {
    if (!error_.isEmpty()) return error_;
    if (showsWarning())
        return L("Unencrypted protocol; use only on local or trusted networks", "非加密协议，仅建议在本地或受信网络使用");
    return {};
}

void UrlInputField::refresh() {
    prefix_->setText(scheme_ + QStringLiteral("://"));
    const QString m = message();
    message_->setText(m);
    message_->setVisible(!m.isEmpty());
    edit_->setAccessibleDescription(m);
}

bool UrlInputField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::FocusOut) onFocusLost();
    return QWidget::eventFilter(watched, event);
}

}  // namespace skerrow
