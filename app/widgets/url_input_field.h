#pragma once

// The field for a service address (sync server, AI service): the scheme is chosen from a small
// menu and shown as fixed text before the field, the rest (host, port, path) is typed. A typed
// or pasted "http://" or "https://" moves into the scheme; trailing slashes go when the field
// loses focus, which also checks the address; an unencrypted address of another machine gets a
// warning once the user chose "http". The owner hears the whole address through urlChanged.

#include "utils/app_api.h"

#include <QString>
#include <QWidget>
#include <utility>

class QLabel;
class QLineEdit;
class QToolButton;

namespace skerrow {

class SKERROW_APP_API UrlInputField : public QWidget {
    Q_OBJECT
public:
    UrlInputField(const QString& label, const QString& initialValue = {}, const QString& hintText = {},
                  QWidget* parent = nullptr);

    // ("https" or "http", the rest as typed): a leading "https://" or "http://" in any case
    // names the scheme; anything else is all rest under "https".
    static std::pair<QString, QString> splitUrl(const QString& text);
    // Empty, or a URI with a scheme, an authority and a non-empty host.
    static bool isValidFullUrl(const QString& url);
    // Whether a host-and-path text names this machine: localhost, 127.0.0.0/8 or ::1.
    static bool isLocalhostHost(const QString& hostPath);
    static QString stripTrailingSlashes(QString text);

    // The whole address: empty when the visible text is, else scheme "://" visible text.
    QString url() const;
    QString scheme() const { return scheme_; }
    QString visibleText() const;
    // The owner's value: a different address reloads the field without reporting it; the same
    // one changes nothing.
    void setUrl(const QString& url);
    // Chooses a scheme as the menu does.
    void chooseScheme(const QString& scheme);
    // The line under the field: the error, else the unencrypted warning, else empty.
    QString message() const;
    bool showsWarning() const;
    // Off where the form shows its own, fuller line about plain http (one warning, not two).
    void setSchemeWarningShown(bool shown);
    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* schemeButton() const { return schemeButton_; }

signals:
    // Every visible edit and every loss of focus, even when the address did not change.
    void urlChanged(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void load(const QString& url);
    void onTextChanged();
    void onFocusLost();
    void emitChange();
    void showSchemeMenu();
    void refresh();
    void writeVisible(const QString& text);
    void colourPrefix();

    QLabel* label_;
    QLabel* prefix_ = nullptr;
    QLineEdit* edit_;
    QToolButton* schemeButton_;
    QLabel* message_;
    QString labelText_;
    QString scheme_ = QStringLiteral("https");
    bool warningArmed_ = false;
    bool schemeWarningShown_ = true;
    QString error_;
    bool syncing_ = false;
};

}  // namespace skerrow
